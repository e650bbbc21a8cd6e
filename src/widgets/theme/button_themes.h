#pragma once

#include "widgets/theme/theme.h"

#include <QWidget>

class QLineEdit;

namespace marigold {

// Around a part holding buttons: the filled buttons inside use the compact
// metrics of app bars (padding 8 at the sides, none above and below, compact
// density, no extra tap target).
class CommonMinFilledButtonTheme : public QWidget {
    Q_OBJECT
public:
    explicit CommonMinFilledButtonTheme(QWidget *child, QWidget *parent = nullptr);
};

// The same for icon buttons: padding 4 at the sides, compact density, no
// extra tap target, icons of 20 scaled with the text.
class CommonMinIconButtonTheme : public QWidget {
    Q_OBJECT
public:
    explicit CommonMinIconButtonTheme(QWidget *child, QWidget *parent = nullptr);
};

// The metrics a button at this place in the widget tree uses.
[[nodiscard]] ButtonMetrics filledButtonMetrics(const QWidget *button);
[[nodiscard]] ButtonMetrics iconButtonMetrics(const QWidget *button);

// An input field whose border draws nothing.
struct NoInputBorder {
    static void apply(QLineEdit *field);
};

} // namespace marigold
