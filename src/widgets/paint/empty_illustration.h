#pragma once

// The empty-state illustrations: a picture on a rounded star.

#include "widgets/paint/star_shape.h"

#include <QWidget>

namespace marigold {

class ThemeAwareSvg;

// A picture on a rounded star of the secondary container colour.
class EmptyIllustration : public QWidget {
    Q_OBJECT
public:
    EmptyIllustration(QString assetPath, StarShape background, QWidget *parent = nullptr);

    [[nodiscard]] const StarShape &background() const { return _background; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StarShape _background;
    ThemeAwareSvg *_picture;
};

class DataEmptyIllustration : public EmptyIllustration {
    Q_OBJECT
public:
    explicit DataEmptyIllustration(QWidget *parent = nullptr);
};

class ScriptEmptyIllustration : public EmptyIllustration {
    Q_OBJECT
public:
    explicit ScriptEmptyIllustration(QWidget *parent = nullptr);
};

class RuleEmptyIllustration : public EmptyIllustration {
    Q_OBJECT
public:
    explicit RuleEmptyIllustration(QWidget *parent = nullptr);
};

} // namespace marigold
