#include "app/application.h"

#include "actions/dialog_service.h"
#include "actions/profiles_action.h"
#include "actions/startup_sequence.h"
#include "actions/system_action.h"
#include "app/desktop_commands.h"
#include "app/status_container.h"
#include "app/window_header_container.h"
#include "common/common_print.h"
#include "common/log_level.h"
#include "common/scheduler.h"
#include "common/timing.h"
#include "core/core_controller.h"
#include "l10n/app_localizations.h"
#include "managers/app_state_manager.h"
#include "managers/connectivity_manager.h"
#include "managers/core_manager.h"
#include "managers/hot_key_manager.h"
#include "managers/link_manager.h"
#include "managers/locale_manager.h"
#include "managers/proxy_manager.h"
#include "managers/theme_manager.h"
#include "managers/tray.h"
#include "managers/tray_manager.h"
#include "managers/wifi_ssid_manager.h"
#include "managers/window.h"
#include "managers/window_manager.h"
#include "platform/hot_key_service.h"
#include "platform/mac_os.h"
#include "platform/render.h"
#include "platform/system_appearance.h"
#include "platform/tray_service.h"
#include "providers/group_providers.h"
#include "providers/network_detection.h"
#include "providers/runtime_providers.h"
#include "state/container.h"
#include "views/home/home_page.h"
#include "widgets/frame/navigator.h"
#include "widgets/layout/host_child.h"
#include "widgets/theme/theme_scope.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace marigold {

namespace {

// Marks a pre-release build with "PRE" in the top end corner.
class AppEnvManager : public QWidget {
public:
    AppEnvManager(bool preRelease, QWidget *child, QWidget *parent = nullptr) : QWidget(parent), _preRelease(preRelease)
    {
        hostChild(this, child);
        if (!_preRelease)
            return;
        auto *banner = new QLabel(QStringLiteral("PRE"), this);
        QFont font = banner->font();
        font.setBold(true);
        font.setPointSizeF(10.2);
        banner->setFont(font);
        banner->setAlignment(Qt::AlignCenter);
        banner->setStyleSheet(QStringLiteral("color:white;background:#c62828;"));
        banner->setFixedSize(48, 18);
        banner->setAttribute(Qt::WA_TransparentForMouseEvents);
        _banner = banner;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (_banner) {
            _banner->move(width() - _banner->width(), 0);
            _banner->raise();
        }
    }

private:
    bool _preRelease;
    QPointer<QLabel> _banner;
};

// A change of connectivity: the local address again, and the public IP
// checked again unless a VPN came or went. No connection kind here is a VPN.
void onConnectivityChanged(StateContainer &container, const QList<ConnectionKind> &kinds)
{
    QStringList names;
    for (ConnectionKind kind : kinds)
        names << connectionKindName(kind);
    commonPrint().log(QStringLiteral("connectivityChanged [%1]").arg(names.join(QStringLiteral(", "))), LogLevel::info);
    detachTask(systemAction(container).updateLocalIp(), QStringLiteral("updateLocalIp"));
    addCheckIpNum(container);
}

} // namespace

Application::Application(StateContainer &container, const WindowActions &actions, bool systemTitleBarHidden,
                         QWidget *parent)
    : QWidget(parent)
    , _container(container)
{
    // Every manager is nested here. From the outside in: AppEnvManager,
    // StatusContainer, ThemeManager, WindowManager, TrayManager, HotKeyManager,
    // ProxyManager, AppStateManager, CoreManager, ConnectivityManager,
    // WindowHeaderContainer, then the navigator with the home page.
    //
    // The language first: every other watcher of the settings (the tray's
    // menu, the shell's labels) then reads the new texts.
    new LocaleManager(container, this);

    // The managers that wrap their child are made from the inside out.
    _navigator = new Navigator(buildHome(container, homeTabs(container)));
    auto *header = new WindowHeaderContainer(container, systemTitleBarHidden, _navigator);
    auto *hotKeys = new HotKeyManager(container, hotKeyService(), hotKeyActions(container, actions), header);
    auto *windowManager = new WindowManager(container, marigold::window(), actions, hotKeys);
    auto *theme = new ThemeManager(container, systemAppearance(), windowManager);
    connect(theme, &ThemeManager::built, this, [](const ColorScheme &scheme, double textScale) {
        ThemeScope::instance().publish(scheme, textScale);
    });
    ThemeScope::instance().publish(theme->scheme(), theme->textScale());
    connect(theme, &ThemeManager::viewSizeChanged, this,
            [&container](QSizeF size) { container.set(viewSizeProvider, size); });
    _status = new StatusContainer(container, container.scheduler(), theme);
    hostChild(this, new AppEnvManager(startupSequence().isPreRelease(), _status));

    // The managers that only watch state, in their nesting order, as children of the root.
    // The tray: the system action rebuilds it; its icon and items go to the actions.
    _tray = std::make_shared<Tray>(trayService(), trayCommands(container, actions));
    attachTray(container, _tray);
    new TrayManager(container, trayService(), *_tray, trayManagerActions(container), this);
    new ProxyManager(container.cell(proxyStateProvider), nullptr, this);
    AppStateManager::Services lifecycle;
    lifecycle.macOS = &macOS();
    lifecycle.startIpCheck = [&container] { networkDetection(container).startCheck(); };
    new AppStateManager(container, std::move(lifecycle), header, this);
    new CoreManager(container, coreController(), coreEventManager(), this);
    new ConnectivityManager(container, *new NetworkInformationSource(this), wifiSsidManager(),
                            [&container](const QList<ConnectionKind> &kinds) { onConnectivityChanged(container, kinds); },
                            this);

    if (MainWindow *main = marigold::window().widget()) {
        _frames = std::make_unique<WidgetFrames>(main);
        marigold::render().setDispatcher(_frames.get());
    }
}

void Application::showMessage(const QString &text, std::optional<NotifierAction> action)
{
    std::optional<MessageAction> shown;
    if (action)
        shown = MessageAction{action->label, std::move(action->action)};
    _status->message(text, std::move(shown));
}

Application::~Application()
{
    if (_autoUpdate)
        _autoUpdate->cancel();
    linkManager().destroy();
    if (_frames)
        marigold::render().setDispatcher(nullptr);
}

QCoro::Task<void> Application::postFrameStart()
{
    const LifeGuard life = _life.guard();
    co_await startupSequence().attach();
    if (!life.alive())
        co_return;
    _scheduleAutoUpdate();
    _listenToAppLinks();
}

void Application::_listenToAppLinks()
{
    // Subscriptions come with the account: an offered configuration is not
    // fetched, the user is only told where to get one. With nothing fetched
    // there is nothing to confirm.
    linkManager().setConfirm([](QString) -> QCoro::Task<bool> { co_return true; });
    linkManager().initAppLinksListen(
        [](const QString &) { dialogService().showNotifier(currentAppLocalizations().loginRequiredToSubscribe()); });
}

void Application::_scheduleAutoUpdate()
{
    QPointer<Application> self = this;
    _autoUpdate = _container.scheduler().callLater(kAutoUpdateInterval, [self] {
        if (self)
            detachTask(self->_autoUpdateProfilesTask(), QStringLiteral("autoUpdateProfiles"));
    });
}

QCoro::Task<void> Application::_autoUpdateProfilesTask()
{
    const LifeGuard life = _life.guard();
    // The sync reports its own failures; the period counts from its end.
    co_await profilesAction(_container).autoUpdateProfiles();
    if (life.alive())
        _scheduleAutoUpdate();
}

} // namespace marigold
