// Profiles, proxy groups and rule lines, as stored and as typed.
#include "fuzz_target.h"

#include "common/json_ext.h"
#include "models/profile.h"
#include "models/rule.h"

using namespace marigold;

// One input is read two ways: its lines as typed rules, then the whole of it as one JSON document
// offered to four record types.
MARIGOLD_FUZZ_TARGET(profile_rule)
{
    const std::string_view input = fuzz::text(data, size);
    // Every line is a rule as a user types it.
    const QString text = QString::fromUtf8(input.data(), qsizetype(input.size()));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // The try sits inside the loop, so a refused line does not keep the lines after it from
        // being parsed.
        try {
            const Rule rule = Rule::parse(line, 1);
            (void)rule.rawValue();
            (void)print(rule);
        } catch (const ArgumentError &) {
        }
    }
    Json json;
    try {
        json = parseOutsideJson<Json>(input);
    } catch (const JsonReadError &) {
        return 0;
    }
    // The argument only carries a type: T comes from its decltype and its value is unused. The
    // same json is tried as each record, and a refusal ends just that attempt.
    const auto readBack = [&](auto tag) {
        using T = decltype(tag);
        try {
            const T value = fromJson<T>(json);
            (void)print(value);
            fuzz::check(fromJson<T>(toJson(value)) == value, "a read record reads back the same");
        } catch (const JsonReadError &) {
        } catch (const ArgumentError &) {
        }
    };
    readBack(Profile{});
    readBack(ProxyGroup{});
    readBack(Rule{});
    readBack(Script{});
    return 0;
}
