#pragma once

#include "widgets/frame/common_dialog.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

namespace marigold {

class CommonRadio;
class StateLayer;

// One row of an OptionsDialog: the radio and the option's text.
class OptionRow : public QAbstractButton {
    Q_OBJECT
public:
    OptionRow(const QString &text, bool selected, QWidget *parent = nullptr);
    [[nodiscard]] CommonRadio *radio() const { return _radio; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CommonRadio *_radio;
    StateLayer *_layer;
};

// Picks one of the options. A row closes the dialog with its option; the
// radio of the option already chosen closes it with none.
class OptionsDialog : public CommonDialog {
    Q_OBJECT
public:
    using TextBuilder = std::function<QString(const QVariant &option)>;

    OptionsDialog(const QString &title, const QVariantList &options, const std::optional<QVariant> &value,
                  const TextBuilder &textBuilder, QWidget *parent = nullptr);

    [[nodiscard]] const QList<OptionRow *> &rows() const { return _rows; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<OptionRow *> _rows;
    QPointer<OptionRow> _current;
    bool _shown = false;
};

} // namespace marigold
