// The parameter controls as a user edits them, against the virtual sensor.
#include "pages_fixture.h"
#include "views/views.h"

namespace {

// Hardware mode 0, so the tolerance inputs take input; setpoint 512.
const PagesTest::Words frame0 = { 500, 1, 1, 1, 1, 1024, 512, 100, 100, 1, 0, 0, 0, 0, 0 };

// Starts the window on a sensor whose first parameter frame the test chooses, then edits controls
// and looks at the panels, the graphs and the program's global words. In these tests word n of a
// frame is found in parameter[n + 3]: the setpoint, word 6, is parameter[9].
class ControlsTest : public PagesTest
{
protected:
    void start(tvsim::Model model, PagesTest::Words f0 = frame0)
    {
        tvsim::SimConfig cfg;
        cfg.model = model;
        startSim(cfg);
        // The frame has to be in the sensor before the program starts, because start-up reads it
        // into the panels.
        sim->setRamFrame(0, f0);
        startProgram();
    }
    static std::vector<double> thresholdPlotted()
    {
        const GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
        // Plot 0 is the video curve and plot 1 the threshold. With fewer plots the result is
        // empty, so a comparison fails instead of reading past the end.
        return g.plots.size() < 2 ? std::vector<double> {} : g.plots[1].y;
    }
    // Widens the 256 words of a curve to double, the type in which the graph keeps its points.
    static std::vector<double> curve(const std::uint16_t *c) { return { c, c + 256 }; }
};

TEST_F(ControlsTest, TolerancesStayInsideTheLineAndShowTheirOwnMillimetres)
{
    start(tvsim::Model::M1); // a line of 4096 sub-pixels
    ASSERT_EQ(4096, ccdvirtpixel);
    ASSERT_EQ(512, parameter[9]);
    ShowPage(pPara1);
    const double lowerMM = value(pPA, PA_TOLLO_MM);

    type(pPara1, PARA1_NEDITToleranceUP, 4000);
    // The upper limit is the room above the setpoint less one: 4096 - 512 - 1 = 3583. At one
    // micrometre per sub-pixel that is 3.583 mm, which the panel shows rounded to one decimal.
    EXPECT_EQ(3583.0, value(pPara1, PARA1_NEDITToleranceUP));
    EXPECT_DOUBLE_EQ(3.583, value(pPA, PA_TOLUP_MM));
    EXPECT_EQ("3.6", text(pPA, PA_TOLUP_MM));
    EXPECT_EQ(lowerMM, value(pPA, PA_TOLLO_MM)) << "the lower tolerance is unchanged";

    type(pPara1, PARA1_NEDITTolerance, 600);
    // Below the setpoint the room is 512 - 1 = 511, so 600 is cut back. The upper millimetres must
    // not move with it.
    EXPECT_EQ(511.0, value(pPara1, PARA1_NEDITTolerance));
    EXPECT_DOUBLE_EQ(0.511, value(pPA, PA_TOLLO_MM));
    EXPECT_DOUBLE_EQ(3.583, value(pPA, PA_TOLUP_MM));

    type(pPara1, PARA1_NEDITTolerance, 100);
    EXPECT_EQ(100.0, value(pPara1, PARA1_NEDITTolerance));
    EXPECT_DOUBLE_EQ(0.1, value(pPA, PA_TOLLO_MM));
    EXPECT_EQ(100, parameter[11]) << "the word waits for the panel to be read";
    EXPECT_EQ(100, parameter[10]);
}

TEST_F(ControlsTest, ASetpointAtEitherEndOfTheLineLeavesNoRoomButNeverWraps)
{
    PagesTest::Words atZero = frame0;
    atZero[6] = 0;
    start(tvsim::Model::M2, atZero);
    ASSERT_EQ(1024, ccdvirtpixel);
    ShowPage(pPara1);
    // The band keeps 1 pixel, the parameters' least: a floor of 0 gave a band of no width.
    type(pPara1, PARA1_NEDITTolerance, 5);
    // With the setpoint at 0 the room would be 0 - 1 = -1; the result is raised to 1 instead of
    // wrapping to a huge tolerance.
    EXPECT_EQ(1.0, value(pPara1, PARA1_NEDITTolerance));
    EXPECT_EQ(0.001, value(pPA, PA_TOLLO_MM));

    // The global word is changed directly, without a frame from the sensor. The room above is then
    // 1024 - 1024 - 1 = -1, and again 1 is shown.
    parameter[9] = 1024; // a measurement frame reports the setpoint at the end of the line
    type(pPara1, PARA1_NEDITToleranceUP, 50);
    EXPECT_EQ(1.0, value(pPara1, PARA1_NEDITToleranceUP));
    parameter[9] = 3000; // and beyond it
    type(pPara1, PARA1_NEDITTolerance, 2500);
    // The setpoint alone would allow 2999, so 2500 would pass; the length of the line, 1024, is
    // the second limit.
    EXPECT_EQ(1024.0, value(pPara1, PARA1_NEDITTolerance));
}

TEST_F(ControlsTest, TheEvaluationWindowIsLimitedAndMovesTheBarGraphCursors)
{
    start(tvsim::Model::M2);
    ASSERT_EQ(1, pixB);
    ASSERT_EQ(1024, pixE);
    struct Step
    {
        int control;
        int typed;
        int shown;
        int word; // the word afterwards
    };
    // The order matters, since the word column builds on the steps before it. A value that had to
    // be corrected reaches the word at once, while an accepted one leaves it: after 2000 the word
    // is 1023 and stays so when 300 is typed. The right edge accepts 2 although the left one shows
    // 300, so neither limits the other.
    const Step steps[] = {
        { PA_NEDITEdgeLeft, 0, 1, 1 },
        { PA_NEDITEdgeLeft, 2000, 1023, 1023 },
        { PA_NEDITEdgeLeft, 300, 300, 1023 }, // inside: the word follows on the next read
        { PA_NEDITEdgeRight, 2000, 1024, 1024 },
        { PA_NEDITEdgeRight, 0, 2, 2 },
        { PA_NEDITEdgeRight, 700, 700, 2 },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << s.control << " typed " << s.typed);
        type(pPA, s.control, s.typed);
        EXPECT_EQ(double(s.shown), value(pPA, s.control));
        const GraphInfo g = GetGraphInfo(pPA, PA_BARGRAPH);
        // Cursor 1 marks the left edge and cursor 2 the right one; they follow the shown value,
        // not the word.
        const int cursor = s.control == PA_NEDITEdgeLeft ? 1 : 2;
        EXPECT_EQ(double(s.shown), g.cursorX[cursor]);
        EXPECT_EQ(1.0, g.cursorY[cursor]);
        EXPECT_EQ(s.word, parameter[s.control == PA_NEDITEdgeLeft ? 7 : 8]);
    }
}

TEST_F(ControlsTest, ModeRingsDimAndShowWhatTheModeMakesMeaningful)
{
    start(tvsim::Model::M1); // a model whose hardware mode can be chosen
    ShowPage(pPara1);
    // The modes alternate between dimming and not, so each pick has to change the state; a
    // callback that does nothing would fail at once. The two lists below are ordered likewise.
    for (int mode : { 1, 0, 3, 2 }) {
        pick(pPara1, PARA1_DROPhardware, mode);
        const bool dim = mode == 1 || mode == 3;
        EXPECT_EQ(dim, isDimmed(pPara1, PARA1_NEDITToleranceUP)) << "hardware " << mode;
        EXPECT_EQ(dim, isDimmed(pPara1, PARA1_NEDITTolerance)) << "hardware " << mode;
    }
    for (int mode : { 2, 1, 7, 0 }) {
        pick(pPara1, PARA1_DROPanaMode, mode);
        for (int ctrl : { PA_ANAOUT, PA_ANAMAX, PA_ANAMIN, PA_ButtonReset, PA_ANAGROUP })
            EXPECT_EQ(mode > 1, isVisible(pPA, ctrl)) << "analog " << mode << " control " << ctrl;
    }
    ShowPage(pRec);
    for (int mode : { 2, 0, 4, 0 }) {
        pick(pRec, REC_DROPrs232mode, mode);
        EXPECT_EQ(mode != 0, isDimmed(pRec, REC_NUMinctime)) << "RS-232 " << mode;
    }
}

TEST_F(ControlsTest, TheComparatorSwitchFixesTheThresholdOnLinesThatHaveOne)
{
    PagesTest::Words autoMode = frame0;
    autoMode[14] = 1; // AUTO threshold
    start(tvsim::Model::M2, autoMode);
    ASSERT_GT(ccdtype, 100);
    ShowPage(pPara2);
    ASSERT_EQ(70.0, value(pPara2, PARA2_SLIDEVideoThreshold));
    ASSERT_FALSE(isDimmed(pPara2, PARA2_CBTNSaveThreshold));
    // The fixed threshold is a flat line over all 256 points, at parameter[18] percent of ADCMAX.
    const std::vector<double> fixed(256, double(ADCMAX * parameter[18] / 100));

    click(pPara2, PARA2_BINSWopmode);
    for (int ctrl : { PARA2_CBTNSaveThreshold, PARA2_CBTNGetThreshold, PARA2_DROP_Filtertype,
             PARA2_DROPvthdmode })
        EXPECT_TRUE(isDimmed(pPara2, ctrl)) << ctrl;
    // The slider changes to the comparator's own level, 40, and has to return to 70 when the
    // switch goes back.
    EXPECT_EQ(40.0, value(pPara2, PARA2_SLIDEVideoThreshold));
    EXPECT_EQ(0.0, value(pPara2, PARA2_DROPvthdmode)) << "shown FIXED";
    EXPECT_EQ(1, parameter[17]) << "the word itself is kept";
    EXPECT_EQ(fixed, thresholdPlotted());
    EXPECT_EQ(curve(adcbuf), GetGraphInfo(pPA, PA_VIDEOGRAPH).plots.at(0).y);

    // The second click must bring back AUTO from the word in parameter[17], which is why that word
    // may not be changed by the first.
    click(pPara2, PARA2_BINSWopmode);
    for (int ctrl : { PARA2_CBTNSaveThreshold, PARA2_CBTNGetThreshold, PARA2_DROP_Filtertype,
             PARA2_DROPvthdmode })
        EXPECT_FALSE(isDimmed(pPara2, ctrl)) << ctrl;
    EXPECT_EQ(70.0, value(pPara2, PARA2_SLIDEVideoThreshold));
    EXPECT_EQ(1.0, value(pPara2, PARA2_DROPvthdmode));
    EXPECT_EQ(curve(thdArrayEE), thresholdPlotted());

    // Back in FIXED mode the switch returns to the fixed level with the buttons dimmed.
    parameter[17] = 0;
    click(pPara2, PARA2_BINSWopmode);
    click(pPara2, PARA2_BINSWopmode);
    // In FIXED mode the save button stays dimmed even with the switch off, but the mode ring is
    // usable again, or there would be no way back to AUTO.
    EXPECT_TRUE(isDimmed(pPara2, PARA2_CBTNSaveThreshold));
    EXPECT_FALSE(isDimmed(pPara2, PARA2_DROPvthdmode));
    EXPECT_EQ(0.0, value(pPara2, PARA2_DROPvthdmode));
    EXPECT_EQ(fixed, thresholdPlotted());
}

TEST_F(ControlsTest, TheSwitchChangesNothingOnLinesWithoutAComparator)
{
    PagesTest::Words autoMode = frame0;
    autoMode[14] = 1;
    start(tvsim::Model::M1, autoMode);
    ASSERT_LE(ccdtype, 100);
    ShowPage(pPara2);
    // Taken before the click, so the last check compares the curve with itself and needs no
    // assumption about its shape.
    const std::vector<double> plotted = thresholdPlotted();
    click(pPara2, PARA2_BINSWopmode);
    // The switch itself does move; only its effect on the other controls and the plot is held
    // back.
    EXPECT_EQ(1.0, value(pPara2, PARA2_BINSWopmode));
    for (int ctrl : { PARA2_CBTNSaveThreshold, PARA2_CBTNGetThreshold, PARA2_DROP_Filtertype,
             PARA2_DROPvthdmode })
        EXPECT_FALSE(isDimmed(pPara2, ctrl)) << ctrl;
    EXPECT_EQ(70.0, value(pPara2, PARA2_SLIDEVideoThreshold));
    EXPECT_EQ(1.0, value(pPara2, PARA2_DROPvthdmode));
    EXPECT_EQ(plotted, thresholdPlotted());
}

} // namespace
