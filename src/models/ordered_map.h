/*
 * Keeps string-keyed entries in a plain list and scans it from the front, so the cost of a lookup,
 * insert or removal grows with the size. Keys stay unique because entries enter through insert,
 * which the list constructor uses too, while readers get const access. Membership tests, copying
 * lookups and equality all rest on find.
 */
#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>

namespace marigold {

// A map that keeps its insertion order (visible in JSON and YAML output) but
// compares as a map: equal entries in another order are equal.
template<typename V>
class OrderedMap {
public:
    using Entry = std::pair<QString, V>;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<Entry> entries)
    {
        for (const auto &e : entries)
            insert(e.first, e.second);
    }

    // A known key keeps its old position and takes the new value: inserting a=3 into {a=1, b=2}
    // gives {a=3, b=2}. A new key goes to the end.
    void insert(const QString &key, V value)
    {
        for (auto &e : _entries) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        _entries.append({key, std::move(value)});
    }
    bool remove(const QString &key)
    {
        return _entries.removeIf([&](const Entry &e) { return e.first == key; }) > 0;
    }
    [[nodiscard]] bool contains(const QString &key) const { return find(key) != nullptr; }
    // The pointer leads into the list itself, so use it before the map is next changed; value
    // returns a copy instead.
    [[nodiscard]] const V *find(const QString &key) const
    {
        for (const auto &e : _entries)
            if (e.first == key)
                return &e.second;
        return nullptr;
    }
    [[nodiscard]] std::optional<V> value(const QString &key) const
    {
        if (const V *v = find(key))
            return *v;
        return std::nullopt;
    }
    [[nodiscard]] QList<QString> keys() const
    {
        QList<QString> out;
        out.reserve(_entries.size());
        for (const auto &e : _entries)
            out.append(e.first);
        return out;
    }
    [[nodiscard]] qsizetype size() const { return _entries.size(); }
    [[nodiscard]] bool isEmpty() const { return _entries.isEmpty(); }
    [[nodiscard]] const QList<Entry> &entries() const { return _entries; }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

    bool operator==(const OrderedMap &other) const
    {
        // With unique keys on both sides, equal sizes make a one-way check enough. Without this
        // test {a=1} would equal {a=1, b=2}.
        if (size() != other.size())
            return false;
        return std::all_of(_entries.begin(), _entries.end(), [&](const Entry &e) {
            const V *v = other.find(e.first);
            return v && *v == e.second;
        });
    }

private:
    QList<Entry> _entries;
};

} // namespace marigold
