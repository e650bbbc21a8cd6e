#pragma once

#include "widgets/paint/icons.h"

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QWidget>

#include <optional>

namespace marigold {

class TooltipText;

// A card header: an icon and a label.
struct Info {
    QString label{};
    CommonIcon icon = CommonIcon::settings;
    bool operator==(const Info &) const = default;
};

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

} // namespace marigold
