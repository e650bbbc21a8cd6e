/*
 * Turns lists and maps of texts into editor entries and back, and works out the result of each
 * edit. The functions keep no state: each takes the present entries or selection and returns a new
 * value, which the caller has to store. Selections are sets of entry keys, so they hold across
 * reordering.
 */
#include "widgets/lists/editor_entries.h"

#include "l10n/app_localizations.h"

namespace marigold {

EditorEntries editorEntries(const QStringList &texts)
{
    EditorEntries out;
    QSet<QString> seen;
    for (const QString &text : texts) {
        // For a, b, a the second a is skipped and the result is (a, a), (b, b).
        if (seen.contains(text))
            continue;
        seen.insert(text);
        out.append({text, text});
    }
    return out;
}

EditorEntries editorEntries(const OrderedMap<QString> &map)
{
    EditorEntries out;
    for (const auto &[key, value] : map)
        out.append({key, value});
    return out;
}

QStringList textsOf(const EditorEntries &entries)
{
    QStringList out;
    for (const EditorEntry &e : entries)
        out.append(e.value);
    return out;
}

QStringList keysOf(const EditorEntries &entries)
{
    QStringList out;
    for (const EditorEntry &e : entries)
        out.append(e.key);
    return out;
}

OrderedMap<QString> mapOf(const EditorEntries &entries)
{
    OrderedMap<QString> out;
    for (const EditorEntry &e : entries)
        out.insert(e.key, e.value);
    return out;
}

EditorEntries movedEntries(EditorEntries entries, int from, int to)
{
    const int count = int(entries.size());
    // A `to` equal to the count is valid: it is a drop below the last row.
    if (from < 0 || from >= count || to < 0 || to > count)
        return entries;
    // Taking the entry out shifts everything after it up by one. Moving a in a, b, c from 0 to 2
    // makes `to` 1, and inserting there in b, c gives b, a, c.
    if (from < to)
        --to;
    const EditorEntry moving = entries.takeAt(from);
    entries.insert(to, moving);
    return entries;
}

std::optional<QString> duplicateKeyError(const EditorEntries &entries, const QString &key,
                                         const std::optional<QString> &editing, const QString &word)
{
    const bool exists = std::any_of(entries.begin(), entries.end(), [&](const EditorEntry &e) { return e.key == key; });
    // When adding, `editing` is empty and equals no key, so each key already in the list is
    // refused.
    if (!exists || key == editing)
        return std::nullopt;
    return AppLocalizations{}.existsTip(word);
}

EditorEntries savedEntries(EditorEntries entries, const std::optional<QString> &editing, const EditorEntry &result)
{
    if (!editing) {
        entries.append(result);
        return entries;
    }
    // If no entry has the edited key any more, the list comes back unchanged and the result is not
    // appended.
    for (EditorEntry &e : entries) {
        if (e.key == *editing) {
            e = result;
            break;
        }
    }
    return entries;
}

QSet<QString> toggledSelection(QSet<QString> selection, const QString &key)
{
    // remove() tells whether the key was there, so one call both tests and deselects.
    if (!selection.remove(key))
        selection.insert(key);
    return selection;
}

QSet<QString> selectAllToggled(const QSet<QString> &selection, const EditorEntries &entries)
{
    QSet<QString> all;
    for (const EditorEntry &e : entries)
        all.insert(e.key);
    // This is a subset test: selected keys that have no entry do not stop the toggle from
    // clearing. Without entries the result is empty either way.
    return selection.contains(all) ? QSet<QString>{} : all;
}

EditorEntries withoutSelected(const EditorEntries &entries, const QSet<QString> &selection)
{
    EditorEntries out;
    for (const EditorEntry &e : entries) {
        if (!selection.contains(e.key))
            out.append(e);
    }
    return out;
}

} // namespace marigold
