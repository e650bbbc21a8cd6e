#pragma once

#include <QWidget>

class QVariantAnimation;

namespace marigold {

// A check mark in a circle of the inverse primary colour; colour changes
// fade over 200 ms.
class SelectIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kPadding = 4;

    explicit SelectIcon(QWidget *parent = nullptr);

    [[nodiscard]] QColor fillColor() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation *_fill;
};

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

// While inactive its child is drawn as usual but takes no pointer input.
class ActivateBox : public QWidget {
    Q_OBJECT
public:
    explicit ActivateBox(QWidget *child, bool active = true, QWidget *parent = nullptr);

    [[nodiscard]] bool isActive() const { return _active; }
    void setActive(bool active);

private:
    QWidget *_child;
    bool _active = true;
};

} // namespace marigold
