/*
 * Keeps distinct items in a list in the order they first arrived, testing membership by a linear
 * search with the item type's equality. The codec specialization below carries such a set through
 * JSON as an ordinary list and rebuilds it through insert, so the no-duplicates rule also holds
 * for data read from outside.
 */
#pragma once

#include "models/codec.h"

#include <QList>

#include <algorithm>
#include <initializer_list>

namespace marigold {

// A set that keeps insertion order (visible in JSON) but compares as a set.
template<typename T>
class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items)
    {
        for (const auto &item : items)
            insert(item);
    }

    // False when the item was there already.
    bool insert(const T &item)
    {
        if (contains(item))
            return false;
        _items.append(item);
        return true;
    }
    // Items are unique, so this takes out at most one and keeps the order of the rest.
    bool remove(const T &item) { return _items.removeAll(item) > 0; }
    [[nodiscard]] bool contains(const T &item) const { return _items.contains(item); }
    [[nodiscard]] qsizetype size() const { return _items.size(); }
    [[nodiscard]] bool isEmpty() const { return _items.isEmpty(); }
    [[nodiscard]] const QList<T> &values() const { return _items; }
    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }

    bool operator==(const OrderedSet &other) const
    {
        // Sizes are compared first because the search runs one way; with no duplicates on either
        // side, equal sizes then make the sets equal.
        return size() == other.size()
               && std::all_of(_items.begin(), _items.end(), [&](const T &item) { return other.contains(item); });
    }

private:
    QList<T> _items;
};

template<typename T>
struct Codec<OrderedSet<T>> {
    static OrderedSet<T> read(const Json &j)
    {
        OrderedSet<T> out;
        // Repeats in the input are dropped without an error and the first position wins: ["b",
        // "a", "b"] becomes b, a.
        for (const auto &item : Codec<QList<T>>::read(j))
            out.insert(item);
        return out;
    }
    static Json write(const OrderedSet<T> &v) { return Codec<QList<T>>::write(v.values()); }
    static QString print(const OrderedSet<T> &v)
    {
        QString out = QStringLiteral("{");
        for (qsizetype i = 0; i < v.values().size(); ++i) {
            if (i)
                out += QStringLiteral(", ");
            out += Codec<T>::print(v.values()[i]);
        }
        return out + QLatin1Char('}');
    }
};

} // namespace marigold
