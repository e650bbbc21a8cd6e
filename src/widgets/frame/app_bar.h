#pragma once

// The title bar of a page, with its actions.

#include "widgets/theme/theme.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QVariantAnimation;

namespace marigold {

class CommonIconButton;

// One place in a row of actions: a part, or an empty gap of `gap` pixels.
struct ActionEntry {
    QPointer<QWidget> part;
    double gap = 0;

    [[nodiscard]] bool isGap() const { return part.isNull(); }
    bool operator==(const ActionEntry &) const = default;
};

// The parts in order with a gap of `space` between each two, and one gap
// of 8 after the last. The input is left as it is.
[[nodiscard]] QList<ActionEntry> genActions(const QList<QWidget *> &actions, double space = 4);
// Adds the entries to a row: parts as they are, gaps as fixed spacing.
void addActionEntries(QBoxLayout *row, const QList<ActionEntry> &entries);

struct AppBarProps {
    QString title;
    bool centerTitle = false;
    // A back button when the page's route can be popped.
    bool automaticLeading = true;
    QList<QWidget *> actions;
    double height = 56;
    // The title's style; the theme's large title when empty.
    ThemedTextStyle titleStyle{};
    // No fill of its own (the bar of a bottom sheet).
    bool transparent = false;
};

// Where the title of a bar goes: between the leading and trailing parts,
// centred in the whole bar when asked and when it fits there.
[[nodiscard]] QRectF appBarTitleRect(double barWidth, double barHeight, double leadingEnd, double trailingStart,
                                     double titleWidth, bool centerTitle);

// A title bar: optional back button, title, actions at the trailing end.
// When content scrolls under it, its colour moves to the container tone.
class CommonAppBar : public QWidget {
    Q_OBJECT
public:
    explicit CommonAppBar(AppBarProps props, QWidget *parent = nullptr);

    [[nodiscard]] const QString &title() const { return _props.title; }
    // A new text for the title (the language changed).
    void setTitle(const QString &title);
    [[nodiscard]] bool showsBackButton() const;
    [[nodiscard]] const QList<ActionEntry> &trailing() const { return _trailing; }
    void setScrolledUnder(bool scrolledUnder);
    [[nodiscard]] bool isScrolledUnder() const { return _scrolledUnder; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QRectF titleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] TextStyle _titleStyle() const;

    AppBarProps _props;
    QList<ActionEntry> _trailing;
    CommonIconButton *_back = nullptr;
    QWidget *_trailingStart = nullptr;
    QVariantAnimation *_tint;
    bool _scrolledUnder = false;
};

} // namespace marigold
