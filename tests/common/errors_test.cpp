/*
 * Checks which text an error gives to the user, to the log and to what(), and that non-ASCII
 * characters survive.
 */
#include "common/errors.h"

#include <gtest/gtest.h>

using namespace marigold;

TEST(Error, MessageShownTextAndUtf8What)
{
    try {
        throw JsonReadError(QStringLiteral("größe: type 'String' is not a subtype of type 'int'"));
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("größe: type 'String' is not a subtype of type 'int'"));
        // The literal is split because a hex escape takes in every hex digit that follows: the "e"
        // would otherwise join \x9f.
        EXPECT_STREQ(e.what(), "gr\xc3\xb6\xc3\x9f"
                               "e: type 'String' is not a subtype of type 'int'");
        EXPECT_FALSE(e.shownText().has_value());
        EXPECT_EQ(e.textToShow(), e.message());
    }

    // The shown text replaces the message for the user only; what() keeps the detail.
    const Error shown(QStringLiteral("status 502 from https://example.test"), QStringLiteral("Network exception"));
    EXPECT_EQ(shown.textToShow(), QStringLiteral("Network exception"));
    EXPECT_STREQ(shown.what(), "status 502 from https://example.test");

    // Byte strings from throw sites are read as UTF-8.
    EXPECT_EQ(ArgumentError(std::string("\xc3\xa9t\xc3\xa9")).message(), QStringLiteral("été"));
    EXPECT_EQ(ArgumentError("").message(), QString());
}
