#pragma once

#include "models/enums.h"
#include "widgets/controls/info_header.h"
#include "widgets/theme/theme.h"

#include <QAbstractButton>
#include <QMarginsF>
#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <optional>

namespace marigold {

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
