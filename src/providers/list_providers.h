#pragma once

// The lists and tables the running core produces and the screens show. Not
// stored; every change replaces the value, so watchers see a new one each time.

#include "common/fixed_list.h"
#include "models/core_message.h"
#include "models/core_records.h"
#include "models/enums.h"
#include "models/proxy_state.h"
#include "models/view_state.h"
#include "state/container.h"

#include <QCoroTask>
#include <QSet>

#include <optional>

namespace marigold {

// Without a seed the bounded lists are unbounded (capacity 0).
extern const Provider<FixedList<Log>> logsProvider;
extern const Provider<FixedList<TrackerInfo>> requestsProvider;
extern const Provider<FixedList<Traffic>> trafficsProvider;
extern const Provider<QList<ExternalProvider>> providersProvider;
extern const Provider<QList<Group>> groupsProvider;
extern const Provider<QList<Package>> packagesProvider;
// Test URL -> proxy name -> delay.
extern const Provider<DelayMap> delayDataSourceProvider;

// Per-screen state, gone once no screen watches it: a selection set and a
// selected item under a key of the screen's own (one value type per key), and
// a search text per tag.
template<typename T>
[[nodiscard]] Provider<QSet<T>> itemsProvider(const QString &key)
{
    return valueProvider<QSet<T>>(QStringLiteral("itemsProvider(%1)").arg(key), QSet<T>{}, false);
}
template<typename T>
[[nodiscard]] Provider<std::optional<T>> itemProvider(const QString &key)
{
    return valueProvider<std::optional<T>>(QStringLiteral("itemProvider(%1)").arg(key), std::nullopt, false);
}
extern const Family<QString, QueryTag> queryProvider;

class Logs {
public:
    explicit Logs(StateContainer &container) : _container(container) {}

    void add(Log log);
    // Offers the lines as one file in the save dialog; true when it was saved.
    // Encoding, writing and copying errors reach the caller.
    [[nodiscard]] QCoro::Task<bool> exportLogs();

private:
    StateContainer &_container;
};

class Requests {
public:
    explicit Requests(StateContainer &container) : _container(container) {}

    void addRequest(TrackerInfo request);

private:
    StateContainer &_container;
};

class Traffics {
public:
    explicit Traffics(StateContainer &container) : _container(container) {}

    void addTraffic(Traffic traffic);
    // Empties the samples; the capacity stays.
    void clear();

private:
    StateContainer &_container;
};

class Providers {
public:
    explicit Providers(StateContainer &container) : _container(container) {}

    // Replaces the entry of the same name; a name not listed changes nothing.
    void setProvider(const std::optional<ExternalProvider> &provider);
    // Replaces the whole list by what `fetched` gives (the core's current list).
    [[nodiscard]] QCoro::Task<void> syncProviders(QCoro::Task<QList<ExternalProvider>> fetched);

private:
    StateContainer &_container;
};

class DelayDataSource {
public:
    explicit DelayDataSource(StateContainer &container) : _container(container) {}

    // Records one result; a value equal to the stored one tells nobody.
    void setDelay(const Delay &delay);

private:
    StateContainer &_container;
};

} // namespace marigold
