#pragma once

// What the list and map editor pages do to the entries they edit, apart
// from showing them. An entry of the list page is one text (key and value
// alike); an entry of the map page is a key and a value. Entries are told
// apart by key, and keys are unique.

#include "models/ordered_map.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace marigold {

struct EditorEntry {
    QString key;
    QString value;
    bool operator==(const EditorEntry &) const = default;
};
using EditorEntries = QList<EditorEntry>;

// The initial entries of an editor. A text (or key) given twice is kept
// where it first stands and later copies are dropped, so that rows stay
// unique; that cleaned list is also what a reset goes back to.
[[nodiscard]] EditorEntries editorEntries(const QStringList &texts);
[[nodiscard]] EditorEntries editorEntries(const OrderedMap<QString> &map);

[[nodiscard]] QStringList textsOf(const EditorEntries &entries);
[[nodiscard]] OrderedMap<QString> mapOf(const EditorEntries &entries);
[[nodiscard]] QStringList keysOf(const EditorEntries &entries);

// The list after moving the entry at `from` to `to`, where `to` counts the
// places before the move (as a reorderable list reports a drop): moving down
// lands one place higher than `to`. Indexes out of range change nothing.
[[nodiscard]] EditorEntries movedEntries(EditorEntries entries, int from, int to);

// The dialog's check of a key: none when no entry has it yet, or when it is
// the key being edited (an entry may keep its own key); else "Current <word>
// already exists".
[[nodiscard]] std::optional<QString> duplicateKeyError(const EditorEntries &entries, const QString &key,
                                                        const std::optional<QString> &editing, const QString &word);

// The list after the dialog closed with `result`: appended when adding, in
// place of the first entry with the edited key otherwise.
[[nodiscard]] EditorEntries savedEntries(EditorEntries entries, const std::optional<QString> &editing,
                                         const EditorEntry &result);

[[nodiscard]] QSet<QString> toggledSelection(QSet<QString> selection, const QString &key);
// Everything, or nothing when everything is selected already.
[[nodiscard]] QSet<QString> selectAllToggled(const QSet<QString> &selection, const EditorEntries &entries);
[[nodiscard]] EditorEntries withoutSelected(const EditorEntries &entries, const QSet<QString> &selection);

} // namespace marigold
