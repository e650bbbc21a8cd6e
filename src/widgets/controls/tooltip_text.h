#pragma once

#include "widgets/theme/theme.h"

#include <QWidget>

#include <optional>

namespace marigold {

class LongPressRecognizer;
class Scheduler;

// A text that offers its full content in a tooltip (on hover, or opened by a
// long press above the text) when it is cut at its width.
class TooltipText : public QWidget {
    Q_OBJECT
public:
    // maxLines 0: no limit.
    explicit TooltipText(QString text, ThemedTextStyle style = {}, int maxLines = 1,
                         QWidget *parent = nullptr, Scheduler *scheduler = nullptr);

    [[nodiscard]] const QString &text() const { return _text; }
    void setText(QString text);
    // Whether the text is cut at the current width, so the tooltip is on.
    [[nodiscard]] bool hasTooltip() const { return _overflow; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] TextStyle _style() const;
    void _refresh();
    void _showTooltip();

    QString _text;
    ThemedTextStyle _styleOverride;
    int _maxLines;
    bool _overflow = false;
    LongPressRecognizer *_longPress;
};

} // namespace marigold
