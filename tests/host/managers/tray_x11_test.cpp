// The tray on a real X server with a tray host (trayer): the real tray icon's
// menu for each state, a node picked and the shell line copied through that
// menu with the mouse, and the line read back from the X clipboard.

#include "models/codec.h"
#include "models/view_state.h"
#include "support/run_task.h"
#include "support/sample_records.h"
#include "support/x_client.h"
#include "support/xvfb_server.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace marigold {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::waitUntil;

// Starts from the test's own environment, so paths and library settings carry over, and then pins
// the child to the given X server.
QProcessEnvironment environmentFor(const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // The XEmbed tray of the X server, not a desktop's D-Bus tray.
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    // Removed along with the bus address, so that nothing in the environment points the child at
    // the desktop session the tests may be run from.
    env.remove(u"WAYLAND_DISPLAY"_s);
    // Read only by a build with AddressSanitizer, where it turns off the leak check at the probe's
    // exit.
    env.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    return env;
}

// The tray in a process of its own, spoken to one JSON line at a time.
class TrayProbe {
public:
    // Does not wait for the process to come up. The fixture does that by waiting for the ready
    // line, which also covers a program that could not be started.
    explicit TrayProbe(const QString &display)
    {
        _process.setProcessEnvironment(environmentFor(display));
        // Keeps error output out of the stream that is parsed as JSON, and lets it appear among
        // the test's own messages.
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(MARIGOLD_TRAY_PROBE), {});
    }
    ~TrayProbe()
    {
        // The end of its input is the probe's cue to finish. If it is still there after 5 s it is
        // killed, and the second wait collects it so that no process stays behind on the shared X
        // server.
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000)) {
            _process.kill();
            _process.waitForFinished(5000);
        }
    }

    // The next line, from now on, that has the key.
    std::optional<Json> next(const char *key, std::chrono::milliseconds deadline = 15s)
    {
        // Lines without the key are read and thrown away, so answers have to be asked for in the
        // order in which the probe prints them. Lines after the match stay in the buffer for the
        // next call. Stays empty when the deadline passes.
        std::optional<Json> found;
        waitUntil(
            [&] {
                if (found)
                    return true; // waitUntil asks once more at the end
                // A read may end in the middle of a line. The inner loop takes only what ends in a
                // newline, and the rest waits for more bytes.
                _buffer += _process.readAll();
                for (qsizetype end = _buffer.indexOf('\n'); end >= 0; end = _buffer.indexOf('\n')) {
                    Json line = parseJson(QString::fromUtf8(_buffer.left(end)));
                    // Taken out before the key is looked at, so a line is consumed whether or not
                    // it matches.
                    _buffer.remove(0, end + 1);
                    if (line.contains(key)) {
                        found = std::move(line);
                        return true;
                    }
                }
                return false;
            },
            deadline);
        return found;
    }

    void send(const QByteArray &line) { _process.write(line + '\n'); }
    // Returns the first menu line not yet read. A menu line left over from an earlier change would
    // be taken for the answer, so such lines have to be read before this is called.
    std::optional<Json> setState(const TrayState &state)
    {
        send("state " + QByteArray::fromStdString(toJson(state).dump()));
        return next("menu");
    }
    // Skips any command or menu line printed before the answer. A test that expects a command must
    // therefore read it before it asks for positions again.
    std::optional<Json> where()
    {
        send("where");
        return next("icon");
    }

private:
    QProcess _process;
    QByteArray _buffer;
};

// "-" for a separator, "Group>" for a submenu, "[x] Text" / "[ ] Text" for a
// ticked / unticked check item, the text otherwise.
QStringList outline(const Json &items)
{
    QStringList out;
    for (const Json &item : items) {
        // A separator is sent as a bare string and not as an object, so it has to be sorted out
        // before any field is read.
        if (item.is_string()) {
            out.append(u"-"_s);
            continue;
        }
        // The submenu is tested before the tick, so a group is never shown as a check item. A
        // value of checked that is not a boolean marks a plain item, which appears as its text
        // alone.
        const QString text = QString::fromStdString(item["text"].get<std::string>());
        if (item.contains("submenu"))
            out.append(text + QLatin1Char('>'));
        else if (item["checked"].is_boolean())
            out.append((item["checked"].get<bool>() ? u"[x] "_s : u"[ ] "_s) + text);
        else
            out.append(text);
    }
    return out;
}

// A rectangle is sent as x, y, width, height. For example 10, 0, 24, 24 gives the point 22, 12;
// halves are rounded down.
QPoint centreOf(const Json &rect)
{
    return {rect[0].get<int>() + rect[2].get<int>() / 2, rect[1].get<int>() + rect[3].get<int>() / 2};
}

// Global mode and the system proxy are switched on so that the real menu has both ticked and
// unticked items to compare.
TrayState stateWith(bool started, bool withGroups)
{
    TrayState state;
    state.isStart = started;
    state.port = 7890;
    state.mode = Mode::global;
    state.systemProxy = true;
    if (withGroups) {
        state.groups = {test::group(GroupType::Selector, u"Proxy"_s, {u"HK"_s, u"JP"_s}),
                        test::group(GroupType::Selector, u"Media"_s, {u"DIRECT"_s, u"US"_s})};
        // HK is the stored choice, so picking JP later has to move the tick.
        state.selectedMap.insert(u"Proxy"_s, u"HK"_s);
    }
    return state;
}

// The X server and the tray host are started once and shared by the tests, while each test gets a
// fresh probe and with it a fresh icon.
class TrayX11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        xvfb = std::make_unique<test::XvfbServer>();
        if (!xvfb->started())
            return;
        // Created only on a running server. When the server is missing this stays null, and SetUp
        // stops at its first assertion before it would use it.
        trayHost = std::make_unique<test::TrayHost>(xvfb->display());
    }
    static void TearDownTestSuite()
    {
        // The tray host is a client of the X server, so it goes first.
        trayHost.reset();
        xvfb.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(xvfb->started()) << "Xvfb did not start";
        ASSERT_TRUE(trayHost->running()) << "the tray host owns no system tray";
        probe = std::make_unique<TrayProbe>(xvfb->display());
        ASSERT_TRUE(probe->next("ready"));
    }

    // Pointer move and click go out in one xdotool run. Button 1 is the left one and 3 the right
    // one. The result says whether the tool ran, not whether the click hit anything.
    bool mouse(const QPoint &at, int button)
    {
        return test::runXClient(xvfb->display(), u"xdotool"_s,
                                {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()),
                                 u"click"_s, QString::number(button)})
            .has_value();
    }

    // The icon's rectangle once the tray host has docked it.
    std::optional<Json> dockedIcon()
    {
        // Asks the probe again and again, as docking happens in another process at its own pace.
        // An icon counts as docked when the tray is available and its rectangle has a width above
        // zero.
        std::optional<Json> icon;
        waitUntil(
            [&] {
                if (icon)
                    return true;
                const auto where = probe->where();
                if (where && (*where)["available"].get<bool>() && (*where)["icon"][2].get<int>() > 0)
                    icon = (*where)["icon"];
                return icon.has_value();
            },
            15s);
        return icon;
    }

    // The rectangle of the item with that text in the menu on screen that has it.
    std::optional<Json> shownItem(const QString &text)
    {
        // Looks through every menu now on screen, so an item of an opened submenu is found the
        // same way as one of the main menu. Polling gives the menu time to appear after the click
        // that opens it.
        std::optional<Json> rect;
        waitUntil(
            [&] {
                if (rect)
                    return true;
                const auto where = probe->where();
                if (!where)
                    return false;
                for (const Json &menu : (*where)["menus"]) {
                    for (const Json &item : menu["items"]) {
                        // The test for an object skips separators, and the text has to match in
                        // full.
                        if (item.is_object() && QString::fromStdString(item["text"].get<std::string>()) == text)
                            rect = item["rect"];
                    }
                }
                return rect.has_value();
            },
            10s);
        return rect;
    }

    // Right-clicks the icon and clicks the item with that text, through the
    // submenu when one is given.
    void pick(const QString &submenu, const QString &text)
    {
        // A failed assertion here ends only pick. The calling test goes on and then fails on the
        // command line that never comes.
        const auto icon = dockedIcon();
        ASSERT_TRUE(icon) << "the icon never docked";
        ASSERT_TRUE(mouse(centreOf(*icon), 3));
        if (!submenu.isEmpty()) {
            // The submenu's items have no rectangle to click until the submenu is open, so its
            // entry is clicked first.
            const auto group = shownItem(submenu);
            ASSERT_TRUE(group) << "no " << submenu.toStdString() << " in the menu";
            ASSERT_TRUE(mouse(centreOf(*group), 1));
        }
        const auto item = shownItem(text);
        ASSERT_TRUE(item) << "no " << text.toStdString() << " on screen";
        ASSERT_TRUE(mouse(centreOf(*item), 1));
    }

    static inline std::unique_ptr<test::XvfbServer> xvfb;
    static inline std::unique_ptr<test::TrayHost> trayHost;
    std::unique_ptr<TrayProbe> probe;
};

TEST_F(TrayX11Test, TheRealMenuFollowsStartedAndGroups)
{
    struct Case {
        bool started;
        bool groups;
        QStringList expected;
    };
    // The empty string at index 1 is a slot for the start or stop text, which with() fills in.
    // Global Proxy has the tick because stateWith chooses the global mode.
    const QStringList head{u"Show"_s, QString(), u"[ ] Speed statistics"_s, u"-"_s, u"[ ] Smart Routing"_s,
                           u"[x] Global Proxy"_s, u"-"_s};
    const QStringList groups{u"Proxy>"_s, u"Media>"_s, u"-"_s};
    const QStringList started{u"[ ] TUN"_s, u"[x] Enable Proxy"_s, u"-"_s};
    const QStringList tail{u"[ ] Auto launch"_s, u"Copying environment variables"_s, u"-"_s, u"Exit"_s};
    // Puts the optional blocks between head and tail. With both of them the menu has 7 + 3 + 3 + 4
    // = 17 entries.
    const auto with = [&](const QString &startItem, const QStringList &middle) {
        QStringList out = head;
        out[1] = startItem;
        return out + middle + tail;
    };
    const Case cases[] = {
        {false, false, with(u"[ ] Start"_s, {})},
        {true, false, with(u"[ ] Stop"_s, started)},
        {false, true, with(u"[ ] Start"_s, groups)},
        {true, true, with(u"[ ] Stop"_s, groups + started)},
    };
    // All rows go to the same probe, so each one also checks that the menu left by the row before
    // is fully replaced.
    for (const Case &c : cases) {
        const auto menu = probe->setState(stateWith(c.started, c.groups));
        ASSERT_TRUE(menu);
        EXPECT_EQ(outline((*menu)["menu"]), c.expected) << "started " << c.started << " groups " << c.groups;
        if (c.groups) {
            // The head takes up indexes 0 to 6, so 7 is the first group, Proxy.
            const Json &proxy = (*menu)["menu"][7]["submenu"];
            EXPECT_EQ(outline(proxy), (QStringList{u"[x] HK"_s, u"[ ] JP"_s}));
        }
    }
    EXPECT_TRUE(dockedIcon()) << "the tray host docked the icon";
}

TEST_F(TrayX11Test, ANodeClickedInTheMenuIsSelectedAndTheShellLineIsCopied)
{
    // This also consumes the menu line for the new state, so the next menu line read below is the
    // one caused by the pick.
    ASSERT_TRUE(probe->setState(stateWith(true, true)));

    pick(u"Proxy"_s, u"JP"_s);
    const auto selected = probe->next("command");
    ASSERT_TRUE(selected);
    EXPECT_EQ(*selected, (Json{{"command", "select"}, {"group", "Proxy"}, {"proxy", "JP"}}));
    // Has to follow the command line: had the menu line been printed first, the wait for the
    // command would have thrown it away.
    const auto rebuilt = probe->next("menu");
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(outline((*rebuilt)["menu"][7]["submenu"]),
              (QStringList{u"[ ] HK"_s, u"[x] JP"_s}))
        << "the tick moved to the picked node";

    pick({}, u"Copying environment variables"_s);
    const auto copied = probe->next("command");
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, (Json{{"command", "copyEnv"}, {"port", 7890}}));
    // Read by a separate X client, so the probe has to own the clipboard selection and serve it to
    // others, not merely remember the text.
    const auto clipboard = test::runXClient(xvfb->display(), u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
    ASSERT_TRUE(clipboard);
    EXPECT_EQ(*clipboard, QByteArray("export all_proxy=http://127.0.0.1:7890"));

    // A left click on the icon shows the window.
    const auto icon = dockedIcon();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(mouse(centreOf(*icon), 1));
    const auto shown = probe->next("command");
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, (Json{{"command", "show"}}));
}

} // namespace
} // namespace marigold
