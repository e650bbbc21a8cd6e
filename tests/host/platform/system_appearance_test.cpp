// The desktop portal reader on a real D-Bus bus of the test's own, with a
// stand-in portal service on it (or none).

#include "platform/system_appearance.h"

#include "support/fake_scheduler.h"
#include "support/private_bus.h"
#include "support/run_task.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace marigold;
using namespace std::chrono_literals;

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
// Has to equal the Q_CLASSINFO text of StandInPortal: method calls reach the object under that
// name, while emitChange sends its signals under this one.
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

// Packs the three channels into a single D-Bus structure of doubles, so they travel as one value
// and not as three arguments.
QVariant accentValue(double r, double g, double b)
{
    QDBusArgument argument;
    argument.beginStructure();
    argument << r << g << b;
    argument.endStructure();
    return QVariant::fromValue(argument);
}

// Answers the settings portal's read methods from a table.
class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    QHash<QString, QVariant> values; // "group/key"
    bool version2 = true;            // has ReadOne
    bool silent = false;             // never answers
    // Counts both methods, including a ReadOne that is turned down, so one value read from an old
    // portal can cost two calls.
    int calls = 0;

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &group, const QString &key)
    {
        ++calls;
        if (!version2) {
            // An old portal is imitated by the error a missing method gives. The slot itself still
            // exists, and its empty return value is not sent once an error reply has gone out.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            return {};
        }
        return answer(group, key, false);
    }
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++calls;
        return answer(group, key, true);
    }

private:
    // The two methods differ in wrapping: for 1.25, ReadOne returns a variant holding 1.25, while
    // Read returns a variant holding a variant holding 1.25. The reader has to unpack both to the
    // same number.
    QDBusVariant answer(const QString &group, const QString &key, bool wrapTwice)
    {
        if (silent) {
            // Tells QtDBus not to send the return value. Nothing sends a reply later either, so
            // the caller is left waiting.
            setDelayedReply(true);
            return {};
        }
        const QString id = group + QLatin1Char('/') + key;
        // A key outside the table gives an error reply, not an empty value, so tests that fill in
        // only some keys also cover failed reads.
        if (!values.contains(id)) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        const QVariant value = values.value(id);
        return wrapTwice ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }
};

// Puts the portal and the reader on two separate connections to one private bus, so that calls and
// signals really pass through the daemon. Tests fill `portal.values`, call startPortal() and then
// build a PortalAppearance on `client`.
struct PortalFixture : ::testing::Test {
    test::PrivateBus bus;
    QString service;
    QString client;
    StandInPortal portal;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // bus.
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        service = bus.connect(QStringLiteral("portal-side"));
        client = bus.connect(QStringLiteral("client-side"));
        ASSERT_TRUE(QDBusConnection(client).isConnected());
    }

    void startPortal()
    {
        QDBusConnection connection(service);
        // The object is registered before the service name, so whoever sees the name can already
        // call the object.
        ASSERT_TRUE(connection.registerObject(kPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(connection.registerService(kService));
    }

    // Sends from the connection that startPortal() gives the service name to. The value is wrapped
    // once in a variant, as in ReadOne, whichever version the portal plays.
    void emitChange(const QString &group, const QString &key, const QVariant &value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(QDBusConnection(service).send(signal));
    }
};

} // namespace

TEST_F(PortalFixture, WithoutAPortalTheFallbackColourAndLightAreUsed)
{
    PortalAppearance appearance(client);
    test::runTask(appearance.load(), 10s);
    EXPECT_EQ(appearance.accentColor(), std::nullopt);
    EXPECT_EQ(appearance.accentColorOrFallback(), 0xFF03A9F4u);
    EXPECT_FALSE(appearance.isDark());
    // The text scale has no fallback of its own; it stays unset and the caller decides.
    EXPECT_EQ(appearance.textScaleFactor(), std::nullopt);
}

TEST(Portal, WithoutABusTheFallbacksHold)
{
    // No connection was ever opened under this name, so load() has to finish on a disconnected
    // bus.
    PortalAppearance appearance(QStringLiteral("no-such-connection"));
    test::runTask(appearance.load(), 10s);
    EXPECT_EQ(appearance.accentColorOrFallback(), SystemAppearance::kFallbackAccentColor);
    EXPECT_FALSE(appearance.isDark());
}

TEST_F(PortalFixture, ReadsAccentSchemeAndTextScaleFromEitherPortalVersion)
{
    portal.values.insert(kAppearance + QStringLiteral("/accent-color"), accentValue(1.0, 0.5, 0.0));
    // The scheme is an unsigned number: 1 means dark, while the tests below expect 0 and 2 to read
    // as not dark.
    portal.values.insert(kAppearance + QStringLiteral("/color-scheme"), QVariant::fromValue(uint(1)));
    portal.values.insert(QStringLiteral("org.gnome.desktop.interface/text-scaling-factor"), 1.25);
    startPortal();
    for (const bool version2 : {true, false}) {
        SCOPED_TRACE(version2 ? "ReadOne" : "Read");
        portal.version2 = version2;
        // A fresh reader for each pass, so its values can only have come through the method under
        // test.
        PortalAppearance appearance(client);
        test::runTask(appearance.load(), 10s);
        // 1.0 gives FF, 0.5 * 255 = 127.5 rounds up to 128, which is 80, and 0.0 gives 00, behind
        // an opaque FF alpha.
        EXPECT_EQ(appearance.accentColor(), 0xFFFF8000u);
        EXPECT_EQ(appearance.prefersDark(), true);
        EXPECT_EQ(appearance.textScaleFactor(), 1.25);
    }
}

TEST_F(PortalFixture, UnsetOrOddValuesLeaveTheFallbacks)
{
    // The portal says "unset" with channels outside 0..1; 0 is "no preference".
    portal.values.insert(kAppearance + QStringLiteral("/accent-color"), accentValue(-1, -1, -1));
    portal.values.insert(kAppearance + QStringLiteral("/color-scheme"), QVariant::fromValue(uint(0)));
    startPortal();
    PortalAppearance appearance(client);
    test::runTask(appearance.load(), 10s);
    EXPECT_EQ(appearance.accentColorOrFallback(), 0xFF03A9F4u);
    EXPECT_EQ(appearance.prefersDark(), false);

    // Zero is a valid channel, so all zeros is opaque black and not "unset".
    EXPECT_EQ(accentFromPortal(0, 0, 0), 0xFF000000u);
    // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, in hex 33, 66 and 99.
    EXPECT_EQ(accentFromPortal(0.2, 0.4, 0.6), 0xFF336699u);
    // A channel slightly above 1 makes the whole colour unset; it is not clamped.
    EXPECT_EQ(accentFromPortal(1.01, 0, 0), std::nullopt);
    // NaN compares false with everything, so a check for "below 0 or above 1" alone would let it
    // through.
    EXPECT_EQ(accentFromPortal(std::nan(""), 0, 0), std::nullopt);
}

TEST_F(PortalFixture, FollowsChangesWhileRunning)
{
    // Starts from a scheme that is not dark, so the later switch to 1 is a real change.
    portal.values.insert(kAppearance + QStringLiteral("/color-scheme"), QVariant::fromValue(uint(2)));
    startPortal();
    PortalAppearance appearance(client);
    test::runTask(appearance.load(), 10s);
    ASSERT_EQ(appearance.prefersDark(), false);

    // The spies are attached after load(), so signals from the first reading are not counted.
    QSignalSpy accentChanged(&appearance, &SystemAppearance::accentColorChanged);
    QSignalSpy darkChanged(&appearance, &SystemAppearance::prefersDarkChanged);
    emitChange(kAppearance, QStringLiteral("accent-color"), accentValue(0.2, 0.4, 0.6));
    ASSERT_TRUE(accentChanged.wait(5000));
    EXPECT_EQ(appearance.accentColor(), 0xFF336699u);

    emitChange(kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)));
    ASSERT_TRUE(darkChanged.wait(5000));
    EXPECT_TRUE(appearance.isDark());

    // Other settings and a repeat of the same value are not changes.
    emitChange(QStringLiteral("org.gnome.desktop.wm"), QStringLiteral("theme"), QStringLiteral("x"));
    emitChange(kAppearance, QStringLiteral("accent-color"), accentValue(0.2, 0.4, 0.6));
    emitChange(kAppearance, QStringLiteral("accent-color"), accentValue(-1, -1, -1));
    ASSERT_TRUE(accentChanged.wait(5000));
    // The two are the first colour and the unset one. Had the repeat counted as a change, either
    // the count would be 3 or the wait would have ended early, with the old colour still in place
    // for the next check.
    EXPECT_EQ(accentChanged.count(), 2);
    EXPECT_EQ(appearance.accentColorOrFallback(), SystemAppearance::kFallbackAccentColor);
}

TEST_F(PortalFixture, APortalThatNeverAnswersIsGivenUpAfterTheTimeout)
{
    portal.silent = true;
    startPortal();
    test::FakeScheduler scheduler;
    PortalAppearance appearance(client, scheduler);
    bool done = false;
    // The lambda's captures live in `run` and not in the coroutine, so `run` has to outlive the
    // task.
    auto run = [&]() -> QCoro::Task<void> {
        co_await appearance.load();
        done = true;
    };
    auto task = run();
    // One read after the other, each abandoned at the limit.
    for (int read = 1; read <= 3; ++read) {
        // processEvents returns at once when nothing is queued yet: wait on time.
        ASSERT_TRUE(test::waitUntil([&] { return portal.calls >= read; }));
        // Exactly one new call per round: the next read starts only after the previous one was
        // given up, and a ReadOne that timed out is not tried again as Read.
        ASSERT_EQ(portal.calls, read);
        EXPECT_FALSE(done);
        scheduler.advance(PortalAppearance::kReadTimeout);
    }
    // No events are processed after the last advance, so the timeout itself has to resume load()
    // and let it finish.
    EXPECT_TRUE(done);
    EXPECT_EQ(appearance.accentColorOrFallback(), SystemAppearance::kFallbackAccentColor);
}

#include "system_appearance_test.moc"
