// Global hot keys on a real X server: the stored bindings grabbed on the root
// window, pressed with xdotool as a user would, and a combination that
// another X client holds.

#include "common/common_print.h"
#include "managers/hot_key_manager.h"
#include "platform/hot_key_service.h"
#include "platform/physical_keys.h"
#include "providers/settings_providers.h"
#include "state/container.h"
#include "support/run_task.h"
#include "support/sample_records.h"
#include "support/x_client.h"
#include "support/xvfb_server.h"

#include <gtest/gtest.h>

#include <memory>

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>

namespace marigold {
namespace {

using namespace std::chrono_literals;
using test::hotKeyBinding;
using test::runTask;
using test::waitUntil;

// Must name the key that the other client grabs as "k" and that xdotool presses in "ctrl+alt+k";
// with two different keys the grabs would not collide and no refusal would be seen.
constexpr quint32 kKeyK = 0x0007000e;
constexpr quint32 kKeyP = 0x00070013;

// Another program on the same X server.
class OtherClient {
public:
    // Opens a connection of its own, because X refuses a key grab only when a different client
    // already holds the same combination.
    explicit OtherClient(const QString &display) : _display(XOpenDisplay(display.toLocal8Bit().constData())) {}
    ~OtherClient()
    {
        // XOpenDisplay returns null when it fails, and XCloseDisplay must not be given null.
        // Closing the connection also frees the grabs this client still holds.
        if (_display)
            XCloseDisplay(_display);
    }
    // A copy would close the same connection a second time.
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    // Whether the server lets this client grab the key: true when no one
    // else holds it. The grab is kept.
    bool grab(const char *keyName, unsigned modifiers)
    {
        // Static because Xlib takes a plain function pointer as handler: the lambda can capture
        // nothing, so it can only count in a variable that needs no capture. It is reset for every
        // call.
        static int errors = 0;
        errors = 0;
        // Xlib's default handler ends the process on a protocol error, and a refused grab is such
        // an error. The handler applies to the whole process, so the previous one is put back
        // below.
        const XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) {
            ++errors;
            return 0;
        });
        const int code = XKeysymToKeycode(_display, XStringToKeysym(keyName));
        // Has no reply to check: the request is only queued, and a refusal comes back later as an
        // error event.
        XGrabKey(_display, code, modifiers, DefaultRootWindow(_display), False, GrabModeAsync, GrabModeAsync);
        // Waits until the server has handled the grab, so a refusal is counted before the handler
        // is restored. Without it the method could return true for a key that is taken.
        XSync(_display, False);
        XSetErrorHandler(previous);
        return errors == 0;
    }

    void ungrabAll()
    {
        // Frees what this client grabbed on the root window; the grabs of other clients stay.
        XUngrabKey(_display, AnyKey, AnyModifier, DefaultRootWindow(_display));
        // The server keeps no order between requests from different connections, so the release
        // must have been handled before the service tries the same keys on its own connection.
        XSync(_display, False);
    }

private:
    Display *_display;
};

// The X11 service with the identifiers of each round of registrations.
class RecordingHotKeys final : public HotKeyService {
public:
    explicit RecordingHotKeys(X11HotKeyService &inner) : _inner(inner) {}

    [[nodiscard]] bool available() const override { return _inner.available(); }
    QCoro::Task<void> registerHotKey(HotKey hotKey, std::function<void()> onKeyDown) override
    {
        // Needs an open round, so unregisterAll() has to come before the first registration. The
        // identifier is noted before the hot key is moved away, and it stays noted if the inner
        // service then throws.
        rounds.last().append(hotKey.identifier);
        co_await _inner.registerHotKey(std::move(hotKey), std::move(onKeyDown));
    }
    QCoro::Task<void> unregisterAll() override
    {
        // Every call opens a new round, so the number of rounds tells how often the manager
        // replaced its registrations.
        rounds.append(QStringList());
        co_await _inner.unregisterAll();
    }

    QList<QStringList> rounds;

private:
    X11HotKeyService &_inner;
};

// One X server is shared by the suite, while each test builds its own service, second client,
// container and manager. Pressed combinations only append to `ran`, so a test can compare which
// actions ran and in what order.
class HotKeysX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { xvfb = std::make_unique<test::XvfbServer>(); }
    static void TearDownTestSuite() { xvfb.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(xvfb->started()) << "Xvfb did not start";
        x11 = std::make_unique<X11HotKeyService>(xvfb->display());
        ASSERT_TRUE(x11->available());
        service = std::make_unique<RecordingHotKeys>(*x11);
        other = std::make_unique<OtherClient>(xvfb->display());
    }

    void TearDown() override
    {
        // Users go before what they use: the manager was given the service by reference, and the
        // service refers to x11. The server outlives them all.
        manager.reset();
        other.reset();
        service.reset();
        x11.reset();
    }

    void start(QList<HotKeyAction> bindings)
    {
        // Seeded before the manager is built, so its first round already covers these bindings and
        // start() leaves exactly one round behind.
        container.seed(hotKeyActionsProvider, std::move(bindings));
        manager = std::make_unique<HotKeyManager>(
            container, *service, HotKeyManager::Actions{[this](HotAction a) { ran.append(a); }, {}});
        settle();
    }
    // Registration is asynchronous, so counts and grabs are read only after this. A failed ASSERT
    // leaves just this function, not the test that called it.
    void settle() { ASSERT_TRUE(waitUntil([&] { return !manager->isUpdating(); })); }
    void press(const char *combination)
    {
        // Checks that the keys were sent, not that an action ran.
        ASSERT_TRUE(test::pressKeys(xvfb->display(), QString::fromLatin1(combination)));
    }
    // Presses the combination and waits until `count` actions ran in all.
    void pressUntil(const char *combination, qsizetype count)
    {
        press(combination);
        // `count` is the total since the test began, not since this press. More actions than
        // expected also end the wait, which is why the tests compare the whole list afterwards.
        EXPECT_TRUE(waitUntil([&] { return ran.size() >= count; }, 5s)) << combination;
    }

    static inline std::unique_ptr<test::XvfbServer> xvfb;
    StateContainer container;
    std::unique_ptr<X11HotKeyService> x11;
    std::unique_ptr<RecordingHotKeys> service;
    std::unique_ptr<OtherClient> other;
    std::unique_ptr<HotKeyManager> manager;
    QList<HotAction> ran;
};

TEST_F(HotKeysX11Test, BoundCombinationsRunTheirActionWithSuperAsMetaAndBareKeysStayFree)
{
    start({hotKeyBinding(HotAction::start, physical_key::keyA, {KeyboardModifier::alt}),
           hotKeyBinding(HotAction::view, physical_key::f1, {KeyboardModifier::meta, KeyboardModifier::shift}),
           hotKeyBinding(HotAction::mode, physical_key::keyZ, {})});
    // Three bindings but two grabs: keyZ has no modifier and is left out.
    EXPECT_EQ(x11->registeredCount(), 2u);

    pressUntil("alt+a", 1);
    pressUntil("super+shift+F1", 2);
    // The bare key and a combination nobody bound do nothing; the next bound
    // press shows that they have been seen.
    press("z");
    press("a");
    press("ctrl+a");
    pressUntil("alt+a", 3);
    EXPECT_EQ(ran, (QList<HotAction>{HotAction::start, HotAction::view, HotAction::start}));

    // Grabs collide only on the same key with the same modifiers, so the masks repeat the
    // bindings: none for the bare key, Mod1Mask for alt, Mod4Mask with ShiftMask for super+shift.
    EXPECT_TRUE(other->grab("z", 0)) << "a key without a modifier is not grabbed";
    EXPECT_FALSE(other->grab("a", Mod1Mask)) << "a bound combination is held";
    EXPECT_FALSE(other->grab("F1", Mod4Mask | ShiftMask)) << "meta is the Super key";
}

TEST_F(HotKeysX11Test, OneChangeReplacesEveryGrabWithNewIds)
{
    const auto a = hotKeyBinding(HotAction::start, physical_key::keyA, {KeyboardModifier::alt});
    start({a, hotKeyBinding(HotAction::view, physical_key::keyW, {KeyboardModifier::alt})});
    ASSERT_EQ(service->rounds.size(), 1);
    const QStringList before = service->rounds.last();
    ASSERT_EQ(before.size(), 2);

    // Only the view binding moves, from W to Z; `a` is passed unchanged and must still be
    // registered anew.
    container.set(hotKeyActionsProvider,
                  QList<HotKeyAction>{a, hotKeyBinding(HotAction::view, physical_key::keyZ, {KeyboardModifier::alt})});
    settle();
    ASSERT_EQ(service->rounds.size(), 2);
    const QStringList after = service->rounds.last();
    EXPECT_EQ(after.size(), 2);
    for (const QString &id : after)
        EXPECT_FALSE(before.contains(id)) << "every registration has a new id";
    EXPECT_EQ(x11->registeredCount(), 2u);

    // Sent without waiting, as nothing should happen. If the old grab were alive it would add
    // another view, and the list below would no longer be view, start.
    press("alt+w");
    pressUntil("alt+z", 1);
    pressUntil("alt+a", 2);
    EXPECT_EQ(ran, (QList<HotAction>{HotAction::view, HotAction::start}));
    EXPECT_TRUE(other->grab("w", Mod1Mask)) << "the replaced grab was released";
}

TEST_F(HotKeysX11Test, AGrabAnotherClientHoldsIsRefusedAndLoggedAndTheOthersWork)
{
    ASSERT_TRUE(other->grab("k", ControlMask | Mod1Mask));

    // Used without the manager, so that the exception itself can be seen; the manager turns it
    // into a log line further down.
    X11HotKeyService direct(xvfb->display());
    EXPECT_THROW(runTask(direct.registerHotKey(HotKey{QStringLiteral("held"), kKeyK,
                                                      {KeyboardModifier::control, KeyboardModifier::alt}},
                                               [] {})),
                 HotKeyError);
    EXPECT_EQ(direct.registeredCount(), 0u);

    QStringList lines;
    commonPrint().attach([&](LogLevel, const QString &line, const QDateTime &) { lines.append(line); });
    // The refused binding comes first, so the second one shows that a failure does not end the
    // round.
    start({hotKeyBinding(HotAction::start, kKeyK, {KeyboardModifier::control, KeyboardModifier::alt}),
           hotKeyBinding(HotAction::proxy, kKeyP, {KeyboardModifier::alt})});
    commonPrint().detach();
    EXPECT_EQ(lines.filter(QStringLiteral("hot key start not registered: Another program holds")).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(x11->registeredCount(), 1u);
    pressUntil("alt+p", 1);
    EXPECT_EQ(ran, QList<HotAction>{HotAction::proxy});

    // Once the other client lets go, the next change takes the combination.
    other->ungrabAll();
    const QList<KeyboardModifier> controlAlt{KeyboardModifier::control, KeyboardModifier::alt};
    // Binds the freed combination to tun instead of start, so that its run can be told from the
    // binding refused earlier.
    container.set(hotKeyActionsProvider, QList<HotKeyAction>{hotKeyBinding(HotAction::tun, kKeyK, controlAlt)});
    settle();
    // Two in all: proxy from alt+p above, then tun.
    pressUntil("ctrl+alt+k", 2);
    EXPECT_EQ(ran.last(), HotAction::tun);
}

} // namespace
} // namespace marigold
