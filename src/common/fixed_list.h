#pragma once

#include <QList>

namespace marigold {

// A list that keeps its newest entries: adding beyond the capacity drops the
// oldest. Capacity 0 means unbounded. State cells copy before adding, so each
// change is a new value.
template<typename T>
class FixedList {
public:
    explicit FixedList(int capacity, QList<T> list = {}) : _capacity(capacity), _items(std::move(list)) { _truncate(); }

    void add(T item)
    {
        _items.append(std::move(item));
        _truncate();
    }

    void clear() { _items.clear(); }

    [[nodiscard]] FixedList copyWith() const { return FixedList(_capacity, _items); }

    // The items, oldest first.
    [[nodiscard]] const QList<T> &list() const { return _items; }
    [[nodiscard]] const T &operator[](qsizetype index) const { return _items.at(index); }
    [[nodiscard]] qsizetype size() const { return _items.size(); }
    [[nodiscard]] bool isEmpty() const { return _items.isEmpty(); }
    [[nodiscard]] int capacity() const { return _capacity; }

    bool operator==(const FixedList &) const = default;
    // The same list object: what state cells compare.
    [[nodiscard]] bool isSharedWith(const FixedList &other) const
    {
        return _capacity == other._capacity && _items.isSharedWith(other._items);
    }

private:
    void _truncate()
    {
        if (_capacity > 0 && _items.size() > _capacity)
            _items.remove(0, _items.size() - _capacity);
    }

    int _capacity;
    QList<T> _items;
};

} // namespace marigold
