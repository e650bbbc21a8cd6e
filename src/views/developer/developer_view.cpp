/*
 * Fills a titled page with a developer mode switch and a section of test and maintenance rows.
 * _build() creates all of the content and puts it into the page's one scroll area; it runs at
 * construction and again on a language change, since the row titles are fixed strings. Row
 * callbacks reach the rest of the program through the container or the global services and start
 * longer work as detached tasks, with a question first where the action is destructive.
 */
#include "views/developer/developer_view.h"

#include "actions/dialog_service.h"
#include "actions/store_action.h"
#include "common/timing.h"
#include "common/utils.h"
#include "core/core_controller.h"
#include "l10n/app_localizations.h"
#include "models/core_records.h"
#include "providers/list_providers.h"
#include "state/container.h"
#include "views/common/app_setting_fields.h"
#include "views/common/setting_row.h"
#include "widgets/controls/common_card.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace marigold {

namespace {

constexpr double kDeveloperCardRadius = 18;

// Asks first; runs the action only on an explicit confirm.
QCoro::Task<void> confirmThen(QString question, std::function<QCoro::Task<void>()> action)
{
    // Question and action are taken by value, so they stay in the coroutine's frame while the
    // dialog is open; the tap handler that passed them has returned by then.
    const MessageOptions options;
    const std::optional<bool> answer = co_await dialogService().showMessage(question, options);
    // A dialog closed without an answer gives an empty optional, which is unequal to true just as
    // false is.
    if (answer == true)
        co_await action();
}

// The name goes into the object name and is not translated, so "clearData" is found as
// "developer.clearData" in every language.
ListItem *developerActionRow(const QString &name, const QString &title, std::function<void()> onTap)
{
    auto *row = new ListItem({.title = title, .onTap = std::move(onTap)});
    row->setObjectName(QStringLiteral("developer.") + name);
    return row;
}

} // namespace

// The list is made before the base class is constructed, because the page takes it as its body and
// _build() needs the same pointer later.
DeveloperView::DeveloperView(StateContainer &container, bool preRelease, QWidget *parent)
    : DeveloperView(container, preRelease, generateListView(QList<QWidget *>{}), parent)
{
}

DeveloperView::DeveloperView(StateContainer &container, bool preRelease, QScrollArea *list, QWidget *parent)
    : TitledPage([] { return currentAppLocalizations().developerMode(); }, list, {}, parent)
    , _container(container)
    , _preRelease(preRelease)
    , _list(list)
{
    setObjectName(QStringLiteral("developerView"));
    _build();
}

// Adds the lines one by one at info level. The payloads start with "[0]" and end with "[999]",
// followed by random text, so order and gaps can be seen in the list.
void DeveloperView::addTestLogs(StateContainer &container)
{
    Logs logs(container);
    for (int i = 0; i < 1000; ++i) {
        Log line;
        line.logLevel = LogLevel::info;
        line.payload = QLatin1Char('[') + QString::number(i) + QLatin1Char(']') + utils().generateRandomString();
        logs.add(std::move(line));
    }
}

void DeveloperView::_build()
{
    const AppLocalizations t = currentAppLocalizations();
    // Callbacks capture this pointer and not the view: a detached task can still be running after
    // the view has been closed. The container has to outlive them.
    StateContainer *c = &_container;
    // The builder reads the field and the title itself when it runs, so a row made later shows the
    // value and language of that moment.
    auto *toggle = new SettingRow(_container, developerModeFieldProvider, [c] {
        const bool on = c->read(developerModeFieldProvider);
        return new ListItem({.title = currentAppLocalizations().developerMode(),
                             .delegate = SwitchDelegate{.value = on, .onChanged = [c](bool value) {
                                                            updateAppSetting(
                                                                *c, [value](AppSettingProps &p) { p.developerMode = value; });
                                                        }}});
    });
    toggle->setObjectName(QStringLiteral("developer.switch"));
    auto *card = new CommonCard(toggle, {.pressable = false, .type = CommonCardType::filled, .radius = kDeveloperCardRadius});

    QList<QWidget *> rows{
        developerActionRow(QStringLiteral("messageTest"), t.messageTest(),
                           [] { dialogService().showNotifier(currentAppLocalizations().messageTestTip()); }),
        developerActionRow(QStringLiteral("logsTest"), t.logsTest(), [c] { addTestLogs(*c); }),
    };
    // The crash row sits between the log test and the clearing of data, and is left out altogether
    // when the flag is false.
    if (_preRelease)
        rows.append(developerActionRow(QStringLiteral("crashTest"), t.crashTest(), [] {
            detachTask(confirmThen(currentAppLocalizations().confirmForceCrashCore(),
                                   [] { return coreController().crash(); }),
                       QStringLiteral("crashTest"));
        }));
    rows.append(developerActionRow(QStringLiteral("clearData"), t.clearData(), [c] {
        detachTask(confirmThen(currentAppLocalizations().confirmClearAllData(),
                               [c] { return storeAction(*c).handleClear(); }),
                   QStringLiteral("clearData"));
    }));
    // Unlike clearing the data, this starts at once without a question.
    rows.append(developerActionRow(QStringLiteral("pruneCache"), t.pruneCache(), [c] {
        detachTask(storeAction(*c).shakingStore(), QStringLiteral("pruneCache"));
    }));

    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(16, 16, 16, 16);
    box->setSpacing(16);
    box->addWidget(card);
    box->addWidget(generateSectionV2(rows, t.options()));
    // The scroll area stays, as the page was constructed with it; the new column becomes its only
    // entry.
    refillList(_list, {column});
}

void DeveloperView::changeEvent(QEvent *event)
{
    TitledPage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        _build();
}

} // namespace marigold
