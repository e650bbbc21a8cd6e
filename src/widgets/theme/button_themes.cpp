/*
 * Chooses button metrics by where a button sits in the widget tree. The two theme widgets add
 * nothing but their type around a hosted child; the metric functions walk up from the button
 * looking for that type and return the compact or the normal tokens. The walk is repeated on each
 * call, so a button that was moved gets the metrics of its new place.
 */
#include "widgets/theme/button_themes.h"

#include "widgets/layout/host_child.h"
#include "widgets/theme/theme_scope.h"

#include <QLineEdit>

namespace marigold {

namespace {
template <typename Scope>
bool insideScope(const QWidget *widget)
{
    // Starts at the widget itself; a null widget gives false, and so the normal metrics.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const Scope *>(w))
            return true;
    }
    return false;
}
} // namespace

CommonMinFilledButtonTheme::CommonMinFilledButtonTheme(QWidget *child, QWidget *parent) : QWidget(parent)
{
    hostChild(this, child);
}

CommonMinIconButtonTheme::CommonMinIconButtonTheme(QWidget *child, QWidget *parent) : QWidget(parent)
{
    hostChild(this, child);
}

ButtonMetrics filledButtonMetrics(const QWidget *button)
{
    const ButtonThemes &b = tokens().buttons;
    return insideScope<CommonMinFilledButtonTheme>(button) ? b.minFilled : b.filled;
}

ButtonMetrics iconButtonMetrics(const QWidget *button)
{
    const ButtonThemes &b = tokens().buttons;
    return insideScope<CommonMinIconButtonTheme>(button) ? b.minIcon : b.icon;
}

void NoInputBorder::apply(QLineEdit *field)
{
    field->setFrame(false);
}

} // namespace marigold
