/*
 * Checks the byte format that TandemArgs writes and reads, then the life cycle of TandemLib around
 * it. Arguments are laid end to end, each behind a four-byte length, and the tests walk the buffer
 * by adding up those sizes. A TandemLib must finish init once before the IPC calls can use it:
 * wrong order raises StateError, while a library that cannot be loaded or a failing native call
 * raises TandemError.
 */
#include "core/tandem_lib.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

using marigold::StateError;
using marigold::TandemArgs;
using marigold::TandemError;
using marigold::TandemLib;
using marigold::test::runTask;

namespace {

// Reads four bytes with the lowest first, so 02 00 00 00 gives 2. Going through uint8_t keeps
// bytes above 0x7f from being sign-extended. The caller must make sure that pos + 4 lies within
// the buffer.
uint32_t lengthAt(const QByteArray &buffer, qsizetype pos)
{
    const auto *u = reinterpret_cast<const uint8_t *>(buffer.constData() + pos);
    return uint32_t(u[0]) | uint32_t(u[1]) << 8 | uint32_t(u[2]) << 16 | uint32_t(u[3]) << 24;
}

// Other exception types pass through and fail the test, so a TandemError is not taken for a
// wrong-order error.
template<typename Fn>
std::string stateErrorOf(Fn fn)
{
    try {
        fn();
    } catch (const StateError &e) {
        return e.what();
    }
    return "no StateError";
}

} // namespace

TEST(TandemArgs, TextIsWrittenAsUtf8WithItsByteCount)
{
    const QString text = QStringLiteral("grüße ✓ 日本");
    const QByteArray utf8 = text.toUtf8();
    ASSERT_NE(utf8.size(), text.size());

    TandemArgs args;
    // The explicit size 2 is needed because the data begins with a zero byte, which would
    // otherwise end the string at once.
    args.addText(text).addBytes(QByteArray("\x00\x01", 2)).addText(QString());
    const QByteArray &buffer = args.buffer();

    // The text has 10 UTF-16 units but 18 UTF-8 bytes, so the total is 4 + 18 + 4 + 2 + 4 = 32.
    // The three lengths start at offsets 0, 22 and 28, and the null string still takes a length of
    // 0.
    ASSERT_EQ(buffer.size(), 4 + utf8.size() + 4 + 2 + 4);
    EXPECT_EQ(lengthAt(buffer, 0), uint32_t(utf8.size()));
    EXPECT_EQ(buffer.mid(4, utf8.size()), utf8);
    EXPECT_EQ(lengthAt(buffer, 4 + utf8.size()), 2u);
    EXPECT_EQ(lengthAt(buffer, 4 + utf8.size() + 6), 0u);
}

TEST(TandemArgs, ReadByteListAcceptsOnlyAnExactList)
{
    const QByteArray good = TandemArgs().addBytes("abc").buffer();
    const auto *data = reinterpret_cast<const uint8_t *>(good.constData());
    EXPECT_EQ(TandemArgs::readByteList(data, int32_t(good.size())), QByteArray("abc"));
    // The list is 7 bytes long, a length of 3 and then "abc". With 6 bytes the content is cut
    // short, and with 3 the length itself is incomplete.
    EXPECT_EQ(TandemArgs::readByteList(data, int32_t(good.size()) - 1), std::nullopt);
    EXPECT_EQ(TandemArgs::readByteList(data, 3), std::nullopt);
    EXPECT_EQ(TandemArgs::readByteList(nullptr, 0), std::nullopt);
    const QByteArray negative("\xff\xff\xff\xff", 4);
    EXPECT_EQ(TandemArgs::readByteList(reinterpret_cast<const uint8_t *>(negative.constData()), 4), std::nullopt);
}

TEST(TandemLib, CallsBeforeInitFailWithStateError)
{
    TandemLib lib;
    const std::string expected = "TandemLib has not been initialized: await TandemLib::init() before using it";
    // Called without runTask, so the error has to leave the call itself; the other two may deliver
    // it through their task.
    EXPECT_EQ(stateErrorOf([&] { (void)marigold::restartIpcServer(QStringLiteral("/tmp/unused.sock"), lib); }), expected);
    EXPECT_EQ(stateErrorOf([&] { runTask(marigold::sendIpcMessage("{}", lib)); }), expected);
    EXPECT_EQ(stateErrorOf([&] { runTask(marigold::stopIpcServer(lib)); }), expected);
    EXPECT_FALSE(lib.isInitialized());
}

TEST(TandemLib, InitLoadsTheLibraryOnceOnly)
{
    TandemLib lib;
    runTask(lib.init());
    EXPECT_TRUE(lib.isInitialized());
    // The refused second init leaves the loaded library usable, as the stop call below relies on
    // it.
    EXPECT_EQ(stateErrorOf([&] { runTask(lib.init()); }), "TandemLib::init() has already been called");
    // Initialised: stopping a server that is not running is harmless.
    EXPECT_NO_THROW(runTask(marigold::stopIpcServer(lib)));
}

TEST(TandemLib, LibraryFromAnotherApiVersionIsRefused)
{
    TandemLib lib(QStringLiteral("tandem_api_stale"));
    const std::string error = stateErrorOf([&] { runTask(lib.init()); });
    EXPECT_NE(error.find("out of step"), std::string::npos) << error;
    EXPECT_NE(error.find("5ca1ab1e"), std::string::npos) << error;
    EXPECT_FALSE(lib.isInitialized());
}

TEST(TandemLib, MissingLibraryIsAClearError)
{
    TandemLib lib(QStringLiteral("tandem_api_missing"));
    try {
        runTask(lib.init());
        FAIL() << "init succeeded";
    } catch (const TandemError &e) {
        // The bare library name gains the "lib" prefix and ".so" suffix, and the message must show
        // that full file name.
        EXPECT_NE(std::string(e.what()).find("libtandem_api_missing.so"), std::string::npos) << e.what();
    }
}

TEST(TandemLib, NativeErrorTextFailsTheCall)
{
    TandemLib lib;
    runTask(lib.init());
    try {
        // init loads the library but starts no server, so this failure comes from the call and not
        // from the order of calls.
        runTask(marigold::sendIpcMessage("{}", lib));
        FAIL() << "send without a server succeeded";
    } catch (const TandemError &e) {
        EXPECT_STREQ(e.what(), "The IPC server is not running");
    }
}
