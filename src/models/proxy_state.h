#pragma once

// The records that sorting and selection work on: delays by test URL, the
// effective selection behind a group, and the input of the group building.

#include "models/codec.h"
#include "models/core_message.h"
#include "models/enums.h"

#include <QHash>

#include <algorithm>
#include <optional>

namespace marigold {

// A hashed map with text keys; printed and written in key order so that the
// output does not depend on hashing.
template<typename V>
struct Codec<QHash<QString, V>> {
    static QHash<QString, V> read(const Json &j)
    {
        if (!j.is_object())
            throwWrongType("Map", j);
        QHash<QString, V> out;
        out.reserve(qsizetype(j.size()));
        for (auto it = j.begin(); it != j.end(); ++it) {
            try {
                out.insert(QString::fromStdString(it.key()), Codec<V>::read(it.value()));
            } catch (const JsonReadError &e) {
                rethrowWithKey(it.key(), e);
            }
        }
        return out;
    }
    static Json write(const QHash<QString, V> &v)
    {
        Json out = Json::object();
        for (const auto &key : sortedKeys(v))
            out[key.toStdString()] = Codec<V>::write(v.value(key));
        return out;
    }
    static QString print(const QHash<QString, V> &v)
    {
        QString out = QStringLiteral("{");
        bool first = true;
        for (const auto &key : sortedKeys(v)) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            out += key + QStringLiteral(": ") + Codec<V>::print(v.value(key));
        }
        return out + QLatin1Char('}');
    }
    static QList<QString> sortedKeys(const QHash<QString, V> &v)
    {
        QList<QString> keys = v.keys();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

// Measured delays: test URL -> proxy name -> delay (ms; 0 untested, negative failed).
using DelayMap = QHash<QString, QHash<QString, std::optional<int>>>;

// Where a walk through nested groups ends.
struct SelectedProxyState {
    static constexpr std::string_view typeName = "SelectedProxyState";

    QString proxyName;
    bool group = false;
    std::optional<QString> testUrl; // of the last group passed

    static constexpr auto fields()
    {
        return std::tuple{field("proxyName", &SelectedProxyState::proxyName), field("group", &SelectedProxyState::group),
                          field("testUrl", &SelectedProxyState::testUrl)};
    }
    bool operator==(const SelectedProxyState &) const = default;
};

// The key of a member when sorting by delay.
struct DelayState {
    static constexpr std::string_view typeName = "DelayState";

    int delay = 0;
    bool group = false;

    static constexpr auto fields()
    {
        return std::tuple{field("delay", &DelayState::delay), field("group", &DelayState::group)};
    }
    bool operator==(const DelayState &) const = default;

    // Measured first (fastest first), then untested, then failed (most
    // negative first); on equal delays an entry reached through a group first.
    [[nodiscard]] int compareTo(const DelayState &other) const;
};

// Input of the group building, copied to the worker.
struct ComputeGroupsState {
    static constexpr std::string_view typeName = "ComputeGroupsState";

    ProxiesData proxiesData;
    ProxiesSortType sortType = ProxiesSortType::none;
    DelayMap delayMap;
    OrderedMap<QString> selectedMap;
    QString defaultTestUrl;

    static constexpr auto fields()
    {
        using C = ComputeGroupsState;
        return std::tuple{field("proxiesData", &C::proxiesData), field("sortType", &C::sortType),
                          field("delayMap", &C::delayMap), field("selectedMap", &C::selectedMap),
                          field("defaultTestUrl", &C::defaultTestUrl)};
    }
    bool operator==(const ComputeGroupsState &) const = default;
};

} // namespace marigold
