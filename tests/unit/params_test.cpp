// The parameter set: defaults, frame packing, range corrections, the panel exchange and the
// sensor identification that sets the line geometry they depend on.
#include "calib/calib.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "shell/shell.h"
#include "views/views.h"

#include <QDoubleSpinBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// --- frame packing ---------------------------------------------------------------------------

void numberParameters()
{
    // Each word holds 1000 plus its own index, so a value found in a frame tells which word it
    // came from.
    for (int i = 0; i < 34; ++i)
        parameter[i] = std::uint16_t(1000 + i);
}

// Packs and unpacks each frame against the same table, so both directions must agree on the order.
// In frame 1, for example, pp[11] takes 1030 from word 30, and on the way back its 0xA00B lands in
// word 30 again.
TEST(Packing, FramesCarryTheirParameterWordsBothWays)
{
    struct Case
    {
        std::uint16_t frame;
        // Position is the index in pp, value the index in parameter. Frame 1 leaves out word 29,
        // so from pp[11] on the two run one step further apart.
        int words[15];
    };
    const Case cases[] = {
        { 0, { 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 } },
        { 1, { 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 32, 33 } },
        { 2,
            { 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30, 31, 32,
                33 } }, // any other is frame 1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        numberParameters();
        // A frame carries 15 words; this marker behind them shows whether packing writes one too
        // many.
        pp[15] = 0xBEEF;
        CopyVarsToPP(c.frame);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(1000 + c.words[i], pp[i]) << "pp[" << i << "]";
        EXPECT_EQ(0xBEEF, pp[15]);

        // 0xA000 and up cannot be mistaken for the 1000 to 1033 still in the parameter words.
        for (int i = 0; i < 15; ++i)
            pp[i] = std::uint16_t(0xA000 + i);
        CopyPPtoVars(c.frame);
        bool carried[34] = {};
        for (int i = 0; i < 15; ++i) {
            EXPECT_EQ(0xA000 + i, parameter[c.words[i]]) << "parameter[" << c.words[i] << "]";
            carried[c.words[i]] = true;
        }
        // Words outside the frame must keep their numbers, since the other frame or the program
        // itself supplies them.
        for (int k = 0; k < 34; ++k)
            if (!carried[k]) {
                EXPECT_EQ(1000 + k, parameter[k]) << "parameter[" << k << "] is not in the frame";
            }
    }
}

TEST(Packing, MeasurementFramesSpreadOverTheMeasurementValues)
{
    for (int i = 0; i < 16; ++i)
        pp[i] = std::uint16_t(100 + i);
    // The two halves of a 32-bit value, low word first: 0x5678 and 0x0002 give 0x00025678.
    pp[3] = 0x5678;
    pp[4] = 0x0002;
    CopyPPtoRAW36();
    // The setpoint, parameter[9], is among the targets: a measurement frame with pp[5] = 105
    // overwrites it.
    const std::uint16_t raw[] = { Ledge, Redge, Mvalue, parameter[9], tol, edcnt, mvstart, mvend,
        dynpow, anaMax, anaMin, instate, videoMax, helpvar };
    // Words 3 and 4 are left out because together they make up umValue, checked on its own below.
    const int rawWords[] = { 0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(100 + rawWords[i], raw[i]) << "data word " << rawWords[i];
    EXPECT_EQ(0x00025678u, umValue);

    for (int i = 0; i < 16; ++i)
        pp[i] = std::uint16_t(200 + i);
    // With a high word of 0 the joined value is just the low word. This short frame also starts
    // with Mvalue before the two edges, whereas the long one has it after them.
    pp[3] = 1234;
    pp[4] = 0;
    CopyPPtoRAW18();
    EXPECT_EQ(200, Mvalue);
    EXPECT_EQ(201, Ledge);
    EXPECT_EQ(202, Redge);
    EXPECT_EQ(1234u, umValue);
    EXPECT_EQ(205, edcnt);
    EXPECT_EQ(206, helpvar);
}

// --- range corrections -----------------------------------------------------------------------

TEST(Ranges, EachWordIsCorrectedAsTabled)
{
    struct Case
    {
        int word;
        std::uint16_t in;
        std::uint16_t out;
    };
    // The line length bounds words 7, 8 and 10, so their cases sit on either side of 2048.
    constexpr std::uint16_t virt = 2048;
    // Out of range does not always mean cut to the nearest limit. Power 1001 becomes 500 and not
    // 1000, and word 14 falls back to 0 from 8, while word 6 stops at its top value 4. Word 8 even
    // differs by side: 2049 becomes 2048, but 0 becomes 256. Word 11 has a lower limit only.
    const Case cases[] = {
        { 3, 1000, 1000 },
        { 3, 1001, 500 },
        { 14, 7, 7 },
        { 14, 8, 0 },
        { 5, 1, 1 },
        { 5, 2, 1 },
        { 6, 3, 3 },
        { 6, 4, 4 },
        { 6, 5, 4 },
        { 6, 65535, 4 },
        { 10, 2048, 2048 },
        { 10, 2049, 2048 },
        { 10, 0, 1 },
        { 11, 0, 1 },
        { 11, 65535, 65535 },
        { 17, 1, 1 },
        { 17, 2, 0 },
        { 7, 2048, 2048 },
        { 7, 2049, 1 },
        { 7, 0, 0 },
        { 8, 2048, 2048 },
        { 8, 2049, 2048 },
        { 8, 0, 256 },
        { 13, 2, 2 },
        { 13, 3, 0 },
        { 16, 3, 3 },
        { 16, 4, 3 },
        { 12, 256, 256 },
        { 12, 257, 256 },
        { 4, 1, 1 },
        { 4, 2, 1 },
        { 20, 4, 4 },
        { 20, 5, 0 },
        { 18, 950, 950 },
        { 18, 951, 950 },
        { 18, 10, 10 },
        { 18, 9, 10 },
        { 19, 951, 950 },
        { 19, 0, 10 },
        { 19, 70, 70 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "word " << c.word << " = " << c.in);
        std::uint16_t words[34];
        for (int i = 0; i < 34; ++i)
            words[i] = std::uint16_t(i == 8 ? 512 : 1); // in range everywhere
        // Only this word takes the tabled input, after the neutral filling, so that the filling
        // cannot overwrite it.
        words[c.word] = c.in;
        CorrectParameterRanges(words, virt);
        EXPECT_EQ(c.out, words[c.word]);
    }
}

TEST(Ranges, WordsWithoutARuleAreShownAsReceived)
{
    std::uint16_t words[34];
    for (int i = 0; i < 34; ++i)
        words[i] = 0xFFFF;
    CorrectParameterRanges(words, 1024);
    // Word 11 belongs in this list although 0 is corrected to 1 there, because it has no upper
    // limit.
    for (int k : { 0, 1, 2, 9, 11, 15, 21, 22, 23, 28, 29, 30, 31, 32, 33 })
        EXPECT_EQ(0xFFFF, words[k]) << "word " << k;
    EXPECT_EQ(1, words[7]) << "E-BEG beyond the line becomes 1, not the line end";
    EXPECT_EQ(1024, words[8]);
    EXPECT_EQ(1024, words[10]);
}

// --- panels ----------------------------------------------------------------------------------

class PanelFixture : public ::testing::Test
{
protected:
    // Loading comes before InitVars, which reads the controls. A failed load ends the set-up at
    // once, before they are used.
    void SetUp() override
    {
        ASSERT_EQ(0, LoadPanels());
        InitVars();
    }
    // The clock is reset here too, so a test that stops early at a failed assertion cannot leave
    // its fake clock to the next one.
    void TearDown() override
    {
        SetTimerSource(nullptr);
        DiscardPanels();
    }

    static bool dimmed(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, ATTR_DIMMED, &v);
        return v != 0;
    }
    static bool visible(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, ATTR_VISIBLE, &v);
        return v != 0;
    }
    static std::string hwLine(int line)
    {
        std::string s;
        GetTextBoxLine(pCalib, CALIB_HWINFO, line, &s);
        return s;
    }
    // The text of a switch is read by setting its position first, so the switch stays at the given
    // value afterwards. Reading it into a string gives the on or off text instead of the number.
    static std::string switchText(int value)
    {
        SetCtrlVal(pPara2, PARA2_BINSWopmode, value);
        std::string s;
        GetCtrlVal(pPara2, PARA2_BINSWopmode, &s);
        return s;
    }
    // Reads into a double whatever the control's own number type is, so whole-number and
    // fractional controls share one helper.
    static double number(int panel, int control)
    {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
};

// --- InitVars --------------------------------------------------------------------------------

using InitVarsTest = PanelFixture;

TEST_F(InitVarsTest, WordsWithoutControlsKeepDefaultsAndTheOthersTakeThePanel)
{
    EXPECT_EQ(85, parameter[0]);
    EXPECT_EQ(1, parameter[1]);
    EXPECT_EQ(0, parameter[2]);
    EXPECT_EQ(1, parameter[4]);
    for (int k = 22; k <= 29; ++k)
        EXPECT_EQ(0, parameter[k]) << k;
    // The resource's initial values are the defaults, so both routes agree.
    const std::uint16_t expected[] = { 500, 1, 1, 1, 1, 1024, 512, 100, 100, // words 3..11
        1, 0, 0, 0, 1, 0, 40, 70 };                                          // words 12..19
    for (int k = 3; k <= 19; ++k)
        EXPECT_EQ(expected[k - 3], parameter[k]) << k;
    // A 32-bit parameter takes two words: 30 and 31 hold the slope as 1024ths, so 1024 is 1.0.
    // Words 32 and 33 hold the offset with 32767 added, so 32767 is 0.
    EXPECT_EQ(1024u, ParamU32(30));
    EXPECT_EQ(32767u, ParamU32(32));

    // A control changed before the read wins over the default.
    SetCtrlVal(pPara2, PARA2_SLIDEpower, 700);
    // A slope of 2.0 must arrive as 2.0 * 1024 = 2048.
    SetCtrlVal(pCalib, CALIB_SLOPE, 2.0);
    InitVars();
    EXPECT_EQ(700, parameter[3]);
    EXPECT_EQ(2048u, ParamU32(30));

    // State that InitVars sets without asking the panel, including the starting point for a
    // program that has not identified a sensor yet.
    EXPECT_EQ(RAM, target);
    EXPECT_EQ(1, stop_flag);
    EXPECT_EQ(255, ADCMAX);
    EXPECT_EQ(4096, ccdvirtpixel);
    EXPECT_EQ(0, HWTYPE);
    EXPECT_EQ("T-VEX-MR-Razud", szSoftName);
    EXPECT_EQ("Version 3.03", szSoftVersion);
}

TEST_F(InitVarsTest, BarGraphCursorsToleranceBandAndArrays)
{
    // Three different values, so that a swap of setpoint and tolerances would show in the graph.
    SetCtrlVal(pPara2, PARA2_NEDITTeach, 50);
    SetCtrlVal(pPara1, PARA1_NEDITTolerance, 80);
    SetCtrlVal(pPara1, PARA1_NEDITToleranceUP, 30);
    InitVars();
    const GraphInfo g = GetGraphInfo(pPA, PA_BARGRAPH);
    ASSERT_EQ(1u, g.plots.size());
    // The upper tolerance makes the left edge, with its sign turned: 30 becomes -30, and the other
    // tolerance gives 80 on the right.
    const PlotRecord &band = g.plots[0];
    EXPECT_EQ(PlotRecord::RECT, band.kind);
    EXPECT_EQ((std::vector<double> { -30.0, 80.0 }), band.x) << "drawn once, unclamped";
    EXPECT_EQ((std::vector<double> { 0.0, 0.25 }), band.y);
    EXPECT_EQ(0x00FF00, band.colour);
    EXPECT_EQ(0x00FF00, band.fillColour);
    // Cursor 0 stands at the setpoint; cursors 1 and 2 stand at the evaluation limits, words 7 and
    // 8, here at their defaults 1 and 1024.
    EXPECT_EQ(50.0, g.cursorX[0]);
    EXPECT_EQ(1.0, g.cursorX[1]);
    EXPECT_EQ(1024.0, g.cursorX[2]);
    for (double y : g.cursorY)
        EXPECT_EQ(1.0, y);

    EXPECT_EQ(0.0, xArray[0]);
    // 256 sample positions with a step of 4: 255 * 4 = 1020.
    EXPECT_EQ(1020.0, xArray[255]);
    // The default threshold of 40 is taken as a percentage of the full scale of 255, in whole
    // numbers: 10200 / 100 = 102. The stored curve starts out equal to it.
    EXPECT_EQ(255 * 40 / 100, thdArray[0]);
    EXPECT_EQ(thdArray[200], thdArrayEE[200]);
    EXPECT_EQ(0, linArray[2047]);
}

// --- panel value exchange --------------------------------------------------------------------

using PanelValuesTest = PanelFixture;

TEST_F(PanelValuesTest, GetPanelValuesReadsEveryControlIntoItsWord)
{
    struct Ctrl
    {
        int panel, control, value, word;
    };
    // Words 17 to 19 are missing because the threshold slider feeds one of two words, depending on
    // the mode; that is checked separately below.
    const Ctrl ctrls[] = {
        { pPA, PA_NEDITEdgeLeft, 11, 7 },
        { pPA, PA_NEDITEdgeRight, 900, 8 },
        { pPara1, PARA1_DROPanaMode, 4, 14 },
        { pPara1, PARA1_DROPpolarity, 0, 5 },
        { pPara1, PARA1_DROPevalmode, 3, 6 },
        { pPara1, PARA1_NEDITToleranceUP, 21, 10 },
        { pPara1, PARA1_NEDITTolerance, 22, 11 },
        { pPara1, PARA1_DROPhardware, 2, 16 },
        { pPara1, PARA1_DROPtrigmode, 2, 13 },
        { pPara1, PARA1_DROPaverage, 64, 12 },
        { pPara2, PARA2_SLIDEpower, 321, 3 },
        { pPara2, PARA2_BINSWopmode, 1, 15 },
        { pPara2, PARA2_NEDITTeach, 777, 9 },
        { pPara2, PARA2_DROP_Filtertype, 3, 21 },
        { pRec, REC_DROPrs232mode, 4, 20 },
    };
    // All controls are set before the single read, so a control read into the wrong word cannot
    // hide behind a later one.
    for (const Ctrl &c : ctrls)
        ASSERT_EQ(0, SetCtrlVal(c.panel, c.control, c.value)) << c.word;
    SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, 123);
    // The curve is worked out again on each read from the present full scale: 1024 * 123 / 100 =
    // 1259 in whole numbers. It is not cut to the full scale.
    ADCMAX = 1024;
    GetPanelValues();
    for (const Ctrl &c : ctrls)
        EXPECT_EQ(c.value, parameter[c.word]) << "word " << c.word;
    EXPECT_EQ(123, parameter[18]) << "FIXED mode: the slider is word 18";
    EXPECT_EQ(70, parameter[19]);
    for (int i : { 0, 255 })
        EXPECT_EQ(1024 * 123 / 100, thdArray[i]);

    // AUTO mode: the slider goes to word 19 and word 18 keeps its value.
    SetCtrlVal(pPara2, PARA2_DROPvthdmode, 1);
    // The mode has to be known before the slider is assigned. 456 must reach word 19 although word
    // 18 still holds 123 from the read before.
    SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, 456);
    GetPanelValues();
    EXPECT_EQ(123, parameter[18]);
    EXPECT_EQ(456, parameter[19]);
}

TEST_F(PanelValuesTest, SlopeAndOffsetConversions)
{
    struct Case
    {
        double slope, offset;
        std::uint32_t slopeWord, offsetWord;
    };
    // The word is the slope times 1024 with the fraction dropped, 2.0005 giving 2048.512 and so
    // 2048, unless the typed number is how the next word is displayed. 63.999 gives 65534.976 but
    // is the four-decimal form of 65535 / 1024, so it reads as 65535. The offset gets 32767 added
    // and loses its fraction: -2.5 gives 32764.5 and so 32764.
    const Case cases[] = {
        { 1.0, 0.0, 1024, 32767 }, { 0.5, 10.0, 512, 32777 }, { 2.0005, -2.5, 2048, 32764 },
        { 0.0, 32768.0, 0, 65535 }, { 63.999, -32767.0, 65535, 0 }, // how 65535 shows
        { 0.9989, 0.0, 1022, 32767 }, // typed, short of 1023 by more than a shown digit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.slope << " / " << c.offset);
        SetCtrlVal(pCalib, CALIB_SLOPE, c.slope);
        SetCtrlVal(pCalib, CALIB_OFFSET, c.offset);
        GetPanelValues();
        EXPECT_EQ(c.slopeWord, ParamU32(30));
        EXPECT_EQ(c.offsetWord, ParamU32(32));
    }

    // Words to panel: 32-bit values, low word first.
    SetParamU32(30, 3 * 1024 + 256);
    // The offset word is 34267; taking 32767 away again leaves 1500 for the panel.
    SetParamU32(32, 32767 + 1500);
    SetPanelValues();
    // 3 * 1024 + 256 = 3328, and 3328 / 1024 = 3.25.
    EXPECT_DOUBLE_EQ(3.25, number(pCalib, CALIB_SLOPE));
    EXPECT_DOUBLE_EQ(1500.0, number(pCalib, CALIB_OFFSET));
    SetParamU32(32, 32767 - 1500);
    SetPanelValues();
    EXPECT_DOUBLE_EQ(-1500.0, number(pCalib, CALIB_OFFSET));
}

// The slope box shows four decimals, coarser than the word's 1/1024 steps: what it shows for a
// word received from the sensor must read back as that word, or a SEND of any other parameter
// would change the sensor's calibration.
TEST_F(PanelValuesTest, EverySlopeWordSurvivesTheRoundTripThroughThePanel)
{
    int changed = 0;
    for (std::uint32_t word = 0; word <= 65535; ++word) {
        // Dividing a 16-bit word by 1024 is exact even as a float, so the digits are lost only in
        // the box itself.
        SetCtrlVal(pCalib, CALIB_SLOPE, double(float(double(word) / 1024.0)));
        GetPanelValues();
        // The counter goes up for mismatches only, as && stops before it otherwise. All mismatches
        // are counted, but just the first five are printed, which keeps a broken conversion from
        // flooding the output.
        if (ParamU32(30) != word && ++changed <= 5)
            ADD_FAILURE() << "slope word " << word << " came back as " << ParamU32(30);
    }
    EXPECT_EQ(0, changed);

    // The whole way: received, shown, read back for a SEND.
    for (std::uint32_t word : { 7u, 1023u, 1997u, 16256u }) {
        // Word 7 shows why dropping the fraction is not enough: 7 / 1024 is displayed as 0.0068,
        // and 0.0068 * 1024 = 6.96 would come back as 6.
        SetParamU32(30, word);
        SetPanelValues();
        GetPanelValues();
        // Word 7 shows why dropping the fraction is not enough: 7 / 1024 is displayed as 0.0068,
        // and 0.0068 * 1024 = 6.96 would come back as 6.
        EXPECT_EQ(word, ParamU32(30));
    }
}

TEST_F(PanelValuesTest, OffsetBelowTheRangeNeverWrapsToAHugeWord)
{
    SetCtrlVal(pCalib, CALIB_OFFSET, -40000.0);
    EXPECT_DOUBLE_EQ(-32767.0, number(pCalib, CALIB_OFFSET)) << "the resource keeps the range";
    // Should a value get past the control's range, the word still stops at zero.
    auto *box = qobject_cast<QDoubleSpinBox *>(CtrlWidget(pCalib, CALIB_OFFSET));
    ASSERT_NE(nullptr, box);
    box->setMinimum(-100000.0);
    SetCtrlVal(pCalib, CALIB_OFFSET, -40000.0);
    // -40000 + 32767 = -7233, which as an unsigned 32-bit number would be 4294960063.
    GetPanelValues();
    EXPECT_EQ(0u, ParamU32(32));
}

TEST_F(PanelValuesTest, SetPanelValuesShowsTheCorrectedSet)
{
    parameter[3] = 1500;  // power
    parameter[8] = 0;     // E-END
    parameter[7] = 5000;  // E-BEG beyond the line
    parameter[6] = 9;     // evaluation mode
    parameter[13] = 7;    // trigger mode
    parameter[9] = 65000; // setpoint, shown as received
    parameter[18] = 5;    // threshold
    ccdvirtpixel = 4096;
    SetPanelValues();
    // The correction is written back to the parameter word as well as shown, so panel and set stay
    // equal.
    EXPECT_EQ(500, parameter[3]);
    EXPECT_EQ(500.0, number(pPara2, PARA2_SLIDEpower));
    EXPECT_EQ(256.0, number(pPA, PA_NEDITEdgeRight));
    EXPECT_EQ(1.0, number(pPA, PA_NEDITEdgeLeft));
    EXPECT_EQ(4.0, number(pPara1, PARA1_DROPevalmode));
    EXPECT_EQ(0.0, number(pPara1, PARA1_DROPtrigmode));
    EXPECT_EQ(65000.0, number(pPara2, PARA2_NEDITTeach));
    // The threshold mode is still FIXED by default, so the slider shows word 18, raised from 5 to
    // its lower limit of 10.
    EXPECT_EQ(10.0, number(pPara2, PARA2_SLIDEVideoThreshold));

    // What is shown reads back as the corrected set.
    std::uint16_t shown[34];
    // Copied first, because the read below overwrites the same array it is compared with.
    std::memcpy(shown, parameter, sizeof shown);
    GetPanelValues();
    for (int k = 3; k <= 21; ++k)
        EXPECT_EQ(shown[k], parameter[k]) << "word " << k;
}

TEST_F(PanelValuesTest, ThresholdModeSelectsSliderWordButtonsAndCurve)
{
    ADCMAX = 1024;
    parameter[18] = 50;
    parameter[19] = 300;
    // The stored curve gets a value that no percentage here produces, so it is clear which curve
    // was drawn.
    thdArrayEE[0] = 999;

    parameter[17] = 0;
    SetPanelValues();
    EXPECT_EQ(50.0, number(pPara2, PARA2_SLIDEVideoThreshold));
    EXPECT_TRUE(dimmed(pPara2, PARA2_CBTNSaveThreshold));
    EXPECT_TRUE(dimmed(pPara2, PARA2_CBTNGetThreshold));
    // 1024 * 50 / 100 = 512 along the whole curve.
    EXPECT_EQ(512, thdArray[0]);
    EXPECT_EQ(512, thdArray[255]);
    // The threshold is the second plot of the video graph. If there are not exactly two plots the
    // answer is -1, which matches neither curve.
    const auto thresholdDrawn = []() {
        const GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
        return g.plots.size() == 2 ? g.plots[1].y.at(0) : -1.0;
    };
    EXPECT_EQ(512.0, thresholdDrawn()) << "the fixed curve, filled before it is drawn";

    parameter[17] = 1;
    SetPanelValues();
    // Only the slider and the buttons change sides with the mode; word 19 is now shown.
    EXPECT_EQ(300.0, number(pPara2, PARA2_SLIDEVideoThreshold));
    EXPECT_FALSE(dimmed(pPara2, PARA2_CBTNSaveThreshold));
    EXPECT_FALSE(dimmed(pPara2, PARA2_CBTNGetThreshold));
    EXPECT_EQ(512, thdArray[0]) << "the fixed curve follows word 18 in every mode";
    EXPECT_EQ(999, thdArrayEE[0]);
    EXPECT_EQ(999.0, thresholdDrawn()) << "AUTO draws the stored curve";
}

TEST_F(PanelValuesTest, DependentDimmingAndVisibility)
{
    struct Case
    {
        const char *name;
        std::uint16_t ccd;
        std::uint16_t opmode, vthd, hwmode, ana, rs232;
        bool thdButtonsDimmed, filterDimmed, tolDimmed, anaVisible, incDimmed;
    };
    // The threshold buttons need AUTO mode, and the comparator position of the switch dims them
    // even then. That position also dims the filter and threshold mode boxes, but for type 1 the
    // switch has no such effect: the last row has opmode 1 and nothing of this is dimmed. Among
    // the rs232 values, 1 and 4 dim the time box and 0 leaves it open.
    const Case cases[] = {
        { "comparator on M2", 101, 1, 1, 0, 2, 0, true, true, false, true, false },
        { "analog mode on M2, AUTO", 101, 0, 1, 1, 1, 1, false, false, true, false, true },
        { "analog mode on M2, FIXED", 101, 0, 0, 3, 7, 4, true, false, true, true, true },
        { "switch ignored on M1", 1, 1, 1, 2, 0, 0, false, false, false, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be set before the call, since the same operating mode word dims differently from
        // one sensor type to another.
        ccdtype = c.ccd;
        parameter[15] = c.opmode;
        parameter[17] = c.vthd;
        parameter[16] = c.hwmode;
        parameter[14] = c.ana;
        parameter[20] = c.rs232;
        SetPanelValues();
        EXPECT_EQ(c.thdButtonsDimmed, dimmed(pPara2, PARA2_CBTNSaveThreshold));
        EXPECT_EQ(c.thdButtonsDimmed, dimmed(pPara2, PARA2_CBTNGetThreshold));
        EXPECT_EQ(c.filterDimmed, dimmed(pPara2, PARA2_DROP_Filtertype));
        EXPECT_EQ(c.filterDimmed, dimmed(pPara2, PARA2_DROPvthdmode));
        EXPECT_EQ(c.tolDimmed, dimmed(pPara1, PARA1_NEDITToleranceUP));
        EXPECT_EQ(c.tolDimmed, dimmed(pPara1, PARA1_NEDITTolerance));
        // These five controls appear and vanish as one group.
        for (int ctrl : { PA_ANAOUT, PA_ANAMAX, PA_ANAMIN, PA_ButtonReset, PA_ANAGROUP })
            EXPECT_EQ(c.anaVisible, visible(pPA, ctrl)) << ctrl;
        EXPECT_EQ(c.incDimmed, dimmed(pRec, REC_NUMinctime));
    }
}

TEST_F(PanelValuesTest, BarGraphAxisCursorsGreyBandAndToleranceMillimetres)
{
    ccdvirtpixel = 2048;
    parameter[7] = 100;
    parameter[8] = 1900;
    parameter[10] = 200;
    parameter[11] = 50;
    SetParamU32(30, 2048 * 5); // 10 µm per pixel
    // Removes the band that InitVars drew, so that the grey bar is plot 0.
    DeleteGraphPlot(pPA, PA_BARGRAPH, -1);
    SetPanelValues();
    const GraphInfo g = GetGraphInfo(pPA, PA_BARGRAPH);
    EXPECT_EQ(1.0, g.xMin);
    EXPECT_EQ(2048.0, g.xMax);
    EXPECT_EQ(100.0, g.cursorX[1]);
    EXPECT_EQ(1900.0, g.cursorX[2]);
    EXPECT_EQ(0.75, g.cursorY[1]);
    EXPECT_EQ(0.75, g.cursorY[2]);
    ASSERT_EQ(1u, g.plots.size());
    // The grey bar covers the whole line and full height, not just the stretch between the two
    // cursors.
    EXPECT_EQ((std::vector<double> { 0.0, 2048.0 }), g.plots[0].x);
    EXPECT_EQ((std::vector<double> { 0.0, 1.0 }), g.plots[0].y);
    EXPECT_EQ(0xA0A0A0, g.plots[0].colour);
    EXPECT_EQ(0xA0A0A0, g.plots[0].fillColour);
    // Slope word times pixels, divided by 1024 for the word's scale and by 1000 from µm to mm:
    // 10240 * 200 / 1024000 = 2.0 mm, and 0.5 mm for the 50 pixels below.
    EXPECT_DOUBLE_EQ(10240.0 * 200 / 1024000.0, number(pPA, PA_TOLUP_MM));
    EXPECT_DOUBLE_EQ(10240.0 * 50 / 1024000.0, number(pPA, PA_TOLLO_MM));
}

// Each read added a grey bar that stayed until the next live frame: a thousand reads made the
// bar graph draw a thousand bars.
TEST_F(PanelValuesTest, EveryReadReplacesTheGreyBarOfTheReadBefore)
{
    // Counts by fill colour, so the green tolerance band does not count as a grey bar.
    auto greyBars = [] {
        int n = 0;
        for (const PlotRecord &p : GetGraphInfo(pPA, PA_BARGRAPH).plots)
            n += p.kind == PlotRecord::RECT && p.fillColour == 0xA0A0A0;
        return n;
    };
    // Looks at the widget itself: the plot list could be right while drawing items piled up behind
    // it.
    auto items
        = [] { return qobject_cast<QCustomPlot *>(CtrlWidget(pPA, PA_BARGRAPH))->itemCount(); };
    // The first read sets the level; the thousand after it may add neither plots nor items.
    SetPanelValues();
    const std::size_t plots = GetGraphInfo(pPA, PA_BARGRAPH).plots.size();
    const int itemsAfterOne = items();
    for (int i = 0; i < 1000; ++i)
        SetPanelValues();
    EXPECT_EQ(1, greyBars());
    EXPECT_EQ(plots, GetGraphInfo(pPA, PA_BARGRAPH).plots.size()) << "the band of InitVars stays";
    EXPECT_EQ(itemsAfterOne, items()) << "no item is made for a read";

    // A live frame takes the bar away; the next read draws it again, once.
    Ledge = 100;
    // With the two edges set, the call below draws as it would for a live frame.
    Redge = 300;
    edcnt = 2;
    PlotVIDEOBarGraph();
    EXPECT_EQ(0, greyBars());
    SetPanelValues();
    SetPanelValues();
    EXPECT_EQ(1, greyBars());
}

// --- identification --------------------------------------------------------------------------

struct HwReply
{
    // The defaults describe an M2 sensor that its row accepts, type 101 with hardware type 20160,
    // so a test changes only the fields it is about.
    std::uint16_t ccdtype = 101;
    std::uint16_t virtPixel = 1024;
    std::uint16_t hwtype = 20160;
    std::uint16_t adcmax = 256;
    std::uint16_t commandWord = CMD_HARDWARE;
    std::uint16_t pcb = 101;
};

// The reply arrives while GetHARDWAREInfo waits, as the receive callback would deliver it.
int identify(const HwReply &r)
{
    // The order follows the frame: sync word, command word, then data. The line length stands at
    // three positions, and all three get the same number.
    const std::array<std::uint16_t, 18> words = { SYNC_REPLY, r.commandWord, r.ccdtype, 4096, 16,
        r.pcb, r.virtPixel, r.virtPixel, 1, r.virtPixel, 303, r.hwtype, r.adcmax, 0, 0, 0, 0, 0 };
    // A timer of 0 ms fires only once events are processed, which is during the wait inside
    // GetHARDWAREInfo. The words are captured by value, so the callback does not depend on this
    // function's locals.
    QTimer::singleShot(0, [words]() {
        // High byte first. The cast to unsigned happens on the receiving side; here the bytes are
        // just stored as char.
        for (int i = 0; i < 18; ++i) {
            szReadBuf[2 * i] = char(words[i] >> 8);
            szReadBuf[2 * i + 1] = char(words[i] & 0xFF);
        }
        // The buffer has to be complete before it is decoded, and the flags are set last, in the
        // order of a real arrival.
        rx_flag = GetRxBuf36();
        graph_flag = 1;
    });
    return GetHARDWAREInfo();
}

using IdentTest = PanelFixture;

TEST_F(IdentTest, SamplePositionsFollowTheLineLength)
{
    struct Case
    {
        std::uint16_t virtPixel;
        int step;
        std::uint16_t virtAfter;
    };
    // The step is mostly the length divided by the 256 samples, such as 2048 / 256 = 8, but it is
    // tabled and not computed: 5120 has 18 and not 20, and 16384 keeps 32. A length that is not in
    // the table, here 1000, gets the step 4 and is treated as 1024.
    const Case cases[] = {
        { 256, 1, 256 },
        { 512, 2, 512 },
        { 768, 3, 768 },
        { 1024, 4, 1024 },
        { 1180, 5, 1180 },
        { 1280, 5, 1280 },
        { 1536, 6, 1536 },
        { 2048, 8, 2048 },
        { 2360, 10, 2360 },
        { 2560, 10, 2560 },
        { 3072, 12, 3072 },
        { 4096, 16, 4096 },
        { 4720, 18, 4720 },
        { 5120, 18, 5120 },
        { 6144, 24, 6144 },
        { 8192, 32, 8192 },
        { 16384, 32, 16384 },
        { 1000, 4, 1024 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.virtPixel);
        HwReply r;
        r.virtPixel = c.virtPixel;
        ASSERT_EQ(1, identify(r));
        EXPECT_EQ(c.virtAfter, ccdvirtpixel);
        EXPECT_EQ(0.0, xArray[0]);
        EXPECT_EQ(double(c.step), xArray[1]);
        // The last position is 255 steps along, for example 255 * 8 = 2040 for a length of 2048.
        EXPECT_EQ(255.0 * c.step, xArray[255]);
        const GraphInfo video = GetGraphInfo(pPA, PA_VIDEOGRAPH);
        EXPECT_EQ(1.0, video.xMin);
        EXPECT_EQ(double(c.virtPixel), video.xMax) << "the axis takes the reported length";
        // This axis counts samples, not pixels, so it stays at 256 for any line length.
        const GraphInfo sample = GetGraphInfo(pPA, PA_SAMPLEGRAPH);
        EXPECT_EQ(1.0, sample.xMin);
        EXPECT_EQ(256.0, sample.xMax);
    }
}

// Type and hardware type pick the row; the rest is what the panels and globals must show
// afterwards.
struct RowCase
{
    std::uint16_t ccdtype, hwtype, virtPixel;
    const char *line0, *line1, *line2, *line3;
    const char *onText, *offText; // nullptr: unchanged
    bool opmodeDimmed, hardwareDimmed;
    std::uint16_t hwIndex;
};

// The text boxes hold Latin-1, where the single byte B5 is the micro sign. The m after it is no
// hex digit, so the literal need not be split.
const RowCase rowCases[] = {
    { 1, 80, 4096, "-------- T-VEX-MR-M1 --------", "4096 subpixel - pixel-pitch = 1.95\xB5m",
        "working range = 7.9 mm", "resolution    = +/- 2 \xB5m", "HIGH CCD-GAIN", "LOW CCD-GAIN",
        false, false, 1 },
    { 4, 60, 2048, "-------- T-VEX-MR-M6 --------", "2048-subpixel;  3.125\xB5m pixel-pitch",
        "working range = 6.4 mm", "resolution    = +/- 3 \xB5m", nullptr, nullptr, true, true, 3 },
    { 101, 20160, 1024, "-------- T-VEX-MR-M2 --------",
        "1024 subpixel - pixel-pitch = 15.875\xB5m", "working range = 16.2 mm",
        "resolution    = +/- 16 \xB5m", "DIGITAL-COMPARATION-MODE", "ANALOG-DIGITAL-CONV.-MODE",
        false, true, 3 },
    { 102, 500, 1536, "-------- T-VEX-MR-M3 --------", "1536 subpixel - pixel-pitch = 15.875\xB5m",
        "working range = 48.8 mm", "resolution    = +/- 16 \xB5m", "DIGITAL-COMPARATION-MODE",
        "ANALOG-DIGITAL-CONV.-MODE", false, false, 1 },
    { 103, 750, 3072, "-------- T-VEX-MR-M4 --------", "3072 subpixel - pixel-pitch = 15.875\xB5m",
        "working range = 74.9 mm", "resolution    = +/- 16 \xB5m", "DIGITAL-COMPARATION-MODE",
        "ANALOG-DIGITAL-CONV.-MODE", false, false, 1 },
    { 104, 750, 6144, "-------- T-VEX-MR-M5 --------", "6144 subpixel - pixel-pitch = 15.875\xB5m",
        "working range = 97.5 mm", "resolution    = +/- 16 \xB5m", "DIGITAL-COMPARATION-MODE",
        "ANALOG-DIGITAL-CONV.-MODE", false, false, 1 },
};

TEST_F(IdentTest, ModelRowsApplyWhenTheHardwareTypeMatches)
{
    for (const RowCase &c : rowCases) {
        SCOPED_TRACE(c.ccdtype);
        // Puts HWTYPE back to 0, so the index of the row before cannot pass for this one's.
        InitVars();
        // Start from the opposite of what the row sets, so every change shows.
        SetCtrlAttribute(pPara2, PARA2_BINSWopmode, ATTR_DIMMED, c.opmodeDimmed ? 0 : 1);
        SetCtrlAttribute(pPara1, PARA1_DROPhardware, ATTR_DIMMED, c.hardwareDimmed ? 0 : 1);
        SetCtrlAttribute(pPA, PA_BTNSend, ATTR_DIMMED, 1);
        SetCtrlAttribute(pPara2, PARA2_BINSWopmode, ATTR_ON_TEXT, std::string("on before"));
        SetCtrlAttribute(pPara2, PARA2_BINSWopmode, ATTR_OFF_TEXT, std::string("off before"));
        // Not a limit that a row sets, so it shows whether the limits were written.
        pixB = 7;
        pixE = 7;

        HwReply r;
        r.ccdtype = c.ccdtype;
        r.hwtype = c.hwtype;
        r.virtPixel = c.virtPixel;
        ASSERT_EQ(1, identify(r));
        EXPECT_EQ(c.line0, hwLine(0));
        EXPECT_EQ(c.line1, hwLine(1));
        EXPECT_EQ(c.line2, hwLine(2));
        EXPECT_EQ(c.line3, hwLine(3));
        // The M6 row brings no texts for the switch, so the ones set above must still be there.
        EXPECT_EQ(c.onText ? c.onText : "on before", switchText(1));
        EXPECT_EQ(c.offText ? c.offText : "off before", switchText(0));
        EXPECT_EQ(c.opmodeDimmed, dimmed(pPara2, PARA2_BINSWopmode));
        EXPECT_EQ(c.hardwareDimmed, dimmed(pPara1, PARA1_DROPhardware));
        EXPECT_TRUE(visible(pPara1, PARA1_DROPhardware));
        EXPECT_EQ(c.hwIndex, HWTYPE);
        EXPECT_EQ(1, pixB);
        EXPECT_EQ(c.virtPixel, pixE);
        EXPECT_EQ(c.ccdtype > 100, dimmed(pPA, PA_BTNSend)) << "rows 1 and 4 undim SEND";
    }
}

// With a hardware type one too high, text, index and limits must stay, while the full scale does
// not depend on the match.
TEST_F(IdentTest, AMismatchedHardwareTypeLeavesTheRowUnapplied)
{
    for (const RowCase &c : rowCases) {
        SCOPED_TRACE(c.ccdtype);
        InitVars();
        ReplaceTextBoxLine(pCalib, CALIB_HWINFO, 0, "as before");
        pixB = 7;
        pixE = 7;
        ADCMAX = 1;
        HwReply r;
        r.ccdtype = c.ccdtype;
        r.hwtype = std::uint16_t(c.hwtype + 1);
        r.virtPixel = c.virtPixel;
        r.adcmax = 512;
        ASSERT_EQ(1, identify(r));
        EXPECT_EQ("as before", hwLine(0));
        EXPECT_EQ(0, HWTYPE);
        EXPECT_EQ(7, pixB);
        EXPECT_EQ(7, pixE);
        // 512 is neither of the two known values and shows each type's fallback: 256 for type 1,
        // 1024 for the others.
        EXPECT_EQ(c.ccdtype == 1 ? 256 : 1024, ADCMAX) << "the full scale is set all the same";

        // Rows 1 and 4 take the line limits from a type index left by an earlier sensor.
        HWTYPE = 3;
        // The hardware type still does not match, so HWTYPE stays 3 from the line above. Types 1
        // and 4 then set the limits from 1 to the line length, and the types above 100 leave the
        // 7s alone.
        ASSERT_EQ(1, identify(r));
        const bool keepsLimits = c.ccdtype > 100;
        EXPECT_EQ(keepsLimits ? 7 : 1, pixB);
        EXPECT_EQ(keepsLimits ? 7 : c.virtPixel, pixE);
    }
}

TEST_F(IdentTest, FullScaleRules)
{
    struct Case
    {
        // The member has the same name as the global: c.ADCMAX is the expectation, plain ADCMAX
        // the result.
        std::uint16_t ccdtype, adcmax, ADCMAX;
    };
    // Two opposite rules. Type 1 takes 1024 only when the sensor reports exactly that and 256
    // otherwise; the other types take 256 only when reported and 1024 otherwise. So 512 becomes
    // 256 on one side and 1024 on the other.
    const Case cases[] = {
        { 1, 1024, 1024 },
        { 1, 512, 256 },
        { 1, 256, 256 },
        { 1, 0, 256 },
        { 4, 256, 256 },
        { 4, 512, 1024 },
        { 4, 1024, 1024 },
        { 101, 256, 256 },
        { 101, 512, 1024 },
        { 102, 1024, 1024 },
        { 103, 512, 1024 },
        { 104, 256, 256 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ccdtype << " / " << c.adcmax);
        HwReply r;
        r.ccdtype = c.ccdtype;
        r.adcmax = c.adcmax;
        ASSERT_EQ(1, identify(r));
        EXPECT_EQ(c.ADCMAX, ADCMAX);
    }
}

TEST_F(IdentTest, UnknownModelSaysSoAndHidesTheHardwareMode)
{
    HwReply r;
    r.ccdtype = 7;
    r.hwtype = 0;
    r.virtPixel = 2048;
    r.adcmax = 256;
    ASSERT_EQ(1, identify(r));
    EXPECT_EQ("No information avialable!", hwLine(0));
    // The other lines are overwritten with blanks, so nothing remains of a sensor shown before.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(std::string(25, ' '), hwLine(i));
    std::string label;
    // Only the label of item 1 changes. Its value must survive, because the value is what goes
    // into the parameter word.
    GetListItemLabel(pPara1, PARA1_DROPanaMode, 1, &label);
    EXPECT_EQ("DIRECT 5V/SET", label);
    EXPECT_EQ(0, SetCtrlVal(pPara1, PARA1_DROPanaMode, 1)) << "the item keeps value 1";
    std::uint16_t v = 0;
    GetCtrlVal(pPara1, PARA1_DROPanaMode, &v);
    EXPECT_EQ(1, v);
    EXPECT_FALSE(visible(pPara1, PARA1_DROPhardware));
    EXPECT_EQ(1, pixB);
    // Limits and full scale fall back to 1024 although the reply says 2048 and 256; only the line
    // length itself is taken from it.
    EXPECT_EQ(1024, pixE);
    EXPECT_EQ(1024, ADCMAX);
    EXPECT_EQ(2048, ccdvirtpixel);
    EXPECT_EQ(0, HWTYPE);
}

// Each call moves the time on by 1.0, so a wait that polls the clock runs out after some polls
// instead of real time. The static value carries on between tests, which does no harm as long as
// only differences count.
double fakeClock()
{
    static double t = 0;
    return t += 1.0;
}

// Regression: the words of a reply of another command were stored before its command word was
// checked, and the next GET then cut E-END to them.
TEST_F(IdentTest, AReplyThatIsNotTheHardwareInformationChangesNothing)
{
    HwReply good;
    good.ccdtype = 101;
    ASSERT_EQ(1, identify(good));
    const std::string line0 = hwLine(0);
    const double x255 = xArray[255];
    const std::uint16_t adc = ADCMAX;

    SetTimerSource(fakeClock); // the turned-away reply ends in a time-out
    // A complete and matching M1 reply, different from the accepted one in type, length, full
    // scale and board, so any word taken over would show.
    HwReply other;
    other.ccdtype = 1;
    other.virtPixel = 512;
    other.hwtype = 80;
    other.adcmax = 1024;
    other.pcb = 0;
    for (std::uint16_t word :
        { std::uint16_t(CMD_GET_RAM), std::uint16_t(CMD_GETRAW), std::uint16_t(0) }) {
        SCOPED_TRACE(word);
        other.commandWord = word;
        EXPECT_EQ(0, identify(other));
        EXPECT_EQ(101, ccdtype);
        EXPECT_EQ(1024, ccdvirtpixel);
        EXPECT_EQ(101, pcbtype);
        EXPECT_EQ(256, adcmax);
        EXPECT_EQ(line0, hwLine(0));
        EXPECT_EQ(x255, xArray[255]);
        EXPECT_EQ(adc, ADCMAX);
        // Index 3 comes from the M2 row applied by the good reply.
        EXPECT_EQ(3, HWTYPE);
        EXPECT_EQ(1024.0, GetGraphInfo(pPA, PA_VIDEOGRAPH).xMax);
        std::string what;
        // The reason for the refusal is kept apart from the time-out and names the command word
        // that came instead.
        EXPECT_EQ(FAULT_OTHER_REPLY, LastReplyFault(&what));
        EXPECT_EQ("answer with command word " + std::to_string(word), what);
    }
    SetTimerSource(nullptr);
}

TEST_F(IdentTest, NoReplyTimesOut)
{
    SetTimerSource(fakeClock);
    // A type that no reply here reports, so it shows whether the failed request touched it.
    ccdtype = 55;
    EXPECT_EQ(0, GetHARDWAREInfo());
    EXPECT_EQ("Timeout-RS-232...", szStatus.str());
    EXPECT_EQ(55, ccdtype);
    EXPECT_EQ(CMD_HARDWARE, parameter[1]);
    EXPECT_EQ(0, parameter[2]);
    // The request was built even though no port is open.
    EXPECT_EQ(0x00, szWriteBuf[2]);
    // The command word goes out high byte first, so its value stands in byte 3 and byte 2 is 0.
    EXPECT_EQ(CMD_HARDWARE, szWriteBuf[3]);
}

// --- parameter transfer ----------------------------------------------------------------------

// A frame that the receive callback takes in while PushGET waits.
void replyWhileWaiting(std::uint16_t commandWord, std::uint16_t first)
{
    std::array<std::uint16_t, 18> words {};
    words[0] = SYNC_REPLY;
    words[1] = commandWord;
    // Data counts up from first at frame word 2, so word k holds first + k - 2 and a shift by one
    // place would show.
    for (int i = 2; i < 18; ++i)
        words[i] = std::uint16_t(first + i - 2);
    QTimer::singleShot(0, [words]() {
        for (int i = 0; i < 18; ++i) {
            szReadBuf[2 * i] = char(words[i] >> 8);
            szReadBuf[2 * i + 1] = char(words[i] & 0xFF);
        }
        rx_flag = GetRxBuf36();
        graph_flag = 1;
    });
}

std::string statusLine()
{
    std::string s;
    GetCtrlVal(pPA, PA_STATUS, &s);
    return s;
}

using TransferTest = PanelFixture;

TEST_F(TransferTest, GetTakesOnlyANormalReplyIntoTheSet)
{
    SetTimerSource(fakeClock);
    // Taken before any reply, to tell an untouched set from one that was partly filled.
    std::uint16_t before[34];
    std::memcpy(before, parameter, sizeof before);

    // A raw measurement frame is no answer to a GET: the wait runs out, the set stays.
    replyWhileWaiting(CMD_GETRAW, 600);
    PushGET(RAM, 0);
    EXPECT_EQ("Timeout-RS-232...", statusLine());
    for (int k = 3; k <= 33; ++k)
        EXPECT_EQ(before[k], parameter[k]) << "word " << k;

    struct Case
    {
        int source;
        std::uint16_t command;
    };
    for (const Case &c : { Case { RAM, CMD_GET_RAM }, Case { EEPROM, CMD_GET_EEPROM } }) {
        SCOPED_TRACE(c.source);
        // With first = 200 frame word 3 carries 201, and so does parameter[3]. The values are
        // taken as received: word 5 becomes 203, far outside its range, because the correction is
        // a separate step.
        replyWhileWaiting(c.command, 200);
        PushGET(c.source, 0);
        EXPECT_EQ(c.command, parameter[1]);
        EXPECT_EQ(c.command, szWriteBuf[3]);
        EXPECT_EQ("Parameter-frame received! - Line Ok!", statusLine());
        // Frame word 2 is no data; data word 0 is frame word 3.
        for (int k = 3; k <= 17; ++k)
            EXPECT_EQ(201 + k - 3, parameter[k]) << "word " << k;
        // Word 18 travels in frame 1, and only frame 0 was asked for.
        EXPECT_EQ(before[18], parameter[18]);
    }
}

// Regression: a SEND that reached no sensor left "Transmit..." as if nothing had gone wrong.
TEST_F(TransferTest, SendWhoseWriteFailsSaysTheFramesAreNotVerified)
{
    // No port is open here, so neither frame is written and nothing reads back. Frame 1 is not
    // asked for once frame 0 did not come: its answer could be frame 0's, late.
    SetTimerSource(fakeClock);
    // Calls the button's callback directly with the event of a click, so the whole send and
    // read-back runs inside this one call.
    CC_BTNSend(pPA, PA_BTNSend, EV_COMMIT, nullptr, 0, 0);
    EXPECT_EQ("Verify error - no valid answer to the read-back of para0!", statusLine());
    EXPECT_EQ(CMD_GET_RAM, parameter[1]) << "the read-back comes last";
    EXPECT_EQ(1, parameter[2]);
    SetTimerSource(nullptr);
}

} // namespace
