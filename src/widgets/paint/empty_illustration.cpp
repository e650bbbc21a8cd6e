/*
 * Paints an empty-state picture centred on a star-shaped background and supplies three ready-made
 * variants. The layout centres the picture child, while paintEvent fills the star behind it from
 * the same rectangle. The variants differ in asset path and star parameters alone.
 */
#include "widgets/paint/empty_illustration.h"

#include "widgets/paint/theme_aware_svg.h"
#include "widgets/theme/theme_scope.h"

#include <QPainter>
#include <QVBoxLayout>

namespace marigold {

EmptyIllustration::EmptyIllustration(QString assetPath, StarShape background, QWidget *parent)
    : QWidget(parent)
    , _background(background)
    , _picture(new ThemeAwareSvg(std::move(assetPath)))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_picture, 0, Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followThemeChanges(this);
}

QSize EmptyIllustration::sizeHint() const
{
    // A picture with a small natural size must still leave room for the error icon. For example, a
    // 16 by 40 picture gives a hint of 24 by 40.
    const int least = ThemeAwareSvg::kErrorIconSize;
    return _picture->sizeHint().expandedTo(QSize(least, least));
}

void EmptyIllustration::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(starPath(_background, rect()), tokens().colors.secondaryContainer);
}

// With an inner ratio of 1.0 the valleys lie as far out as the points, so three points give a
// six-cornered outline whose corners alternate between the two roundings.
DataEmptyIllustration::DataEmptyIllustration(QWidget *parent)
    : EmptyIllustration(QStringLiteral("assets/images/empty/data.svg"),
                        {.points = 3, .innerRadiusRatio = 1.0, .pointRounding = 0.3, .valleyRounding = 0.5,
                         .rotation = 0, .squash = 0.2},
                        parent)
{}

ScriptEmptyIllustration::ScriptEmptyIllustration(QWidget *parent)
    : EmptyIllustration(QStringLiteral("assets/images/empty/script.svg"),
                        {.points = 3, .innerRadiusRatio = 0.6, .pointRounding = 0.6, .valleyRounding = 0.2,
                         .rotation = 0, .squash = 0.1},
                        parent)
{}

RuleEmptyIllustration::RuleEmptyIllustration(QWidget *parent)
    : EmptyIllustration(QStringLiteral("assets/images/empty/rule.svg"),
                        {.points = 7, .innerRadiusRatio = 0.3, .pointRounding = 0.9, .valleyRounding = 0.1,
                         .rotation = 0, .squash = 0.0},
                        parent)
{}

} // namespace marigold
