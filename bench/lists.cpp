// Long lists against a bare QListView of the same rows, in time and in heap:
// - a selection tap in a list editor of 5,000 entries (a click on a row's
//   check box, up to the repaint) against a click that toggles a row of a
//   multi-selection QListView;
// - the first frame of a list of 100,000 rows, from nothing to painted,
//   against a QListView with uniform rows over a QStringListModel.
// The heap figure is what the view holds once shown (and tapped), measured
// after a warm-up so that Qt's shared caches count for neither side.

#include "ratio_reporter.h"
#include "widgets/controls/common_check_box.h"
#include "widgets/lists/decoration_list_item.h"
#include "widgets/lists/input_pages.h"
#include "widgets/lists/lazy_list_view.h"
#include "widgets/lists/list_item.h"
#include "widgets/lists/list_section.h"
#include "widgets/lists/reorderable_list.h"
#include "widgets/theme/animation.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QMouseEvent>
#include <QStringListModel>

#include <malloc.h>

#include <cstdio>
#include <functional>
#include <memory>

using namespace marigold;

namespace {

constexpr int kEditorEntries = 5000;
constexpr int kLongList = 100'000;
const QSize kWindow(400, 600);

const QStringList &texts(int count)
{
    static std::map<int, QStringList> cache;
    QStringList &list = cache[count];
    if (list.isEmpty())
        for (int i = 0; i < count; ++i)
            list.append(QStringLiteral("node-%1.example.lan").arg(i));
    return list;
}

void settleEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void click(QWidget *widget, QPoint at)
{
    const QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Heap bytes in use now.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::unique_ptr<QWidget> shown(QWidget *widget)
{
    widget->resize(kWindow);
    widget->show();
    settleEvents();
    return std::unique_ptr<QWidget>(widget);
}

// --- the editor tap ---

struct EditorUnderTest {
    std::unique_ptr<QWidget> window;
    ListInputPage *page = nullptr;
};

EditorUnderTest openEditor()
{
    auto *page = new ListInputPage(QStringLiteral("Hosts"), texts(kEditorEntries));
    EditorUnderTest out{shown(page), page};
    // Selecting already, so each tap toggles one row in the same mode.
    page->toggleSelected(texts(kEditorEntries)[0]);
    settleEvents();
    return out;
}

[[gnu::noinline]] void tapEditor(EditorUnderTest &editor)
{
    auto *row = static_cast<SelectedDecorationListItem *>(editor.page->list()->rowAt(2));
    click(row->checkBox(), row->checkBox()->rect().center());
    QCoreApplication::processEvents();
}

struct BareListUnderTest {
    std::unique_ptr<QWidget> window;
    QListView *view = nullptr;
    std::unique_ptr<QStringListModel> model;
};

BareListUnderTest openBareList(int count, bool multiSelection)
{
    BareListUnderTest out;
    out.model = std::make_unique<QStringListModel>(texts(count));
    out.view = new QListView;
    out.view->setUniformItemSizes(true);
    if (multiSelection)
        out.view->setSelectionMode(QAbstractItemView::MultiSelection);
    out.view->setModel(out.model.get());
    out.window = shown(out.view);
    return out;
}

[[gnu::noinline]] void tapBareList(BareListUnderTest &list)
{
    const QRect row = list.view->visualRect(list.model->index(2));
    click(list.view->viewport(), row.center());
    QCoreApplication::processEvents();
}

void editorTap(benchmark::State &st)
{
    EditorUnderTest editor = openEditor();
    for (auto _ : st)
        tapEditor(editor);
}
BENCHMARK(editorTap)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void bareListTap(benchmark::State &st)
{
    BareListUnderTest list = openBareList(kEditorEntries, true);
    list.view->selectionModel()->select(list.model->index(0), QItemSelectionModel::Select);
    for (auto _ : st)
        tapBareList(list);
}
BENCHMARK(bareListTap)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// --- the first frame of a long list ---

QWidget *longList()
{
    const QStringList &rows = texts(kLongList);
    return generateListView(int(rows.size()),
                            [&rows](int index) { return new ListItem({.title = rows[index], .singleLine = true}); });
}

void firstFrame(benchmark::State &st)
{
    for (auto _ : st) {
        std::unique_ptr<QWidget> window = shown(longList());
        st.PauseTiming();
        window.reset();
        settleEvents();
        st.ResumeTiming();
    }
}
BENCHMARK(firstFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void bareListFirstFrame(benchmark::State &st)
{
    for (auto _ : st) {
        BareListUnderTest list = openBareList(kLongList, false);
        st.PauseTiming();
        list.window.reset();
        settleEvents();
        st.ResumeTiming();
    }
}
BENCHMARK(bareListFirstFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// What building, showing (and tapping) leaves on the heap while it lives.
template<typename Open>
size_t heldBytes(Open open)
{
    open(); // warm-up: fonts, style and theme caches
    settleEvents();
    const size_t before = heapInUse();
    auto held = open();
    settleEvents();
    const size_t after = heapInUse();
    return after > before ? after - before : 0;
}

void printMemory(const char *label, size_t ours, size_t bare)
{
    std::printf("%s: %.1f KB against %.1f KB, ratio %.2f (goal: at most 2.0)\n", label, ours / 1024.0, bare / 1024.0,
                bare > 0 ? double(ours) / double(bare) : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setAnimationFactor(0);
    texts(kEditorEntries);
    texts(kLongList);
    benchmark::Initialize(&argc, argv);
    marigold::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("selection tap, editor of 5,000 / bare QListView", "editorTap/process_time",
                        "bareListTap/process_time", 2.0);
    reporter.printRatio("first frame, 100,000 rows / bare QListView", "firstFrame/process_time",
                        "bareListFirstFrame/process_time", 2.0);

    const size_t editor = heldBytes([] {
        EditorUnderTest e = openEditor();
        tapEditor(e);
        return e;
    });
    const size_t bareEditor = heldBytes([] {
        BareListUnderTest l = openBareList(kEditorEntries, true);
        l.view->selectionModel()->select(l.model->index(0), QItemSelectionModel::Select);
        tapBareList(l);
        return l;
    });
    printMemory("heap, editor of 5,000 after a tap / bare QListView", editor, bareEditor);
    const size_t list = heldBytes([] { return shown(longList()); });
    const size_t bareList = heldBytes([] { return openBareList(kLongList, false); });
    printMemory("heap, 100,000 rows shown / bare QListView", list, bareList);
    benchmark::Shutdown();
    return 0;
}
