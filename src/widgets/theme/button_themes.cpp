#include "widgets/theme/button_themes.h"

#include "widgets/theme/theme_scope.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace marigold {

namespace {
void host(QWidget *self, QWidget *child)
{
    auto *layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

template <typename Scope>
bool insideScope(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const Scope *>(w))
            return true;
    }
    return false;
}
} // namespace

CommonMinFilledButtonTheme::CommonMinFilledButtonTheme(QWidget *child, QWidget *parent) : QWidget(parent)
{
    host(this, child);
}

CommonMinIconButtonTheme::CommonMinIconButtonTheme(QWidget *child, QWidget *parent) : QWidget(parent)
{
    host(this, child);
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
