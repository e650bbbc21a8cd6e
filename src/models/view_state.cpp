/*
 * Builds the fixed list of navigation entries and, from such a list and the current page, the
 * state that says which entry is selected.
 */
#include "models/view_state.h"

namespace marigold {

QList<NavigationItem> Navigation::getItems()
{
    const QList<NavigationItemMode> both{NavigationItemMode::mobile, NavigationItemMode::desktop};
    return {
        NavigationItem{QStringLiteral("dashboard"), PageLabel::dashboard, std::nullopt, false, std::nullopt, both},
        NavigationItem{QStringLiteral("person"), PageLabel::account, std::nullopt, false, std::nullopt, both},
        NavigationItem{QStringLiteral("build"), PageLabel::tools, std::nullopt, true, std::nullopt, both},
    };
}

NavigationState NavigationState::make(PageLabel pageLabel, QList<NavigationItem> items, ViewMode viewMode,
                                      std::optional<QString> locale)
{
    int index = 0;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i].label == pageLabel)
            index = int(i);
    // The index is worked out before the list is moved. A page without an entry keeps its own
    // label while index 0 points at the first entry.
    return NavigationState{pageLabel, std::move(items), viewMode, std::move(locale), index};
}

} // namespace marigold
