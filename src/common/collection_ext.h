#pragma once

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

namespace marigold {

// Drops the oldest (first) items beyond the capacity, in place; 0 keeps all.
template<typename T>
void truncateList(QList<T> &list, int capacity)
{
    if (capacity > 0 && list.size() > capacity)
        list.remove(0, list.size() - capacity);
}

// A copy with the first item passing the test replaced by item, or with item
// put in front when none passes.
template<typename T, typename Test>
[[nodiscard]] QList<T> copyAndPut(const QList<T> &list, Test test, const T &item)
{
    QList<T> out = list;
    for (auto &entry : out) {
        if (test(entry)) {
            entry = item;
            return out;
        }
    }
    out.prepend(item);
    return out;
}

// The last item, or the default value (a zero traffic sample) when empty.
template<typename T>
[[nodiscard]] T safeLast(const QList<T> &list)
{
    return list.isEmpty() ? T{} : list.last();
}

// Consecutive slices of `size` items, the last one shorter.
template<typename T>
[[nodiscard]] QList<QList<T>> batch(const QList<T> &list, qsizetype size = 100)
{
    QList<QList<T>> out;
    for (qsizetype i = 0; i < list.size(); i += size)
        out.append(list.mid(i, size));
    return out;
}

// A memo cache: builds and stores the value when the key is absent or empty.
template<typename Map, typename Builder>
auto &updateCacheValue(Map &map, const typename Map::key_type &key, Builder builder)
{
    auto it = map.find(key);
    if (it == map.end())
        it = map.insert(key, builder());
    else if constexpr (requires { bool(*it); !*it; }) {
        if (!*it)
            *it = builder();
    }
    return *it;
}

template<typename T>
void addOrRemove(QSet<T> &set, const T &value)
{
    if (!set.remove(value))
        set.insert(value);
}

// The items with the separator between each two neighbours.
template<typename T>
[[nodiscard]] QList<T> separated(const QList<T> &list, const T &separator)
{
    QList<T> out;
    out.reserve(list.size() * 2);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.append(separator);
        out.append(list[i]);
    }
    return out;
}

} // namespace marigold
