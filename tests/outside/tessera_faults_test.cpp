/*
 * Checks that the core misbehaves on demand, as told by a JSON fault file whose path it gets in
 * TESSERA_CORE_FAULTS. A test calls startWith once with its faults, then sends requests and
 * inspects the replies, events and raw frames the harness recorded. Some faults change single
 * methods, while others keep the core from connecting, and those tests read its exit code instead.
 */
#include "tessera_harness.h"

#include "support/run_task.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace marigold::test;

namespace {

class TesseraFaults : public ::testing::Test {
protected:
    // Writes the faults to a temporary file and starts the core with its path. False means either
    // that the file could not be opened or that the core did not connect.
    bool startWith(const Json &faults)
    {
        const QString path = _dir.filePath(QStringLiteral("faults.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QByteArray::fromStdString(faults.dump()));
        // Closing flushes the text to disk before the core reads it.
        file.close();
        return core.start({QStringLiteral("TESSERA_CORE_FAULTS=") + path});
    }

    // Declared before core, so the fault file outlives the process that was given its path.
    QTemporaryDir _dir;
    TesseraHarness core;
};

TEST_F(TesseraFaults, DelayedRepliesComeLater)
{
    ASSERT_TRUE(startWith({{"methods", {{"getIsInit", {{"delay-ms", 400}}}}}}));
    const QString id = core.send("getIsInit");
    // 150 ms is well short of the 400 ms delay, so a reply here would mean the fault was not
    // applied.
    EXPECT_FALSE(core.waitReply(id, std::chrono::milliseconds(150)));
    EXPECT_EQ(core.data("forceGc"), Json(true)) << "other methods are not held up";
    const auto reply = core.waitReply(id);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["data"], false);
}

TEST_F(TesseraFaults, LateReplyFollowsTheEffect)
{
    ASSERT_TRUE(startWith({{"methods", {{"changeProxy", {{"late-ms", 400}}}}}}));
    ASSERT_EQ(core.setup("proxy-groups:\n  - {name: G, type: select, proxies: [DIRECT, REJECT]}\n"), "");
    const QString id = core.send("changeProxy", Json{{"group-name", "G"}, {"proxy-name", "REJECT"}}.dump());
    // The new selection is visible while the changeProxy reply is still held back, which is what
    // sets late-ms apart from delay-ms.
    EXPECT_EQ(core.data("getProxies")["proxies"]["G"]["now"], "REJECT");
    EXPECT_TRUE(core.repliesFor(id).empty());
    const auto reply = core.waitReply(id);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["data"], "");
}

TEST_F(TesseraFaults, MissingErrorWrongTypeAndDuplicateReplies)
{
    ASSERT_TRUE(startWith({{"methods",
                            {{"getIsInit", {{"no-reply", true}}},
                             {"getConfig", {{"error", true}}},
                             {"forceGc", {{"wrong-type", true}}},
                             {"getMemory", {{"wrong-type", true}}},
                             {"getProxies", {{"duplicate", true}}}}}}));
    // Sent first and checked last, so the exchanges in between give an unwanted reply time to
    // arrive.
    const QString silent = core.send("getIsInit");

    const auto error = core.call("getConfig", "/nowhere.yaml");
    ASSERT_TRUE(error);
    EXPECT_EQ((*error)["code"], -1);
    EXPECT_TRUE((*error)["data"].is_string());

    EXPECT_TRUE(core.data("forceGc").is_string());
    EXPECT_TRUE(core.data("getMemory").is_number());

    const QString twice = core.send("getProxies");
    EXPECT_TRUE(waitUntil([&] { return core.repliesFor(twice).size() == 2; }));
    EXPECT_EQ(core.repliesFor(twice)[0], core.repliesFor(twice)[1]);

    EXPECT_TRUE(core.repliesFor(silent).empty());
}

TEST_F(TesseraFaults, MalformedMessagesAndUnknownEvents)
{
    ASSERT_TRUE(startWith({{"methods",
                            {{"getIsInit", {{"malformed", "non-utf8"}}},
                             {"forceGc", {{"malformed", "non-json"}}},
                             {"getMemory", {{"unknown-event", true}}}}}}));
    for (const char *method : {"getIsInit", "forceGc"}) {
        // Frames are counted because a malformed payload is stored as a frame but does not become
        // a message that repliesFor could find.
        const std::size_t before = core.frames().size();
        const QString id = core.send(method);
        ASSERT_TRUE(waitUntil([&] { return core.frames().size() > before; })) << method;
        EXPECT_TRUE(core.repliesFor(id).empty()) << method;
        const QByteArray frame = core.frames().back();
        // Decoding replaces invalid bytes with U+FFFD, so encoding again gives different bytes
        // exactly when the frame was not valid UTF-8.
        if (std::string(method) == "getIsInit")
            EXPECT_FALSE(QString::fromUtf8(frame).toUtf8() == frame) << "not valid UTF-8";
        else
            EXPECT_TRUE(Json::parse(frame.toStdString(), nullptr, false).is_discarded());
    }

    const QString id = core.send("getMemory");
    ASSERT_TRUE(core.waitReply(id));
    // Checked without a further wait, so the event has to be in by the time the reply is.
    ASSERT_EQ(core.events("mystery").size(), 1u);
}

TEST_F(TesseraFaults, ListenerRefusesToStart)
{
    ASSERT_TRUE(startWith({{"start-listener", false}}));
    ASSERT_EQ(core.setup("mixed-port: " + std::to_string(freePort()) + "\n"), "");
    // The setup itself succeeds; the fault shows only in the answer to startListener.
    EXPECT_EQ(core.data("startListener"), Json(false));
}

TEST_F(TesseraFaults, ExitBeforeConnecting)
{
    EXPECT_FALSE(startWith({{"exit-before-connect", 3}}));
    // start gives up as soon as the process ends, so the exit code can be read here.
    EXPECT_EQ(core.process().exitCode(), 3);
}

TEST_F(TesseraFaults, BrokenFaultFileStopsTheCore)
{
    // An unknown kind of malformed message makes the core quit before it connects, with a code of
    // its own.
    EXPECT_FALSE(startWith({{"methods", {{"getIsInit", {{"malformed", "sometimes"}}}}}}));
    EXPECT_EQ(core.process().exitCode(), 2);
}

} // namespace
