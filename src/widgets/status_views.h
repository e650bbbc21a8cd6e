#pragma once

// Empty states: the illustrations, recoloured to the scheme, and the view
// that shows one with a label; and the mask that greys a part out.

#include "widgets/star_shape.h"
#include "widgets/theme/theme.h"

#include <QGraphicsEffect>
#include <QWidget>

#include <optional>

namespace marigold {

// The illustration's text with the four stand-in colours, exactly as written
// in upper case, replaced by the scheme's: "#E8DEF8" secondaryContainer,
// "#6750A4" primary, "#FDF7FF" surface, "#C4C7C5" outlineVariant.
[[nodiscard]] QString themedSvgText(QString svg, const SchemeColors &colors);

// A vector picture of the application's assets drawn in the current scheme.
// Until it is read it is an empty 200 by 200 box; one that cannot be read
// shows the error icon.
class ThemeAwareSvg : public QWidget {
    Q_OBJECT
public:
    explicit ThemeAwareSvg(QString assetPath, QWidget *parent = nullptr);

    [[nodiscard]] bool isLoaded() const { return _loaded; }
    [[nodiscard]] bool failed() const { return _failed; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();

    QString _path;
    QByteArray _themed;
    QSize _size;
    bool _loaded = false;
    bool _failed = false;
};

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

// The top of the group within the free height: 37.5 % of it from the top.
[[nodiscard]] double nullStatusTop(double freeHeight);

// An illustration over a bold label, a little above the middle.
class NullStatus : public QWidget {
    Q_OBJECT
public:
    NullStatus(const QString &label, QWidget *illustration, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *illustration() const { return _illustration; }
    [[nodiscard]] QRect groupRect() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();
    [[nodiscard]] QSize _groupSize() const;

    QWidget *_illustration;
    QWidget *_label;
};

// The grey, lightened form of a colour while masked: each channel becomes
// the luminance plus 30; alpha stays.
[[nodiscard]] QRgb disabledMaskPixel(QRgb pixel);

// Greys its child out while disabled, without blocking its input (an
// ActivateBox does that). The child stays the same widget either way.
class DisabledMask : public QWidget {
    Q_OBJECT
public:
    explicit DisabledMask(QWidget *child, bool disabled = false, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *child() const { return _child; }
    [[nodiscard]] bool isMasked() const { return _disabled; }
    void setMasked(bool disabled);

private:
    QWidget *_child;
    bool _disabled = false;
};

} // namespace marigold
