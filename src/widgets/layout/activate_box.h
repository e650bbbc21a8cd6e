#pragma once

#include <QWidget>

namespace marigold {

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
