#pragma once

// The frame of every full page: a title bar with actions, a progress line
// under it while the page is busy, the body, and an optional floating button.

#include "widgets/theme/theme.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QVariantAnimation;

namespace marigold {

class CommonIconButton;
class LinearProgressLine;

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
    // The title's style; the theme's large title when absent.
    std::optional<TextStyle> titleStyle{};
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

struct ScaffoldProps {
    // Required unless `appBar` is given.
    QString title{};
    QList<QWidget *> actions{};
    bool isLoading = false;
    QWidget *floatingActionButton = nullptr;
    // A ready bar that replaces the built one; `title` and `actions` are then unused.
    QWidget *appBar = nullptr;
};

struct ScaffoldGeometry {
    QRectF bar;
    QRectF progress;
    QRectF body;
    QRectF floatingButton;
};
[[nodiscard]] ScaffoldGeometry scaffoldGeometry(QSizeF size, double barHeight, QSizeF floatingButton);

class CommonScaffold : public QWidget {
    Q_OBJECT
public:
    explicit CommonScaffold(QWidget *body, ScaffoldProps props = {}, QWidget *parent = nullptr);

    void setLoading(bool loading);
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] QWidget *appBar() const { return _bar; }
    // The built bar; null when the page gave its own.
    [[nodiscard]] CommonAppBar *builtAppBar() const;
    [[nodiscard]] QWidget *body() const { return _body; }
    [[nodiscard]] QWidget *floatingActionButton() const { return _floatingButton; }
    [[nodiscard]] LinearProgressLine *progressLine() const { return _progress; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _layout();
    void _followScrolling();

    QWidget *_bar;
    QWidget *_body;
    QWidget *_floatingButton;
    LinearProgressLine *_progress;
    bool _loading = false;
    bool _followingScroll = false;
};

// A settings page: a scaffold with a title, actions and a body, never busy.
class BaseScaffold : public CommonScaffold {
    Q_OBJECT
public:
    BaseScaffold(const QString &title, const QList<QWidget *> &actions, QWidget *body, QWidget *parent = nullptr);
};

} // namespace marigold
