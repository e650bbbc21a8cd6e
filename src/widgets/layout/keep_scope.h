#pragma once

#include <QWidget>

namespace marigold {

// Keeps its child alive while a lazily built list has scrolled it away, as
// long as the keep flag is set. A list asks `keepsAlive` of a row before it
// lets the row go, and listens to `keepChanged`.
class KeepScope : public QWidget {
    Q_OBJECT
public:
    explicit KeepScope(QWidget *child, bool keep = true, QWidget *parent = nullptr);

    [[nodiscard]] bool keep() const { return _keep; }
    void setKeep(bool keep);

    // Whether anything in the row asks to be kept.
    [[nodiscard]] static bool keepsAlive(const QWidget *row);

Q_SIGNALS:
    void keepChanged(bool keep);

private:
    bool _keep;
};

} // namespace marigold
