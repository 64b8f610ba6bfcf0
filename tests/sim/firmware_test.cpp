// The firmware model on its own: memory, identity, the simulated line and every answer.
#include "firmware.h"
#include "frames.h"
#include "raw_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace tvsim;
using rawclient::request;
using rawclient::word;
using rawclient::Words;

namespace {

// Builds one request and hands it straight to the model without a line in between. The result is
// empty when the firmware gives no answer, so callers either check the size or, for pure stores,
// ignore it. No time is passed, so tests that depend on the clock must call handle() themselves.
std::vector<std::uint8_t> ask(
    Firmware &fw, std::uint16_t cmd, std::uint16_t arg = 0, const Words &d = {})
{
    const auto r = request(cmd, arg, d);
    return fw.handle(r.data());
}

// Takes the 15 data words from a 36-byte reply of 18 words: sync, command, one further word, then
// data from word 3. The size is not checked here, so it must be given a full reply.
Words dataOf(const std::vector<std::uint8_t> &reply)
{
    Words w {};
    for (int i = 0; i < 15; ++i)
        w[i] = word(reply, 3 + i);
    return w;
}

// RAM frame 0 with the whole line as evaluation window and the given evaluation mode.
void openWindow(Firmware &fw, int evalMode = 1)
{
    // Starting from the current RAM frame keeps settings made earlier in a test, such as the
    // setpoint or the threshold mode. A frame of zeros would overwrite them.
    Words f0 = fw.ramFrame(0);
    f0[f0::EBeg] = 1;
    f0[f0::EEnd] = fw.model().ccdvirtpixel;
    f0[f0::EvalMode] = std::uint16_t(evalMode);
    ask(fw, CmdSendRam, 0, f0);
}

// Runs a measurement through the protocol and decodes it. The values start at word 2 here, not at
// word 3 where dataOf() begins. Several tests call it just for its scan, so that videoSignal()
// then shows the signal under the current settings.
Measurement rawMeasurement(Firmware &fw)
{
    const auto r = ask(fw, CmdGetRaw);
    // EXPECT rather than ASSERT, because gtest's fatal checks can be used only in functions that
    // return void.
    EXPECT_EQ(r.size(), 36u);
    Measurement m;
    m.ledge = word(r, 2);
    m.redge = word(r, 3);
    m.mvalue = word(r, 4);
    // A 32-bit value sent low word first: words 640 and 1 make 640 + 65536 = 66176. The cast
    // before the shift keeps the high word in unsigned 32-bit arithmetic.
    m.umValue = word(r, 5) | (std::uint32_t(word(r, 6)) << 16);
    m.setpoint = word(r, 7);
    m.tol = word(r, 8);
    m.edcnt = word(r, 9);
    m.mvstart = word(r, 10);
    m.mvend = word(r, 11);
    m.dynpow = word(r, 12);
    m.anaMax = word(r, 13);
    m.anaMin = word(r, 14);
    m.instate = word(r, 15);
    m.videoMax = word(r, 16);
    m.helpvar = word(r, 17);
    return m;
}

// Collects a 256-sample curve from four blocks at offsets 0, 64, 128 and 192. The argument carries
// the offset and the first data word picks the source: 0 for the video signal, 1 for the stored
// threshold curve.
Curve readCurve(Firmware &fw, std::uint16_t source)
{
    Curve c {};
    for (std::uint16_t off = 0; off < 256; off += 64) {
        Words d {};
        d[0] = source;
        const auto r = ask(fw, CmdData64, off, d);
        // These blocks are bare: 64 words fill the 128 bytes with no sync or command word, so
        // sample i of the block is simply word i.
        EXPECT_EQ(r.size(), 128u);
        for (int i = 0; i < 64; ++i)
            c[off + i] = word(r, i);
    }
    return c;
}

// Everything but the model keeps its SimConfig default, so a test states just what it changes.
SimConfig configFor(Model m)
{
    SimConfig c;
    c.model = m;
    return c;
}

} // namespace

TEST(Firmware, HardwareReplyPerModel)
{
    struct Row
    {
        Model model;
        // virt is the line length in pixels and equals 256 samples times step: 16 * 256 = 4096 for
        // M1, 6 * 256 = 1536 for M3. A new row must keep that relation, since curves have 256
        // samples on every model.
        std::uint16_t ccdtype, hwtype, virt, adcmax, step;
    };
    const Row rows[] = {
        { Model::M1, 1, 80, 4096, 1024, 16 },
        { Model::M2, 101, 20160, 1024, 256, 4 },
        { Model::M3, 102, 500, 1536, 256, 6 },
        { Model::M4, 103, 750, 3072, 256, 12 },
        { Model::M5, 104, 750, 6144, 256, 24 },
        { Model::M6, 4, 60, 2048, 1024, 8 },
        { Model::Unknown, 7, 0, 1024, 1024, 4 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(modelInfo(row.model).name);
        Firmware fw(configFor(row.model));
        const auto r = ask(fw, CmdHardware);
        ASSERT_EQ(r.size(), 36u);
        EXPECT_EQ(word(r, 0), 0x00AA);
        EXPECT_EQ(word(r, 1), 10);
        // Word 5, the board type, has its own test below.
        EXPECT_EQ(word(r, 2), row.ccdtype);
        EXPECT_EQ(word(r, 6), row.virt); // ccdvirtpixel
        EXPECT_EQ(word(r, 7), row.virt); // ccdsubpixel
        EXPECT_EQ(word(r, 8), 1);        // ccdpixB
        EXPECT_EQ(word(r, 9), row.virt); // ccdpixE
        EXPECT_EQ(word(r, 10), 303);     // softversion
        EXPECT_EQ(word(r, 11), row.hwtype);
        EXPECT_EQ(word(r, 12), row.adcmax);
        EXPECT_EQ(fw.model().step, row.step);
        EXPECT_EQ(fw.model().fullScale, row.adcmax);
        for (int w = 13; w < 18; ++w)
            EXPECT_EQ(word(r, w), 0) << "word " << w;
    }
}

TEST(Firmware, BoardTypeVersionAndFirmwareText)
{
    {
        Firmware fw(configFor(Model::M2));
        EXPECT_EQ(word(ask(fw, CmdHardware), 5), 101);
        const auto t = ask(fw, CmdVersion);
        ASSERT_EQ(t.size(), 72u);
        // The string ends at the first zero byte. The text has 33 characters, so the 72-byte reply
        // leaves room for that zero.
        const std::string text(reinterpret_cast<const char *>(t.data()));
        EXPECT_EQ(text, "T-VEX-MR-M2 Firmware-Version 3.03");
        for (std::size_t i = text.size(); i < 72; ++i)
            EXPECT_EQ(t[i], 0) << "byte " << i;
    }
    {
        SimConfig c = configFor(Model::M1);
        // Board type 0 switches the version text to one character per 16-bit word, with the
        // character in the low byte. The 33 characters still fit into the 36 words.
        c.boardType = 0;
        // The last two digits are the minor version: 302 is printed as 3.02.
        c.softVersion = 302;
        Firmware fw(c);
        const auto hw = ask(fw, CmdHardware);
        EXPECT_EQ(word(hw, 5), 0);
        EXPECT_EQ(word(hw, 10), 302);
        const auto t = ask(fw, CmdVersion);
        ASSERT_EQ(t.size(), 72u);
        std::string text;
        for (int i = 0; i < 36; ++i) {
            EXPECT_EQ(t[2 * i], 0) << "high byte of word " << i;
            if (t[2 * i + 1])
                text.push_back(char(t[2 * i + 1]));
        }
        EXPECT_EQ(text, "T-VEX-MR-M1 Firmware-Version 3.02");
    }
    {
        // A sensor with the short X-FLASH table reports hardware type 400.
        SimConfig c = configFor(Model::M2);
        c.hwType = 400;
        Firmware fw(c);
        const auto hw = ask(fw, CmdHardware);
        EXPECT_EQ(word(hw, 11), 400);
        EXPECT_EQ(word(hw, 2), 101) << "the rest of the identity stays the model's";
    }
}

TEST(Firmware, PowerOnMemoryHoldsTheDefaults)
{
    Firmware fw;
    const Words f0 = { 500, 1, 1, 1, 1, 1024, 512, 100, 100, 1, 0, 0, 0, 1, 0 };
    // The 1024 and 32767 are the neutral slope and offset: with them the micrometre value equals
    // the measured pixel value.
    const Words f1 = { 40, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1024, 0, 32767, 0 };
    // RAM and EEPROM must agree at power-on, so both read commands are held against the same two
    // frames.
    for (std::uint16_t cmd : { CmdGetRam, CmdGetEeprom }) {
        SCOPED_TRACE(cmd);
        const auto r0 = ask(fw, cmd, 0), r1 = ask(fw, cmd, 1);
        ASSERT_EQ(r0.size(), 36u);
        EXPECT_EQ(word(r0, 0), 0x00AA);
        EXPECT_EQ(word(r0, 1), cmd);
        EXPECT_EQ(dataOf(r0), f0);
        EXPECT_EQ(dataOf(r1), f1);
    }
}

TEST(Firmware, SendStoresFramesWithoutAnswer)
{
    struct Case
    {
        std::uint16_t cmd, frame;
        bool ram, eeprom;
    };
    // An EEPROM store also changes the RAM frame, so it takes effect at once, while a RAM store
    // leaves the EEPROM as it was.
    const Case cases[] = {
        { CmdSendRam, 0, true, false },
        { CmdSendRam, 1, true, false },
        { CmdSendEeprom, 0, true, true },
        { CmdSendEeprom, 1, true, true },
    };
    Words sent;
    // Fifteen different values, so a shifted or swapped word shows up in the comparison.
    for (int i = 0; i < 15; ++i)
        sent[i] = std::uint16_t(1000 + i);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cmd " << c.cmd << " frame " << c.frame);
        // A fresh model for each case, otherwise a store from the case before would already be in
        // memory and could hide a missing write.
        Firmware fw;
        const Words ramBefore = fw.ramFrame(c.frame), eeBefore = fw.eepromFrame(c.frame);
        // 1 - frame turns 0 into 1 and 1 into 0, which gives the frame that has to stay untouched.
        const Words otherRam = fw.ramFrame(1 - c.frame);
        EXPECT_TRUE(ask(fw, c.cmd, c.frame, sent).empty());
        EXPECT_EQ(fw.ramFrame(c.frame), c.ram ? sent : ramBefore);
        EXPECT_EQ(fw.eepromFrame(c.frame), c.eeprom ? sent : eeBefore);
        EXPECT_EQ(fw.ramFrame(1 - c.frame), otherRam);
        // The memory is checked twice, through the accessors and through the read commands, so
        // both views have to agree.
        EXPECT_EQ(dataOf(ask(fw, CmdGetRam, c.frame)), fw.ramFrame(c.frame));
        EXPECT_EQ(dataOf(ask(fw, CmdGetEeprom, c.frame)), fw.eepromFrame(c.frame));
    }
}

TEST(Firmware, CodesNeverSentGetNoAnswer)
{
    Firmware fw;
    // Code 19 does occur in replies, when the recorder is configured for it, but as a request it
    // is as unknown as the others.
    for (int cmd : { 0, 14, 15, 16, 17, 19, 20, 55, 100, 103, 200, 0x7FFF, 0xFFFF }) {
        EXPECT_TRUE(ask(fw, std::uint16_t(cmd)).empty()) << "cmd " << cmd;
    }
    auto bad = request(CmdEcho, 0);
    bad[1] = 0xAA; // a reply's sync word is no request
    EXPECT_TRUE(fw.handle(bad.data()).empty());
}

TEST(Firmware, EchoAnswersWithReplySync)
{
    Firmware fw;
    Words d;
    for (int i = 0; i < 15; ++i)
        d[i] = std::uint16_t(i * 7);
    const auto r = ask(fw, CmdEcho, 0, d);
    ASSERT_EQ(r.size(), 36u);
    // Words travel high byte first, so the sync word 0x00AA arrives as 0x00, 0xAA.
    EXPECT_EQ(r[0], 0x00);
    EXPECT_EQ(r[1], 0xAA);
    EXPECT_EQ(word(r, 1), 5);
    EXPECT_EQ(dataOf(r), d);
}

TEST(FindEdges, KnownSignal)
{
    // Bright 100, a shadow of 10 over samples 50..149, threshold 55.
    Curve video;
    for (int i = 0; i < 256; ++i)
        video[i] = (i >= 50 && i < 150) ? 10 : 100;
    Curve thd;
    thd.fill(55);
    struct Case
    {
        const char *name;
        int step, ebeg, eend;
        std::vector<double> edges;
    };
    // Both edges fall halfway between samples: from 100 at 49 to 10 at 50, the threshold 55 lies
    // at (100 - 55) / 90 = 0.5. With step 4 that gives pixels 198 and 598. The window limits are
    // pixels too, so 1..400 keeps the first edge, 400..1024 the second and 300..500 neither.
    const Case cases[] = {
        { "whole line, step 4", 4, 1, 1024, { 49.5 * 4, 149.5 * 4 } },
        { "whole line, step 24", 24, 1, 6144, { 49.5 * 24, 149.5 * 24 } },
        { "window ends inside the shadow", 4, 1, 400, { 49.5 * 4 } },
        { "window starts inside the shadow", 4, 400, 1024, { 149.5 * 4 } },
        { "window inside the shadow", 4, 300, 500, {} },
        { "window begins after its end", 4, 900, 100, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto e = findEdges(video, thd, c.step, c.ebeg, c.eend);
        // Fatal on purpose: the loop below indexes c.edges by the size of e, so the two sizes must
        // match first.
        ASSERT_EQ(e.size(), c.edges.size());
        for (std::size_t i = 0; i < e.size(); ++i)
            EXPECT_DOUBLE_EQ(e[i], c.edges[i]);
    }
}

TEST(FindEdges, InterpolatesAndTreatsEqualAsDark)
{
    Curve video;
    video.fill(100);
    Curve thd;
    thd.fill(60);
    video[10] = 20; // falls 100 -> 20 across 60: half a sample past 9
    video[11] = 60; // equal to the threshold: still dark
    video[12] = 80; // rises 60 -> 80: the crossing sits on sample 11 itself
    // With step 8 the line spans pixels 0 to 2047, so this window takes in both edges, at 76 and
    // 88.
    const auto e = findEdges(video, thd, 8, 0, 2047);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_DOUBLE_EQ(e[0], 9.5 * 8);
    EXPECT_DOUBLE_EQ(e[1], 11.0 * 8);
}

TEST(ApplyFilter, MovingAverageByOrder)
{
    Curve in {};
    // 210 divides evenly by the widths 3, 5 and 7, giving 70, 42 and 30, so rounding plays no part
    // in the middle of the line.
    in[100] = 210;
    in[0] = 90;
    struct Case
    {
        int filter, half;
    };
    for (const Case c : { Case { 1, 1 }, Case { 2, 2 }, Case { 3, 3 } }) {
        SCOPED_TRACE(c.filter);
        const Curve out = applyFilter(in, c.filter);
        const int width = 2 * c.half + 1;
        for (int i = 100 - c.half; i <= 100 + c.half; ++i)
            EXPECT_EQ(out[i], 210 / width) << i;
        // One sample beyond the window must still be zero, which pins the width from both sides.
        EXPECT_EQ(out[100 - c.half - 1], 0);
        EXPECT_EQ(out[100 + c.half + 1], 0);
        // The window shrinks at the start of the line.
        EXPECT_EQ(out[0], 90 / (c.half + 1));
    }
    // Orders outside 1 to 3 hand the curve back unchanged.
    EXPECT_EQ(applyFilter(in, 0), in);
    EXPECT_EQ(applyFilter(in, 4), in);
}

TEST(Firmware, EdgesFollowTheObjectOnEveryModel)
{
    for (Model model :
        { Model::M1, Model::M2, Model::M3, Model::M4, Model::M5, Model::M6, Model::Unknown }) {
        SCOPED_TRACE(modelInfo(model).name);
        SimConfig c = configFor(model);
        // Position is the object's centre and width its full extent, both as fractions of the
        // line: 0.4 with 0.2 covers 0.3 to 0.5. On M2 with 1024 pixels the edges lie near 307 and
        // 512.
        c.objectPos = 0.4;
        c.objectWidth = 0.2;
        Firmware fw(c);
        openWindow(fw, 1);
        const double n = fw.model().ccdvirtpixel, step = fw.model().step;
        const Measurement m = rawMeasurement(fw);
        EXPECT_EQ(m.edcnt, 2);
        // The tolerance is one sample, which is step pixels wide, so it grows with the model's
        // line.
        EXPECT_NEAR(m.ledge, 0.3 * n, step);
        EXPECT_NEAR(m.redge, 0.5 * n, step);
        EXPECT_EQ(m.mvalue, m.redge); // evaluation mode 1: right edge
        EXPECT_LT(m.videoMax, fw.model().fullScale);
        for (std::uint16_t v : fw.videoSignal())
            ASSERT_LT(v, fw.model().fullScale);
    }
}

TEST(Firmware, EvaluationModes)
{
    SimConfig c = configFor(Model::M2);
    c.objectPos = 0.5;
    c.objectWidth = 0.25; // edges near 384 and 640
    Firmware fw(c);
    struct Case
    {
        int mode;
        double expect;
    };
    // On 1024 pixels the modes give the left edge, the right edge, the width 640 - 384 = 256 and
    // the centre (384 + 640) / 2 = 512. Mode 4 reports 0 even though edges are found.
    const Case cases[] = { { 0, 384 }, { 1, 640 }, { 2, 256 }, { 3, 512 }, { 4, 0 } };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        openWindow(fw, k.mode);
        const Measurement m = rawMeasurement(fw);
        EXPECT_NEAR(m.mvalue, k.expect, 4);
    }
}

TEST(Firmware, WindowDecidesWhatIsSeen)
{
    SimConfig c = configFor(Model::M2);
    c.objectPos = 0.5;
    c.objectWidth = 0.25;
    Firmware fw(c);
    openWindow(fw, 0);
    Words f0 = fw.ramFrame(0);
    // Window left of the object: nothing.
    f0[f0::EBeg] = 1;
    // The window now stops short of the left edge near 384. With no edge found, the measured value
    // and the edge position are both 0.
    f0[f0::EEnd] = 300;
    ask(fw, CmdSendRam, 0, f0);
    Measurement m = rawMeasurement(fw);
    EXPECT_EQ(m.edcnt, 0);
    EXPECT_EQ(m.mvalue, 0);
    EXPECT_EQ(m.ledge, 0);
    // Window ends inside the object: one edge, the shadow lies toward the window's end.
    f0[f0::EEnd] = 500;
    ask(fw, CmdSendRam, 0, f0);
    m = rawMeasurement(fw);
    EXPECT_EQ(m.edcnt, 1);
    EXPECT_NEAR(m.ledge, 384, 4);
    EXPECT_LT(m.mvstart, m.mvend);
    // Window starts inside the object: the shadow lies toward its start.
    f0[f0::EBeg] = 500;
    f0[f0::EEnd] = 1024;
    ask(fw, CmdSendRam, 0, f0);
    m = rawMeasurement(fw);
    EXPECT_EQ(m.edcnt, 1);
    // A single edge is reported in ledge even when it is the object's right one. Which side is
    // dark can be told only from the order of mvstart and mvend.
    EXPECT_NEAR(m.ledge, 640, 4);
    EXPECT_GE(m.mvstart, m.mvend);
}

// The value in micrometres is mvalue * slope / 1024 + offset - 32767, held at 0 from below. Slope
// and offset are 32-bit numbers split into a low and a high word, and 32767 serves as the zero
// point so that the offset can act in both directions.
TEST(Firmware, MicrometreValueFromSlopeAndOffset)
{
    SimConfig c = configFor(Model::M2);
    Firmware fw(c);
    openWindow(fw, 1);
    struct Case
    {
        std::uint16_t slopeLo, slopeHi, offsetLo, offsetHi;
        std::function<long long(long long)> expect;
    };
    const Case cases[] = {
        { 1024, 0, 32767, 0, [](long long m) { return m; } },
        { 2048, 0, 32867, 0, [](long long m) { return 2 * m + 100; } },
        { 512, 0, 32767 - 10, 0, [](long long m) { return m / 2 - 10; } },
        { 0, 1, 32767, 0, [](long long m) { return m * 64; } }, // 32-bit slope
        { 1024, 0, 0, 0, [](long long) { return 0; } },         // below zero: clamped
        { 1024, 0, 32767, 1, [](long long m) { return m + 65536; } },
    };
    for (const Case &k : cases) {
        Words f1 = fw.ramFrame(1);
        f1[f1::SlopeLo] = k.slopeLo;
        f1[f1::SlopeHi] = k.slopeHi;
        f1[f1::OffsetLo] = k.offsetLo;
        f1[f1::OffsetHi] = k.offsetHi;
        ask(fw, CmdSendRam, 1, f1);
        const Measurement m = rawMeasurement(fw);
        // With a measured value of 0 the pure slope cases would expect 0 as well and prove
        // nothing, so a real edge is required first.
        ASSERT_GT(m.mvalue, 0);
        EXPECT_EQ(m.umValue, std::uint32_t(std::max(0LL, k.expect(m.mvalue))))
            << "slope " << k.slopeLo << "/" << k.slopeHi << " offset " << k.offsetLo;
    }
}

TEST(Firmware, ToleranceWordAndOutputs)
{
    SimConfig c = configFor(Model::M2);
    c.objectPos = 0.5;
    c.objectWidth = 0.25;
    Firmware fw(c);
    openWindow(fw, 1); // Mvalue near 640
    struct Case
    {
        std::uint16_t hwMode, polarity, setpoint, up, low;
        std::uint16_t tol, outputs; // bit 0 in tolerance, 1 above, 2 below
    };
    // Measured minus setpoint decides the bit: 640 - 600 = 40 exceeds 10 and sets 2, 640 - 700 =
    // -60 sets 4. Polarity 0 inverts the three bits, so 1 becomes 6. The tol word carries the
    // upper tolerance, as the case with 60 and 5 shows. In hardware modes 1 and 3 the
    // potentiometer replaces both limits: at setpoint 580 the distance 60 is above its 50,
    // although the frame's 100 would allow it.
    const Case cases[] = {
        { 0, 1, 640, 10, 10, 10, 1 },
        { 0, 1, 600, 10, 10, 10, 2 },
        { 0, 1, 700, 10, 10, 10, 4 },
        { 0, 0, 640, 10, 10, 10, 6 }, // outputs active low
        { 2, 1, 600, 60, 5, 60, 1 },
        { 1, 1, 600, 10, 10, kPotTolerance, 1 }, // the potentiometer's 50 covers the distance
        { 3, 1, 580, 100, 100, kPotTolerance, 2 },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(::testing::Message() << "hw " << k.hwMode << " sp " << k.setpoint);
        Words f0 = fw.ramFrame(0);
        f0[f0::HwMode] = k.hwMode;
        f0[f0::Polarity] = k.polarity;
        f0[f0::Setpoint] = k.setpoint;
        f0[f0::TolUp] = k.up;
        f0[f0::TolLow] = k.low;
        ask(fw, CmdSendRam, 0, f0);
        const Measurement m = rawMeasurement(fw);
        // The expected outputs hold while the value stays within 4 of 640. The closest cases,
        // distance 40 or 60 against a limit of 50, keep a margin of 10 before that deviation.
        ASSERT_NEAR(m.mvalue, 640, 4);
        EXPECT_EQ(m.setpoint, k.setpoint);
        EXPECT_EQ(m.tol, k.tol);
        EXPECT_EQ(m.instate, k.outputs);
    }
}

TEST(Firmware, PowerGainAndFullScale)
{
    for (Model model : { Model::M1, Model::M2 }) {
        SCOPED_TRACE(modelInfo(model).name);
        Firmware fw(configFor(model));
        // Sets power and operating mode in RAM, then scans, because the new values show in the
        // signal only after a measurement. The settings stay in RAM after the call.
        auto maxAt = [&](std::uint16_t power, std::uint16_t opmode) {
            Words f0 = fw.ramFrame(0);
            f0[f0::Power] = power;
            f0[f0::OpMode] = opmode;
            ask(fw, CmdSendRam, 0, f0);
            return rawMeasurement(fw).videoMax;
        };
        // The three calls run from left to right, so RAM is left at power 1000. The dynpow check
        // below relies on that order.
        const auto low = maxAt(100, 0), mid = maxAt(500, 0), high = maxAt(1000, 0);
        EXPECT_LT(low, mid);
        EXPECT_LT(mid, high);
        EXPECT_LT(high, fw.model().fullScale);
        EXPECT_EQ(rawMeasurement(fw).dynpow, 1000);
        if (model == Model::M1) {
            EXPECT_GT(maxAt(500, 1), mid); // high CCD gain
            // High gain at full power drives the signal into the limit, and the largest value is
            // one below full scale: 1023 on M1.
            EXPECT_EQ(maxAt(1000, 1), fw.model().fullScale - 1);
        } else {
            // Comparator mode: two levels only.
            maxAt(500, 1);
            for (std::uint16_t v : fw.videoSignal())
                ASSERT_TRUE(v == 0 || v == fw.model().fullScale - 1) << v;
        }
    }
}

TEST(Firmware, NoiseIsSeededAndAveraged)
{
    SimConfig c = configFor(Model::M1);
    c.noise = 20;
    // Without an object the whole line is bright, so deviations from the noise-free scan come from
    // noise and not from an edge.
    c.objectWidth = 0;
    // Builds a new model for every call, so the noise sequence starts from the seed again and
    // equal seeds can be compared sample by sample.
    auto video = [&](std::uint32_t seed, std::uint16_t average) {
        SimConfig k = c;
        k.seed = seed;
        Firmware fw(k);
        Words f0 = fw.ramFrame(0);
        f0[f0::Average] = average;
        ask(fw, CmdSendRam, 0, f0);
        rawMeasurement(fw);
        return fw.videoSignal();
    };
    EXPECT_EQ(video(7, 1), video(7, 1));
    EXPECT_NE(video(7, 1), video(8, 1));
    SimConfig quiet = c;
    quiet.noise = 0;
    Firmware clean(quiet);
    rawMeasurement(clean);
    const Curve ref = clean.videoSignal();
    // Root mean square distance from the noise-free scan. For noise with zero mean this estimates
    // its standard deviation, which is why a single scan should come out near the configured 20.
    auto spread = [&](const Curve &v) {
        double s = 0;
        for (int i = 0; i < 256; ++i)
            s += (double(v[i]) - ref[i]) * (double(v[i]) - ref[i]);
        return std::sqrt(s / 256);
    };
    const double single = spread(video(3, 1)), averaged = spread(video(3, 16));
    EXPECT_NEAR(single, 20, 4);
    // Averaging 16 scans should cut the noise by the square root of 16, from about 20 to 5. The
    // limit of 20 / 2.5 = 8 leaves room for chance.
    EXPECT_LT(averaged, single / 2.5);
}

TEST(Firmware, DigitalFilterSmoothsTheReportedSignal)
{
    SimConfig c = configFor(Model::M1);
    c.noise = 30;
    Firmware fw(c);
    // Adds up the jumps between neighbouring samples. Noise makes this sum large and smoothing
    // shrinks it, but the steps at the object's edges stay in it, so it does not fall as far as
    // the noise alone.
    auto roughness = [&](std::uint16_t filter) {
        Words f1 = fw.ramFrame(1);
        f1[f1::Filter] = filter;
        ask(fw, CmdSendRam, 1, f1);
        rawMeasurement(fw);
        const Curve v = fw.videoSignal();
        double s = 0;
        for (int i = 1; i < 256; ++i)
            s += std::abs(double(v[i]) - v[i - 1]);
        return s;
    };
    // Filters 1 and 3 average over 3 and 7 samples, as in the ApplyFilter test.
    const double off = roughness(0), f3 = roughness(1), f7 = roughness(3);
    EXPECT_LT(f3, off * 0.8);
    EXPECT_LT(f7, f3);
}

TEST(Firmware, Data64BlocksCarryVideoAndStoredCurve)
{
    Firmware fw(configFor(Model::M6));
    openWindow(fw);
    rawMeasurement(fw);
    EXPECT_EQ(readCurve(fw, 0), fw.videoSignal());
    EXPECT_EQ(readCurve(fw, 1), fw.thresholdCurveEE());
    // Power-on curve: 70 % of the uncovered line.
    const Curve thd = fw.thresholdCurveEE();
    // Sample 128 is the middle of the line. On M6 the bounds are about 410 and 512 of 1024, which
    // puts the uncovered signal itself, at 70 % for the threshold, between roughly 585 and 731.
    EXPECT_GT(thd[128], 0.4 * fw.model().fullScale);
    EXPECT_LT(thd[128], 0.5 * fw.model().fullScale);
    // An offset past the end reads zeros there instead of running off the curve.
    Words d {};
    // From offset 250 six samples are left, 250 to 255, in words 0 to 5. Words 6 to 63 lie past
    // the end.
    const auto r = ask(fw, CmdData64, 250, d);
    ASSERT_EQ(r.size(), 128u);
    EXPECT_EQ(word(r, 5), fw.videoSignal()[255]);
    EXPECT_EQ(word(r, 6), 0);
    EXPECT_EQ(word(r, 63), 0);
}

TEST(Firmware, SavingTheAutoThresholdPerFilter)
{
    for (std::uint16_t filter : { 0, 1, 2, 3 }) {
        for (std::uint16_t percent : { 50, 70, 120 }) {
            SCOPED_TRACE(::testing::Message() << "filter " << filter << " percent " << percent);
            SimConfig c = configFor(Model::M2);
            // Because of the noise each scan differs, so the expected curve must be built from the
            // very scan the save command took. No measurement may run between the save and the
            // reading of videoSignal() below.
            c.noise = 6; // a rough signal, so the filters differ
            c.objectWidth = 0;
            Firmware fw(c);
            Words d {};
            d[0] = filter;
            const auto r = ask(fw, CmdSaveAutoThd, percent, d);
            ASSERT_EQ(r.size(), 36u);
            EXPECT_EQ(word(r, 1), CmdSaveAutoThd);
            // RAM holds filter 0, so the reported video is the unfiltered scan.
            const Curve f = applyFilter(fw.videoSignal(), filter);
            Curve expect;
            // The filter comes first and the percentage second, and the division truncates: 151 at
            // 50 % gives 75. At 120 % the curve lies above the signal and is not cut at full
            // scale.
            for (int i = 0; i < 256; ++i)
                expect[i] = std::uint16_t(f[i] * percent / 100);
            EXPECT_EQ(fw.thresholdCurveEE(), expect);
            EXPECT_EQ(readCurve(fw, 1), expect);
        }
    }
}

TEST(Firmware, AutoModeUsesTheStoredCurve)
{
    SimConfig c = configFor(Model::M2);
    c.objectWidth = 0;
    Firmware fw(c);
    openWindow(fw, 2);
    Words d {};
    ask(fw, CmdSaveAutoThd, 50, d); // taught on the uncovered line
    // The object appears after teaching, so its shadow falls below a curve that was stored for the
    // bright line.
    fw.setObject(0.5, 0.25);
    Words f0 = fw.ramFrame(0);
    f0[f0::ThdMode] = 1;
    ask(fw, CmdSendRam, 0, f0);
    // Evaluation mode 2 is the width: 0.25 * 1024 = 256.
    EXPECT_NEAR(rawMeasurement(fw).mvalue, 256, 4);
    // A curve above the whole signal: everything reads dark, no edge.
    ask(fw, CmdSaveAutoThd, 200, d);
    EXPECT_EQ(rawMeasurement(fw).edcnt, 0);
    // FIXED mode ignores the stored curve.
    f0[f0::ThdMode] = 0;
    ask(fw, CmdSendRam, 0, f0);
    EXPECT_EQ(rawMeasurement(fw).edcnt, 2);
}

// One request does three things in order: it stores its data as RAM frame 0, measures with these
// settings, and replaces the setpoint by the measured value. The reply carries the frame as it
// then stands in RAM.
TEST(Firmware, TeachTakesTheRequestAndTheMeasuredValue)
{
    SimConfig c = configFor(Model::M2);
    c.objectPos = 0.5;
    c.objectWidth = 0.25;
    Firmware fw(c);
    Words f0 = fw.ramFrame(0);
    f0[f0::EEnd] = 1024;
    f0[f0::EvalMode] = 0;
    // A setpoint far from the expected 384, so it is plain whether the measurement has replaced
    // it.
    f0[f0::Setpoint] = 3;
    f0[f0::TolUp] = 17;
    const auto r = ask(fw, CmdTeach, 0, f0);
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(word(r, 1), CmdTeach);
    const Words ram = fw.ramFrame(0);
    EXPECT_EQ(ram[f0::TolUp], 17);
    EXPECT_NEAR(ram[f0::Setpoint], 384, 4);
    EXPECT_EQ(ram[f0::Setpoint], fw.lastMeasurement().mvalue);
    EXPECT_EQ(dataOf(r), ram);
    // Nothing in the window: the setpoint stays as sent.
    f0[f0::EEnd] = 100;
    ask(fw, CmdTeach, 0, f0);
    EXPECT_EQ(fw.ramFrame(0)[f0::Setpoint], 3);
}

TEST(Firmware, CalibrationWords)
{
    SimConfig c = configFor(Model::M2);
    c.objectWidth = 0.25;
    Firmware fw(c);
    openWindow(fw, 0);
    // Sends one calibration step and returns the slope and offset words from the reply. Step 1
    // starts calibrating, step 2 sets new values and step 0 ends it.
    auto calib = [&](std::uint16_t sub, std::uint16_t a = 0, std::uint16_t b = 0) {
        Words d {};
        d[0] = a;
        d[1] = b;
        const auto r = ask(fw, CmdCalib, sub, d);
        EXPECT_EQ(r.size(), 36u);
        EXPECT_EQ(word(r, 1), CmdCalib);
        return std::pair<std::uint16_t, std::uint16_t>(word(r, 3), word(r, 4));
    };
    const std::uint16_t edgeBefore = rawMeasurement(fw).mvalue;
    // Starting ignores the two 9s and reports the values in force.
    EXPECT_EQ(calib(1, 9, 9), std::make_pair(std::uint16_t(1024), std::uint16_t(32767)));
    EXPECT_TRUE(fw.calibrating());
    // While calibrating the sensor reports the object's width.
    EXPECT_NEAR(rawMeasurement(fw).mvalue, 256, 4);
    // By the micrometre formula these values turn a width of 256 into 256 * 34120 / 1024 - 54 =
    // 8476.
    EXPECT_EQ(calib(2, 34120, 32713), std::make_pair(std::uint16_t(34120), std::uint16_t(32713)));
    const Words f1 = fw.ramFrame(1);
    EXPECT_EQ(f1[f1::SlopeLo], 34120);
    EXPECT_EQ(f1[f1::SlopeHi], 0);
    EXPECT_EQ(f1[f1::OffsetLo], 32713);
    EXPECT_EQ(f1[f1::OffsetHi], 0);
    EXPECT_EQ(fw.eepromFrame(1)[f1::SlopeLo], 1024); // RAM only
    EXPECT_EQ(calib(0), std::make_pair(std::uint16_t(34120), std::uint16_t(32713)));
    EXPECT_FALSE(fw.calibrating());
    // Ending the calibration brings the chosen evaluation mode back, so the left edge is measured
    // as before.
    EXPECT_EQ(rawMeasurement(fw).mvalue, edgeBefore);
}

TEST(Firmware, AnalogExtremesAndReset)
{
    SimConfig c = configFor(Model::M2);
    Firmware fw(c);
    openWindow(fw, 3);
    Measurement m = rawMeasurement(fw);
    EXPECT_EQ(m.anaMax, m.mvalue);
    EXPECT_EQ(m.anaMin, m.mvalue);
    fw.setObject(0.3, 0.1);
    const auto low = rawMeasurement(fw).mvalue;
    fw.setObject(0.7, 0.1);
    m = rawMeasurement(fw);
    EXPECT_EQ(m.anaMax, m.mvalue);
    // The centres 0.3 and 0.7 lie near pixels 307 and 717. The minimum has to keep the earlier low
    // value while the maximum follows the new one.
    EXPECT_EQ(m.anaMin, low);
    const auto r = ask(fw, CmdResetMaxMin);
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(word(r, 1), CmdResetMaxMin);
    // The start values are deliberately the wrong way round, maximum 1 and minimum 1023, so the
    // next measurement between them replaces both.
    EXPECT_EQ(word(r, 3), 1);
    EXPECT_EQ(word(r, 4), 1023);
    // Right after a reset the first measurement sets both.
    m = rawMeasurement(fw);
    EXPECT_EQ(m.anaMax, m.mvalue);
    EXPECT_EQ(m.anaMin, m.mvalue);
    // A scan without edges leaves them alone.
    fw.setObject(0.5, 0);
    m = rawMeasurement(fw);
    EXPECT_EQ(m.edcnt, 0);
    EXPECT_GT(m.anaMax, 1);
}

TEST(Firmware, RecorderFrames)
{
    for (bool as19 : { false, true }) {
        SimConfig c = configFor(Model::M3);
        c.recordAs19 = as19;
        Firmware fw(c);
        openWindow(fw, 2);
        const auto r = ask(fw, CmdRecord, 0, fw.ramFrame(0));
        ASSERT_EQ(r.size(), 36u);
        EXPECT_EQ(word(r, 0), 0x00AA);
        EXPECT_EQ(word(r, 1), as19 ? 19 : 18);
        // Reads the stored result instead of measuring again, as another scan would raise helpvar
        // and no longer match the reply.
        const Measurement m = fw.lastMeasurement();
        EXPECT_EQ(word(r, 2), m.mvalue);
        EXPECT_EQ(word(r, 3), m.ledge);
        EXPECT_EQ(word(r, 4), m.redge);
        EXPECT_EQ(word(r, 5), m.umValue & 0xFFFF);
        EXPECT_EQ(word(r, 6), m.umValue >> 16);
        EXPECT_EQ(word(r, 7), m.edcnt);
        EXPECT_EQ(word(r, 8), m.helpvar);
        // The default object covers a quarter of the line: 0.25 * 1536 = 384, within one sample of
        // 6 pixels.
        EXPECT_NEAR(m.mvalue, 0.25 * 1536, 6);
        // Every frame is a fresh scan.
        ask(fw, CmdRecord);
        // helpvar counts scans, so a step of exactly 1 shows that the second request scanned once,
        // although it carried no settings of its own.
        EXPECT_EQ(fw.lastMeasurement().helpvar, m.helpvar + 1);
    }
}

TEST(Firmware, OutputModeFromRam)
{
    Firmware fw;
    for (int mode : { 0, 1, 2, 3, 4, 5, 999 }) {
        Words f1 = fw.ramFrame(1);
        f1[f1::OutputMode] = std::uint16_t(mode);
        ask(fw, CmdSendRam, 1, f1);
        // Modes 0 to 4 are taken as they are. Anything higher, here 5 and 999, falls back to 0.
        EXPECT_EQ(fw.outputMode(), mode <= 4 ? mode : 0) << mode;
    }
    const auto r = fw.autonomousFrame();
    // A frame the sensor sends by itself has the same command code as a recorder reply in the
    // default setting.
    EXPECT_EQ(word(r, 1), 18);
}

TEST(Firmware, XFlashEraseAndWrite)
{
    Firmware fw;
    Words d {};
    // The first data word is the page and the next eight are the contents. The address within the
    // page travels in the request's argument.
    d[0] = 2;
    for (int k = 0; k < 8; ++k)
        d[1 + k] = std::uint16_t(100 + k);
    auto r = ask(fw, CmdXFlashWrite, 8, d);
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(word(r, 1), CmdXFlashWrite);
    EXPECT_EQ(word(r, 3), 8); // address
    EXPECT_EQ(word(r, 4), 2); // page
    auto page = fw.xflashPage(2);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(page[8 + k], 100 + k);
    // Addresses 8 to 15 were written. Their neighbours 7 and 16 must still hold 0xFFFF, the value
    // of an erased word.
    EXPECT_EQ(page[7], 0xFFFF);
    EXPECT_EQ(page[16], 0xFFFF);

    // Near the end of a page only what fits is written.
    d[0] = 9;
    r = ask(fw, CmdXFlashWrite, 252, d);
    EXPECT_EQ(word(r, 3), 252);
    EXPECT_EQ(word(r, 4), 9);
    page = fw.xflashPage(9);
    // Addresses 252 to 255 take the first four words, 100 to 103. The other four are dropped and
    // do not wrap to the start of the page.
    EXPECT_EQ(page[252], 100);
    EXPECT_EQ(page[255], 103);
    // A page that does not exist is confirmed but changes nothing.
    d[0] = 999;
    r = ask(fw, CmdXFlashWrite, 0, d);
    EXPECT_EQ(word(r, 4), 999);

    // An erase request with one word off the pattern is ignored.
    Words erase;
    // Erasing needs the pattern in all 15 data words, so a stray or damaged request cannot wipe
    // the pages.
    erase.fill(kXFlashErasePattern);
    erase[14] = 0;
    EXPECT_TRUE(ask(fw, CmdXFlashClear, 0, erase).empty());
    EXPECT_EQ(fw.xflashPage(2)[8], 100);
    erase.fill(kXFlashErasePattern);
    r = ask(fw, CmdXFlashClear, 0, erase);
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(word(r, 1), CmdXFlashClear);
    for (int p = 0; p < Firmware::kXFlashPages; ++p) {
        for (std::uint16_t v : fw.xflashPage(p))
            ASSERT_EQ(v, 0xFFFF) << "page " << p;
    }
}

TEST(Firmware, DriftMovesTheObjectOverTime)
{
    SimConfig c = configFor(Model::M2);
    c.drift = true;
    Firmware fw(c);
    openWindow(fw, 3);
    // Calls handle() directly because ask() passes no time. Word 4 of the raw reply is the
    // measured value, here the object's centre.
    auto at = [&](double t) {
        const auto req = request(CmdGetRaw, 0);
        return word(fw.handle(req.data(), t), 4);
    };
    const auto a = at(0.0), b = at(3.0), again = at(12.0);
    EXPECT_GT(std::abs(int(b) - int(a)), 40);
    // At time 12 the object is back where it was at 0, while at 3 it was more than 40 pixels away,
    // so the movement repeats and does not run off the line.
    EXPECT_NEAR(again, a, 2);
}

TEST(Firmware, RandomRequestsNeverBreakIt)
{
    for (Model model : { Model::M1, Model::M5, Model::Unknown }) {
        SimConfig c = configFor(model);
        c.noise = 3;
        c.drift = true;
        Firmware fw(c);
        // The fixed seed makes a failure repeatable.
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
        const std::uint16_t known[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 18, 101, 102 };
        for (int n = 0; n < 20000; ++n) {
            std::uint8_t req[36];
            for (auto &b : req)
                b = std::uint8_t(byte(rng));
            req[0] = 0;
            req[1] = 0x55;
            // About 80 % of the requests get a known command so that the random arguments and data
            // reach its handler. The rest keep a random code and mostly test the rejection.
            if (pick(rng) < 8) {
                // There are 16 known codes and 256 byte values, so the remainder picks each code
                // equally often. They all fit into one byte, which is why the high byte is
                // cleared.
                const std::uint16_t cmd = known[byte(rng) % std::size(known)];
                req[2] = 0;
                req[3] = std::uint8_t(cmd);
            }
            const auto r = fw.handle(req, n * 0.01);
            // The allowed sizes are no answer, a normal reply, the version text and a curve block.
            ASSERT_TRUE(r.empty() || r.size() == 36 || r.size() == 72 || r.size() == 128)
                << r.size();
        }
        // Still answering normally afterwards.
        const auto hw = ask(fw, CmdHardware);
        ASSERT_EQ(hw.size(), 36u);
        // The identity comes from the model and must survive whatever the random requests wrote
        // into memory.
        EXPECT_EQ(word(hw, 2), modelInfo(model).ccdtype);
    }
}

TEST(RequestFramer, RandomBytesNeverBreakIt)
{
    RequestFramer fr(0.5);
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 80);
    std::vector<RequestFramer::Event> ev;
    double t = 0;
    std::size_t total = 0, accounted = 0;
    for (int n = 0; n < 5000; ++n) {
        std::vector<std::uint8_t> chunk(std::size_t(len(rng)));
        for (auto &b : chunk)
            b = std::uint8_t(byte(rng) < 128 ? (byte(rng) & 1 ? 0x00 : 0x55) : byte(rng));
        total += chunk.size();
        // Every 50th chunk comes after a pause of 0.7, longer than the 0.5 given to the framer,
        // and the others follow after 0.01. Both cases can therefore hit a half-received frame.
        t += (n % 50 == 0) ? 0.7 : 0.01;
        fr.feed(chunk.data(), chunk.size(), t, ev);
    }
    // Bytes still waiting for the rest of a frame are released here. Without this the final count
    // could fall short of the total.
    fr.flush(t + 1, ev);
    for (const auto &e : ev) {
        if (!e.stray) {
            ASSERT_EQ(e.bytes.size(), 36u);
            ASSERT_EQ(e.bytes[0], 0x00);
            ASSERT_EQ(e.bytes[1], 0x55);
        }
        // The events of all calls are gathered in one list, so their lengths can be added up and
        // compared with what was fed in. A lost or doubled byte breaks the balance.
        accounted += e.bytes.size();
    }
    EXPECT_EQ(accounted, total); // every byte is either in a frame or in a stray run
}
