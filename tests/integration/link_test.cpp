// Only the answer to a request counts: GET and SEND, identification and start-up against the
// virtual sensor on a bad line.
#include "calib/calib.h"
#include "firmware.h"
#include "program_fixture.h"
#include "views/views.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace {

using Words = std::array<std::uint16_t, 15>;

// Distinct from the sensor's defaults and in range for every model.
const Words sensor0 = { 612, 1, 0, 2, 20, 1000, 300, 40, 30, 4, 1, 3, 0, 2, 0 };
const Words sensor1 = { 55, 66, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2048, 0, 32867, 0 };

const char *const received = "Parameter-frame received! - Line Ok!";
const char *const verified = "Parameter-frames sent and verified! - Line Ok!";

class LinkTest : public ProgramTest
{
protected:
    // The words of one frame as the parameter set holds them.
    static Words setFrame(int frame)
    {
        CopyVarsToPP(std::uint16_t(frame));
        Words w;
        std::copy(pp, pp + 15, w.begin());
        return w;
    }
    static void click(int panel, int control)
    {
        QTest::mouseClick(widget(panel, control), Qt::LeftButton);
    }
};

std::vector<std::uint8_t> bytesOf(std::initializer_list<int> v)
{
    return std::vector<std::uint8_t>(v.begin(), v.end());
}

// --- GET then SEND on a bad line -------------------------------------------------------------

struct LineFault
{
    const char *name;
    tvsim::Faults faults;
    const char *getStatus;  // the last word of the GET; nullptr: both frames received
    const char *sendStatus; // the last word of the SEND
};

tvsim::Faults with(void (*set)(tvsim::Faults &))
{
    tvsim::Faults f;
    set(f);
    return f;
}

const char *const noReadBack0 = "Verify error - no valid answer to the read-back of para0!";
const char *const noReadBack1 = "Verify error - no valid answer to the read-back of para1!";
const char *const noFrame0 = "Timeout-RS-232... para0 did not come - no frame taken!";
const char *const noFrame1 = "Timeout-RS-232... para1 did not come - no frame taken!";

tvsim::Faults late(double sec)
{
    tvsim::Faults f;
    f.delaySec = sec;
    return f;
}

tvsim::Faults before(std::initializer_list<std::uint8_t> bytes)
{
    tvsim::Faults f;
    f.garbageBefore = bytes;
    return f;
}

// GET's frame `argument` (of RAM) unanswered, every other answer as it is.
tvsim::Faults silentFrame(int argument)
{
    tvsim::Faults f;
    f.silent = true;
    f.onlyCommand = CMD_GET_RAM;
    f.onlyArgument = argument;
    return f;
}

const LineFault lineFaults[] = {
    { "StrayByteBeforeEachAnswer", before({ 0x42 }), nullptr, verified },
    { "StrayZeroBeforeEachAnswer", before({ 0x00 }), nullptr, verified },
    // A false sync word: its frame would be the answer shifted by one word.
    { "FalseSyncWordBeforeEachAnswer", before({ 0x00, 0xAA }), nullptr, verified },
    { "StrayByteAndFalseSyncWordBeforeEachAnswer", before({ 0x42, 0x00, 0xAA }), nullptr,
        verified },
    { "StrayRunSplitAcrossBursts", with([](tvsim::Faults &f) {
         f.garbageBefore.assign(40, 0x13);
         f.garbageBefore.push_back(0x00);
         f.burstBytes = 7;
         f.burstGapSec = 0.01;
     }),
        nullptr, verified },
    { "AnswerLaterThanTheTimeout", late(1.6), noFrame0, noReadBack0 },
    { "AnswerWellPastTheTimeout", late(1.7), noFrame0, noReadBack0 },
    // Late by seconds: past the quiet wait after the time-out, into the next request's wait.
    { "AnswersTwoSecondsLate", late(2.0), noFrame0, noReadBack0 },
    { "AnswersTwoAndAHalfSecondsLate", late(2.5), noFrame0, noReadBack0 },
    { "AnswersThreeSecondsLate", late(3.0), noFrame0, noReadBack0 },
    { "AnswerInBursts", with([](tvsim::Faults &f) {
         f.burstBytes = 6;
         f.burstGapSec = 0.1;
     }),
        nullptr, verified },
    { "ExtraBytesAfterEachAnswer", with([](tvsim::Faults &f) {
         f.extraAfter = { 0x13, 0xFF, 0x00 };
     }),
        nullptr, verified },
    { "WrongSyncWord", with([](tvsim::Faults &f) { f.wrongSync = true; }), noFrame0, noReadBack0 },
    { "RawFrameInstead", with([](tvsim::Faults &f) { f.wrongKind = CMD_GETRAW; }), noFrame0,
        noReadBack0 },
    { "ReplyOfAnotherCommand", with([](tvsim::Faults &f) { f.wrongKind = CMD_GET_EEPROM; }),
        noFrame0, noReadBack0 },
    { "ShortAnswers", with([](tvsim::Faults &f) { f.shortBy = 4; }), noFrame0, noReadBack0 },
    // Frame 0 is answered, frame 1 not: frame 0 is not taken either.
    { "EverySecondAnswerLost", with([](tvsim::Faults &f) { f.dropEveryNth = 2; }), noFrame1,
        noReadBack1 },
    { "FrameZeroSilentFrameOneAnswered", silentFrame(0), noFrame0, noReadBack0 },
    { "FrameOneSilentFrameZeroAnswered", silentFrame(1), noFrame1, noReadBack1 },
};

void PrintTo(const LineFault &c, std::ostream *os) { *os << c.name; }

class LineFaultTest : public LinkTest, public ::testing::WithParamInterface<LineFault>
{
};

// Regression: a stray byte shifted every frame after it, a false sync word made a shifted frame
// an answer, a late answer to frame 0 was taken for frame 1, and a frame-0 time-out followed by
// frame 1 read as received; all of it was shown and then written into the sensor by SEND.
TEST_P(LineFaultTest, GetThenSendNeverPutsWordsIntoTheSensorThatTheUserDidNotSet)
{
    const LineFault &c = GetParam();
    startSim();
    sim->setRamFrame(0, sensor0);
    sim->setRamFrame(1, sensor1);
    startProgram();
    ASSERT_EQ(sensor0, setFrame(0));
    ASSERT_EQ(sensor1, setFrame(1));

    // The program's set differs from the sensor's in one word of each frame.
    parameter[3] = 111; // power
    parameter[18] = 12; // FIXED threshold
    SetPanelValues();
    const Words mine[2] = { setFrame(0), setFrame(1) };
    const Words theirs[2] = { sensor0, sensor1 };
    const bool got = c.getStatus == nullptr;

    sim->setFaults(c.faults);
    const std::size_t asked = sim->requestLog().size();
    click(pPA, PA_BTNGet);
    EXPECT_EQ(got ? received : c.getStatus, status());
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        EXPECT_EQ(got ? theirs[f] : mine[f], setFrame(f)) << "both frames or neither";
    }
    int gets = 0, frame1 = 0;
    const auto log = sim->requestLog();
    for (std::size_t i = asked; i < log.size(); ++i) {
        const auto &e = log[i];
        gets += !e.stray && e.command == CMD_GET_RAM;
        frame1 += !e.stray && e.command == CMD_GET_RAM && e.argument == 1;
    }
    EXPECT_EQ(c.getStatus == noFrame0 ? 0 : 1, frame1) << "no frame 1 after frame 0 failed";
    EXPECT_EQ(c.getStatus == noFrame0 ? 1 : 2, gets);

    // What a clean line gives, or what nothing received gives; a late answer to the GET does
    // not become the answer to SEND's read-back.
    click(pPA, PA_BTNSend);
    EXPECT_EQ(c.sendStatus, status());
    EXPECT_EQ(got ? theirs[0] : mine[0], sim->ramFrame(0));
    EXPECT_EQ(got ? theirs[1] : mine[1], sim->ramFrame(1));
}

INSTANTIATE_TEST_SUITE_P(Faults, LineFaultTest, ::testing::ValuesIn(lineFaults),
    [](const auto &info) { return std::string(info.param.name); });

// --- start-up, TEACH and the calibration SAVE on a bad line ----------------------------------

enum class Op { StartUp, Teach, CalSave };

struct OpFault
{
    const char *name;
    double lateSec;       // > 0: the answers to the operation's own command come this late
    tvsim::Faults faults; // otherwise these
    bool prefixed;        // bytes before every answer (they end up in the raw answers)
};

const OpFault opFaults[] = {
    { "TwoSecondsLate", 2.0, {}, false },
    { "TwoAndAHalfSecondsLate", 2.5, {}, false },
    { "ThreeSecondsLate", 3.0, {}, false },
    { "FalseSyncWord", 0.0, before({ 0x00, 0xAA }), true },
    { "StrayByteAndFalseSyncWord", 0.0, before({ 0x42, 0x00, 0xAA }), true },
    { "FrameZeroSilent", 0.0, silentFrame(0), false },
};

void PrintTo(const OpFault &c, std::ostream *os) { *os << c.name; }

class OpFaultTest : public LinkTest, public ::testing::WithParamInterface<std::tuple<Op, OpFault>>
{
protected:
    tvsim::Faults faultsFor(Op op, const OpFault &c)
    {
        if (c.lateSec <= 0.0)
            return c.faults;
        tvsim::Faults f = late(c.lateSec);
        f.onlyCommand = op == Op::CalSave ? CMD_CALIB : CMD_GET_RAM;
        return f;
    }
};

// Regression: with a false sync word start-up, TEACH's read-back and the calibration SAVE said
// they succeeded with every word shifted by one; a late answer became the next frame's.
TEST_P(OpFaultTest, NoSuccessTextWithWordsTheSensorDoesNotHold)
{
    const auto [op, c] = GetParam();
    const tvsim::Faults faults = faultsFor(op, c);
    const bool frameFails = c.lateSec > 0.0 || c.faults.onlyCommand == CMD_GET_RAM;
    startSim(tvsim::SimConfig {}, op == Op::StartUp ? faults : tvsim::Faults {});
    sim->setRamFrame(0, sensor0);
    sim->setRamFrame(1, sensor1);
    startProgram();

    switch (op) {
    case Op::StartUp: {
        std::array<std::uint16_t, 256> curve {};
        std::copy(thdArrayEE, thdArrayEE + 256, curve.begin());
        EXPECT_EQ(101, ccdtype) << "identified";
        if (frameFails) {
            EXPECT_EQ(noFrame0, status()) << "the last word";
            EXPECT_NE(sensor0, setFrame(0));
            EXPECT_NE(sensor1, setFrame(1));
            EXPECT_EQ(sim->thresholdCurveEE(), curve) << "the late answer is not in the curve";
        } else {
            EXPECT_EQ(sensor0, setFrame(0));
            EXPECT_EQ(sensor1, setFrame(1));
            EXPECT_EQ(0u, status().rfind("Error reading firmware-info - ", 0)) << status();
            // The program's flat start value: no block behind the bytes in front of it taken.
            EXPECT_NE(sim->thresholdCurveEE(), curve);
            EXPECT_EQ(256, std::count(curve.begin(), curve.end(), curve[0]));
        }
        break;
    }
    case Op::Teach: {
        ShowPage(pPara2);
        GetPanelValues();
        const Words page0 = setFrame(0), page1 = setFrame(1);
        sim->setFaults(faults);
        click(pPara2, PARA2_ButtonTeach);
        if (frameFails) {
            EXPECT_EQ(noFrame0, status());
            EXPECT_EQ(page0, setFrame(0)) << "nothing of the read-back taken";
            EXPECT_EQ(page1, setFrame(1));
        } else {
            EXPECT_EQ(received, status());
            EXPECT_EQ(sim->ramFrame(0), setFrame(0));
            EXPECT_EQ(sim->ramFrame(1), setFrame(1));
        }
        break;
    }
    case Op::CalSave: {
        ShowPage(pCalib);
        slopeval = 7.75;
        interval = -120.0;
        const std::uint16_t slopeWord = 7936, offsetWord = 32647;
        SetCtrlAttribute(pCalib, CALIB_ButtonSaveCalValues, ATTR_DIMMED, 0);
        const std::uint32_t slopeBefore = ParamU32(30), offsetBefore = ParamU32(32);
        sim->setFaults(faults);
        click(pCalib, CALIB_ButtonSaveCalValues);
        EXPECT_EQ(slopeWord, sim->ramFrame(1)[tvsim::f1::SlopeLo]) << "the sensor took them";
        EXPECT_EQ(offsetWord, sim->ramFrame(1)[tvsim::f1::OffsetLo]);
        if (c.lateSec > 0.0) {
            EXPECT_EQ("Timeout-RS-232...", status());
            EXPECT_EQ(slopeBefore, ParamU32(30)) << "unanswered: not known to be the sensor's";
            EXPECT_EQ(offsetBefore, ParamU32(32));
        } else {
            EXPECT_EQ("New Calibration values in activated in RAM!", status());
            EXPECT_EQ(slopeWord, ParamU32(30));
            EXPECT_EQ(offsetWord, ParamU32(32));
            double shown = 0.0;
            GetCtrlVal(pCalib, CALIB_SLOPE, &shown);
            EXPECT_EQ(7.75, shown);
            GetCtrlVal(pCalib, CALIB_OFFSET, &shown);
            EXPECT_EQ(-120.0, shown);
        }
        break;
    }
    }

    // On a clean line the next GET reads what the sensor holds: nothing late is taken for it.
    sim->setFaults({});
    click(pPA, PA_BTNGet);
    EXPECT_EQ(received, status());
    EXPECT_EQ(sim->ramFrame(0), setFrame(0));
    EXPECT_EQ(sim->ramFrame(1), setFrame(1));
}

std::string opFaultName(const ::testing::TestParamInfo<std::tuple<Op, OpFault>> &info)
{
    const Op op = std::get<0>(info.param);
    return std::string(op == Op::StartUp ? "StartUp"
                   : op == Op::Teach     ? "Teach"
                                         : "CalSave")
        + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Faults, OpFaultTest,
    ::testing::Combine(
        ::testing::Values(Op::StartUp, Op::Teach, Op::CalSave), ::testing::ValuesIn(opFaults)),
    opFaultName);

TEST_F(LinkTest, SendToASilentSensorDoesNotSayTheFramesAreInIt)
{
    startSim();
    startProgram();
    tvsim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent);
    // Each frame still says it went out.
    PushSEND(RAM, 0);
    EXPECT_EQ("Transmit para0 - Line Ok!", status());
    PushSEND(RAM, 1);
    EXPECT_EQ("Transmit para1 - Line Ok!", status());

    SetCtrlVal(pPara2, PARA2_SLIDEpower, 321);
    click(pPA, PA_BTNSend);
    EXPECT_EQ(noReadBack0, status()) << "frame 1 is not asked for once frame 0 did not come";
    EXPECT_EQ(321, sim->ramFrame(0)[0]) << "the frames went out all the same";
}

TEST_F(LinkTest, AFrameThatDoesNotReadBackAsSentIsNamed)
{
    startSim();
    startProgram();
    // The line cuts one data bit of the first frame: the sensor keeps a power of 4 less.
    SetCtrlVal(pPara2, PARA2_SLIDEpower, 325);
    QTimer poll;
    poll.setInterval(1);
    bool spoiled = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (const auto &e : sim->requestLog())
            if (!spoiled && !e.stray && e.command == CMD_SEND_RAM && e.argument == 0) {
                Words w = sim->ramFrame(0);
                w[0] = 321;
                sim->setRamFrame(0, w);
                spoiled = true;
            }
    });
    poll.start();
    click(pPA, PA_BTNSend);
    ASSERT_TRUE(spoiled);
    EXPECT_EQ("Verify error - para0 did not read back as sent!", status());
    EXPECT_EQ(325, parameter[3]) << "the read-back leaves the set alone";
}

// --- identification and start-up -------------------------------------------------------------

TEST_F(LinkTest, IdentificationFindsTheHardwareReplyBehindStrayBytes)
{
    tvsim::SimConfig cfg;
    cfg.model = tvsim::Model::M3;
    tvsim::Faults strays;
    strays.onlyCommand = CMD_HARDWARE;
    strays.garbageBefore = { 0x42, 0x42 };
    startSim(cfg, strays);
    Words f0 = sim->ramFrame(0);
    f0[5] = 1536; // E-END at the end of this model's line
    sim->setRamFrame(0, f0);
    startProgram();
    const tvsim::ModelInfo &m3 = tvsim::modelInfo(tvsim::Model::M3);
    EXPECT_EQ(m3.ccdtype, ccdtype);
    EXPECT_EQ(m3.ccdvirtpixel, ccdvirtpixel);
    EXPECT_EQ(m3.hwtype, hwtype);
    EXPECT_EQ(m3.pcbtype, pcbtype);
    EXPECT_EQ(m3.ccdvirtpixel, pixE);
    EXPECT_EQ(1536, parameter[8]) << "E-END as the sensor holds it, not cut to a wrong line";
    EXPECT_NE(std::string::npos, status().find("Firmware-Version"));
}

// Regression: two stray bytes put ccdtype 10, ccdvirtpixel 101 and hwtype 303 into the
// geometry, and the next GET cut E-END to 101; later the false sync word ended the
// identification instead of being skipped.
TEST_F(LinkTest, AFalseSyncWordBeforeTheHardwareReplyIsSkipped)
{
    tvsim::Faults strays;
    strays.onlyCommand = CMD_HARDWARE;
    strays.garbageBefore = { 0x00, 0xAA }; // a frame seems to start here: command word 170
    tvsim::SimConfig cfg;
    cfg.model = tvsim::Model::M3;
    startSim(cfg, strays);
    Words f0 = sim->ramFrame(0);
    f0[5] = 1536; // E-END at the end of this model's line
    sim->setRamFrame(0, f0);
    startProgram();
    const tvsim::ModelInfo &m3 = tvsim::modelInfo(tvsim::Model::M3);
    EXPECT_EQ(m3.ccdtype, ccdtype);
    EXPECT_EQ(m3.ccdvirtpixel, ccdvirtpixel);
    EXPECT_EQ(m3.hwtype, hwtype);
    EXPECT_EQ(m3.pcbtype, pcbtype);
    EXPECT_EQ(m3.ccdvirtpixel, pixE);
    EXPECT_EQ(1536, parameter[8]) << "E-END from the sensor, not cut";
    EXPECT_NE(std::string::npos, status().find("Firmware-Version")) << status();
}

struct StartupFault
{
    const char *name;
    tvsim::Faults faults;
    const char *last; // nullptr: the firmware text
    bool curveRead;
};

const StartupFault startupFaults[] = {
    // Data blocks and the firmware text have no sync word: one byte too many is all that shows.
    { "StrayByteBeforeEachAnswer", with([](tvsim::Faults &f) { f.garbageBefore = { 0x42 }; }),
        "Error reading firmware-info - 73 bytes instead of 72!", false },
    { "ExtraByteAfterEachAnswer", with([](tvsim::Faults &f) { f.extraAfter = { 'X' }; }),
        "Error reading firmware-info - 73 bytes instead of 72!", false },
    // A data block in bursts takes longer than the time-out; its rest must not become text.
    { "AnswersInBursts", with([](tvsim::Faults &f) {
         f.burstBytes = 6;
         f.burstGapSec = 0.1;
     }),
        nullptr, false },
    // A curve's blocks are taken as soon as they are there; a byte too many shows at its end.
    { "StrayByteBehindTheSecondBlock", with([](tvsim::Faults &f) {
         f.onlyCommand = CMD_DATA64;
         f.onlyArgument = 64;
         f.extraAfter = { 0x42 };
     }),
        nullptr, false },
    { "StrayByteBeforeTheLastBlock", with([](tvsim::Faults &f) {
         f.onlyCommand = CMD_DATA64;
         f.onlyArgument = 192;
         f.garbageBefore = { 0x42 };
     }),
        nullptr, false },
    { "FirmwareTextCut", with([](tvsim::Faults &f) {
         f.onlyCommand = CMD_VERSION;
         f.shortBy = 30;
     }),
        "Error reading firmware-info - only 42 of 72 bytes!", true },
    { "FirmwareTextAsAFrame", with([](tvsim::Faults &f) {
         f.onlyCommand = CMD_VERSION;
         f.wrongKind = CMD_GET_RAM;
     }),
        "Error reading firmware-info - only 36 of 72 bytes!", true },
};

void PrintTo(const StartupFault &c, std::ostream *os) { *os << c.name; }

class StartupFaultTest : public LinkTest, public ::testing::WithParamInterface<StartupFault>
{
};

// Regression: bursts left an empty status line and extra bytes a text of "X"; more than 72
// bytes counted as the firmware text.
TEST_P(StartupFaultTest, StartUpSaysWhatFailedAndTakesNothingBroken)
{
    const StartupFault &c = GetParam();
    startSim({}, c.faults);
    sim->setRamFrame(0, sensor0);
    sim->setRamFrame(1, sensor1);
    std::array<std::uint16_t, 256> before {};
    startProgram();
    EXPECT_EQ(c.last ? c.last : "T-VEX-MR-M2 Firmware-Version 3.03", status());
    EXPECT_EQ(101, ccdtype) << "identified";
    EXPECT_EQ(sensor0, setFrame(0));
    EXPECT_EQ(sensor1, setFrame(1));
    std::copy(thdArrayEE, thdArrayEE + 256, before.begin());
    if (c.curveRead) {
        EXPECT_EQ(sim->thresholdCurveEE(), before);
    } else {
        // The curve keeps the program's flat start value: no block of it was taken.
        EXPECT_NE(sim->thresholdCurveEE(), before);
        EXPECT_EQ(std::count(before.begin(), before.end(), before[0]), 256);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, StartupFaultTest, ::testing::ValuesIn(startupFaults),
    [](const auto &info) { return std::string(info.param.name); });

// Regression: the receive notification flushed the queue after each frame, so a second frame
// in the same burst was lost.
TEST_F(LinkTest, AFrameQueuedBehindTheAnswerIsDeliveredNext)
{
    startSim();
    startProgram();
    tvsim::Faults second;
    second.extraAfter = bytesOf({ 0x00, 0xAA, 0x00, 0x08 });
    for (int w = 0; w < 16; ++w) { // a raw frame whose data word i is 0x0700 + i
        second.extraAfter.push_back(0x07);
        second.extraAfter.push_back(std::uint8_t(w));
    }
    sim->setFaults(second);
    ASSERT_EQ(1, CheckComLine(com));
    EXPECT_EQ("Echo Check - Line Ok!", status());
    const double t0 = Timer();
    while (rx_flag != 8 && Timer() - t0 < 1.0)
        ProcessSystemEvents();
    ASSERT_EQ(8, rx_flag);
    EXPECT_EQ(0x0700, pp[0]);
    EXPECT_EQ(0x070F, pp[15]);
}

} // namespace
