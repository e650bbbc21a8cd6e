#pragma once

#include <QSizeF>
#include <QString>

#include <memory>

class QObject;

namespace marigold {

class StateContainer;

// Copies the desktop's light or dark setting and the window's content size
// into their cells, after the current frame so that a build in progress is
// not changed under it.
class ThemeAction {
public:
    explicit ThemeAction(StateContainer &container);
    ~ThemeAction();

    void updateBrightness();
    void updateViewSize(QSizeF size);

private:
    StateContainer &_container;
    // The queued updates die with the action.
    std::unique_ptr<QObject> _context;
};

inline const QString kThemeActionProvider = QStringLiteral("themeActionProvider");
ThemeAction &themeAction(StateContainer &container);

} // namespace marigold
