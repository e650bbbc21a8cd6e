// Date-times and durations as records carry them.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "models/time_codec.h"

using namespace marigold;

MARIGOLD_FUZZ_TARGET(time_value)
{
    const std::string_view input = fuzz::text(data, size);
    const QString text = QString::fromUtf8(input.data(), qsizetype(input.size()));
    // The raw bytes are read as a date-time first, whether or not they are JSON.
    if (const auto parsed = tryParseIsoDateTime(text)) {
        (void)printDateTime(*parsed);
        const QString written = isoDateTimeText(*parsed);
        const auto again = tryParseIsoDateTime(written);
        // Instants are compared in epoch milliseconds, so a different spelling of the same moment
        // passes. The test of again comes first because the second read may give nothing.
        fuzz::check(again && again->toMSecsSinceEpoch() == parsed->toMSecsSinceEpoch(),
                    "a written date-time reads back as the same instant");
    }
    try {
        const Json json = parseOutsideJson<Json>(input);
        // Each type has its own try, so a value refused as a date-time is still offered as a
        // duration.
        try {
            (void)print(fromJson<QDateTime>(json));
        } catch (const JsonReadError &) {
        }
        try {
            const auto duration = fromJson<std::chrono::microseconds>(json);
            (void)printDuration(duration);
        } catch (const JsonReadError &) {
        }
    } catch (const JsonReadError &) {
    }
    return 0;
}
