#pragma once

// What the kit's controls tell assistive technology: a role, a name, their
// state and the actions a person can take. The kit installs its interfaces
// with Qt's accessibility when the application starts, so every screen built
// from the kit has them.

#include <QString>

class QObject;
class QWidget;

namespace marigold {

// The platform's standard texts for modal routes and their barriers.
namespace a11y {
inline constexpr const char *kDialogLabel = "Dialog";
inline constexpr const char *kScrimLabel = "Scrim";
inline constexpr const char *kCloseSheetHint = "Close Bottom Sheet";
inline constexpr const char *kDismissLabel = "Dismiss";
inline constexpr const char *kMenuLabel = "Menu";
inline constexpr const char *kBackLabel = "Back";
inline constexpr const char *kCloseLabel = "Close";
} // namespace a11y

// Installs the kit's interfaces; runs by itself whenever an application
// object is made.
void installKitAccessibility();

// Tells assistive technology that a two-state control changed its value.
void announceChecked(QObject *control);
// Tells it that a container shows other children now.
void announceChildrenChanged(QWidget *container);

} // namespace marigold
