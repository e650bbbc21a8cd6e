#pragma once

// The frame of every full page: a title bar with actions, a progress line
// under it while the page is busy, the body, and an optional floating button.

#include <QList>
#include <QRectF>
#include <QWidget>

namespace marigold {

class CommonAppBar;
class LinearProgressLine;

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
