/*
 * Runs a table of date-time texts through tryParseIsoDateTime and checks that each one is either
 * refused or read as the expected instant, compared in milliseconds since the epoch.
 */
#include "models/time_codec.h"

#include <gtest/gtest.h>

using namespace marigold;

TEST(TimeCodec, IsoTextsTable)
{
    const QDateTime utc(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC);
    struct Case {
        const char *text;
        std::optional<QDateTime> instant; // none: not a date-time
    };
    // Offsets are taken off to reach UTC: 22:05:09 at +08:00 is 14:05:09Z. Without seconds the
    // text means second 0, hence 9 s less than utc. A date alone is midnight in local time, so
    // that instant depends on the machine's zone.
    const Case cases[] = {
        {"2025-03-01T14:05:09Z", utc},
        {"2025-03-01T14:05:09.123Z", utc.addMSecs(123)},
        {"2025-03-01T22:05:09+08:00", utc},
        // The compact form of the same instants.
        {"20250301T140509Z", utc},
        {"20250301T140509.123Z", utc.addMSecs(123)},
        {"20250301T140509,5Z", utc.addMSecs(500)},
        {"20250301T220509+0800", utc},
        {"20250301T220509+08", utc},
        {"20250301 140509Z", utc},
        {"20250301T1405Z", utc.addSecs(-9)},
        {"20250301", QDateTime(QDate(2025, 3, 1), QTime(0, 0))},
        {"20251301T140509Z", std::nullopt},
        {"20250301Z", std::nullopt},
        {"20250301T14", std::nullopt},
        {"2025031T140509Z", std::nullopt},
        {"20250301T140509Z ", std::nullopt},
        {"last tuesday", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = tryParseIsoDateTime(QString::fromLatin1(c.text));
        // Fatal on a mismatch, because parsed is dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.instant.has_value());
        if (c.instant)
            EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.instant->toMSecsSinceEpoch());
    }
}
