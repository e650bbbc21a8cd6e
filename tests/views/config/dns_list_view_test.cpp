// The DNS screen over the real settings cells: its rows, their writes, the
// reset, and what reaches the configuration the stand-in core is given.

#include "config_screen.h"

#include "actions/setup_action.h"
#include "providers/runtime_providers.h"
#include "providers/settings_providers.h"
#include "support/run_task.h"
#include "support/screenshot.h"
#include "support/yaml_reading.h"
#include "views/config/dns_list_view.h"
#include "widgets/frame/app_bar.h"
#include "widgets/frame/add_dialog.h"
#include "widgets/frame/input_dialog.h"
#include "widgets/lists/input_pages.h"

using namespace marigold;
using test::ConfigScreen;
using test::settleScreen;

namespace {

// Returns a copy, so a record taken before an edit stays as it was for the comparison afterwards.
Dns dnsOf(ConfigScreen &s)
{
    return s.container.read(patchVozidConfigProvider).dns;
}

// Uses EXPECT because gtest's fatal assertions cannot be used in a function that returns a value.
// A missing row is recorded as a failure and read as an empty text, the same result as for a row
// without a subtitle.
QString subtitleOf(ConfigScreen &s, const QString &row)
{
    ListItem *item = s.row(QStringLiteral("dns.") + row);
    EXPECT_NE(item, nullptr) << row.toStdString();
    return item ? item->tile()->subtitle().value_or(QString()) : QString();
}

// Types into the open input dialog and submits.
void submitText(ConfigScreen &s, const QString &text)
{
    // Null if nothing is open or the top dialog is of another type. A refused text leaves the
    // dialog open, so a second call can go into the same one, as the Listen case does.
    auto *dialog = qobject_cast<InputDialog *>(s.topDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText(text);
    dialog->submit();
    settleScreen();
}

} // namespace

TEST(DnsScreen, AFreshInstallationShowsTheDefaults)
{
    ConfigScreen s;
    auto *page = s.show(new DnsView(s.container));
    EXPECT_EQ(page->scaffold()->builtAppBar()->title(), QStringLiteral("DNS"));
    EXPECT_EQ(page->resetButton()->toolTip(), QStringLiteral("Reset"));
    QStringList listed = ConfigScreen::listed(page->findChild<DnsListView *>());
    // Checked first, because the calls below take entries by position and last() must not be
    // called on an empty list. Only positions 0 to 2, 16, 17 and 22 are then compared.
    ASSERT_EQ(listed.size(), 23);
    EXPECT_EQ(listed.mid(0, 3), (QStringList{"Override Dns", "# Options", "Status"}));
    EXPECT_EQ(listed.mid(16, 2), (QStringList{"Proxy nameserver", "# Fallback filter"}));
    EXPECT_EQ(listed.last(), QStringLiteral("Domain"));

    // The override row stands for overrideDnsProvider, which is kept apart from the dns record
    // that the other rows show.
    const QList<std::pair<const char *, bool>> switches{
        {"override", false}, {"status", true},        {"useHosts", true},  {"useSystemHosts", true},
        {"ipv6", false},     {"respectRules", false}, {"preferH3", false}, {"geoip", true}};
    for (const auto &[row, on] : switches)
        EXPECT_EQ(s.switchOf(QStringLiteral("dns.") + QLatin1String(row)), on) << row;
    EXPECT_EQ(subtitleOf(s, "listen"), QStringLiteral("0.0.0.0:1053"));
    EXPECT_EQ(subtitleOf(s, "dnsMode"), QStringLiteral("fakeIp"));
    EXPECT_EQ(subtitleOf(s, "fakeIpRange"), QStringLiteral("198.18.0.1/16"));
    EXPECT_EQ(subtitleOf(s, "geoipCode"), QStringLiteral("CN"));
    test::keepScreenshot(s.window.grab().toImage(), QStringLiteral("dns.png"));

    // The Geosite editor opens empty.
    s.tap(QStringLiteral("dns.geosite"));
    auto *editor = s.topPage<ListInputPage>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->showsEmptyState());
}

TEST(DnsScreen, InputsRefuseEmptyTextStoreItAsTypedAndOptionsStoreTheChoice)
{
    ConfigScreen s;
    s.show(new DnsView(s.container));

    s.tap(QStringLiteral("dns.listen"));
    submitText(s, QString());
    auto *dialog = qobject_cast<InputDialog *>(s.topDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->errorText(), QStringLiteral("Listen cannot be empty"));
    EXPECT_EQ(dnsOf(s).listen, QStringLiteral("0.0.0.0:1053"));
    // A single blank counts as text: the check refuses only an empty one, and nothing is trimmed
    // on the way to the settings or back to the row.
    submitText(s, QStringLiteral(" "));
    EXPECT_EQ(s.topDialog(), nullptr);
    EXPECT_EQ(dnsOf(s).listen, QStringLiteral(" "));
    EXPECT_EQ(subtitleOf(s, "listen"), QStringLiteral(" "));

    // Cancel writes nothing.
    s.tap(QStringLiteral("dns.geoipCode"));
    s.press(QStringLiteral("Cancel"));
    EXPECT_EQ(dnsOf(s).fallbackFilter.geoipCode, QStringLiteral("CN"));

    s.tap(QStringLiteral("dns.dnsMode"));
    s.choose(QStringLiteral("redirHost"));
    EXPECT_EQ(dnsOf(s).enhancedMode, DnsMode::redirHost);
    EXPECT_EQ(subtitleOf(s, "dnsMode"), QStringLiteral("redirHost"));

    // A fallback-filter switch keeps the filter's other fields.
    s.tap(QStringLiteral("dns.geoip"));
    // A default filter with one field changed, so the comparison also covers the country code and
    // the lists that the switch must not touch.
    FallbackFilter expected;
    expected.geoip = false;
    EXPECT_EQ(dnsOf(s).fallbackFilter, expected);
}

TEST(DnsScreen, AListReorderIsStoredAndAPolicyReorderStoresNothing)
{
    ConfigScreen s;
    s.show(new DnsView(s.container));
    // Declared before the subscription, whose callback refers to it, and so destroyed after it. It
    // counts changes to the whole patch record, whichever field they are in.
    int writes = 0;
    const Subscription counting = s.container.watch(
        patchVozidConfigProvider, [&writes](const PatchVozidConfig &, const PatchVozidConfig &) { ++writes; });
    const Dns before = dnsOf(s);

    s.tap(QStringLiteral("dns.nameserver"));
    auto *list = s.topPage<ListInputPage>();
    ASSERT_NE(list, nullptr);
    // Moves the second of the two default servers to the front, and the new order is written when
    // the page is left.
    list->reorder(1, 0);
    s.back();
    EXPECT_EQ(dnsOf(s).nameserver, (QStringList{before.nameserver[1], before.nameserver[0]}));
    EXPECT_EQ(writes, 1);

    s.tap(QStringLiteral("dns.nameserverPolicy"));
    auto *map = s.topPage<MapInputPage>();
    ASSERT_NE(map, nullptr);
    map->reorder(2, 0);
    // Makes the unchanged count below meaningful: the editor did take the reorder as a change, and
    // still nothing was written when it closed.
    ASSERT_TRUE(map->isChanged());
    s.back();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(dnsOf(s).nameserverPolicy.keys(), before.nameserverPolicy.keys());
}

TEST(DnsScreen, TheResetRestoresTheDnsFieldsOnlyAndOnlyWhenConfirmed)
{
    ConfigScreen s;
    // Lies outside the patch record and must still be on after the reset.
    s.container.set(overrideDnsProvider, true);
    s.container.update(patchVozidConfigProvider, [](PatchVozidConfig p) {
        // The edits touch a text, a switch, a list and the nested filter, so a reset that missed
        // one kind would show. mode and hosts are outside dns and have to stay.
        p.dns.listen = QStringLiteral("127.0.0.1:53");
        p.dns.ipv6 = true;
        p.dns.nameserver = {QStringLiteral("udp://10.0.0.53")};
        p.dns.fallbackFilter.geoipCode = QStringLiteral("DE");
        p.dns.fallbackFilter.domain.clear();
        p.mode = Mode::global;
        p.hosts.insert(QStringLiteral("router.lan"), QStringLiteral("10.0.0.1"));
        return p;
    });
    const PatchVozidConfig edited = s.container.read(patchVozidConfigProvider);
    auto *page = s.show(new DnsView(s.container));

    // Two ways of not confirming: the answer Cancel, and no answer at all, given as the empty
    // optional.
    for (const std::optional<QString> &answer :
         {std::optional<QString>(QStringLiteral("Cancel")), std::optional<QString>()}) {
        // The answer has to be in place before the click, since the click is what asks the
        // question.
        s.dialogs.script = {answer};
        QTest::mouseClick(page->resetButton(), Qt::LeftButton);
        settleScreen();
        EXPECT_EQ(s.container.read(patchVozidConfigProvider), edited);
    }

    s.dialogs.script = {QStringLiteral("Confirm")};
    QTest::mouseClick(page->resetButton(), Qt::LeftButton);
    settleScreen();
    // The two refused rounds asked as well, so the confirmed request is the last in the list.
    const DialogRequest &asked = s.dialogs.dialogs.last();
    EXPECT_EQ(asked.title, QStringLiteral("Reset"));
    EXPECT_EQ(asked.message, QStringLiteral("Make sure to reset"));
    // Built from the edited record, not from a default one, so a reset that reached past dns would
    // fail the comparison.
    PatchVozidConfig expected = edited;
    expected.dns = Dns{};
    EXPECT_EQ(s.container.read(patchVozidConfigProvider), expected);
    EXPECT_TRUE(s.container.read(overrideDnsProvider));
    // The page was opened before the reset and is not opened again, so its rows have to follow the
    // change by themselves.
    EXPECT_EQ(subtitleOf(s, "listen"), QStringLiteral("0.0.0.0:1053"));
    EXPECT_EQ(subtitleOf(s, "geoipCode"), QStringLiteral("CN"));
    EXPECT_FALSE(s.switchOf(QStringLiteral("dns.ipv6")));
}

TEST(DnsScreen, TheOverrideSwitchDecidesWhetherTheNameserversReachTheCore)
{
    const QByteArray profileDns = "dns:\n  enable: true\n  nameserver: [\"udp://10.9.9.9\"]\n";
    const QString added = QStringLiteral("https://dns.example/dns-query");
    struct Case {
        const char *name;
        bool profileHasDns;
        bool override;
        QStringList nameserver;
    };
    const Dns defaults;
    const QList<Case> cases{
        {"override on", true, true, defaults.nameserver + QStringList{added}},
        {"override off", true, false, {QStringLiteral("udp://10.9.9.9")}},
        {"profile without dns", false, false, defaults.nameserver + QStringList{added, QStringLiteral("system://")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigScreen s(test::SetupHarness::Options{});
        // Written before the core is connected and the profile applied. The dns block is added to
        // the end of the common profile text, which has no such section of its own, as the last
        // case relies on.
        s.writeProfile(test::SetupHarness::kProfileId,
                       test::SetupHarness::profileText() + (c.profileHasDns ? profileDns : QByteArray()));
        s.connectCore();
        s.container.set(initProvider, true);
        s.show(new DnsView(s.container));
        // The switch starts off, so only a case that wants it on taps it; the assertion below
        // holds for both.
        if (c.override)
            s.tap(QStringLiteral("dns.override"));
        ASSERT_EQ(s.container.read(overrideDnsProvider), c.override);

        s.tap(QStringLiteral("dns.nameserver"));
        auto *editor = s.topPage<ListInputPage>();
        ASSERT_NE(editor, nullptr);
        QTest::mouseClick(editor->addButton(), Qt::LeftButton);
        settleScreen();
        auto *add = qobject_cast<AddDialog *>(s.topDialog());
        ASSERT_NE(add, nullptr);
        add->valueEditor()->setText(added);
        add->submit();
        settleScreen();
        s.back();
        // The edited list is stored in all three cases, also with the override off. What differs
        // further down is therefore due to the switch and the profile, not to a lost edit.
        ASSERT_EQ(dnsOf(s).nameserver, defaults.nameserver + QStringList{added});

        test::runTask(s.setup().applyProfile());
        const QByteArray config = s.configFile();
        // Reads the configuration file back as YAML instead of asking the settings, so the test
        // sees the outcome of merging the two.
        const OrderedJson applied = test::yamlToJson(YAML::Load(config.toStdString()));
        ASSERT_TRUE(applied.contains("dns")) << config.constData();
        QStringList nameserver;
        for (const auto &server : applied["dns"]["nameserver"])
            nameserver.append(QString::fromStdString(server.get<std::string>()));
        // Compares whole lists, so the order of the servers counts and an extra one fails too. The
        // file's text is printed on a mismatch.
        EXPECT_EQ(nameserver, c.nameserver) << config.constData();
    }
}
