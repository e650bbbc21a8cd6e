#pragma once

#include "widgets/theme/theme.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace marigold {

// A text to lay out: its string, its style, at most so many lines (0: no
// limit) and its direction.
struct MeasuredText {
    MeasuredText(QString text_, std::optional<TextStyle> style_ = std::nullopt, int maxLines_ = 0,
                 Qt::LayoutDirection direction_ = Qt::LeftToRight)
        : text(std::move(text_))
        , style(std::move(style_))
        , maxLines(maxLines_)
        , direction(direction_)
    {}

    QString text;
    std::optional<TextStyle> style;
    int maxLines = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// A text laid out off screen.
struct TextLayoutResult {
    QSizeF size;
    QStringList lines; // the last one cut with "..." when the text ran over
    bool didExceedMaxLines = false;
};

// Lays out texts off screen to learn their sizes, in the theme of one build.
// The line heights of the common styles are kept for the measure's life.
class Measure {
public:
    explicit Measure(std::shared_ptr<const Theme> theme);
    [[nodiscard]] static std::shared_ptr<Measure> of(std::shared_ptr<const Theme> theme);

    [[nodiscard]] QSizeF computeTextSize(const MeasuredText &text) const;
    [[nodiscard]] TextLayoutResult computeText(const MeasuredText &text,
                                               std::optional<double> maxWidth = std::nullopt) const;
    // True when the text needs more lines than its maximum at that width.
    [[nodiscard]] bool computeTextIsOverflow(const MeasuredText &text, double maxWidth) const;

    [[nodiscard]] double bodyMediumHeight() const;
    [[nodiscard]] double bodyLargeHeight() const;
    [[nodiscard]] double titleMediumHeight() const;
    [[nodiscard]] double titleSmallHeight() const;

    [[nodiscard]] const Theme &theme() const { return *_theme; }
    // How many texts this measure has laid out.
    [[nodiscard]] int layoutCount() const { return _layouts; }

private:
    [[nodiscard]] double _lineHeight(const QString &key, const TextStyle &style) const;

    std::shared_ptr<const Theme> _theme;
    mutable QHash<QString, double> _cache;
    mutable int _layouts = 0;
};

} // namespace marigold
