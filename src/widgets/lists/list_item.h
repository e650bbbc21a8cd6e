#pragma once

// The setting row. Its behaviour comes from a delegate: a switch, a text
// input, an option choice, a page to open, a radio choice, or a plain tap.
// A row holds no state: it shows the values it was built with and hands
// every result to its callbacks; the owning screen rebuilds it.

#include "models/enums.h"
#include "widgets/controls/text_field.h"
#include "widgets/frame/sheets.h"

#include <QMarginsF>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>
#include <variant>

namespace marigold {

class CommonRadio;
class CommonSwitch;
class OpenContainer;
class ListTile;

struct SwitchDelegate {
    bool value = false;
    std::function<void(bool value)> onChanged{};
};

struct InputDelegate {
    QString title{};
    QString value{};
    std::optional<QString> suffixText{};
    // The submitted text, the reset value, or none when cancelled.
    std::function<void(std::optional<QString> value)> onChanged{};
    Validator validator{};
    std::optional<QString> resetValue{};
};

struct OptionsDelegate {
    QVariantList options{};
    QString title{};
    QVariant value{};
    std::function<QString(const QVariant &option)> textBuilder{};
    // The chosen option, or none when the dialog was dismissed.
    std::function<void(std::optional<QVariant> value)> onChanged{};

    // The same for options of one type.
    template<typename T>
    static OptionsDelegate of(const QList<T> &options, QString title, const T &value,
                              std::function<QString(const T &)> textBuilder,
                              std::function<void(std::optional<T>)> onChanged)
    {
        OptionsDelegate out{};
        for (const T &option : options)
            out.options.append(QVariant::fromValue(option));
        out.title = std::move(title);
        out.value = QVariant::fromValue(value);
        out.textBuilder = [textBuilder = std::move(textBuilder)](const QVariant &v) { return textBuilder(v.value<T>()); };
        if (onChanged)
            out.onChanged = [onChanged = std::move(onChanged)](std::optional<QVariant> v) {
                onChanged(v ? std::optional<T>(v->value<T>()) : std::nullopt);
            };
        return out;
    }
};

struct OpenDelegate {
    SheetBuilder page{};
    std::optional<double> maxWidth{};
    bool blur = true;
    // Told what the page was closed with (maybe nothing); optional.
    std::function<void(RouteResult result)> onChanged{};
    // Read when the page opens: the mobile view grows the page out of the
    // row, the others push it as a full page. Desktop when absent.
    std::function<ViewMode()> viewMode{};
};

struct RadioDelegate {
    QVariant value{};
    std::function<void()> onTap{};
};

using ListItemDelegate =
    std::variant<std::monostate, SwitchDelegate, InputDelegate, OptionsDelegate, OpenDelegate, RadioDelegate>;

// The chosen value of the radio rows below a widget, and what a tap on one
// of their radios asks for (the value, or none when the chosen radio is
// tapped again). The caller owns the choice and calls `setValue`.
class RadioGroup : public QObject {
    Q_OBJECT
public:
    using OnChanged = std::function<void(std::optional<QVariant> value)>;

    // Marks the subtree under `root` (replacing a group already there).
    static RadioGroup *provide(QWidget *root, QVariant value, OnChanged onChanged);
    [[nodiscard]] static RadioGroup *of(const QWidget *widget);

    [[nodiscard]] const QVariant &value() const { return _value; }
    void setValue(QVariant value);
    void choose(const QVariant &value);

Q_SIGNALS:
    void valueChanged();

private:
    RadioGroup(QWidget *root, QVariant value, OnChanged onChanged);

    QVariant _value;
    OnChanged _onChanged;
};

struct ListItemProps {
    QWidget *leading = nullptr;
    QString title{};
    std::optional<QString> subtitle{};
    // 16 left and 24 right when absent.
    std::optional<QMarginsF> contentPadding{};
    QWidget *trailing = nullptr;
    ListItemDelegate delegate{};
    std::optional<double> horizontalTitleGap{};
    double minVerticalPadding = 12;
    std::optional<double> minTileHeight{};
    // Texts on one line, cut short (the rows of a long list).
    bool singleLine = false;
    // Only without a delegate; without it the row is not tappable.
    std::function<void()> onTap{};
};

class ListItem : public QWidget {
    Q_OBJECT
public:
    explicit ListItem(ListItemProps props, QWidget *parent = nullptr);

    [[nodiscard]] ListTile *tile() const { return _tile; }
    [[nodiscard]] CommonSwitch *switchControl() const { return _switch; }
    [[nodiscard]] CommonRadio *radio() const { return _radio; }
    // The container an open row grows its page out of in the mobile view.
    [[nodiscard]] OpenContainer *container() const { return _container; }
    [[nodiscard]] const ListItemDelegate &delegate() const { return _delegate; }

    // What a tap on the row does (not on its switch or radio).
    void tap();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] QWidget *_body() const;
    void _refreshRadio();
    QCoro::Task<void> _openInput(InputDelegate delegate);
    QCoro::Task<void> _openOptions(OptionsDelegate delegate);
    QCoro::Task<void> _openPage(OpenDelegate delegate);

    ListItemDelegate _delegate;
    std::function<void()> _onTap;
    ListTile *_tile;
    CommonSwitch *_switch = nullptr;
    CommonRadio *_radio = nullptr;
    OpenContainer *_container = nullptr;
    QPointer<RadioGroup> _group;
};

} // namespace marigold
