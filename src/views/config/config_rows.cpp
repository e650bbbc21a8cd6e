/*
 * Builds the configuration rows: switches, text inputs, option lists, and list or map editors.
 * Data runs in a circle: a builder reads the field, the control hands an edit to `write`, and the
 * changed provider makes SettingRow build the row again. So `write` must change what `field`
 * reads, or the row goes on showing the old value. Titles and subtitles are functions, called on
 * each build.
 */
#include "views/config/config_rows.h"

#include "l10n/app_localizations.h"
#include "providers/view_providers.h"
#include "views/common/setting_row.h"
#include "widgets/controls/icon_view.h"
#include "widgets/lists/input_pages.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace marigold {

namespace {

// Returns a function instead of the mode itself, so each call gives the mode of that moment, not
// the one when the row was built.
std::function<ViewMode()> configViewModeOf(StateContainer &container)
{
    return [c = &container] { return c->read(viewModeProvider); };
}

std::optional<QString> configSubtitleOf(const RowSubtitle &subtitle)
{
    // Calling an empty std::function throws, so a row without a subtitle function is handled here.
    return subtitle ? subtitle() : std::nullopt;
}

} // namespace

SettingRow *switchRow(StateContainer &container, const Provider<bool> &field, std::function<void(bool)> write,
                      RowText title, RowSubtitle subtitle, std::optional<CommonIcon> icon)
{
    // The builder copies what it needs, because it runs again long after this function has
    // returned; only the container is held by pointer and must outlive the row.
    return new SettingRow(container, field, [c = &container, field, write, title, subtitle, icon] {
        return new ListItem({.leading = icon ? new CommonIconView(*icon) : nullptr,
                             .title = title(),
                             .subtitle = configSubtitleOf(subtitle),
                             .delegate = SwitchDelegate{.value = c->read(field), .onChanged = write}});
    });
}

SettingRow *inputRow(StateContainer &container, const Provider<QString> &field, std::function<void(QString)> write,
                     RowText title)
{
    return new SettingRow(container, field, [c = &container, field, write, title] {
        const QString value = c->read(field);
        const QString name = title();
        // Returns the message for a refused text and nothing for an accepted one: "" yields the
        // tip with the row's name, "a" yields nullopt. Only emptiness is checked, so a single
        // space passes.
        Validator nonEmpty = [name](const QString &text) -> std::optional<QString> {
            if (text.isEmpty())
                return currentAppLocalizations().emptyTip(name);
            return std::nullopt;
        };
        return new ListItem({.title = name,
                             .subtitle = value,
                             .delegate = InputDelegate{.title = name,
                                                       .value = value,
                                                       .onChanged =
                                                           [write](std::optional<QString> text) {
                                                               // Without a text there is nothing to store, and the
                                                               // field keeps its value.
                                                               if (text)
                                                                   write(*text);
                                                           },
                                                       .validator = std::move(nonEmpty)}});
    });
}

SettingRow *optionsRow(StateContainer &container, const Provider<QString> &field, QStringList options,
                       std::function<void(QString)> write, RowText title)
{
    return new SettingRow(container, field, [c = &container, field, options, write, title] {
        const QString value = c->read(field);
        return new ListItem({.title = title(),
                             .subtitle = value,
                             .delegate = OptionsDelegate::of<QString>(
                                 options, title(), value, [](const QString &name) { return name; },
                                 [write, value](std::optional<QString> chosen) {
                                     // Choosing the current option writes nothing: with "a"
                                     // stored, "a" is skipped and "b" is written. The captured
                                     // `value` stays current because a change of the field builds
                                     // the row anew.
                                     if (chosen && *chosen != value)
                                         write(*chosen);
                                 })});
    });
}

namespace {

// A row that opens an editor page over the value; what the page is left with goes to `onResult`.
ListItem *editorRow(StateContainer &c, const QString &title, std::optional<QString> subtitle, SheetBuilder page,
                    std::function<void(const QVariant &)> onResult)
{
    return new ListItem({.title = title,
                         .subtitle = std::move(subtitle),
                         .delegate = OpenDelegate{.page = std::move(page),
                                                  .onChanged =
                                                      [onResult](RouteResult result) {
                                                          // An empty result means the page left nothing
                                                          // behind, so `onResult` is not called.
                                                          if (result)
                                                              onResult(*result);
                                                      },
                                                  .viewMode = configViewModeOf(c)}});
}

} // namespace

SettingRow *listRow(StateContainer &container, const Provider<QStringList> &field,
                    std::function<void(QStringList)> write, RowText title, RowSubtitle subtitle)
{
    return new SettingRow(container, field, [c = &container, field, write, title, subtitle] {
        const QString name = title();
        // The editor starts from the items read when the row was built. A later change of the
        // field rebuilds the row, so the next opening starts from the new items.
        return editorRow(
            *c, name, configSubtitleOf(subtitle),
            [name, items = c->read(field)](QWidget *) { return new ListInputPage(name, items); },
            [write](const QVariant &result) { write(result.toStringList()); });
    });
}

SettingRow *mapRow(StateContainer &container, const Provider<OrderedMap<QString>> &field,
                   std::function<void(OrderedMap<QString>)> write, RowText title, RowSubtitle subtitle)
{
    return new SettingRow(container, field, [c = &container, field, write, title, subtitle] {
        const QString name = title();
        return editorRow(
            *c, name, configSubtitleOf(subtitle),
            [name, map = c->read(field)](QWidget *) { return new MapInputPage(name, map); },
            [write](const QVariant &result) {
                // Converting a result of another type would give an empty map, and writing that
                // would erase the stored entries.
                if (result.canConvert<OrderedMap<QString>>())
                    write(result.value<OrderedMap<QString>>());
            });
    });
}

// Returns the same row, so a name can be given inside a list of rows without a variable for each.
QWidget *namedRow(QWidget *row, const QString &name)
{
    row->setObjectName(name);
    return row;
}

// A plain item, not a SettingRow: it watches no provider, and its texts stay as passed until the
// surrounding list is built again.
QWidget *pageRow(StateContainer &container, QString title, std::optional<QString> subtitle, SheetBuilder page)
{
    return new ListItem({.title = std::move(title),
                         .subtitle = std::move(subtitle),
                         .delegate = OpenDelegate{.page = std::move(page), .viewMode = configViewModeOf(container)}});
}

ConfigList::ConfigList(Parts parts, QWidget *parent)
    : QWidget(parent), _parts(std::move(parts)), _list(generateListView(QList<QWidget *>{}))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_list);
    // The list is created empty and filled here, so the first filling and later ones take the same
    // path.
    refillList(_list, _parts());
}

// Calls the parts function again for a new column in the new language; refillList keeps the scroll
// position.
void ConfigList::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        refillList(_list, _parts());
}

} // namespace marigold
