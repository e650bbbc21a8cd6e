#pragma once

// The rows of the configuration screens. Each follows one field of a settings
// record through a cell of its own, so it redraws only when that field
// changes, and writes a copy of the record in which only that field differs.

#include "common/enum_traits.h"
#include "models/ordered_map.h"
#include "state/container.h"
#include "widgets/frame/sheets.h"
#include "widgets/paint/icons.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace marigold {

class SettingRow;

// One field of the record a settings cell holds.
template<typename Record, typename Value>
struct SettingField {
    const Provider<Record> *cell = nullptr;
    // Names the cell that holds the field alone.
    QString name;
    std::function<Value(const Record &)> get;
    std::function<void(Record &, Value)> set;

    [[nodiscard]] Provider<Value> provider() const { return selectProvider<Value>(name, *cell, get); }
    void write(StateContainer &container, Value value) const
    {
        container.update(*cell, [this, &value](Record record) {
            set(record, std::move(value));
            return record;
        });
    }
};

// The field that `access` reaches in the cell's record, const or not:
// settingField<QString>(patchVozidConfigProvider, "dns.listen", [](auto &p) -> auto & { return p.dns.listen; }).
template<typename Value, typename Record, typename Access>
[[nodiscard]] SettingField<Record, Value> settingField(const Provider<Record> &cell, const QString &path, Access access)
{
    return {&cell, cell.name + QLatin1Char('.') + path,
            [access](const Record &record) { return Value(access(record)); },
            [access](Record &record, Value value) { access(record) = std::move(value); }};
}

using RowText = std::function<QString()>;
using RowSubtitle = std::function<std::optional<QString>()>;

// The rows, each over a cell that holds only its value. Texts are read on
// every build, so a change of language shows at once.
// The icon leads the row where the row stands among rows with icons.
[[nodiscard]] SettingRow *switchRow(StateContainer &container, const Provider<bool> &field,
                                    std::function<void(bool)> write, RowText title, RowSubtitle subtitle = {},
                                    std::optional<CommonIcon> icon = std::nullopt);
// A tap opens a dialog that refuses empty text (spaces count) and writes the
// text as typed; the subtitle is the value.
[[nodiscard]] SettingRow *inputRow(StateContainer &container, const Provider<QString> &field,
                                   std::function<void(QString)> write, RowText title);
// A tap opens the options by name with the current one marked; a choice is
// written, no choice writes nothing. The subtitle is the value's name.
[[nodiscard]] SettingRow *optionsRow(StateContainer &container, const Provider<QString> &field, QStringList options,
                                     std::function<void(QString)> write, RowText title);
// A tap opens the list editor titled as the row; the list it is left with
// is written (the cell ignores an equal one).
[[nodiscard]] SettingRow *listRow(StateContainer &container, const Provider<QStringList> &field,
                                  std::function<void(QStringList)> write, RowText title, RowSubtitle subtitle = {});
[[nodiscard]] SettingRow *mapRow(StateContainer &container, const Provider<OrderedMap<QString>> &field,
                                 std::function<void(OrderedMap<QString>)> write, RowText title,
                                 RowSubtitle subtitle = {});

template<typename R>
[[nodiscard]] SettingRow *switchRow(StateContainer &c, const SettingField<R, bool> &f, RowText title,
                                    RowSubtitle subtitle = {}, std::optional<CommonIcon> icon = std::nullopt)
{
    return switchRow(
        c, f.provider(), [f, &c](bool v) { f.write(c, v); }, std::move(title), std::move(subtitle), icon);
}

template<typename R>
[[nodiscard]] SettingRow *inputRow(StateContainer &c, const SettingField<R, QString> &f, RowText title)
{
    return inputRow(
        c, f.provider(), [f, &c](QString v) { f.write(c, std::move(v)); }, std::move(title));
}

template<typename R>
[[nodiscard]] SettingRow *listRow(StateContainer &c, const SettingField<R, QStringList> &f, RowText title,
                                  RowSubtitle subtitle = {})
{
    return listRow(
        c, f.provider(), [f, &c](QStringList v) { f.write(c, std::move(v)); }, std::move(title), std::move(subtitle));
}

template<typename R>
[[nodiscard]] SettingRow *mapRow(StateContainer &c, const SettingField<R, OrderedMap<QString>> &f, RowText title,
                                 RowSubtitle subtitle = {})
{
    return mapRow(
        c, f.provider(), [f, &c](OrderedMap<QString> v) { f.write(c, std::move(v)); }, std::move(title),
        std::move(subtitle));
}

// The options row of an enum field, its values shown by their names.
template<typename E, typename Record, typename Access>
[[nodiscard]] SettingRow *enumRow(StateContainer &c, const Provider<Record> &cell, const QString &path, Access access,
                                  RowText title)
{
    const SettingField<Record, E> f = settingField<E>(cell, path, access);
    const Provider<QString> names =
        selectProvider<QString>(f.name, cell, [get = f.get](const Record &r) { return enumName(get(r)); });
    QStringList options;
    for (const E value : enumValues<E>())
        options.append(enumName(value));
    return optionsRow(
        c, names, options,
        [f, &c](const QString &name) {
            if (const std::optional<E> value = enumTryFromName<E>(name))
                f.write(c, *value);
        },
        std::move(title));
}

// Names a row (tests and the accessibility tree find it by name).
QWidget *namedRow(QWidget *row, const QString &name);

// A row that opens a page as the settings rows do (growing out of the row in
// the mobile view), for no result.
[[nodiscard]] QWidget *pageRow(StateContainer &container, QString title, std::optional<QString> subtitle,
                               SheetBuilder page);

// A list of sections built again when the language changes (the rows also
// follow their cells on their own).
class ConfigList : public QWidget {
    Q_OBJECT
public:
    using Parts = std::function<QList<QWidget *>()>;

    explicit ConfigList(Parts parts, QWidget *parent = nullptr);

    [[nodiscard]] QScrollArea *list() const { return _list; }

protected:
    void changeEvent(QEvent *event) override;

private:
    Parts _parts;
    QScrollArea *_list;
};

} // namespace marigold
