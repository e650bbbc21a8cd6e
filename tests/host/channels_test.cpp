// The host's channels as the application meets them: launch at login through
// an autostart entry, quit requests of every kind as "shouldTerminate", and
// the Wi-Fi name from NetworkManager on a D-Bus of the test's own.

#include "launch_at_startup.h"
#include "wifi_ssid_plugin.h"
#include "window_ext_plugin.h"

#include "platform/auto_launch.h"
#include "platform/method_channel.h"
#include "platform/window_ext_manager.h"
#include "support/private_bus.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QThread>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <csignal>

namespace marigold {
namespace {

using test::TempHome;
using test::waitUntil;

// Takes a QVariant and not a bool so that the tests can also send values of the wrong type under
// the right key.
QVariant setEnabledArgs(QVariant value)
{
    return QVariantMap{{QStringLiteral("setEnabledValue"), std::move(value)}};
}

TEST(LaunchAtStartupChannel, AnswersEveryRowOfItsTable)
{
    // Comes first because the autostart entry is looked for below this directory, and so that it
    // outlives the plugin that writes there. The separate Messenger keeps this test apart from the
    // shared one used further down.
    TempHome home;
    Messenger channels;
    LaunchAtStartupPlugin plugin(channels, XdgAutostart(QStringLiteral("/opt/MARI GOLD/bin/MARIGOLD")));
    const auto call = [&](const char *method, QVariant arguments = {}) {
        return channels.send(QStringLiteral("launch_at_startup"), MethodCall{QString::fromLatin1(method), arguments});
    };
    const QString entry = home.path() + QStringLiteral("/config/autostart/MARIGOLD.desktop");

    MethodResult enabled = call("launchAtStartupIsEnabled");
    ASSERT_TRUE(enabled.isSuccess());
    EXPECT_EQ(enabled.value, QVariant(false));

    struct Case {
        const char *what;
        QVariant arguments;
        MethodResult::Kind kind;
    };
    // Arguments that are not a map are answered with success and ignored, while a map without a
    // proper bool is an error. QVariant could convert both the text "true" and the number 1 to
    // true, so these rows pin down that the type is checked and not converted.
    const Case unusable[] = {
        {"no arguments", QVariant(), MethodResult::Kind::success},
        {"a list", QVariantList{true}, MethodResult::Kind::success},
        {"a number", 1, MethodResult::Kind::success},
        {"an empty map", QVariantMap{}, MethodResult::Kind::error},
        {"a text value", setEnabledArgs(QStringLiteral("true")), MethodResult::Kind::error},
        {"a number value", setEnabledArgs(1), MethodResult::Kind::error},
    };
    for (const Case &c : unusable) {
        const MethodResult result = call("launchAtStartupSetEnabled", c.arguments);
        EXPECT_EQ(result.kind, c.kind) << c.what;
        // Success or error, the reply carries no value and no entry appears on disk.
        EXPECT_FALSE(result.value.isValid()) << c.what;
        EXPECT_FALSE(QFile::exists(entry)) << c.what;
    }

    EXPECT_TRUE(call("launchAtStartupSetEnabled", setEnabledArgs(true)).isSuccess());
    EXPECT_EQ(call("launchAtStartupIsEnabled").value, QVariant(true));
    QFile file(entry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The space in the path makes the quotes necessary. Matching up to the line break shows that
    // nothing follows the closing quote.
    EXPECT_TRUE(file.readAll().contains("Exec=\"/opt/MARI GOLD/bin/MARIGOLD\"\n"));
    file.close();

    EXPECT_TRUE(call("launchAtStartupSetEnabled", setEnabledArgs(false)).isSuccess());
    EXPECT_EQ(call("launchAtStartupIsEnabled").value, QVariant(false));
    // Switching off removes the file itself; it does not leave a disabled entry behind.
    EXPECT_FALSE(QFile::exists(entry));

    EXPECT_EQ(call("launchAtStartupToggle").kind, MethodResult::Kind::notImplemented);
    EXPECT_TRUE(call("launchAtStartupIsEnabled").isSuccess()) << "the channel stays usable";
}

TEST(LaunchAtStartupChannel, ExecLineQuotesWhatTheLauncherWouldExpand)
{
    // Two layers of escaping meet here. Quoting puts a backslash before $, a quote, a backtick and
    // a backslash, and the desktop entry format then doubles every backslash. So $ is written with
    // two backslashes before it, a single backslash becomes four, and % becomes %% because a lone
    // one would start a field code.
    const QString text = XdgAutostart::entryText(QStringLiteral("/a b/$HOME/\"x\"/`y`/100%/c\\d"));
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/a b/\\\\$HOME/\\\\\"x\\\\\"/\\\\`y\\\\`/100%%/c\\\\\\\\d\"\n")))
        << qPrintable(text);
}

TEST(AutoLaunch, AsksTheHostAndSwitchesOnlyWhenTheStateDiffers)
{
    TempHome home;
    int setCalls = 0;
    // autoLaunch() talks through this process-wide messenger, so the handler has to be installed
    // there. It captures locals by reference and must be removed before the test returns.
    Messenger &shared = messenger();
    XdgAutostart service(QStringLiteral("/usr/bin/MARIGOLD"));
    shared.setHandler(QStringLiteral("launch_at_startup"), [&](const MethodCall &call) {
        // Counts the set requests alone; any other method is answered as a question about the
        // state. A real XdgAutostart stands behind it, so the answer follows the entry on disk.
        if (call.method == QLatin1String("launchAtStartupSetEnabled")) {
            ++setCalls;
            service.setEnabled(call.arguments.toMap().value(QStringLiteral("setEnabledValue")).toBool());
            return MethodResult::success();
        }
        return MethodResult::success(service.isEnabled());
    });

    // The state starts as off, so asking for on sends one request. Asking for on again sends none,
    // and asking for off sends the second.
    test::runTask(autoLaunch().updateStatus(true));
    EXPECT_TRUE(test::runTask(autoLaunch().isEnable()));
    EXPECT_EQ(setCalls, 1);
    test::runTask(autoLaunch().updateStatus(true));
    EXPECT_EQ(setCalls, 1) << "already on: nothing is sent";
    test::runTask(autoLaunch().updateStatus(false));
    EXPECT_FALSE(test::runTask(autoLaunch().isEnable()));
    EXPECT_EQ(setCalls, 2);

    // A success without a value differs from false: the caller must throw and not report "not
    // enabled".
    shared.setHandler(QStringLiteral("launch_at_startup"), [](const MethodCall &) { return MethodResult::success(); });
    EXPECT_THROW(test::runTask(autoLaunch().isEnable()), MethodChannelError) << "a null reply is an error";
    shared.setHandler(QStringLiteral("launch_at_startup"), {});
}

// Appends its id to a list shared between listeners, so one comparison shows both who was called
// and in which order. The list is held by reference and must outlive the listener.
struct TerminateCounter : WindowExtListener {
    explicit TerminateCounter(QList<int> &order, int id) : order(order), id(id) {}
    void onShouldTerminate() override { order.append(id); }
    QList<int> &order;
    int id;
};

TEST(WindowExtChannel, QuitRequestsOfEveryKindReachTheListenersInOrder)
{
    QList<int> order;
    TerminateCounter first(order, 1), second(order, 2);
    // The manager is given the addresses of local objects, so both are taken out again before the
    // test ends.
    windowExtManager().addListener(&first);
    windowExtManager().addListener(&second);
    WindowExtPlugin plugin(messenger());
    ASSERT_EQ(WindowExtPlugin::instance(), &plugin);

    // By default each of these signals would end the process, so reaching the next line already
    // shows that it was caught. The list is cleared every round so that earlier calls do not
    // count.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        order.clear();
        ::raise(signal);
        // The signal is passed on through the event loop and not inside raise, hence the wait.
        ASSERT_TRUE(waitUntil([&] { return order.size() == 2; })) << signal;
        EXPECT_EQ(order, (QList<int>{1, 2})) << "the process lives on; the application decides";
    }

    order.clear();
    // sendEvent delivers before it returns and does not take ownership, so the event may live on
    // the stack and no wait is needed.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    EXPECT_EQ(order, (QList<int>{1, 2})) << "a quit event is held back and passed on";

    order.clear();
    MethodChannel channel(QStringLiteral("window_ext"));
    // Both calls are answered with success, the unknown name included, but neither may be taken
    // for a quit request.
    EXPECT_TRUE(channel.invokeMethod(QStringLiteral("taskbarCreated")).isSuccess());
    EXPECT_TRUE(channel.invokeMethod(QStringLiteral("somethingElse")).isSuccess());
    EXPECT_TRUE(order.isEmpty());

    windowExtManager().removeListener(&first);
    EXPECT_TRUE(channel.invokeMethod(QStringLiteral("shouldTerminate")).isSuccess());
    EXPECT_EQ(order, QList<int>{2});
    windowExtManager().removeListener(&second);
}

// Just enough of NetworkManager's object tree for the Wi-Fi name: one wired
// device, one Wi-Fi device and its access point.
class FakeNetworkManager : public QDBusVirtualObject {
public:
    // NetworkManager gives the name as raw bytes and not as text, so the reader has to decode it;
    // the é takes two bytes in UTF-8.
    QByteArray ssid = "Café Wi-Fi";
    QString activeAccessPoint = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/7");

    QString introspect(const QString &) const override { return {}; }
    // Answers the Get call of the D-Bus properties interface, whose two arguments are an interface
    // and a property name; the interface is not checked. Returning false makes Qt send an error
    // reply, so a query outside this small tree fails at once and does not hang.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Get") || message.arguments().size() != 2)
            return false;
        const QString path = message.path();
        const QString name = message.arguments().at(1).toString();
        QVariant value;
        if (path == QLatin1String("/org/freedesktop/NetworkManager") && name == QLatin1String("Devices")) {
            // The wired device comes first, so a reader that looked no further than the first
            // device would find no name.
            value = QVariant::fromValue(QList<QDBusObjectPath>{
                QDBusObjectPath(QStringLiteral("/org/freedesktop/NetworkManager/Devices/1")),
                QDBusObjectPath(QStringLiteral("/org/freedesktop/NetworkManager/Devices/2"))});
        } else if (path.endsWith(QLatin1String("/Devices/1")) && name == QLatin1String("DeviceType")) {
            value = uint(1); // ethernet
        } else if (path.endsWith(QLatin1String("/Devices/2")) && name == QLatin1String("DeviceType")) {
            value = uint(2);
        } else if (path.endsWith(QLatin1String("/Devices/2")) && name == QLatin1String("ActiveAccessPoint")) {
            // Sent as an object path and not as a string, because the two have different D-Bus
            // types and a reader may tell them apart.
            value = QVariant::fromValue(QDBusObjectPath(activeAccessPoint));
        } else if (path.contains(QLatin1String("/AccessPoint/")) && name == QLatin1String("Ssid")) {
            value = ssid;
        } else {
            return false;
        }
        // Get is defined to return a variant, so the value needs the extra QDBusVariant wrapper.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
        return true;
    }
};

TEST(WifiSsidChannel, ReadsTheNameFromNetworkManagerAndNoneWithoutIt)
{
    test::PrivateBus bus;
    ASSERT_TRUE(bus.started());
    QDBusConnection client(bus.connect(QStringLiteral("wifi-client")));
    Messenger channels;
    WifiSsidPlugin plugin(channels, NetworkManagerSsid(client));
    const auto call = [&](const char *method) {
        return channels.send(QStringLiteral("wifi_ssid"), MethodCall{QString::fromLatin1(method), {}});
    };

    // Asked before the fake is registered. A bus without the service must give a successful empty
    // reply and not an error.
    MethodResult none = call("getSsid");
    ASSERT_TRUE(none.isSuccess());
    EXPECT_TRUE(none.value.isNull()) << "no NetworkManager on the bus";

    // The plugin blocks on its calls: the fake answers from a thread of its
    // own, registered and unregistered there.
    const QString serviceName = bus.connect(QStringLiteral("fake-nm"));
    QThread serviceThread;
    FakeNetworkManager manager;
    // Calls to the object are handled in the thread it belongs to. Left in the test's thread it
    // could not answer while the plugin blocks there.
    manager.moveToThread(&serviceThread);
    serviceThread.start();
    // Waits until the step has run in the service thread, so steps may capture locals by reference
    // and their results can be read right after. Calling it from the service thread itself would
    // deadlock.
    const auto inServiceThread = [&](std::function<void(QDBusConnection &)> step) {
        QMetaObject::invokeMethod(
            &manager,
            [&] {
                QDBusConnection service(serviceName);
                step(service);
            },
            Qt::BlockingQueuedConnection);
    };
    bool registered = false;
    // The object is registered before the service name, so it can already answer when the name
    // appears. SubPath sends calls for the device and access point paths below the root to the
    // same object.
    inServiceThread([&](QDBusConnection &service) {
        registered = service.registerVirtualObject(QStringLiteral("/org/freedesktop/NetworkManager"), &manager,
                                                   QDBusConnection::SubPath)
                     && service.registerService(QStringLiteral("org.freedesktop.NetworkManager"));
    });
    ASSERT_TRUE(registered);
    EXPECT_EQ(call("getSsid").value, QVariant(QStringLiteral("Café Wi-Fi")));

    // The path "/" stands for no access point. The reply is empty again, this time with the
    // service present.
    manager.activeAccessPoint = QStringLiteral("/");
    EXPECT_TRUE(call("getSsid").value.isNull()) << "Wi-Fi not connected";

    EXPECT_EQ(call("checkPermission").value, QVariant(0));
    EXPECT_EQ(call("requestPermission").value, QVariant(0));
    EXPECT_EQ(call("scan").kind, MethodResult::Kind::notImplemented);
    // Undone in the thread that registered it and while its event loop still runs; after quit this
    // blocking call would never return.
    inServiceThread([](QDBusConnection &service) {
        service.unregisterService(QStringLiteral("org.freedesktop.NetworkManager"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/NetworkManager"), QDBusConnection::UnregisterTree);
    });
    serviceThread.quit();
    // A QThread must not be destroyed while it runs, and the fake must not go away while its
    // thread could still use it.
    serviceThread.wait();
}

} // namespace
} // namespace marigold
