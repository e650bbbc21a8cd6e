#pragma once

// The application's pictures recoloured to the scheme.

#include "widgets/theme/theme.h"

#include <QWidget>

namespace marigold {

// The illustration's text with the four stand-in colours, exactly as written
// in upper case, replaced by the scheme's: "#E8DEF8" secondaryContainer,
// "#6750A4" primary, "#FDF7FF" surface, "#C4C7C5" outlineVariant.
[[nodiscard]] QString themedSvgText(QString svg, const SchemeColors &colors);

// A vector picture of the application's assets drawn in the current scheme.
// Until it is read it is an empty 200 by 200 box; one that cannot be read
// shows the error icon.
class ThemeAwareSvg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kErrorIconSize = 24;

    explicit ThemeAwareSvg(QString assetPath, QWidget *parent = nullptr);

    [[nodiscard]] bool isLoaded() const { return _loaded; }
    [[nodiscard]] bool failed() const { return _failed; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _load();

    QString _path;
    QByteArray _themed;
    QSize _size;
    bool _loaded = false;
    bool _failed = false;
};

} // namespace marigold
