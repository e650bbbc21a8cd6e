#include "views/tools/tools_view.h"

#include "actions/common_action.h"
#include "actions/startup_sequence.h"
#include "actions/system_action.h"
#include "common/timing.h"
#include "l10n/app_localizations.h"
#include "models/config.h"
#include "providers/settings_providers.h"
#include "providers/view_providers.h"
#include "state/container.h"
#include "views/about/about_view.h"
#include "views/account/mari_account_page.h"
#include "views/common/app_setting_fields.h"
#include "views/common/diagnostic_logs.h"
#include "views/common/setting_row.h"
#include "views/config/advanced_config_view.h"
#include "views/config/config_view.h"
#include "views/config/network_rows.h"
#include "views/developer/developer_view.h"
#include "widgets/controls/icon_view.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace marigold {

namespace {

AppLocalizations toolsTexts()
{
    return currentAppLocalizations();
}

ListItem *switchRow(CommonIcon icon, QString title, QString subtitle, bool value, std::function<void(bool)> onChanged)
{
    return new ListItem({.leading = new CommonIconView(icon),
                         .title = std::move(title),
                         .subtitle = std::move(subtitle),
                         .delegate = SwitchDelegate{.value = value, .onChanged = std::move(onChanged)}});
}

ListItem *tapRow(CommonIcon icon, QString title, std::function<void()> onTap)
{
    return new ListItem({.leading = new CommonIconView(icon), .title = std::move(title), .onTap = std::move(onTap)});
}

ListItem *openRow(StateContainer &container, CommonIcon icon, QString title, std::optional<QString> subtitle,
                  SheetBuilder page)
{
    return new ListItem(
        {.leading = new CommonIconView(icon),
         .title = std::move(title),
         .subtitle = std::move(subtitle),
         .delegate = OpenDelegate{.page = std::move(page),
                                  .blur = true,
                                  .viewMode = [c = &container] { return c->read(viewModeProvider); }}});
}

QWidget *toolsRowNamed(QWidget *row, const QString &name)
{
    row->setObjectName(QStringLiteral("tools.") + name);
    return row;
}

QWidget *autoLaunchRow(StateContainer &container)
{
    return new SettingRow(container, autoLaunchFieldProvider, [c = &container] {
        return switchRow(CommonIcon::power, toolsTexts().autoLaunch(), toolsTexts().autoLaunchDesc(),
                         c->read(autoLaunchFieldProvider), [c](bool on) {
                             updateAppSetting(*c, [on](AppSettingProps &p) { p.autoLaunch = on; });
                         });
    });
}

QWidget *autoRunRow(StateContainer &container)
{
    return new SettingRow(container, autoRunFieldProvider, [c = &container] {
        return switchRow(CommonIcon::playCircle, toolsTexts().autoRun(), toolsTexts().autoRunDesc(),
                         c->read(autoRunFieldProvider),
                         [c](bool on) { updateAppSetting(*c, [on](AppSettingProps &p) { p.autoRun = on; }); });
    });
}

QString languageText(const QString &option)
{
    return option.isEmpty() ? toolsTexts().defaultText() : lookupKey(option);
}

QWidget *localeRow(StateContainer &container)
{
    return new SettingRow(container, localeFieldProvider, [c = &container] {
        const std::optional<QString> stored = c->read(localeFieldProvider);
        QStringList options{QString()};
        options += languageOptions();
        const std::optional<QString> marked = markedLanguage(stored);
        OptionsDelegate choice = OptionsDelegate::of<QString>(
            options, toolsTexts().language(), QString(), &languageText, [c](std::optional<QString> chosen) {
                // Closed without a choice counts as Default.
                std::optional<QString> locale;
                if (chosen && !chosen->isEmpty())
                    locale = *chosen;
                updateAppSetting(*c, [&locale](AppSettingProps &p) { p.locale = locale; });
            });
        // Nothing matches an invalid value, so a stored locale that is no option marks none.
        choice.value = marked ? QVariant(*marked) : QVariant();
        return new ListItem({.leading = new CommonIconView(CommonIcon::language),
                             .title = toolsTexts().language(),
                             .subtitle = stored ? lookupKey(*stored) : toolsTexts().defaultText(),
                             .delegate = std::move(choice)});
    });
}

QCoro::Task<void> disclaimerFlow(StateContainer *container)
{
    const bool agreed = co_await startupSequence().showDisclaimer();
    if (!agreed)
        co_await systemAction(*container).handleExit();
}

QList<QWidget *> settingList(StateContainer &container, bool developerMode)
{
    StateContainer *c = &container;
    QList<QWidget *> rows{
        toolsRowNamed(new MariAccountSettingItem(container), QStringLiteral("account")),
        toolsRowNamed(autoLaunchRow(container), QStringLiteral("autoLaunch")),
        toolsRowNamed(autoRunRow(container), QStringLiteral("autoRun")),
        toolsRowNamed(tunItem(container, true), QStringLiteral("tun")),
        toolsRowNamed(localeRow(container), QStringLiteral("language")),
        toolsRowNamed(openRow(container, CommonIcon::style, toolsTexts().theme(), toolsTexts().themeDesc(),
                      [](QWidget *) { return placeholderPage([] { return toolsTexts().theme(); }); }),
              QStringLiteral("theme")),
        toolsRowNamed(tapRow(CommonIcon::download, toolsTexts().checkUpdate(),
                     [c] { detachTask(commonAction(*c).checkUpdate(true), QStringLiteral("checkUpdate")); }),
              QStringLiteral("checkUpdate")),
    };
    rows.append(toolsRowNamed(diagnosticLogsRow(container, new CommonIconView(CommonIcon::document)),
                              QStringLiteral("diagnosticLogs")));
    rows.append(toolsRowNamed(openRow(container, CommonIcon::info, toolsTexts().about(), std::nullopt,
                              [c](QWidget *) { return new AboutView(*c); }),
                      QStringLiteral("about")));
    if (developerMode)
        rows.append(toolsRowNamed(tapRow(CommonIcon::gavel, toolsTexts().disclaimer(),
                                 [c] { detachTask(disclaimerFlow(c), QStringLiteral("disclaimer")); }),
                          QStringLiteral("disclaimer")));
    return generateSection(rows, {.isFirst = true, .title = toolsTexts().settings()});
}

QList<QWidget *> advancedList(StateContainer &container, bool developerMode)
{
    if (!developerMode)
        return {};
    const auto placeholder = [](TitledPage::Title title) {
        return [title](QWidget *) { return placeholderPage(title); };
    };
    QList<QWidget *> rows{
        toolsRowNamed(openRow(container, CommonIcon::edit, toolsTexts().basicConfig(), toolsTexts().basicConfigDesc(),
                      [c = &container](QWidget *) { return new ConfigView(*c); }),
              QStringLiteral("basicConfig")),
        toolsRowNamed(openRow(container, CommonIcon::wrench, toolsTexts().advancedConfig(), toolsTexts().advancedConfigDesc(),
                      [c = &container](QWidget *) { return new AdvancedConfigView(*c); }),
              QStringLiteral("advancedConfig")),
        toolsRowNamed(systemProxyItem(container, true), QStringLiteral("systemProxy")),
        toolsRowNamed(openRow(container, CommonIcon::cloudSync, toolsTexts().backupAndRestore(), toolsTexts().backupAndRestoreDesc(),
                      placeholder([] { return toolsTexts().backupAndRestore(); })),
              QStringLiteral("backup")),
        toolsRowNamed(openRow(container, CommonIcon::keyboard, toolsTexts().hotkeyManagement(), toolsTexts().hotkeyManagementDesc(),
                      placeholder([] { return toolsTexts().hotkeyManagement(); })),
              QStringLiteral("hotkey")),
        toolsRowNamed(openRow(container, CommonIcon::developerBoard, toolsTexts().developerMode(), std::nullopt,
                      [c = &container](QWidget *) { return new DeveloperView(*c, startupSequence().isPreRelease()); }),
              QStringLiteral("developer")),
    };
    return generateSection(rows, {.title = toolsTexts().advanced()});
}

} // namespace

QStringList languageOptions()
{
    QStringList out;
    for (const Locale &locale : supportedLocales())
        out.append(localeNameFor(locale));
    return out;
}

std::optional<QString> markedLanguage(const std::optional<QString> &stored)
{
    if (!stored)
        return QString();
    const std::optional<Locale> wanted = localeForString(stored);
    for (const QString &option : languageOptions()) {
        if (wanted && localeForString(option) == wanted)
            return option;
    }
    return std::nullopt;
}

ToolsView::ToolsView(StateContainer &container, QWidget *parent)
    : ToolsView(container, generateListView(QList<QWidget *>{}), parent)
{
}

ToolsView::ToolsView(StateContainer &container, QScrollArea *list, QWidget *parent)
    : TitledPage([] { return toolsTexts().settings(); }, list, {}, parent), _container(container), _list(list)
{
    setObjectName(QStringLiteral("toolsView"));
    _list->setObjectName(QStringLiteral("toolsList"));
    // Only developer mode decides what the page holds; the language comes as
    // a language change.
    container.watchWith(this, developerModeFieldProvider, [this](const bool &, const bool &) { _rebuild(); });
    _rebuild();
}

QWidget *ToolsView::content() const
{
    return _list->widget();
}

void ToolsView::_rebuild()
{
    const bool developerMode = _container.read(developerModeFieldProvider);
    QList<QWidget *> parts = settingList(_container, developerMode);
    parts += advancedList(_container, developerMode);
    refillList(_list, parts);
}

void ToolsView::changeEvent(QEvent *event)
{
    TitledPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _rebuild();
}

} // namespace marigold
