#pragma once

#include "widgets/frame/message_card.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace marigold {

class FadeThroughBox;

// A message as the overlay shows it: its id, its text and the label of its
// button (none when the label is null).
struct ShownMessage {
    QString id;
    QString text;
    QString actionLabel;
    bool operator==(const ShownMessage &) const = default;
};

// Lays its child over the whole area and, above it near the top right, the
// last of the shown messages; a new message replaces the old one with the
// fade-through, and the column that holds it changes its size over 100 ms.
// Values in: the messages; intent out: cancel and action.
class MessageOverlay : public QWidget {
    Q_OBJECT
public:
    explicit MessageOverlay(QWidget *child = nullptr, QWidget *parent = nullptr);

    void setMessages(const QList<ShownMessage> &shown);
    // From the window's top: the app bar (and title strip) plus the safe inset.
    void setTopOffset(double offset);

    [[nodiscard]] MessageCard *currentCard() const { return _card; }
    // Where the column stands now, in the overlay (empty when nothing shows).
    [[nodiscard]] QRect columnGeometry() const;

Q_SIGNALS:
    void cancelRequested(const QString &id);
    void actionRequested(const QString &id);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _layout();
    void _placeColumn();
    void _showLast();

    QWidget *_child = nullptr;
    // Clips the switcher while its size animates.
    QWidget *_column = nullptr;
    FadeThroughBox *_box = nullptr;
    QVariantAnimation *_columnSize = nullptr;
    QSize _columnTarget{0, 0};
    QPointer<MessageCard> _card;
    QList<ShownMessage> _shown;
    double _topOffset = 56;
};

} // namespace marigold
