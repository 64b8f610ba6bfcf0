// Request building, reply decoding and the reply wait's time-out boundary.
#include "link/com232.h"
#include "platform/rs232.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> txBytes(int n)
{
    return { reinterpret_cast<std::uint8_t *>(szWriteBuf),
        reinterpret_cast<std::uint8_t *>(szWriteBuf) + n };
}

void putReply(std::uint16_t sync, std::uint16_t kind)
{
    auto *b = reinterpret_cast<std::uint8_t *>(szReadBuf);
    b[0] = sync >> 8;
    b[1] = sync & 0xFF;
    b[2] = kind >> 8;
    b[3] = kind & 0xFF;
    for (int w = 2; w < 18; ++w) { // word w carries 0x0100 + w
        b[2 * w] = 0x01;
        b[2 * w + 1] = std::uint8_t(w);
    }
}

TEST(Frames, RequestIsBigEndianWithSyncCommandArgumentAndFifteenWords)
{
    std::uint16_t values[15];
    for (int i = 0; i < 15; ++i)
        values[i] = std::uint16_t(0xA000 + i);
    FillTxBuf(CMD_ECHO, 0, values);
    auto b = txBytes(36);
    EXPECT_EQ((std::vector<std::uint8_t> { 0x00, 0x55, 0x00, 0x05, 0x00, 0x00 }),
        std::vector<std::uint8_t>(b.begin(), b.begin() + 6));
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(0xA0, b[6 + 2 * i]);
        EXPECT_EQ(i, b[7 + 2 * i]);
    }
    FillTxBuf(CMD_XFLASH_WRITE, 248, values);
    b = txBytes(6);
    EXPECT_EQ((std::vector<std::uint8_t> { 0x00, 0x55, 0x00, 102, 0x00, 248 }), b);
}

TEST(Frames, ReplyKindsDecodeTheirDataWords)
{
    struct Case
    {
        std::uint16_t commandWord;
        int kind;
        int firstFrameWord; // frame word that lands in pp[0]
        int words;
    };
    const Case cases[] = {
        { 2, 1, 3, 15 }, { 10, 1, 3, 15 },
        { 0xFFF0, 1, 3, 15 },                                  // any other value is a normal reply
        { 8, 8, 2, 16 }, { 18, 18, 2, 16 }, { 19, 18, 2, 16 }, // raw and recorder frames
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.commandWord);
        std::memset(pp, 0, sizeof pp);
        pp[15] = 0xBEEF;
        putReply(SYNC_REPLY, c.commandWord);
        EXPECT_EQ(c.kind, GetRxBuf36());
        for (int i = 0; i < c.words; ++i)
            EXPECT_EQ(0x0100 + c.firstFrameWord + i, pp[i]) << "pp[" << i << "]";
        if (c.words == 15) {
            EXPECT_EQ(0xBEEF, pp[15]) << "a normal reply keeps pp[15]";
        }
    }
}

TEST(Frames, DecodingTwiceGivesTheSameResult)
{
    putReply(SYNC_REPLY, 8);
    GetRxBuf36();
    std::uint16_t first[16];
    std::memcpy(first, pp, sizeof pp);
    EXPECT_EQ(8, GetRxBuf36());
    EXPECT_EQ(0, std::memcmp(first, pp, sizeof pp));
}

// A clock the test drives: the reply "arrives" at the moment the clock reads `arrival`.
double fakeNow = 0.0;
double arrival = 0.0;
int clockCalls = 0;
double fakeClock()
{
    if (clockCalls++ == 0)
        return fakeNow = 0.0; // the wait's start
    fakeNow = arrival;
    rx_flag = 1;
    return fakeNow;
}

TEST(Frames, ReplyExactlyAtTheTimeoutIsStillInTime)
{
    SetTimerSource(fakeClock);
    for (double at : { 0.5, 1.5 }) {
        clockCalls = 0;
        arrival = at;
        rx_flag = 0;
        EXPECT_EQ(1, WaitForReply(REPLY_FOR_1)) << "reply at " << at;
    }
    clockCalls = 0;
    arrival = 1.5000001;
    rx_flag = 0;
    EXPECT_EQ(0, WaitForReply(REPLY_FOR_1));
    SetTimerSource(nullptr);
}

TEST(Frames, WaitConditions)
{
    // A reply of another kind is ignored by "for 1" and "for 8" but ends "any".
    SetTimerSource(nullptr);
    rx_flag = 8;
    EXPECT_EQ(1, WaitForReply(REPLY_ANY));
    EXPECT_EQ(1, WaitForReply(REPLY_FOR_8));
    const double t0 = Timer();
    EXPECT_EQ(0, WaitForReply(REPLY_FOR_1));
    EXPECT_GT(Timer() - t0, TIMEOUT);
}

} // namespace
