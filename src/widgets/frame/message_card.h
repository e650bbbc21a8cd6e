#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

class QFont;

namespace marigold {

class CommonButton;

inline constexpr double kMessageCardMaxWidth = 500;
inline constexpr double kMessageCardMinHeight = 54;
inline constexpr double kMessageCardRadius = 14;
inline constexpr double kMessageSideSpace = 12;
inline constexpr int kMessageMaxLines = 3;
// Room around the card for its shadow (elevation 10).
inline constexpr int kMessageShadowMargin = 12;

// The card's width in the space the overlay offers: all of it less the side
// spaces, never more than 500.
[[nodiscard]] double messageCardWidth(double availableWidth);
// The text broken into at most three lines of that width; the last one ends
// with an ellipsis when the text goes on.
[[nodiscard]] QStringList messageLines(const QString &text, const QFont &font, double width);

// One short message: a card in the high surface colour with the text and,
// when given, a compact tonal button. It can be swiped away sideways.
class MessageCard : public QWidget {
    Q_OBJECT
public:
    MessageCard(const QString &text, const QString &actionLabel, double width, QWidget *parent = nullptr);

    [[nodiscard]] QStringList lines() const { return _lines; }
    [[nodiscard]] QRect bodyRect() const;
    [[nodiscard]] CommonButton *actionButton() const { return _button; }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void actionPressed();
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void _relayout();
    [[nodiscard]] double _textWidth() const;

    QString _text;
    QStringList _lines;
    double _width;
    QWidget *_buttonBox = nullptr;
    CommonButton *_button = nullptr;
    std::optional<QPointF> _pressAt;
    double _dragOffset = 0;
};

} // namespace marigold
