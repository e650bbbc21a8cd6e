// Setting rows, sections and the grouped rows; the list and map editors.

#include "gallery.h"

#include "common/timing.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/scaffold.h"
#include "widgets/lists/common_selected_list_item.h"
#include "widgets/lists/decoration_list_item.h"
#include "widgets/lists/input_pages.h"
#include "widgets/lists/lazy_list_view.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace marigold::gallery {

namespace {

// generateSection returns a list of widgets, so sections are joined with += into one flat list,
// which generateListView then turns into the page.
QWidget *settingRows()
{
    QList<QWidget *> parts;
    // One row for each kind of delegate, with the switch in both positions; radio rows need a
    // group and follow below. A subtitle is plain text given separately from the delegate's value,
    // so the port 7890 has to be written in both places.
    parts += generateSection(
        {new ListItem({.title = QStringLiteral("Allow LAN"),
                       .subtitle = QStringLiteral("Accept connections from other devices on the network"),
                       .delegate = SwitchDelegate{.value = true}}),
         new ListItem({.title = QStringLiteral("IPv6"), .delegate = SwitchDelegate{.value = false}}),
         new ListItem({.title = QStringLiteral("Mixed port"),
                       .subtitle = QStringLiteral("7890"),
                       .delegate = InputDelegate{.title = QStringLiteral("Mixed port"), .value = QStringLiteral("7890")}}),
         new ListItem({.title = QStringLiteral("Log level"),
                       .subtitle = QStringLiteral("info"),
                       .delegate = OptionsDelegate{.title = QStringLiteral("Log level")}}),
         new ListItem({.title = QStringLiteral("Hosts"),
                       .subtitle = QStringLiteral("Map host names to addresses"),
                       .delegate = OpenDelegate{}})},
        {.isFirst = true, .title = QStringLiteral("General")});

    auto *radios = new QWidget;
    auto *radioColumn = new QVBoxLayout(radios);
    radioColumn->setContentsMargins(0, 0, 0, 0);
    radioColumn->setSpacing(0);
    // The group and its chosen value are set on the parent widget before the rows are added under
    // it, so all three rows belong to the same choice.
    RadioGroup::provide(radios, QStringLiteral("rule"), {});
    // The same string is title and value, and the first one equals the group's value, "rule", so
    // that row is the chosen one.
    for (const QString &mode : {QStringLiteral("rule"), QStringLiteral("global"), QStringLiteral("direct")})
        radioColumn->addWidget(new ListItem({.title = mode, .delegate = RadioDelegate{.value = mode}}));
    parts += generateSection({radios}, {.title = QStringLiteral("Mode")});
    return new Navigator(new CommonScaffold(generateListView(parts), {.title = QStringLiteral("Settings")}));
}

// generateSectionV2 and generateSectionV3 return a single widget each, not a list. Each is put in
// a wrapper that gives it 16 of space on both sides, and the wrapper is appended as one part.
QWidget *groupedRows()
{
    QList<QWidget *> parts;
    auto *v2 = new QWidget;
    auto *v2Column = new QVBoxLayout(v2);
    v2Column->setContentsMargins(16, 0, 16, 0);
    v2Column->addWidget(generateSectionV2({new ListItem({.title = QStringLiteral("Check for updates"), .onTap = [] {}}),
                                           new ListItem({.title = QStringLiteral("Open log folder"), .onTap = [] {}})},
                                          QStringLiteral("Cards")));
    parts.append(v2);

    auto *v3 = new QWidget;
    auto *v3Column = new QVBoxLayout(v3);
    v3Column->setContentsMargins(16, 0, 16, 0);
    // Puts a plain, a selected and an error row into one group, so the three looks can be compared
    // side by side.
    v3Column->addWidget(generateSectionV3(
        {new DecorationListItem({.title = QStringLiteral("DOMAIN-SUFFIX,lan,DIRECT"), .onTap = [] {}}),
         new SelectedDecorationListItem({.selected = true,
                                         .isSelecting = true,
                                         .title = QStringLiteral("GEOIP,CN,DIRECT"),
                                         .subtitle = QStringLiteral("selected")}),
         new DecorationListItem({.title = QStringLiteral("MATCH,Proxy"), .onTap = [] {}, .error = true})},
        QStringLiteral("Grouped")));
    parts.append(v3);
    parts.append(new ListHeader(QStringLiteral("Selectable"), QStringLiteral("Card rows with a check box")));
    parts.append(new CommonSelectedListItem(true, QStringLiteral("Selectable card row"), {}, [] {}));
    parts.append(new CommonSelectedListItem(false, QStringLiteral("Another card row"), {}, [] {}));
    return new Navigator(new CommonScaffold(generateListView(parts), {.title = QStringLiteral("Groups")}));
}

// A hundred thousand rows: only those in view are ever made.
QWidget *longList()
{
    // The list gets a count and a builder instead of finished rows. The builder captures nothing
    // and works from the index alone, so a row made again after scrolling has the same text as
    // before.
    auto *list = generateListView(100'000, [](int index) {
        return new ListItem({.title = QStringLiteral("Node %1").arg(index + 1),
                             .subtitle = QStringLiteral("Shadowsocks · %1 ms").arg(40 + index * 37 % 900),
                             .singleLine = true,
                             .onTap = [] {}});
    });
    // Jumps to the middle: the offset of row index 50,000, whose title is "Node 50001". A scroll
    // bar limits its value to its current range, so this relies on the list having set that range
    // already. With an extent of 50, the value would be 2,500,000.
    list->verticalScrollBar()->setValue(int(50'000 * list->rowExtent()));
    return new Navigator(new CommonScaffold(list, {.title = QStringLiteral("100,000 nodes")}));
}

QWidget *editorHome(const GalleryContext &)
{
    return new Navigator(homeScaffold(QStringLiteral("Network"), sampleList(8, QStringLiteral("Setting"))));
}

// The last step of every opener here; they prepare the page first and push it afterwards. The cast
// is unchecked, so root must be the Navigator that editorHome returns.
void show(QWidget *root, QWidget *page)
{
    auto *navigator = static_cast<Navigator *>(root);
    detachTask(navigator->push(new CommonRoute(page)), QStringLiteral("gallery"));
}

// Used by two openers, one of which refers to entries by position and the other by their text.
// Changing the list means checking both.
const QStringList kBypass{QStringLiteral("localhost"), QStringLiteral("*.local"), QStringLiteral("127.0.0.0/8"),
                          QStringLiteral("192.168.0.0/16"), QStringLiteral("10.0.0.0/8")};

void openList(QWidget *root, const GalleryContext &)
{
    auto *page = new ListInputPage(QStringLiteral("Bypass domains"), kBypass);
    page->reorder(4, 0); // changed: the reset action shows
    show(root, page);
}

void openSelecting(QWidget *root, const GalleryContext &)
{
    auto *page = new ListInputPage(QStringLiteral("Bypass domains"), kBypass);
    // Entries are picked by text, not by index, so both strings must match kBypass exactly.
    page->toggleSelected(QStringLiteral("*.local"));
    page->toggleSelected(QStringLiteral("10.0.0.0/8"));
    show(root, page);
}

void openMap(QWidget *root, const GalleryContext &)
{
    OrderedMap<QString> hosts;
    hosts.insert(QStringLiteral("router.lan"), QStringLiteral("192.168.1.1"));
    hosts.insert(QStringLiteral("nas.lan"), QStringLiteral("192.168.1.20"));
    hosts.insert(QStringLiteral("printer.lan"), QStringLiteral("192.168.1.31"));
    show(root, new MapInputPage(QStringLiteral("Hosts"), hosts));
}

// The empty braces are an empty list, which brings up the editor without a single entry.
void openEmpty(QWidget *root, const GalleryContext &)
{
    show(root, new ListInputPage(QStringLiteral("Fake-IP filter"), {}));
}

void openLong(QWidget *root, const GalleryContext &)
{
    QStringList rules;
    // Numbering from 1 makes every text different, which matters because the selection below goes
    // by text. It also means that rules[3] is "rule-4.example.com".
    for (int i = 0; i < 5000; ++i)
        rules.append(QStringLiteral("rule-%1.example.com").arg(i + 1));
    // Must happen before the page is made, since the page is constructed from this list. The long
    // text replaces the second rule, near the top of the list.
    rules[1] = QStringLiteral("a-very-long-domain-name-that-does-not-fit-on-one-line-of-the-editor.example.com");
    auto *page = new ListInputPage(QStringLiteral("Bypass domains"), rules);
    // Selects the long row and an ordinary one, with an unselected row between them.
    page->toggleSelected(rules[1]);
    page->toggleSelected(rules[3]);
    show(root, page);
}

// settingRows takes no context, so a lambda without captures adapts it to the signature an entry
// expects. groupedRows and longList are wrapped in the same way.
const GalleryEntry kRows{QStringLiteral("list-items"), 50, [](const GalleryContext &) { return settingRows(); }};
const GalleryEntry kGroups{QStringLiteral("list-groups"), 51, [](const GalleryContext &) { return groupedRows(); }};
// The editor entries share one home page and differ only in what they push over it. Their openers
// all end in show(), so editorHome can't be replaced by a builder whose root is not a Navigator.
const GalleryEntry kList{QStringLiteral("editor-list"), 52, &editorHome, &openList};
const GalleryEntry kSelecting{QStringLiteral("editor-selecting"), 53, &editorHome, &openSelecting};
const GalleryEntry kMap{QStringLiteral("editor-map"), 54, &editorHome, &openMap};
const GalleryEntry kEmpty{QStringLiteral("editor-empty"), 55, &editorHome, &openEmpty};
const GalleryEntry kLongEditor{QStringLiteral("editor-long"), 56, &editorHome, &openLong};
const GalleryEntry kLong{QStringLiteral("list-long"), 57, [](const GalleryContext &) { return longList(); }};

} // namespace

} // namespace marigold::gallery
