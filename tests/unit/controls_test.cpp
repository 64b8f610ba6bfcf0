// The parameter controls' limits and the initial panel state.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "recorder/recorder.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The upper limit counts pixels above the setpoint, the lower one pixels below it. A value that
// lands exactly on the line end or on pixel 0 is kept, but one beyond is cut to one pixel less
// than that largest accepted value. With setpoint 512 on 4096 pixels, 3584 stays because 512 +
// 3584 = 4096, while 3585 becomes 4096 - 512 - 1 = 3583.
TEST(ToleranceLimits, TheBandStaysInsideTheLine)
{
    enum Which { UP, LOW };
    struct Case
    {
        const char *name;
        Which which;
        int value, setpoint, virtPixel;
        int expected;
    };
    // The lower limit is bounded twice: by the setpoint, then by the line length. For setpoint
    // 5000 on 1024 pixels, 6000 passes the setpoint and would become 4999, which the line then
    // cuts to 1024; 4500 lies below the setpoint and meets only the second bound.
    const Case cases[] = {
        { "upper past the line end", UP, 4000, 512, 4096, 3583 },
        { "upper reaching the line end exactly", UP, 3584, 512, 4096, 3584 },
        { "upper one past the line end", UP, 3585, 512, 4096, 3583 },
        { "upper inside", UP, 100, 512, 4096, 100 },
        { "lower past the setpoint", LOW, 600, 512, 4096, 511 },
        { "lower down to pixel 0", LOW, 512, 512, 4096, 512 },
        { "lower inside", LOW, 100, 512, 4096, 100 },
        // Guards: the corrections would go below 1 or past the line. A floor of 0 let a band of
        // no width through, below the parameters' range of at least 1 pixel.
        { "upper, setpoint one before the end", UP, 2, 4095, 4096, 1 },
        { "upper, setpoint at the end", UP, 1, 4096, 4096, 1 },
        { "upper, setpoint beyond the line", UP, 10, 5000, 4096, 1 },
        { "upper, setpoint 0", UP, 5000, 0, 4096, 4095 },
        { "upper 0 typed", UP, 0, 512, 4096, 1 },
        { "lower, setpoint 0", LOW, 5, 0, 4096, 1 },
        { "lower 0, setpoint 0", LOW, 0, 0, 4096, 1 },
        { "lower 0 typed", LOW, 0, 512, 4096, 1 },
        { "lower, setpoint 1", LOW, 5, 1, 4096, 1 },
        { "lower, setpoint at the end", LOW, 100, 4096, 4096, 100 },
        { "lower, setpoint beyond the line", LOW, 4500, 5000, 1024, 1024 },
        { "lower past a setpoint beyond the line", LOW, 6000, 5000, 1024, 1024 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int got = c.which == UP ? CorrectToleranceUp(c.value, c.setpoint, c.virtPixel)
                                      : CorrectToleranceLow(c.value, c.setpoint, c.virtPixel);
        EXPECT_EQ(c.expected, got);
    }
}

// A value already between 1 and 1024 is accepted for either edge, even a left edge on the last
// pixel. A corrected value leaves one pixel for the opposite edge where it has to: a left edge of
// 2000 becomes 1023, and a right edge of 0 becomes 2.
TEST(WindowLimits, EdgesAreKeptBetweenTheFirstAndLastPixel)
{
    struct Case
    {
        bool left;
        int value;
        int expected;
        bool corrected;
    };
    const Case cases[] = {
        { true, 0, 1, true },
        { true, 2000, 1023, true },
        { true, 1, 1, false },
        { true, 1024, 1024, false },
        { true, 500, 500, false },
        { false, 2000, 1024, true },
        { false, 0, 2, true },
        { false, 1024, 1024, false },
        { false, 1, 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.left ? "E-BEG " : "E-END ") << c.value);
        // The flag starts as the opposite of the expected result, so the function has to write it
        // in both outcomes. A version that set it only on a correction would fail the rows that
        // expect false.
        bool corrected = !c.corrected;
        const int got = c.left ? CorrectEdgeLeft(c.value, 1, 1024, &corrected)
                               : CorrectEdgeRight(c.value, 1, 1024, &corrected);
        EXPECT_EQ(c.expected, got);
        EXPECT_EQ(c.corrected, corrected);
    }
}

// The first argument is the slope in micrometres per pixel times 1024, so the result is slope *
// pixels / 1024000: 1024 * 100 / 1024000 = 0.1 mm. The last row multiplies to about 2.8e14, which
// a 32-bit product could not hold.
TEST(ToleranceLimits, MillimetresFollowTheSlope)
{
    EXPECT_DOUBLE_EQ(0.1, ToleranceMM(1024, 100));
    EXPECT_DOUBLE_EQ(3.583 * 2.5, ToleranceMM(2560, 3583));
    EXPECT_DOUBLE_EQ(0.0, ToleranceMM(0xFFFFFFFFu, 0));
    EXPECT_NEAR(4294967295.0 * 65535 / 1024000.0, ToleranceMM(0xFFFFFFFFu, 65535), 1e-3);
}

// --- the initial panel state -----------------------------------------------------------------

class InitGUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test works on panels that did not load.
        // The project directory is also needed later, as the expected folder of the recorder file.
        ASSERT_EQ(0, LoadPanels());
        GetProjectDir(&proj_dir);
        InitVars();
    }
    void TearDown() override { DiscardPanels(); }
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
};

// The last two rows give the threshold ring and word 17 opposite values on M2, and the save and
// get buttons follow the word: 1 enables them, 0 dims them. On M1 the fourth row has them enabled
// although word 17 is 0. Comparator operation dims both buttons and rings, but only on M2.
TEST_F(InitGUITest, DimmingAndVisibilityFollowTheControls)
{
    struct Case
    {
        const char *name;
        std::uint16_t ccd;
        int hwmode, ana, vthdRing, word17, opmode, rs232;
        bool tolDimmed, anaVisible, buttonsDimmed, ringsDimmed, incDimmed;
    };
    const Case cases[] = {
        { "defaults on M1", 1, 1, 0, 0, 0, 0, 0, true, false, true, false, false },
        { "hardware 0, analog 2", 1, 0, 2, 0, 0, 0, 2, false, true, true, false, true },
        { "hardware 3, analog 1", 1, 3, 1, 1, 1, 1, 0, true, false, false, false, false },
        { "M1 ignores the CCD switch", 1, 2, 7, 1, 0, 1, 4, false, true, false, false, true },
        { "M2 comparator", 101, 0, 0, 1, 1, 1, 0, false, false, true, true, false },
        { "M2 analog, word 17 AUTO", 101, 0, 0, 0, 1, 0, 0, false, false, false, false, false },
        { "M2 analog, word 17 FIXED", 101, 0, 0, 1, 0, 0, 0, false, false, true, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The panels stay loaded across the rows, so each row sets every input before InitGUI
        // derives the state from them. What the previous row dimmed or hid is still in place,
        // which means InitGUI must also undo such states.
        ccdtype = c.ccd;
        SetCtrlVal(pPara1, PARA1_DROPhardware, c.hwmode);
        SetCtrlVal(pPara1, PARA1_DROPanaMode, c.ana);
        SetCtrlVal(pPara2, PARA2_DROPvthdmode, c.vthdRing);
        SetCtrlVal(pPara2, PARA2_BINSWopmode, c.opmode);
        SetCtrlVal(pRec, REC_DROPrs232mode, c.rs232);
        parameter[17] = std::uint16_t(c.word17);
        InitGUI();
        EXPECT_EQ(c.tolDimmed, dimmed(pPara1, PARA1_NEDITToleranceUP));
        EXPECT_EQ(c.tolDimmed, dimmed(pPara1, PARA1_NEDITTolerance));
        for (int ctrl : { PA_ANAOUT, PA_ANAMAX, PA_ANAMIN, PA_ButtonReset, PA_ANAGROUP })
            EXPECT_EQ(c.anaVisible, visible(pPA, ctrl)) << ctrl;
        EXPECT_EQ(c.buttonsDimmed, dimmed(pPara2, PARA2_CBTNSaveThreshold));
        EXPECT_EQ(c.buttonsDimmed, dimmed(pPara2, PARA2_CBTNGetThreshold));
        EXPECT_EQ(c.ringsDimmed, dimmed(pPara2, PARA2_DROP_Filtertype));
        EXPECT_EQ(c.ringsDimmed, dimmed(pPara2, PARA2_DROPvthdmode));
        EXPECT_EQ(c.incDimmed, dimmed(pRec, REC_NUMinctime));
    }
}

TEST_F(InitGUITest, DisplaysHelpBoxesRecorderFileAndDate)
{
    // Words 10 and 11 are the upper and lower tolerance in pixels, and the slope of 2048 stands
    // for 2 micrometres per pixel. That gives 250 * 2048 / 1024000 = 0.5 mm and 40 * 2048 /
    // 1024000 = 0.08 mm, the values expected below.
    parameter[10] = 250;
    parameter[11] = 40;
    SetParamU32(30, 2048);
    // Both boxes start visible and away from their expected place at 10, 110, so the checks pass
    // only if InitGUI itself moves and hides them.
    for (int box : { PA_HELPTEXT1, PA_HELPTEXT2 }) {
        SetCtrlAttribute(pPA, box, ATTR_LEFT, 400);
        SetCtrlAttribute(pPA, box, ATTR_TOP, 300);
        SetCtrlAttribute(pPA, box, ATTR_VISIBLE, 1);
    }
    rec_fname = "/somewhere/else/MY.DAT";
    InitGUI();

    double mm = 0;
    GetCtrlVal(pPA, PA_TOLUP_MM, &mm);
    EXPECT_DOUBLE_EQ(0.5, mm);
    GetCtrlVal(pPA, PA_TOLLO_MM, &mm);
    EXPECT_DOUBLE_EQ(0.08, mm);
    const struct
    {
        int control, digits;
    } precisions[] = { { PA_MVALUE_MM, 3 }, { PA_TOLUP_MM, 1 }, { PA_TOLLO_MM, 1 } };
    for (const auto &p : precisions) {
        int digits = -1;
        GetCtrlAttribute(pPA, p.control, ATTR_PRECISION, &digits);
        EXPECT_EQ(p.digits, digits) << p.control;
    }
    std::string text;
    // Read as text, the value goes through the display precision: 0.08 with one digit shows as
    // 0.1, while the number read above keeps its full value.
    GetCtrlVal(pPA, PA_TOLLO_MM, &text);
    EXPECT_EQ("0.1", text);

    const struct
    {
        int box;
        const char *text;
    } boxes[] = { { PA_HELPTEXT1, "HELPTEXT1" }, { PA_HELPTEXT2, "HELPTEXT2" } };
    for (const auto &b : boxes) {
        int left = 0, top = 0;
        GetCtrlAttribute(pPA, b.box, ATTR_LEFT, &left);
        GetCtrlAttribute(pPA, b.box, ATTR_TOP, &top);
        EXPECT_EQ(10, left);
        EXPECT_EQ(110, top);
        EXPECT_FALSE(visible(pPA, b.box));
        GetCtrlVal(pPA, b.box, &text);
        EXPECT_EQ(b.text, text);
    }

    // The foreign path set before InitGUI must be gone, folder and name alike, and the panel has
    // to show the same string that the recorder variable holds.
    EXPECT_EQ(MakePathname(proj_dir, "RECORD.DAT"), rec_fname);
    GetCtrlVal(pRec, REC_FILENAME, &text);
    EXPECT_EQ(rec_fname, text);
    GetCtrlVal(pRec, REC_DATE, &text);
    EXPECT_EQ(DateStr(), text);
}

} // namespace
