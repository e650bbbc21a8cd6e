/*
 * Holds the cells for logs, requests, traffic samples, external providers, groups, packages and
 * delays, together with the operations that change some of them. A change never edits the stored
 * value: it works on a copy and hands that to the container, which is how watchers get to see it.
 * The coroutines are free functions that receive what they need as arguments, because the object
 * that started them need not outlive their waits.
 */
#include "providers/list_providers.h"

#include "common/app_path.h"
#include "common/file_ext.h"
#include "common/utils.h"
#include "models/log_export.h"
#include "platform/picker.h"

namespace marigold {

const Provider<FixedList<Log>> logsProvider = valueProvider<FixedList<Log>>("logsProvider", FixedList<Log>(0));
const Provider<FixedList<TrackerInfo>> requestsProvider =
    valueProvider<FixedList<TrackerInfo>>("requestsProvider", FixedList<TrackerInfo>(0));
const Provider<FixedList<Traffic>> trafficsProvider =
    valueProvider<FixedList<Traffic>>("trafficsProvider", FixedList<Traffic>(0));
const Provider<QList<ExternalProvider>> providersProvider = valueProvider<QList<ExternalProvider>>("providersProvider");
const Provider<QList<Group>> groupsProvider = valueProvider<QList<Group>>("groupsProvider");
const Provider<QList<Package>> packagesProvider = valueProvider<QList<Package>>("packagesProvider");
const Provider<DelayMap> delayDataSourceProvider = valueProvider<DelayMap>("delayDataSourceProvider");

const Family<QString, QueryTag> queryProvider(
    "queryProvider",
    [](const QueryTag &, QString name) { return valueProvider<QString>(std::move(name), QString(), false); },
    [](const QueryTag &tag) { return enumPrint(tag); });

namespace {

// Adds one item to a copy of the bounded list and stores the copy. The lambda moves the item out
// of this frame, so it is good for a single call and must run before append returns.
template<typename T>
void append(StateContainer &container, const Provider<FixedList<T>> &provider, T item)
{
    container.update(provider, [&item](const FixedList<T> &list) {
        FixedList<T> next = list.copyWith();
        next.add(std::move(item));
        return next;
    });
}

// Runs after the caller's container reads are done: nothing here touches it.
QCoro::Task<bool> exportText(QCoro::Task<QString> encoding)
{
    // An encoding error is rethrown by this wait, before a temporary file is written or the save
    // dialog opens.
    const QString text = co_await std::move(encoding);
    const QString temporary = appPath().tempFilePath();
    safeWriteAsString(temporary, text);
    co_return picker().saveFileWithPath(utils().logFile(), temporary).has_value();
}

// QCoro starts a task at once, so the guard is taken while the caller still has the cell. The cell
// can be gone when the fetch ends, and its raw pointer must then not be touched. A fetch that
// throws leaves the stored list as it was.
QCoro::Task<void> storeWhenFetched(Cell<QList<ExternalProvider>> *cell, QCoro::Task<QList<ExternalProvider>> fetched)
{
    const LifeGuard life = cell->lifeGuard();
    QList<ExternalProvider> providers = co_await std::move(fetched);
    if (life.alive())
        cell->set(std::move(providers));
}

} // namespace

void Logs::add(Log log)
{
    append(_container, logsProvider, std::move(log));
}

QCoro::Task<bool> Logs::exportLogs()
{
    // The lines are encoded on a worker, from a copy.
    return exportText(encodeLogsTask(_container.read(logsProvider).list()));
}

void Requests::addRequest(TrackerInfo request)
{
    append(_container, requestsProvider, std::move(request));
}

void Traffics::addTraffic(Traffic traffic)
{
    append(_container, trafficsProvider, traffic);
}

void Traffics::clear()
{
    _container.update(trafficsProvider, [](const FixedList<Traffic> &list) {
        FixedList<Traffic> next = list.copyWith();
        next.clear();
        return next;
    });
}

void Providers::setProvider(const std::optional<ExternalProvider> &provider)
{
    if (!provider)
        return;
    const QList<ExternalProvider> &current = _container.read(providersProvider);
    const auto it = std::find_if(current.begin(), current.end(),
                                 [&](const ExternalProvider &p) { return p.name == provider->name; });
    if (it == current.end())
        return;
    // The list behind current belongs to the container, so the replacement goes into a copy. The
    // position carries over: a match at index 2 replaces next[2], and the order stays.
    QList<ExternalProvider> next = current;
    next[it - current.begin()] = *provider;
    _container.set(providersProvider, std::move(next));
}

QCoro::Task<void> Providers::syncProviders(QCoro::Task<QList<ExternalProvider>> fetched)
{
    return storeWhenFetched(&_container.cell(providersProvider), std::move(fetched));
}

void DelayDataSource::setDelay(const Delay &delay)
{
    const DelayMap &current = _container.read(delayDataSourceProvider);
    if (current.value(delay.url).value(delay.name) == delay.value)
        return;
    DelayMap next = current;
    // Creates the inner table when the URL has no results yet; other URLs and names keep theirs.
    next[delay.url][delay.name] = delay.value;
    _container.set(delayDataSourceProvider, std::move(next));
}

} // namespace marigold
