#include "common/utf8.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace marigold;

namespace {

// Qt's strict decoder is the yardstick: valid exactly when it finds no error,
// and then as long as the text it makes.
std::optional<qsizetype> decoded(const std::string &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text.size();
}

TEST(Utf8, EdgesOfEveryForm)
{
    const std::string cases[] = {
        "", "plain", "\x7F", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "\xEF\xBF\xBF", "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", "\xEE\x80\x80", "香港 01 | 🇭🇰",
        // Overlong forms, surrogates, past U+10FFFF, cut and stray bytes.
        "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80", "\xFF", "\x80", "a\xC2", "\xE4\xB8", "\xF0\x9F\x87", "\xE4\x41\x41", "\xC2\xC2\x80",
        // Long ASCII runs, read eight bytes at a time, around what is not ASCII.
        "{\"name\":\"node 1\",\"type\":\"ss\"}", "0123456789abcdef\xC3\xA9", "01234567\xC3", "0123456\x80z",
        "0123456789abcdefghijklmnopqrstuvwxyz\xE0\x80\x80"};
    for (const std::string &bytes : cases)
        EXPECT_EQ(utf16LengthOfUtf8(bytes), decoded(bytes)) << QByteArray::fromStdString(bytes).toHex().constData();
    EXPECT_EQ(utf16LengthOfUtf8("\xF0\x9F\x98\x80"), 2);
}

TEST(Utf8, AgreesWithQtOnRandomBytes)
{
    std::mt19937 random(5);
    // Bytes drawn mostly from the lead and continuation ranges, where mistakes hide.
    const unsigned char pool[] = {'a', 'b', 'c', ' ', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0,
                                  0xE4, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        std::string bytes(random() % 24, '\0');
        for (char &c : bytes)
            c = char(pool[random() % sizeof pool]);
        ASSERT_EQ(utf16LengthOfUtf8(bytes), decoded(bytes)) << QByteArray::fromStdString(bytes).toHex().constData();
    }
}

} // namespace
