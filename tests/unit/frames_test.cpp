// Request building, reply decoding, which reply answers which request, and the reply wait.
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

TEST(Frames, OnlyAReplyThatCanAnswerTheRequestIsTaken)
{
    struct Case
    {
        std::uint16_t request;
        std::uint16_t sync, commandWord;
        bool answers;
    };
    const Case cases[] = {
        { CMD_GET_RAM, SYNC_REPLY, CMD_GET_RAM, true },
        { CMD_GET_RAM, SYNC_REQUEST, CMD_GET_RAM, false },  // no reply sync word
        { CMD_GET_RAM, SYNC_REPLY, CMD_GET_EEPROM, false }, // another code of the table
        { CMD_GET_RAM, SYNC_REPLY, CMD_RESET_MAXMIN, false },
        // Regression: a word 1 that was no command code was taken, so the 00 AA of a false
        // sync word in front of an answer made a frame shifted by one word an answer.
        { CMD_GET_RAM, SYNC_REPLY, 0, false },
        { CMD_GET_RAM, SYNC_REPLY, 0x00AA, false },
        { CMD_HARDWARE, SYNC_REPLY, 0x00AA, false },
        { CMD_CALIB, SYNC_REPLY, 0x00AA, false },
        { CMD_GET_RAM, SYNC_REPLY, 8, false },  // a raw frame is no normal reply
        { CMD_GET_RAM, SYNC_REPLY, 19, false }, // nor is a recorder frame
        { CMD_ECHO, SYNC_REPLY, CMD_ECHO, true },
        { CMD_ECHO, SYNC_REPLY, CMD_GET_RAM, false },
        { CMD_HARDWARE, SYNC_REPLY, CMD_HARDWARE, true },
        { CMD_HARDWARE, SYNC_REPLY, 0, false }, // the hardware reply must say 10
        { CMD_HARDWARE, SYNC_REPLY, CMD_GET_RAM, false },
        { CMD_GETRAW, SYNC_REPLY, 8, true },
        { CMD_GETRAW, SYNC_REPLY, CMD_GET_RAM, false },
        { CMD_GETRAW, SYNC_REPLY, 18, false },
        { CMD_RECORD, SYNC_REPLY, 18, true },
        { CMD_RECORD, SYNC_REPLY, 19, true },
        { CMD_RECORD, SYNC_REPLY, 8, false },
        { CMD_RECORD, SYNC_REPLY, CMD_RECORD - 1, false },
        { CMD_CALIB, SYNC_REPLY, CMD_CALIB, true },
        { CMD_CALIB, SYNC_REPLY, CMD_TEACH, false },
        { CMD_TEACH, SYNC_REPLY, CMD_TEACH, true },
        { CMD_XFLASH_WRITE, SYNC_REPLY, CMD_XFLASH_WRITE, true },
        { CMD_XFLASH_WRITE, SYNC_REPLY, CMD_XFLASH_CLEAR, false },
        { CMD_SAVE_AUTOTHD, SYNC_REPLY, CMD_SAVE_AUTOTHD, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.request << ", reply sync " << c.sync
                                        << " command word " << c.commandWord);
        putReply(c.sync, c.commandWord);
        EXPECT_EQ(c.answers, IsAnswerTo(c.request, szReadBuf));
    }
}

// A clock the test drives: the answer to a GET "arrives" when the clock reads `arrival`, and
// the clock moves on by 50 ms at every later reading.
double fakeNow = 0.0;
double arrival = 0.0;
int clockCalls = 0;
std::uint16_t arrivingCommand = CMD_GET_RAM;
double fakeClock()
{
    if (clockCalls++ == 0)
        return fakeNow = 0.0; // the wait's start
    if (clockCalls == 2) {
        putReply(SYNC_REPLY, arrivingCommand);
        rx_flag = GetRxBuf36();
        return fakeNow = arrival;
    }
    return fakeNow += 0.05;
}

void askForFrame()
{
    std::uint16_t values[15] = {};
    FillTxBuf(CMD_GET_RAM, 0, values);
    rx_flag = 0;
}

TEST(Frames, ReplyExactlyAtTheTimeoutIsStillInTime)
{
    SetTimerSource(fakeClock);
    for (double at : { 0.5, 1.5 }) {
        clockCalls = 0;
        arrival = at;
        askForFrame();
        EXPECT_EQ(1, WaitForReply(REPLY_FOR_1)) << "reply at " << at;
        EXPECT_EQ(0x0100 + 3, pp[0]);
    }
    clockCalls = 0;
    arrival = 1.5000001;
    askForFrame();
    std::memset(pp, 0x11, sizeof pp);
    EXPECT_EQ(0, WaitForReply(REPLY_FOR_1));
    EXPECT_EQ(0, rx_flag);
    EXPECT_EQ(0x1111, pp[0]) << "a wait that timed out leaves pp as it was";
    SetTimerSource(nullptr);
}

TEST(Frames, AReplyThatIsNotTheAnswerIsTurnedAwayAndTheWaitGoesOn)
{
    // A GET answered only by a frame of another command: the wait runs out, puts pp back and
    // says what came.
    SetTimerSource(fakeClock);
    clockCalls = 0;
    arrival = 0.2;
    arrivingCommand = CMD_GET_EEPROM;
    askForFrame();
    std::memset(pp, 0x22, sizeof pp);
    EXPECT_EQ(0, WaitForReply(REPLY_FOR_1));
    EXPECT_EQ(0, rx_flag);
    EXPECT_EQ(0x2222, pp[0]);
    std::string what;
    EXPECT_EQ(FAULT_OTHER_REPLY, LastReplyFault(&what));
    EXPECT_EQ("answer with command word 4", what);

    // A raw frame does not meet "for 1" even for a raw request.
    clockCalls = 0;
    arrivingCommand = 8;
    std::uint16_t values[15] = {};
    FillTxBuf(CMD_GETRAW, 0, values);
    rx_flag = 0;
    EXPECT_EQ(0, WaitForReply(REPLY_FOR_1));
    clockCalls = 0;
    rx_flag = 0;
    EXPECT_EQ(1, WaitForReply(REPLY_FOR_8));
    EXPECT_EQ(8, rx_flag);

    // "any" ends on whatever came: the sender looks at it, and may turn it away itself.
    clockCalls = 0;
    FillTxBuf(CMD_RECORD, 0, values);
    rx_flag = 0;
    std::memset(pp, 0x33, sizeof pp);
    EXPECT_EQ(1, WaitForReply(REPLY_ANY));
    EXPECT_EQ(8, rx_flag) << "a raw frame in answer to a recorder request";
    EXPECT_EQ(0x0102, pp[0]);
    TurnAwayReply();
    EXPECT_EQ(0, rx_flag);
    EXPECT_EQ(0x3333, pp[0]);
    EXPECT_EQ(FAULT_OTHER_REPLY, LastReplyFault(&what));
    EXPECT_EQ("answer with command word 8", what);

    // Nothing at all.
    clockCalls = 2; // no reply arrives
    fakeNow = 0.0;
    askForFrame();
    EXPECT_EQ(0, WaitForReply(REPLY_ANY));
    EXPECT_EQ(FAULT_NOTHING, LastReplyFault(&what));
    EXPECT_EQ("", what);
    arrivingCommand = CMD_GET_RAM;
    SetTimerSource(nullptr);
}

} // namespace
