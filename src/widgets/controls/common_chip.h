/*
 * Declares a labelled chip that reports a wish to be deleted but does not remove itself. Whoever
 * creates it connects to deleteRequested and takes the chip away.
 */
#pragma once

#include "models/enums.h"

#include <QWidget>

class QAbstractButton;

namespace marigold {

// A keyword chip: its label and a control that asks for its deletion.
class CommonChip : public QWidget {
    Q_OBJECT
public:
    explicit CommonChip(QString label, ChipType type = ChipType::delete_, QWidget *parent = nullptr);

    [[nodiscard]] const QString &label() const { return _label; }
    [[nodiscard]] ChipType type() const { return _type; }
    [[nodiscard]] QAbstractButton *deleteButton() const { return _delete; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _label;
    ChipType _type;
    // A child widget, so Qt deletes it together with the chip.
    QAbstractButton *_delete;
};

} // namespace marigold
