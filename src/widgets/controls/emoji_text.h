#pragma once

#include "widgets/theme/theme.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace marigold {

// The font family emoji spans are drawn in; it stands for the emoji font the
// application installs.
inline constexpr const char *kEmojiFontFamily = "Twemoji";

struct TextSpan {
    QString text{};
    bool emoji = false;
    bool operator==(const TextSpan &) const = default;
};

// The text cut into runs of plain text and single emoji (an emoji sequence,
// a flag, a keycap counts as one). An empty text yields no spans.
[[nodiscard]] QList<TextSpan> emojiSpans(const QString &text);

// One line of text whose emoji use the emoji font, cut with an ellipsis at
// the end when it does not fit.
class EmojiText : public QWidget {
    Q_OBJECT
public:
    explicit EmojiText(QString text = {}, ThemedTextStyle style = {}, QWidget *parent = nullptr);

    [[nodiscard]] const QString &text() const { return _text; }
    void setText(QString text);
    // The text shown at the current width: the whole text, or a cut one with
    // the ellipsis.
    [[nodiscard]] QString shownText() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    [[nodiscard]] TextStyle _style() const;

    QString _text;
    ThemedTextStyle _styleOverride;
};

} // namespace marigold
