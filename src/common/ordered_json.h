#pragma once

// A JSON value whose objects keep their keys in the order they came, for
// everything where that order is visible: core messages, the profile and the
// final configuration, stored documents, YAML building.
//
// nlohmann's own ordered_json finds a key by scanning every key before it and
// copies every value in an object each time the object grows, so a large core
// reply parses in quadratic time. Here the entries live in a vector, which
// moves them when it grows, and past a handful of keys an open-addressed table
// of entry positions finds a key in constant time.

#include "common/errors.h"
#include "common/ordered_json_fwd.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace marigold {

// The object type nlohmann's basic_json is given: its template parameters
// are the ones basic_json passes (the comparison and allocator go unused).
template<class Key, class T, class IgnoredLess, class IgnoredAllocator>
class JsonObjectMap {
    static_assert(std::is_same_v<Key, std::string>, "keys are std::string");

    // A lookup key given as anything that reads as text, other than Key itself.
    template<class K>
    static constexpr bool kIsOtherKey = std::is_convertible_v<const K &, std::string_view>
                                        && !std::is_same_v<std::remove_cvref_t<K>, Key>;

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = std::pair<Key, T>;
    using Container = std::vector<value_type>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = value_type &;
    using const_reference = const value_type &;
    using key_compare = std::equal_to<>; // transparent: lookups by string_view need no std::string

    JsonObjectMap() = default;
    template<class It>
    JsonObjectMap(It first, It last)
    {
        insert(first, last);
    }
    JsonObjectMap(std::initializer_list<value_type> init) { insert(init.begin(), init.end()); }

    [[nodiscard]] iterator begin() noexcept { return _items.begin(); }
    [[nodiscard]] iterator end() noexcept { return _items.end(); }
    [[nodiscard]] const_iterator begin() const noexcept { return _items.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return _items.end(); }
    [[nodiscard]] const_iterator cbegin() const noexcept { return _items.cbegin(); }
    [[nodiscard]] const_iterator cend() const noexcept { return _items.cend(); }

    [[nodiscard]] size_type size() const noexcept { return _items.size(); }
    [[nodiscard]] bool empty() const noexcept { return _items.empty(); }
    [[nodiscard]] size_type max_size() const noexcept { return std::min<size_type>(_items.max_size(), kNoEntry - 1); }
    // nlohmann tells a vector-backed object by this member (its parent links
    // in diagnostic builds must be renewed after a growth).
    [[nodiscard]] size_type capacity() const noexcept { return _items.capacity(); }

    void reserve(size_type count)
    {
        _items.reserve(count);
        if (count > kLinearLimit)
            _reserveSlots(count);
    }

    void clear() noexcept
    {
        _items.clear();
        _slots.clear();
    }

    void swap(JsonObjectMap &other) noexcept
    {
        _items.swap(other._items);
        _slots.swap(other._slots);
    }

    [[nodiscard]] iterator find(const Key &key) { return begin() + difference_type(_position(key)); }
    [[nodiscard]] const_iterator find(const Key &key) const { return begin() + difference_type(_position(key)); }
    template<class K, std::enable_if_t<kIsOtherKey<K>, int> = 0>
    [[nodiscard]] iterator find(K &&key)
    {
        return begin() + difference_type(_position(std::string_view(key)));
    }
    template<class K, std::enable_if_t<kIsOtherKey<K>, int> = 0>
    [[nodiscard]] const_iterator find(K &&key) const
    {
        return begin() + difference_type(_position(std::string_view(key)));
    }

    [[nodiscard]] size_type count(const Key &key) const { return _position(key) < size() ? 1 : 0; }
    template<class K, std::enable_if_t<kIsOtherKey<K>, int> = 0>
    [[nodiscard]] size_type count(K &&key) const
    {
        return _position(std::string_view(key)) < size() ? 1 : 0;
    }

    [[nodiscard]] T &at(const Key &key) { return _items[_existing(key)].second; }
    [[nodiscard]] const T &at(const Key &key) const { return _items[_existing(key)].second; }
    template<class K, std::enable_if_t<kIsOtherKey<K>, int> = 0>
    [[nodiscard]] T &at(K &&key)
    {
        return _items[_existing(std::string_view(key))].second;
    }
    template<class K, std::enable_if_t<kIsOtherKey<K>, int> = 0>
    [[nodiscard]] const T &at(K &&key) const
    {
        return _items[_existing(std::string_view(key))].second;
    }

    T &operator[](const Key &key) { return emplace(key, T{}).first->second; }
    T &operator[](Key &&key) { return emplace(std::move(key), T{}).first->second; }
    template<class K, std::enable_if_t<kIsOtherKey<K>, int> = 0>
    T &operator[](K &&key)
    {
        return emplace(std::forward<K>(key), T{}).first->second;
    }
    const T &operator[](const Key &key) const { return at(key); }

    // Adds the entry unless its key is there; either way the entry with that key.
    template<class K, class V>
    std::pair<iterator, bool> emplace(K &&key, V &&value)
    {
        const std::string_view text(key);
        const std::size_t hash = _hash(text);
        const size_type found = _position(text, hash);
        if (found < size())
            return {begin() + difference_type(found), false};
        if constexpr (std::is_same_v<std::remove_cvref_t<K>, Key>)
            _items.emplace_back(std::forward<K>(key), std::forward<V>(value));
        else
            _items.emplace_back(Key(text), std::forward<V>(value));
        _added(hash);
        return {std::prev(end()), true};
    }

    std::pair<iterator, bool> insert(value_type &&entry) { return emplace(std::move(entry.first), std::move(entry.second)); }
    std::pair<iterator, bool> insert(const value_type &entry) { return emplace(entry.first, entry.second); }
    template<class It>
    void insert(It first, It last)
    {
        for (; first != last; ++first)
            emplace(first->first, first->second);
    }

    size_type erase(const Key &key) { return _erase(_position(key)); }
    template<class K, std::enable_if_t<kIsOtherKey<K>, int> = 0>
    size_type erase(K &&key)
    {
        return _erase(_position(std::string_view(key)));
    }
    iterator erase(const_iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(const_iterator first, const_iterator last)
    {
        const auto at = _items.erase(first, last);
        if (first != last)
            _reindex();
        return at;
    }

    // Order matters, as for nlohmann's own ordered object.
    friend bool operator==(const JsonObjectMap &a, const JsonObjectMap &b) { return a._items == b._items; }
    friend bool operator<(const JsonObjectMap &a, const JsonObjectMap &b) { return a._items < b._items; }

private:
    // Objects up to this size are scanned; most objects in core messages and
    // configurations are this small, and a scan beats hashing them.
    static constexpr size_type kLinearLimit = 8;
    static constexpr std::uint32_t kNoEntry = 0; // slots hold position + 1

    static std::size_t _hash(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

    [[nodiscard]] bool _indexed() const noexcept { return !_slots.empty(); }

    [[nodiscard]] size_type _position(std::string_view key) const
    {
        return _indexed() ? _position(key, _hash(key)) : _scan(key);
    }

    // The entry's position, or size() when the key is absent.
    [[nodiscard]] size_type _position(std::string_view key, std::size_t hash) const
    {
        if (!_indexed())
            return _scan(key);
        const std::size_t mask = _slots.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = _slots[slot];
            if (entry == kNoEntry)
                return size();
            if (_items[entry - 1].first == key)
                return entry - 1;
        }
    }

    [[nodiscard]] size_type _scan(std::string_view key) const
    {
        size_type i = 0;
        for (; i < _items.size(); ++i)
            if (_items[i].first == key)
                break;
        return i;
    }

    [[nodiscard]] size_type _existing(std::string_view key) const
    {
        const size_type found = _position(key);
        if (found == size())
            throw ArgumentError("key not found");
        return found;
    }

    // Files the entry just appended, whose key hashes to `hash`.
    void _added(std::size_t hash)
    {
        if (_indexed() && 2 * size() <= _slots.size()) {
            _fill(hash, std::uint32_t(size()));
            return;
        }
        if (size() > kLinearLimit)
            _reindex();
    }

    void _fill(std::size_t hash, std::uint32_t entry)
    {
        const std::size_t mask = _slots.size() - 1;
        std::size_t slot = hash & mask;
        while (_slots[slot] != kNoEntry)
            slot = (slot + 1) & mask;
        _slots[slot] = entry;
    }

    // At most half the slots in use keeps the probes short.
    void _reserveSlots(size_type count)
    {
        std::size_t wanted = 16;
        while (wanted < 2 * count)
            wanted *= 2;
        if (wanted <= _slots.size())
            return;
        _slots.assign(wanted, kNoEntry);
        for (size_type i = 0; i < _items.size(); ++i)
            _fill(_hash(_items[i].first), std::uint32_t(i + 1));
    }

    void _reindex()
    {
        _slots.clear();
        if (size() > kLinearLimit)
            _reserveSlots(size());
    }

    size_type _erase(size_type position)
    {
        if (position == size())
            return 0;
        erase(begin() + difference_type(position));
        return 1;
    }

    Container _items;
    std::vector<std::uint32_t> _slots; // empty while the object is scanned
};

} // namespace marigold
