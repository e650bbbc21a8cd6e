/*
 * Runs the editor pages on a working copy of the entries beside the untouched origin. A change to
 * the entries goes through _setEntries(), which refreshes the actions, the list and the empty
 * state. A change of selection goes into the selection cell, whose watch updates the actions and
 * the built rows in place. Dialogs are awaited in coroutines, which check that the page still
 * lives before they touch it. The derived pages supply the row texts and the result, and must call
 * refresh() at the end of their constructors.
 */
#include "widgets/lists/input_pages.h"

#include "common/timing.h"
#include "common/utils.h"
#include "l10n/app_localizations.h"
#include "widgets/controls/common_button.h"
#include "widgets/controls/common_icon_button.h"
#include "widgets/controls/null_status.h"
#include "widgets/frame/add_dialog.h"
#include "widgets/frame/dialog_route.h"
#include "widgets/frame/message_dialog.h"
#include "widgets/frame/navigator.h"
#include "widgets/frame/pop_scope.h"
#include "widgets/frame/scaffold.h"
#include "widgets/layout/host_child.h"
#include "widgets/lists/decoration_list_item.h"
#include "widgets/lists/drag_markers.h"
#include "widgets/lists/list_section.h"
#include "widgets/lists/reorderable_list.h"
#include "widgets/paint/empty_illustration.h"
#include "widgets/theme/button_themes.h"

#include <QHBoxLayout>
#include <QStackedWidget>

namespace marigold {

namespace {

const QMarginsF kListPadding{16, 16, 16, 80};

AppLocalizations editorTexts()
{
    return AppLocalizations{};
}

} // namespace

// The parameter is moved into _origin and _entries is copied from there, which relies on _origin
// being declared first. The list gets no count here: building a row calls rowTitle() and
// rowSubtitle(), which are pure virtual until the derived constructor runs.
InputEditorPage::InputEditorPage(QString title, EditorEntries entries, bool withValues,
                                 SelectionCellFor selectionCell, QWidget *parent)
    : QWidget(parent), _origin(std::move(entries)), _entries(_origin), _withValues(withValues),
      _selectionKey(Utils{}.id()), _actions(new QWidget), _body(new QStackedWidget),
      _list(new ReorderableList([this](int index) { return _row(index); }, kListPadding)),
      _empty(new NullStatus(editorTexts().noData(), new DataEmptyIllustration))
{
    if (selectionCell) {
        // Only a pointer is kept, so the returned cell must outlive its use by the page.
        _selection = &selectionCell(_selectionKey);
    } else {
        // The owning member is declared before the watch, so on destruction the watch goes first
        // and the cell after it.
        _ownSelection = std::make_shared<SelectionCell>(QStringLiteral("selection"), QSet<QString>{});
        _selection = _ownSelection.get();
    }
    // Watching also keeps a per-screen cell alive while the page lives.
    _selectionWatch = _selection->watch(
        [this](const QSet<QString> &, const QSet<QString> &next) { _showSelection(next); }, this);

    auto *actionRow = new QHBoxLayout(_actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(0);

    _body->addWidget(_list);
    _body->addWidget(_empty);
    // The dragged copy is a second widget built from the same entry, not the row itself.
    _list->setProxyBuilder([this](int index) { return _row(index); });
    connect(_list, &ReorderableList::reordered, this, &InputEditorPage::reorder);

    auto *scaffold = new BaseScaffold(title, {_actions}, _body);
    _popScope = new CommonPopScope(scaffold, [this](QWidget *) { return _onBack(); });
    hostChild(this, _popScope);
}

QSet<QString> InputEditorPage::selection() const
{
    return _selection->get();
}

bool InputEditorPage::showsEmptyState() const
{
    return _body->currentWidget() == _empty;
}

void InputEditorPage::_setEntries(EditorEntries entries)
{
    _entries = std::move(entries);
    _rebuild();
}

// Nothing is redrawn here; the watch set up in the constructor reacts to the cell, so changes made
// to a shared cell from elsewhere are shown as well.
void InputEditorPage::_setSelection(QSet<QString> selection)
{
    _selection->set(std::move(selection));
}

void InputEditorPage::reorder(int from, int to)
{
    _setEntries(movedEntries(_entries, from, to));
}

void InputEditorPage::toggleSelected(const QString &key)
{
    _setSelection(toggledSelection(selection(), key));
}

void InputEditorPage::selectAll()
{
    _setSelection(selectAllToggled(selection(), _entries));
}

void InputEditorPage::deleteSelected()
{
    // The copy must be taken before the selection is cleared, as the keys are still needed
    // afterwards. Clearing comes before the entries change so that the new rows and actions are
    // built outside selection mode.
    const QSet<QString> selected = selection();
    _setSelection({});
    _setEntries(withoutSelected(_entries, selected));
}

// The key is taken by value because the coroutine outlives the call that started it. A key without
// an entry opens the edit dialog with empty fields, and savedEntries() then changes nothing.
QCoro::Task<void> InputEditorPage::openEditor(std::optional<QString> key)
{
    const LifeGuard life = _life.guard();
    std::optional<EditorEntry> editing;
    if (key) {
        for (const EditorEntry &e : _entries) {
            if (e.key == *key) {
                editing = e;
                break;
            }
        }
    }
    // The check reads the entries when it runs, not when the dialog opened.
    auto unique = [this, life, key](const QString &word) -> Validator {
        // The validator belongs to the dialog and may run after the page is gone, hence its own
        // life guard. The captured key lets an edited entry keep its name.
        return [this, life, key, word](const QString &text) -> std::optional<QString> {
            if (!life.alive())
                return std::nullopt;
            return duplicateKeyError(_entries, text, key, word);
        };
    };
    AddDialog *dialog = nullptr;
    const QString title = key ? editorTexts().edit() : editorTexts().add();
    if (_withValues) {
        dialog = new AddDialog(title, {.label = editorTexts().value(), .value = editing ? editing->value : QString()},
                               AddDialog::Field{.label = editorTexts().key(),
                                                .value = editing ? editing->key : QString(),
                                                .validator = unique(editorTexts().key())});
    } else {
        // In a list the value is also the key, so the check for duplicates sits on the only field.
        dialog = new AddDialog(title, {.label = editorTexts().value(),
                                       .value = editing ? editing->value : QString(),
                                       .validator = unique(editorTexts().value())});
    }
    // The page can be destroyed while the dialog is open. No member may be read after this point
    // until the guard has been asked; an absent result means there is nothing to save.
    const RouteResult result = co_await showDialogRoute(this, dialog);
    if (!life.alive() || !result)
        co_return;
    EditorEntry saved;
    if (_withValues) {
        const auto [k, v] = AddDialog::pairOf(*result);
        saved = {k, v};
    } else {
        saved = {result->toString(), result->toString()};
    }
    // The entries are read only now, so changes made while the dialog was open are kept.
    _setEntries(savedEntries(_entries, key, saved));
}

QCoro::Task<void> InputEditorPage::reset()
{
    const LifeGuard life = _life.guard();
    auto *question = new MessageDialog(editorTexts().tip(), editorTexts().resetPageChangesTip());
    const RouteResult answer = co_await showDialogRoute(this, question);
    // A dismissed dialog gives no answer and counts as a refusal.
    if (!life.alive() || !answer || !answer->toBool())
        co_return;
    // The origin is passed as a copy and stays available for further resets.
    _setEntries(_origin);
}

// With rows selected, going back only leaves selection mode; otherwise it closes the page. Both
// paths answer false, because the page asks for the pop itself in order to pass result() along.
QCoro::Task<bool> InputEditorPage::_onBack()
{
    if (isSelecting()) {
        _setSelection({});
        co_return false;
    }
    safeNestedPop(this, result());
    co_return false;
}

void InputEditorPage::_rebuild()
{
    // The actions depend on whether the entries differ from the origin, so they are looked at
    // again on each change of the entries.
    _rebuildActions();
    _list->setCount(int(_entries.size()));
    _body->setCurrentWidget(_entries.isEmpty() ? _empty : _list);
}

void InputEditorPage::_showSelection(const QSet<QString> &selection)
{
    _rebuildActions();
    // Only the rows in view exist, and each takes its new state in place.
    const bool selecting = !selection.isEmpty();
    _list->forEachRow([&](QWidget *row, int index) {
        // The check keeps the lookup in range should the list still hold rows from a longer set of
        // entries. The cast relies on _row() making no other kind of row.
        if (index < _entries.size())
            static_cast<SelectedDecorationListItem *>(row)->setSelection(selection.contains(_entries[index].key),
                                                                         selecting);
    });
}

// The index must lie within _entries. A row is a snapshot: its texts, callbacks and place are
// fixed here, and only the selection state is updated later.
QWidget *InputEditorPage::_row(int index)
{
    const EditorEntry entry = _entries[index];
    const QSet<QString> selected = selection();
    auto *row = new SelectedDecorationListItem({.selected = selected.contains(entry.key),
                                                .isSelecting = !selected.isEmpty(),
                                                .title = rowTitle(entry),
                                                .subtitle = rowSubtitle(entry),
                                                .onSelected = [this, key = entry.key] { toggleSelected(key); },
                                                .onTap =
                                                    [this, key = entry.key] {
                                                        detachTask(openEditor(key), QStringLiteral("editor dialog"));
                                                    },
                                                .singleLine = true});
    // The place depends on both the index and the count, so adding or removing one entry can also
    // change how its neighbours must be drawn.
    ItemPositionProvider::provide(row, itemPositionAt(index, int(_entries.size())));
    return row;
}

void InputEditorPage::_rebuildActions()
{
    // The second flag is held false while selecting, as no reset button shows then and a change
    // need not rebuild anything. That leaves three states: selecting, changed and unchanged. The
    // first call finds no stored state and builds the buttons.
    const std::pair<bool, bool> state{isSelecting(), !isSelecting() && isChanged()};
    if (_actionsState == state)
        return;
    _actionsState = state;
    QLayout *row = _actions->layout();
    while (QLayoutItem *item = row->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // The button may be the one whose click is being handled, as when deleting clears the
            // selection, so it is hidden now and destroyed later.
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget; spacings have no
        // widget and only this part applies.
        delete item;
    }
    // The old buttons still exist until their deferred deletion, so the guarded pointers would not
    // become null by themselves yet.
    _add = _reset = _delete = _selectAll = nullptr;
    auto *box = static_cast<QHBoxLayout *>(row);
    // The helpers return the theme wrapper for the layout but store the inner button, which is
    // what gets connected and exposed.
    auto iconButton = [](CommonIcon icon, const QString &name, QPointer<QAbstractButton> &out) {
        auto *button = new CommonIconButton(icon, IconButtonStyle::filledTonal);
        button->setToolTip(name);
        out = button;
        return new CommonMinIconButtonTheme(button);
    };
    auto textButton = [](const QString &text, ButtonStyle style, QPointer<QAbstractButton> &out) {
        auto *button = new CommonButton(text, style);
        out = button;
        return new CommonMinFilledButtonTheme(button);
    };
    // The bar adds the 8 after the last action.
    if (isSelecting()) {
        box->addWidget(iconButton(CommonIcon::remove, editorTexts().delete_(), _delete));
        box->addSpacing(2);
        box->addWidget(textButton(editorTexts().selectAll(), ButtonStyle::filled, _selectAll));
        connect(_delete, &QAbstractButton::clicked, this, &InputEditorPage::deleteSelected);
        connect(_selectAll, &QAbstractButton::clicked, this, &InputEditorPage::selectAll);
    } else {
        if (isChanged()) {
            box->addWidget(iconButton(CommonIcon::replay, editorTexts().reset(), _reset));
            box->addSpacing(2);
            connect(_reset, &QAbstractButton::clicked, this,
                    [this] { detachTask(reset(), QStringLiteral("editor reset")); });
        }
        box->addWidget(textButton(editorTexts().add(), ButtonStyle::tonal, _add));
        connect(_add, &QAbstractButton::clicked, this,
                [this] { detachTask(openEditor(std::nullopt), QStringLiteral("editor dialog")); });
    }
    _actions->updateGeometry();
}

ListInputPage::ListInputPage(QString title, const QStringList &items, TitleBuilder titleBuilder,
                             SelectionCellFor selectionCell, QWidget *parent)
    : InputEditorPage(std::move(title), editorEntries(items), false, std::move(selectionCell), parent),
      _titleBuilder(std::move(titleBuilder))
{
    // By now the virtual calls reach this class and the title builder is set, so rows can be made.
    refresh();
}

QVariant ListInputPage::result() const
{
    return textsOf(entries());
}

QString ListInputPage::rowTitle(const EditorEntry &entry) const
{
    // An empty builder falls back to the text itself.
    return _titleBuilder ? _titleBuilder(entry.value) : entry.value;
}

MapInputPage::MapInputPage(QString title, const OrderedMap<QString> &map, EntryText keyBuilder,
                           EntryText valueBuilder, SelectionCellFor selectionCell, QWidget *parent)
    : InputEditorPage(std::move(title), editorEntries(map), true, std::move(selectionCell), parent),
      _keyBuilder(std::move(keyBuilder)), _valueBuilder(std::move(valueBuilder))
{
    // Must stay last: the rows built from here use both text builders.
    refresh();
}

QVariant MapInputPage::result() const
{
    return QVariant::fromValue(mapOf(entries()));
}

QString MapInputPage::rowTitle(const EditorEntry &entry) const
{
    return _keyBuilder ? _keyBuilder(entry) : entry.key;
}

std::optional<QString> MapInputPage::rowSubtitle(const EditorEntry &entry) const
{
    // The value is wrapped as it is, so even an empty one counts as a present subtitle.
    return _valueBuilder ? _valueBuilder(entry) : entry.value;
}

} // namespace marigold
