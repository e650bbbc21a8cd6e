/*
 * Times four kinds of text lookup: a plain text, one with a filled-in argument, one with a count,
 * and one whose key is a string given at run time. Each benchmark loads its own locale before its
 * loop, because the lookups themselves name none.
 */
#include "l10n/app_localizations.h"

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

// Every screen build reads many texts; a lookup should cost one name comparison and one hash access.
static void plainText(benchmark::State &state)
{
    marigold::AppLocalizations::load(*marigold::localeForString(u"zh_CN"_s));
    const marigold::AppLocalizations l10n;
    for (auto _ : state)
        benchmark::DoNotOptimize(l10n.settings());
}
BENCHMARK(plainText);

static void templateText(benchmark::State &state)
{
    marigold::AppLocalizations::load(*marigold::localeForString(u"ru"_s));
    const marigold::AppLocalizations l10n;
    const QString label = l10n.mixedPort();
    for (auto _ : state)
        benchmark::DoNotOptimize(l10n.emptyTip(label));
}
BENCHMARK(templateText);

static void countedText(benchmark::State &state)
{
    marigold::AppLocalizations::load(*marigold::localeForString(u"ru"_s));
    const marigold::AppLocalizations l10n;
    // The argument runs 1, 2, ... 199, 0 and round again, so Russian counts of different plural
    // forms, such as 1, 2, 5 and 21, all occur.
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(l10n.daysAgo(++n % 200));
}
BENCHMARK(countedText);

static void runTimeKey(benchmark::State &state)
{
    marigold::AppLocalizations::load(*marigold::localeForString(u"ja"_s));
    for (auto _ : state)
        benchmark::DoNotOptimize(marigold::actionMessage(u"tun"_s));
}
BENCHMARK(runTimeKey);

BENCHMARK_MAIN();
