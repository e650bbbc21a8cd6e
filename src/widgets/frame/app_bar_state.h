/*
 * Value records that describe an app bar, together with the codec that prints the widget pointers
 * they hold. Each record names its members in fields(), pairing a string with a member pointer, so
 * generic code can walk them without knowing the type.
 */
#pragma once

// What the app bar shows: records that hold widgets, so they live with the UI.

#include "models/callback.h"
#include "models/codec.h"

#include <QPointer>
#include <QWidget>

namespace marigold {

template<>
struct Codec<QPointer<QWidget>> {
    static QString print(const QPointer<QWidget> &v)
    {
        // A QPointer turns null once its widget is destroyed, so a record that outlives its
        // widgets prints "null" here.
        return v ? QString::fromUtf8(v->metaObject()->className()) : QStringLiteral("null");
    }
};

struct AppBarSearchState {
    static constexpr std::string_view typeName = "AppBarSearchState";

    Callback<void(const QString &)> onSearch;
    bool autoAddSearch = false;
    std::optional<QString> query;

    static constexpr auto fields()
    {
        return std::tuple{field("onSearch", &AppBarSearchState::onSearch),
                          field("autoAddSearch", &AppBarSearchState::autoAddSearch),
                          field("query", &AppBarSearchState::query)};
    }
    bool operator==(const AppBarSearchState &) const = default;
};

struct AppBarState {
    static constexpr std::string_view typeName = "AppBarState";

    // Entries can become null while the list keeps its length, so check each one before use.
    QList<QPointer<QWidget>> actions;
    std::optional<AppBarSearchState> searchState;
    std::optional<Json> editState; // no screen sets it

    static constexpr auto fields()
    {
        return std::tuple{field("actions", &AppBarState::actions), field("searchState", &AppBarState::searchState),
                          field("editState", &AppBarState::editState)};
    }
    bool operator==(const AppBarState &) const = default;
};

} // namespace marigold
