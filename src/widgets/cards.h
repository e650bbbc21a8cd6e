#pragma once

#include "models/enums.h"
#include "widgets/icons.h"
#include "widgets/theme/theme.h"

#include <QAbstractButton>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <optional>

namespace marigold {

class TooltipText;

// A card header: an icon and a label.
struct Info {
    QString label{};
    CommonIcon icon = CommonIcon::settings;
    bool operator==(const Info &) const = default;
};

// What a card looks like in one state. "Active" is hovered, focused or pressed.
struct CardLook {
    QColor background;
    QColor foreground;
    QColor icon;
    std::optional<QColor> border; // width 1
    bool operator==(const CardLook &) const = default;
};

[[nodiscard]] CardLook cardLook(CommonCardType type, bool selected, bool error, bool active,
                                const SchemeColors &colors);

// The header's padding: the given one (baseInfoEdgeInsets when absent), 8
// (scaled) less at top and bottom when it carries actions.
[[nodiscard]] QMarginsF infoHeaderPadding(std::optional<QMarginsF> padding, bool hasActions);

// An icon and a one-line label that shows its full text when cut, with
// optional actions at the end.
class InfoHeader : public QWidget {
    Q_OBJECT
public:
    explicit InfoHeader(Info info, QList<QWidget *> actions = {}, std::optional<QMarginsF> padding = std::nullopt,
                        QWidget *parent = nullptr);

    [[nodiscard]] const Info &info() const { return _info; }
    [[nodiscard]] QMarginsF padding() const { return infoHeaderPadding(_padding, !_actions.isEmpty()); }
    [[nodiscard]] TooltipText *label() const { return _label; }
    // The icon's colour; onSurfaceVariant when unset.
    void setIconColor(std::optional<QColor> color);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _layout();
    [[nodiscard]] double _rowHeight() const;
    [[nodiscard]] double _actionsWidth() const;

    Info _info;
    QList<QWidget *> _actions;
    std::optional<QMarginsF> _padding;
    std::optional<QColor> _iconColor;
    TooltipText *_label;
};

struct CommonCardProps {
    // Play the entrance once when first shown.
    bool enter = false;
    bool selected = false;
    bool error = false;
    // Without it the card does not react to the pointer.
    bool pressable = true;
    CommonCardType type = CommonCardType::filled;
    QMarginsF padding{};
    std::optional<Info> info{};
    // 14 when absent.
    std::optional<double> radius{};
    // Replaces the rounded outline.
    std::function<QPainterPath(const QRectF &)> shape{};
};

class CardSurface;

// The kit's card: filled or plain, with an optional header, a selected and
// an error look, and an overlay laid over it while selected. Its content
// reads the foreground colour from its palette.
class CommonCard : public QWidget {
    Q_OBJECT
public:
    explicit CommonCard(QWidget *child, CommonCardProps props = {}, QWidget *parent = nullptr);

    [[nodiscard]] const CommonCardProps &props() const { return _props; }
    void setSelected(bool selected);
    void setError(bool error);
    // Laid over the whole card while it is selected; the card owns it.
    void setSelectionOverlay(QWidget *overlay);

    [[nodiscard]] CardLook look() const;
    [[nodiscard]] QPainterPath outline() const;
    [[nodiscard]] QAbstractButton *surface() const;
    [[nodiscard]] InfoHeader *header() const { return _header; }

Q_SIGNALS:
    void pressed();

private:
    friend class CardSurface;

    void _refresh();

    CommonCardProps _props;
    CardSurface *_surface;
    InfoHeader *_header = nullptr;
    QPointer<QWidget> _overlay;
};

} // namespace marigold
