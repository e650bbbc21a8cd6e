#pragma once

// The standard list row: an optional leading part, a title with an optional
// second line, and an optional trailing part, all centred vertically.

#include <QAbstractButton>
#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QStaticText>

#include <optional>

namespace marigold {

class StateLayer;

struct ListTileMetrics {
    QMarginsF contentPadding{16, 0, 24, 0};
    // Between the leading part and the texts, and the texts and the trailing part.
    double horizontalTitleGap = 16;
    double minVerticalPadding = 12;
    // 56 for one line, 72 with a second line, when absent.
    std::optional<double> minTileHeight{};
    double minLeadingWidth = 24;
    // Each text on one line, cut short with an ellipsis, so that every row
    // of a long list is as tall as the others.
    bool singleLine = false;
    bool operator==(const ListTileMetrics &) const = default;
};

struct ListTileLayout {
    QRectF leading;
    QRectF title;
    QRectF subtitle;
    QRectF trailing;
    double height = 0;
    bool operator==(const ListTileLayout &) const = default;
};

// The parts' places in a row of the given width. An empty size is an absent
// part; the title and subtitle sizes are what the texts need at the width
// left for them (`textWidth`).
[[nodiscard]] ListTileLayout listTileLayout(double width, const ListTileMetrics &metrics, QSizeF leading,
                                            QSizeF title, QSizeF subtitle, QSizeF trailing);
// The width the texts get in a row of the given width.
[[nodiscard]] double listTileTextWidth(double width, const ListTileMetrics &metrics, QSizeF leading, QSizeF trailing);

struct ListTileProps {
    QWidget *leading = nullptr;
    QString title{};
    std::optional<QString> subtitle{};
    QWidget *trailing = nullptr;
    ListTileMetrics metrics{};
};

// Tappable only when asked (`setTappable`); a tap emits `clicked`. The
// leading and trailing parts keep their own input: a tap on them is theirs.
class ListTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit ListTile(ListTileProps props, QWidget *parent = nullptr);

    [[nodiscard]] QWidget *leading() const { return _leading; }
    [[nodiscard]] QWidget *trailing() const { return _trailing; }
    [[nodiscard]] const QString &title() const { return _props.title; }
    [[nodiscard]] const std::optional<QString> &subtitle() const { return _props.subtitle; }
    [[nodiscard]] const ListTileMetrics &metrics() const { return _props.metrics; }
    void setTappable(bool tappable);
    [[nodiscard]] bool isTappable() const { return _tappable; }
    // New texts in place; the row measures itself again.
    void setTexts(QString title, std::optional<QString> subtitle);
    // Replaces the trailing part (the old one is deleted).
    void setTrailing(QWidget *trailing);

    [[nodiscard]] ListTileLayout layoutFor(double width) const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void _place();

    // The last layout and the texts as drawn in it: measuring and shaping
    // the texts is most of what a repaint costs.
    struct Measured {
        double width = 0;
        QSizeF leading;
        QSizeF trailing;
        ListTileLayout layout;
        // One line each, cut to the width and laid out once.
        std::optional<QStaticText> title;
        std::optional<QStaticText> subtitle;
    };

    ListTileProps _props;
    mutable std::optional<Measured> _measured;
    QPointer<QWidget> _leading;
    QPointer<QWidget> _trailing;
    StateLayer *_layer;
    bool _tappable = false;
};

// A line between rows: one pixel of the outline variant, indented as asked.
class ListDivider : public QWidget {
    Q_OBJECT
public:
    explicit ListDivider(double indent = 0, double endIndent = 0, bool transparent = false, double height = 1,
                         QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _indent;
    double _endIndent;
    bool _transparent;
};

} // namespace marigold
