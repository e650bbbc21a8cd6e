#pragma once

// Full-page editors for a setting that is a list of texts or a map from
// text to text. The page works on a copy; the user adds, edits, reorders,
// selects, deletes and resets entries, and leaving the page hands the edited
// collection back as the page's result.

#include "common/lifetime.h"
#include "models/ordered_map.h"
#include "state/cell.h"
#include "widgets/lists/editor_entries.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QStackedWidget;

namespace marigold {

class CommonPopScope;
class ReorderableList;

using SelectionCell = Cell<QSet<QString>>;
// The selection cell under the page's own key (the application passes its
// per-screen selection cells); without one the page keeps its own.
using SelectionCellFor = std::function<SelectionCell &(const QString &key)>;

// What the two editors share; they differ in the dialog and the result.
class InputEditorPage : public QWidget {
    Q_OBJECT
public:
    [[nodiscard]] const EditorEntries &entries() const { return _entries; }
    [[nodiscard]] const EditorEntries &originEntries() const { return _origin; }
    [[nodiscard]] const QString &selectionKey() const { return _selectionKey; }
    [[nodiscard]] QSet<QString> selection() const;
    [[nodiscard]] bool isSelecting() const { return !selection().isEmpty(); }
    // Differs from the origin in content or order.
    [[nodiscard]] bool isChanged() const { return _entries != _origin; }
    // The value the page closes with.
    [[nodiscard]] virtual QVariant result() const = 0;

    // The actions shown now (null when not shown).
    [[nodiscard]] QAbstractButton *addButton() const { return _add; }
    [[nodiscard]] QAbstractButton *resetButton() const { return _reset; }
    [[nodiscard]] QAbstractButton *deleteButton() const { return _delete; }
    [[nodiscard]] QAbstractButton *selectAllButton() const { return _selectAll; }
    [[nodiscard]] ReorderableList *list() const { return _list; }
    [[nodiscard]] bool showsEmptyState() const;
    [[nodiscard]] CommonPopScope *popScope() const { return _popScope; }

    // A move as the list reports it: `to` counts places before the move.
    void reorder(int from, int to);
    void toggleSelected(const QString &key);
    void selectAll();
    void deleteSelected();
    // The add dialog (no key) or the edit dialog of the entry with the key.
    QCoro::Task<void> openEditor(std::optional<QString> key);
    // Asks first; only a confirmation puts the origin entries back.
    QCoro::Task<void> reset();

protected:
    InputEditorPage(QString title, EditorEntries entries, bool withValues, SelectionCellFor selectionCell,
                    QWidget *parent);

    // Shows the entries; the editors call it once they are made.
    void refresh() { _rebuild(); }
    // The row's title and second line.
    [[nodiscard]] virtual QString rowTitle(const EditorEntry &entry) const = 0;
    [[nodiscard]] virtual std::optional<QString> rowSubtitle(const EditorEntry &entry) const = 0;

private:
    void _setEntries(EditorEntries entries);
    void _setSelection(QSet<QString> selection);
    void _rebuild();
    void _showSelection(const QSet<QString> &selection);
    void _rebuildActions();
    [[nodiscard]] QWidget *_row(int index);
    QCoro::Task<bool> _onBack();

    EditorEntries _origin;
    EditorEntries _entries;
    bool _withValues;
    QString _selectionKey;
    std::shared_ptr<SelectionCell> _ownSelection;
    SelectionCell *_selection;
    Subscription _selectionWatch;

    CommonPopScope *_popScope;
    QWidget *_actions;
    QStackedWidget *_body;
    ReorderableList *_list;
    QWidget *_empty;
    QPointer<QAbstractButton> _add;
    QPointer<QAbstractButton> _reset;
    QPointer<QAbstractButton> _delete;
    QPointer<QAbstractButton> _selectAll;
    // Which actions show: selecting, changed.
    std::optional<std::pair<bool, bool>> _actionsState;
    Lifetime _life;
};

// Edits a list of texts; closes with the texts in their order (a QStringList).
class ListInputPage : public InputEditorPage {
    Q_OBJECT
public:
    using TitleBuilder = std::function<QString(const QString &item)>;

    ListInputPage(QString title, const QStringList &items, TitleBuilder titleBuilder = {},
                  SelectionCellFor selectionCell = {}, QWidget *parent = nullptr);

    [[nodiscard]] QVariant result() const override;

protected:
    [[nodiscard]] QString rowTitle(const EditorEntry &entry) const override;
    [[nodiscard]] std::optional<QString> rowSubtitle(const EditorEntry &) const override { return std::nullopt; }

private:
    TitleBuilder _titleBuilder;
};

// Edits a map of texts; closes with the entries in their order (an
// OrderedMap<QString>).
class MapInputPage : public InputEditorPage {
    Q_OBJECT
public:
    using EntryText = std::function<QString(const EditorEntry &entry)>;

    MapInputPage(QString title, const OrderedMap<QString> &map, EntryText keyBuilder = {}, EntryText valueBuilder = {},
                 SelectionCellFor selectionCell = {}, QWidget *parent = nullptr);

    [[nodiscard]] QVariant result() const override;

protected:
    [[nodiscard]] QString rowTitle(const EditorEntry &entry) const override;
    [[nodiscard]] std::optional<QString> rowSubtitle(const EditorEntry &entry) const override;

private:
    EntryText _keyBuilder;
    EntryText _valueBuilder;
};

} // namespace marigold
