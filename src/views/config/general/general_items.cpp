/*
 * Builds the rows of the basic configuration page and the checks for the texts typed into them.
 * Nearly all rows pass through generalFieldRow, which turns a pointer to a record member into a
 * cell to watch and a function that writes the member back. A tap opens a switch, option list,
 * input or page, its result goes to that write function, and the changed cell makes the row build
 * its item again. The items are therefore short-lived snapshots of the value. Texts are read
 * during each build, because the list itself is made only once.
 */
#include "views/config/general/general_items.h"

#include "common/enum_traits.h"
#include "common/extensions.h"
#include "common/log_level.h"
#include "l10n/app_localizations.h"
#include "models/app_state.h"
#include "models/config.h"
#include "models/patch_vozid_config.h"
#include "providers/list_providers.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "state/container.h"
#include "views/account/mari_account_page.h"
#include "views/common/setting_row.h"
#include "views/config/config_rows.h"
#include "views/config/general/port_dialog.h"
#include "widgets/lists/input_pages.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"

namespace marigold {

namespace {

// Fetches the catalogue on every call, so a build function that uses it shows the language of the
// moment. The result must not be kept beyond one build.
AppLocalizations generalTexts()
{
    return currentAppLocalizations();
}

// A row of one field: `build` gets the field's current value and the write
// that stores a copy of the record with only that field replaced.
template<typename R, typename F>
QWidget *generalFieldRow(StateContainer &container, const Provider<R> &source, F R::*member, const QString &name,
                         std::function<ListItem *(const F &value, std::function<void(F)> write)> build)
{
    // The accessor is generic because SettingField calls it with a const record to read and a
    // mutable one to write; the reference it returns lets the write assign in place. The name
    // becomes part of the cell's name, so it must differ between fields of the same source.
    const SettingField<R, F> field = settingField<F>(
        source, name, [member](auto &record) -> auto & { return record.*member; });
    const Provider<F> watched = field.provider();
    StateContainer *c = &container;
    // The field is captured by value because this function outlives the call that makes it: it is
    // passed on to delegates and runs when the user acts.
    std::function<void(F)> write = [c, field](F value) { field.write(*c, std::move(value)); };
    // The value is read inside the build function, so each rebuild sees the current one, while
    // `write` is made once and shared by all builds. The widget's name is only the prefix and the
    // field: "logLevel" gives "config.logLevel".
    return namedRow(
        new SettingRow(container, watched,
                       [c, watched, build = std::move(build), write] { return build(c->read(watched), write); }),
        QStringLiteral("config.") + name);
}

using Text = std::function<QString()>;

// A switch row over a field that the switch shows as on or off.
template<typename R, typename F>
QWidget *generalSwitchRow(StateContainer &container, const Provider<R> &source, F R::*member, const QString &name,
                          Text title, Text subtitle, std::function<bool(F)> isOn, std::function<F(bool)> valueOf)
{
    // Here isOn and valueOf translate between the field and the switch. They should be inverses
    // for the values in use, or the switch would show another state than the one just chosen.
    return generalFieldRow<R, F>(
        container, source, member, name,
        [title = std::move(title), subtitle = std::move(subtitle), isOn = std::move(isOn),
         valueOf = std::move(valueOf)](const F &value, std::function<void(F)> write) {
            // The title and subtitle functions are called here, once per build, which is how the
            // row picks up a new language. The change handler takes copies of valueOf and write,
            // since it runs after this build has ended.
            return new ListItem(
                {.title = title(),
                 .subtitle = subtitle(),
                 .delegate = SwitchDelegate{.value = isOn(value),
                                            .onChanged = [valueOf, write](bool on) { write(valueOf(on)); }}});
        });
}

// A bool field needs no translation, so both conversions return their argument unchanged.
template<typename R>
QWidget *generalFlagRow(StateContainer &container, const Provider<R> &source, bool R::*member, const QString &name,
                        Text title, Text subtitle)
{
    return generalSwitchRow<R, bool>(
        container, source, member, name, std::move(title), std::move(subtitle), [](bool on) { return on; },
        [](bool on) { return on; });
}

// A switch over a field of two enum values.
template<typename E>
QWidget *generalEnumSwitchRow(StateContainer &container, E PatchVozidConfig::*member, const QString &name, Text title,
                              Text subtitle, E on, E off)
{
    // Only the value equal to `on` shows as on; any other shows as off. For findProcessMode, `on`
    // is FindProcessMode::always, so turning the switch on stores always and turning it off stores
    // FindProcessMode::off.
    return generalSwitchRow<PatchVozidConfig, E>(
        container, patchVozidConfigProvider, member, name, std::move(title), std::move(subtitle),
        [on](E value) { return value == on; }, [on, off](bool value) { return value ? on : off; });
}

QWidget *generalLogLevelRow(StateContainer &container)
{
    return generalFieldRow<PatchVozidConfig, LogLevel>(
        container, patchVozidConfigProvider, &PatchVozidConfig::logLevel, QStringLiteral("logLevel"),
        [](const LogLevel &level, std::function<void(LogLevel)> write) {
            // The options come from the enum itself, so a level added to its traits appears here
            // without a change to this row.
            OptionsDelegate choice = OptionsDelegate::of<LogLevel>(enumValues<LogLevel>(), generalTexts().logLevel(),
                                                                   level, &enumName<LogLevel>,
                                                                   [write](std::optional<LogLevel> chosen) {
                                                                       // A dialog closed without a choice gives an empty
                                                                       // optional, and the stored level stays.
                                                                       if (chosen)
                                                                           write(*chosen);
                                                                   });
            return new ListItem(
                {.title = generalTexts().logLevel(), .subtitle = enumName(level), .delegate = std::move(choice)});
        });
}

// An empty option stands for the default and gets a translated label; a real user agent is shown
// as it is. The dialog and the subtitle both use this function, so they agree.
QString userAgentText(const QString &option)
{
    return option.isEmpty() ? generalTexts().defaultText() : option;
}

QWidget *userAgentRow(StateContainer &container)
{
    return generalFieldRow<PatchVozidConfig, std::optional<QString>>(
        container, patchVozidConfigProvider, &PatchVozidConfig::globalUa, QStringLiteral("globalUa"),
        [](const std::optional<QString> &ua, std::function<void(std::optional<QString>)> write) {
            // The field is optional but the dialog works with plain strings, so an empty entry is
            // put first to stand for no value. With nothing stored, value_or gives the empty
            // string, which marks that first entry and shows the default label.
            QStringList options{QString()};
            options += userAgentOptions();
            OptionsDelegate choice =
                OptionsDelegate::of<QString>(options, QStringLiteral("UA"), ua.value_or(QString()), &userAgentText,
                                             [write](std::optional<QString> chosen) {
                                                 // Default is no value, and so is a dialog closed without a choice.
                                                 write(chosen && !chosen->isEmpty() ? chosen : std::nullopt);
                                             });
            // The subtitle comes from the stored value and not from the option list, so a user
            // agent that is not among the options is still shown.
            return new ListItem({.title = QStringLiteral("UA"),
                                 .subtitle = userAgentText(ua.value_or(QString())),
                                 .delegate = std::move(choice)});
        });
}

QWidget *keepAliveRow(StateContainer &container)
{
    return generalFieldRow<PatchVozidConfig, int>(
        container, patchVozidConfigProvider, &PatchVozidConfig::keepAliveInterval, QStringLiteral("keepAliveInterval"),
        [](const int &seconds, std::function<void(int)> write) {
            const AppLocalizations t = generalTexts();
            // The number is shown in two forms: with 45 stored, the subtitle is "45", a space and
            // the word for seconds, while the input holds just "45" and shows the unit as a
            // suffix. The unit must stay out of the input's value, which is parsed back as a
            // number. The reset value is text for the same reason.
            return new ListItem(
                {.title = t.keepAliveIntervalDesc(),
                 .subtitle = QString::number(seconds) + QLatin1Char(' ') + t.seconds(),
                 .delegate = InputDelegate{.title = t.keepAliveIntervalDesc(),
                                           .value = QString::number(seconds),
                                           .suffixText = t.seconds(),
                                           .onChanged =
                                               [write](std::optional<QString> text) {
                                                   // The same reading as the check: what it refuses is never stored.
                                                   if (const std::optional<int> n = text ? parseWholeNumber(*text)
                                                                                         : std::nullopt)
                                                       write(*n);
                                               },
                                           .validator = &keepAliveIntervalError,
                                           .resetValue = QStringLiteral("30")}});
        });
}

// This field belongs to the application settings and not to the core patch, so it is read and
// written through appSettingProvider.
QWidget *testUrlRow(StateContainer &container)
{
    return generalFieldRow<AppSettingProps, QString>(
        container, appSettingProvider, &AppSettingProps::testUrl, QStringLiteral("testUrl"),
        [](const QString &url, std::function<void(QString)> write) {
            const AppLocalizations t = generalTexts();
            // The reset value is taken from a default-constructed record, so the default address
            // is defined in one place and this row follows it.
            return new ListItem({.title = t.testUrl(),
                                 .subtitle = url,
                                 .delegate = InputDelegate{.title = t.testUrl(),
                                                           .value = url,
                                                           .onChanged =
                                                               [write](std::optional<QString> text) {
                                                                   // No text means the dialog was left without a
                                                                   // result, and nothing is written. A given text is
                                                                   // stored as it stands, with no trimming here.
                                                                   if (text)
                                                                       write(*text);
                                                               },
                                                           .validator = &testUrlError,
                                                           .resetValue = AppSettingProps{}.testUrl}});
        });
}

// The build function ignores the write it is given: the tap opens a dialog that gets the container
// instead. The row still watches mixedPort, so its subtitle follows a change to that field
// wherever it is made.
QWidget *generalPortRow(StateContainer &container)
{
    return generalFieldRow<PatchVozidConfig, int>(
        container, patchVozidConfigProvider, &PatchVozidConfig::mixedPort, QStringLiteral("mixedPort"),
        [c = &container](const int &port, std::function<void(int)>) {
            return selfAwareRow({.title = generalTexts().port(), .subtitle = QString::number(port)},
                                [c](QPointer<QWidget>) { handleShowPortDialog(*c); });
        });
}

QWidget *generalHostsPage(StateContainer &container, const OrderedMap<QString> &hosts)
{
    // The page's selection lives in the container under the page's own key.
    SelectionCellFor selection = [c = &container](const QString &key) -> SelectionCell & {
        // The cell is looked up by key on each call, so the page gets a reference to a cell that
        // the container holds, and the container must outlive the page.
        return c->cell(itemsProvider<QString>(key));
    };
    return new MapInputPage(QStringLiteral("Hosts"), hosts, {}, {}, std::move(selection));
}

QWidget *generalHostsRow(StateContainer &container)
{
    return generalFieldRow<PatchVozidConfig, OrderedMap<QString>>(
        container, patchVozidConfigProvider, &PatchVozidConfig::hosts, QStringLiteral("hosts"),
        [c = &container](const OrderedMap<QString> &hosts, std::function<void(OrderedMap<QString>)> write) {
            // The page starts from the hosts captured at this build. A change to the field
            // rebuilds the row, so the next page opened starts from the new map. The view mode is
            // read when it is asked for, as it can change without this row being rebuilt.
            return new ListItem(
                {.title = QStringLiteral("Hosts"),
                 .subtitle = generalTexts().hostsDesc(),
                 .delegate = OpenDelegate{.page = [c, hosts](QWidget *) { return generalHostsPage(*c, hosts); },
                                          .onChanged =
                                              [write](RouteResult result) {
                                                  // The result is untyped and may be missing, for
                                                  // example when the page is left without one. Only a
                                                  // result that converts to the map is written;
                                                  // otherwise the stored hosts stay.
                                                  if (result && result->canConvert<OrderedMap<QString>>())
                                                      write(result->value<OrderedMap<QString>>());
                                              },
                                          .viewMode = [c] { return c->read(viewModeProvider); }}});
        });
}

} // namespace

// The default is not in this list; userAgentRow adds its empty entry in front. An empty string
// added here would show as a second default.
QStringList userAgentOptions()
{
    return {QStringLiteral("vozid-verge/v2.4.2"), QStringLiteral("VozidforWindows/0.19.23")};
}

// An empty optional means the text is accepted; otherwise it holds the message to show. The empty
// text is tested first so that it gets its own message and not the one about numbers. Parsing must
// stay the same as in the row's change handler, or a text could pass here and then be dropped
// silently.
std::optional<QString> keepAliveIntervalError(const QString &text)
{
    const AppLocalizations t = generalTexts();
    if (text.isEmpty())
        return t.emptyTip(t.interval());
    if (!parseWholeNumber(text))
        return t.numberTip(t.interval());
    return std::nullopt;
}

// Follows the same convention: no value means accepted, and an empty text is told apart from one
// that is not a URL.
std::optional<QString> testUrlError(const QString &text)
{
    const AppLocalizations t = generalTexts();
    if (text.isEmpty())
        return t.emptyTip(t.testUrl());
    if (!isUrl(text))
        return t.urlTip(t.testUrl());
    return std::nullopt;
}

QList<QWidget *> generalItems(StateContainer &container)
{
    using P = PatchVozidConfig;
    // The account row is not tied to a field of a record, so it skips generalFieldRow and has to
    // be given its "config." name by hand.
    QWidget *account = new MariAccountSettingItem(container);
    account->setObjectName(QStringLiteral("config.account"));
    // The rows appear in this order. Every text is passed as a function and not as a string,
    // because this list is built once and only the items inside the rows are built again. The
    // member pointer picks the field and the string names its cell and row, so both must be
    // changed together. The system DNS flag is the one switch here that is stored in the network
    // settings instead of the core patch.
    const QList<QWidget *> rows{
        account,
        generalLogLevelRow(container),
        userAgentRow(container),
        keepAliveRow(container),
        testUrlRow(container),
        generalPortRow(container),
        generalHostsRow(container),
        generalFlagRow(
            container, patchVozidConfigProvider, &P::ipv6, QStringLiteral("ipv6"),
            [] { return QStringLiteral("IPv6"); }, [] { return generalTexts().ipv6Desc(); }),
        generalFlagRow(
            container, patchVozidConfigProvider, &P::allowLan, QStringLiteral("allowLan"),
            [] { return generalTexts().allowLan(); }, [] { return generalTexts().allowLanDesc(); }),
        generalFlagRow(
            container, patchVozidConfigProvider, &P::unifiedDelay, QStringLiteral("unifiedDelay"),
            [] { return generalTexts().unifiedDelay(); }, [] { return generalTexts().unifiedDelayDesc(); }),
        generalFlagRow(
            container, networkSettingProvider, &NetworkProps::appendSystemDns, QStringLiteral("appendSystemDns"),
            [] { return generalTexts().appendSystemDns(); }, [] { return generalTexts().appendSystemDnsTip(); }),
        generalEnumSwitchRow(
            container, &P::findProcessMode, QStringLiteral("findProcessMode"),
            [] { return generalTexts().findProcessMode(); }, [] { return generalTexts().findProcessModeDesc(); },
            FindProcessMode::always, FindProcessMode::off),
        generalFlagRow(
            container, patchVozidConfigProvider, &P::tcpConcurrent, QStringLiteral("tcpConcurrent"),
            [] { return generalTexts().tcpConcurrent(); }, [] { return generalTexts().tcpConcurrentDesc(); }),
        generalEnumSwitchRow(
            container, &P::geodataLoader, QStringLiteral("geodataLoader"),
            [] { return generalTexts().geodataLoader(); }, [] { return generalTexts().geodataLoaderDesc(); },
            GeodataLoader::memconservative, GeodataLoader::standard),
        generalEnumSwitchRow(
            container, &P::externalController, QStringLiteral("externalController"),
            [] { return generalTexts().externalController(); }, [] { return generalTexts().externalControllerDesc(); },
            ExternalControllerStatus::open, ExternalControllerStatus::close),
    };
    // No title is given, so there is no heading text that would need renewing when the language
    // changes.
    return generateSection(rows);
}

} // namespace marigold
