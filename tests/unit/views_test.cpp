// The arithmetic of the live views: bar graph, roll graph, tolerance colour, analog traces,
// zoom range and the threshold curves, checked on the helpers and on what the graphs show.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "shell/shell.h"
#include "views/views.h"

#include <QComboBox>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cstring>
#include <vector>

namespace {

// Colours are 0xRRGGBB, the form in which the plot records and the control attributes are compared
// below.
constexpr int RED = 0xFF0000;
constexpr int GREEN = 0x00FF00;
constexpr int DARK_GREEN = 0x008000;

// --- pure helpers ----------------------------------------------------------------------------

TEST(ToleranceBars, ByEvaluationModeWithTheirClamps)
{
    struct Case
    {
        const char *name;
        int mode, edcnt, P, setpoint, U, L, vp;
        int count;
        BarSpan bars[2];
    };
    // In modes 0, 1 and 3 the bar runs from setpoint - L to setpoint + U: 512 - 100 = 412 and 512
    // + 50 = 562. A negative start becomes 1 while 0 stays, and an end past the line becomes vp.
    // Mode 2 puts a bar on each side of P using halves rounded down one by one: 201, 21 and 11
    // give 100, 10 and 5, so 1000 - 100 - 10 = 890 and 1000 - 100 + 5 = 905. Halving 201 + 21
    // together would give 889.
    const Case cases[] = {
        { "mode 0 around the setpoint", 0, 2, 700, 512, 50, 100, 4096, 1, { { 412, 562 }, {} } },
        { "mode 0 without an edge", 0, 0, 1, 512, 50, 100, 4096, 1, { { 412, 562 }, {} } },
        { "mode 1 setpoint below L", 1, 1, 300, 50, 10, 100, 4096, 1, { { 1, 60 }, {} } },
        { "setpoint equal to L is not negative", 3, 1, 300, 100, 10, 100, 4096, 1,
            { { 0, 110 }, {} } },
        { "upper end past the line", 0, 1, 300, 1000, 50, 10, 1024, 1, { { 990, 1024 }, {} } },
        { "upper end on the last pixel", 0, 1, 300, 1000, 23, 10, 1024, 1, { { 990, 1023 }, {} } },
        { "mode 2 two bars", 2, 2, 1000, 201, 21, 11, 4096, 2, { { 890, 905 }, { 1095, 1110 } } },
        { "mode 2 left bar clamped at 1", 2, 2, 50, 201, 21, 11, 4096, 2,
            { { 1, -45 }, { 145, 160 } } },
        { "mode 2 right bar not clamped", 2, 1, 1020, 2, 40, 40, 1024, 2,
            { { 999, 1024 }, { 1001, 1041 } } },
        { "mode 2 without an edge: none", 2, 0, 1000, 201, 21, 11, 4096, 0, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // -7 is no bar end of any case, so a bar that is counted but not filled in cannot pass.
        BarSpan got[2] { { -7, -7 }, { -7, -7 } };
        ASSERT_EQ(c.count, ToleranceBars(c.mode, c.edcnt, c.P, c.setpoint, c.U, c.L, c.vp, got));
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(c.bars[i].x1, got[i].x1) << "bar " << i;
            EXPECT_EQ(c.bars[i].x2, got[i].x2) << "bar " << i;
        }
    }
}

TEST(ZoomRange, FollowsTheToleranceBandAndTheValueWithinTheLine)
{
    struct Case
    {
        int setpoint, U, L, M, vp, ymin, ymax;
    };
    // The two sides are worked out separately. In the case with U 39 and L 40 the lower side is 80
    // below the setpoint, 512 - 80 = 432, while the upper is 40 above it, 512 + 40 = 552. A value
    // outside the band moves its own side only: M 600 gives 600 + 60 = 660 and leaves the lower
    // end at 472.
    const Case cases[] = {
        { 512, 10, 10, 600, 4096, 472, 660 },    // narrow band, value above it
        { 512, 50, 50, 512, 4096, 412, 612 },    // wide band, value inside
        { 512, 50, 50, 700, 4096, 412, 800 },    // wide band, value above: +100
        { 512, 50, 50, 300, 4096, 200, 612 },    // wide band, value below: -100
        { 512, 10, 10, 400, 4096, 340, 552 },    // narrow band, value below: -60
        { 512, 39, 40, 512, 4096, 432, 552 },    // 40 is already a wide half-width
        { 20, 10, 50, 20, 4096, 1, 60 },         // clamped at 1
        { 1000, 50, 10, 1000, 1024, 960, 1023 }, // clamped at the last pixel
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
            << "setpoint " << c.setpoint << " U " << c.U << " L " << c.L << " M " << c.M);
        int ymin = 0, ymax = 0;
        ZoomRange(c.setpoint, c.U, c.L, c.M, c.vp, &ymin, &ymax);
        EXPECT_EQ(c.ymin, ymin);
        EXPECT_EQ(c.ymax, ymax);
    }
}

TEST(AnalogTraces, ByAnalogOutputMode)
{
    struct Case
    {
        int mode, M, anaMin, anaMax, trace5, trace6;
    };
    const int vp = 1024;
    // vp - 1 = 1023 as anaMin is shown at 1 in mode 3 but unchanged in mode 4. A mode without a
    // rule of its own, here 77, gets the same fixed pair as mode 5.
    const Case cases[] = {
        { 0, 500, 300, 700, 500, 500 },
        { 1, 500, 300, 700, 500, 500 },
        { 2, 500, 300, 700, 500, 700 },
        { 3, 500, 300, 700, 300, 500 },
        { 3, 500, vp - 1, 700, 1, 500 }, // the minimum's reset value is shown at 1
        { 4, 500, vp - 1, 700, vp - 1, 700 },
        { 4, 500, 300, 700, 300, 700 },
        { 5, 500, 300, 700, vp - 1, 1 },
        { 77, 500, 300, 700, vp - 1, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " anaMin " << c.anaMin);
        int t5 = 0, t6 = 0;
        AnalogTraces(c.mode, c.M, c.anaMin, c.anaMax, vp, &t5, &t6);
        EXPECT_EQ(c.trace5, t5);
        EXPECT_EQ(c.trace6, t6);
    }
    // The argument order differs from AnalogTraces: here anaMax comes before anaMin. Mode 4 gives
    // 300 - 500 = -200, mode 2 returns the 300 and mode 3 the 100.
    EXPECT_EQ(-200, AnalogOutValue(4, 500, 300, 500)) << "anaMin above anaMax is negative";
    EXPECT_EQ(300, AnalogOutValue(2, 500, 300, 100));
    EXPECT_EQ(100, AnalogOutValue(3, 500, 300, 100));
    EXPECT_EQ(500, AnalogOutValue(0, 500, 300, 100));
}

TEST(ThresholdCurves, BinarisingAndPercentages)
{
    std::uint16_t signal[256], thd[256];
    for (int i = 0; i < 256; ++i) {
        signal[i] = std::uint16_t(i);
        thd[i] = 100;
    }
    // The curve is changed in place. A sample above its threshold becomes one less than the
    // maximum passed in, here 255 - 1 = 254, and the others become 0.
    BinariseSignal(signal, thd, 255);
    EXPECT_EQ(0, signal[99]);
    EXPECT_EQ(0, signal[100]) << "a sample equal to the threshold becomes 0";
    EXPECT_EQ(254, signal[101]);
    EXPECT_EQ(254, signal[255]);
    EXPECT_EQ(0, signal[0]);

    std::uint16_t src[256], half[256];
    for (int i = 0; i < 256; ++i)
        src[i] = std::uint16_t(1000 + i);
    ScaleCurve(half, src, 50);
    EXPECT_EQ(500, half[0]);
    EXPECT_EQ(500, half[1]) << "1001 / 2 is rounded down";
    EXPECT_EQ(627, half[255]);
    ScaleCurve(half, src, 950); // the slider reaches 950 %
    // 1255 * 950 = 1192250 does not fit in 16 bits although the result, 11922, does, so the
    // product has to be formed in a wider type.
    EXPECT_EQ(1255 * 950 / 100, half[255]);
}

// --- on the panels ---------------------------------------------------------------------------

class ViewsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetComPorts({});
        ASSERT_EQ(0, LoadPanels());
        // The assignments after this call replace whatever start values it leaves. These are
        // globals shared by all tests, so each test begins by setting them again.
        InitVars();
        ccdvirtpixel = 4096;
        pixB = 1;
        pixE = 4096;
        parameter[16] = 0; // tolerances from the parameters
        // The roll buffer outlives a test; without clearing it, the points of an earlier test
        // would show up as older points in the next one.
        std::memset(arrayNORM, 0, sizeof arrayNORM);
    }
    void TearDown() override { DiscardPanels(); }

    // Sets the globals that the plot functions read, as if a measurement had arrived, and draws
    // nothing itself. The casts to 16 bits mean that a negative argument would turn into a large
    // number.
    static void frame(int ledge, int redge, int M, int setpoint, int edges)
    {
        Ledge = std::uint16_t(ledge);
        Redge = std::uint16_t(redge);
        Mvalue = std::uint16_t(M);
        parameter[9] = std::uint16_t(setpoint);
        edcnt = std::uint16_t(edges);
    }
    // Collects the bar graph's rectangles of one colour in plotting order. GREEN selects the
    // tolerance bars and RED the object's bar.
    static std::vector<PlotRecord> rects(int colour)
    {
        std::vector<PlotRecord> out;
        for (const auto &p : GetGraphInfo(pPA, PA_BARGRAPH).plots)
            if (p.kind == PlotRecord::RECT && p.colour == colour)
                out.push_back(p);
        return out;
    }
    static int bgColour(int control)
    {
        // -1 matches none of the expected colours, so an attribute that is not delivered shows up
        // as a failure.
        int c = -1;
        GetCtrlAttribute(pPA, control, ATTR_TEXT_BGCOLOR, &c);
        return c;
    }
    static double displayed(int panel, int control)
    {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
};

TEST_F(ViewsPanelTest, BarGraphShowsTheToleranceBarsOfBothEvaluationBranches)
{
    parameter[6] = 0;
    parameter[10] = 50;
    parameter[11] = 100;
    // Parameters 7 and 8 place the second and third cursor, which are expected at 20 and 3000
    // below.
    parameter[7] = 20;
    parameter[8] = 3000;
    frame(700, 900, 700, 512, 2);
    PlotVIDEOBarGraph();
    auto green = rects(GREEN);
    // One bar from 512 - 100 to 512 + 50. It reaches up to 0.35 and the object's bar begins at
    // 0.25, so the two overlap in height and are told apart by colour.
    ASSERT_EQ(1u, green.size());
    EXPECT_EQ((std::vector<double> { 412, 562 }), green[0].x);
    EXPECT_EQ((std::vector<double> { 0.0, 0.35 }), green[0].y);
    EXPECT_EQ(GREEN, green[0].fillColour);
    auto red = rects(RED);
    ASSERT_EQ(1u, red.size());
    EXPECT_EQ((std::vector<double> { 700, 900 }), red[0].x);
    EXPECT_EQ((std::vector<double> { 0.25, 1.0 }), red[0].y);
    GraphInfo g = GetGraphInfo(pPA, PA_BARGRAPH);
    EXPECT_EQ(700, g.cursorX[0]);
    EXPECT_EQ(20, g.cursorX[1]);
    EXPECT_EQ(3000, g.cursorX[2]);
    EXPECT_EQ(0.75, g.cursorY[0]);
    EXPECT_EQ(1.0, g.xMin);
    EXPECT_EQ(4096.0, g.xMax);

    // Centre mode: P = 1000 from the two edges.
    parameter[6] = 2;
    parameter[10] = 21;
    parameter[11] = 11;
    // M is 200, the distance between the edges, while the cursor belongs at their middle, (900 +
    // 1100) / 2 = 1000; this shows that centre mode takes the position from the edges and not from
    // M.
    frame(900, 1100, 200, 201, 2);
    PlotVIDEOBarGraph();
    green = rects(GREEN);
    ASSERT_EQ(2u, green.size()) << "the previous frame's bars are gone";
    EXPECT_EQ((std::vector<double> { 890, 905 }), green[0].x);
    EXPECT_EQ((std::vector<double> { 1095, 1110 }), green[1].x);
    EXPECT_EQ(1000, GetGraphInfo(pPA, PA_BARGRAPH).cursorX[0]);
}

TEST_F(ViewsPanelTest, ObjectBarAndCursorByEdgeCount)
{
    struct Case
    {
        const char *name;
        int mode, ledge, redge, edges, mvstart, mvend;
        std::vector<double> red; // empty: no object bar
        double cursor;
    };
    // pixB and pixE are moved in from the ends of the line so that the limit on the cursor becomes
    // visible: it is held between 40 and 3000, while the object's bar may run past them, as 100 to
    // 3500 does.
    pixB = 40;
    pixE = 3000;
    // With one edge, mvstart and mvend decide the side: 10 against 200 draws from the edge to
    // pixE, and equal values draw from 1, not from pixB, to the edge. In centre mode a left edge
    // of 0 sends the cursor to pixB and not to the middle at 400.
    const Case cases[] = {
        { "no edge", 0, 0, 0, 0, 0, 0, {}, 40 },
        { "one edge, shadow toward the end", 0, 500, 0, 1, 10, 200, { 500, 3000 }, 500 },
        { "one edge, shadow toward the start", 0, 500, 0, 1, 200, 200, { 1, 500 }, 500 },
        { "centre mode, left edge 0", 2, 0, 800, 2, 0, 0, { 0, 800 }, 40 },
        { "right edge beyond pixE", 1, 100, 3500, 2, 0, 0, { 100, 3500 }, 3000 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        parameter[6] = std::uint16_t(c.mode);
        frame(c.ledge, c.redge, 512, 512, c.edges);
        mvstart = std::uint16_t(c.mvstart);
        mvend = std::uint16_t(c.mvend);
        PlotVIDEOBarGraph();
        auto red = rects(RED);
        // An empty list stands for no bar at all, so the count is checked before red[0] is used.
        if (c.red.empty()) {
            EXPECT_TRUE(red.empty());
        } else {
            ASSERT_EQ(1u, red.size());
            EXPECT_EQ(c.red, red[0].x);
        }
        EXPECT_EQ(c.cursor, GetGraphInfo(pPA, PA_BARGRAPH).cursorX[0]);
    }
}

TEST_F(ViewsPanelTest, DisplaysAndCalibrationReadouts)
{
    // In analog mode 4 the output display shows anaMax - anaMin, here 150 - 400 = -250.
    parameter[14] = 4;
    SetParamU32(30, 2048); // 2 µm per pixel
    // At 2 µm per pixel, 30 pixels are 60 µm, shown as 0.06 mm, and 20 pixels are 0.04 mm. umValue
    // is in micrometres, so 123456 is shown as 123.456.
    parameter[10] = 30;
    parameter[11] = 20;
    frame(100, 300, 200, 200, 2);
    umValue = 123456;
    anaMax = 150;
    anaMin = 400;
    // Each calibration readout follows M only while its step is checked. PIXEL1 is preset to 7 to
    // show that it is left alone, while PIXEL2 takes the 200.
    SetCtrlVal(pCalib, CALIB_CheckStep1, 0);
    SetCtrlVal(pCalib, CALIB_CheckStep2, 1);
    SetCtrlVal(pCalib, CALIB_PIXEL1, 7);
    PlotVIDEOBarGraph();
    EXPECT_EQ(-250, displayed(pPA, PA_ANAOUT));
    EXPECT_EQ(100, displayed(pPA, PA_EDGELEFT));
    EXPECT_EQ(300, displayed(pPA, PA_EDGERIGHT));
    EXPECT_DOUBLE_EQ(123.456, displayed(pPA, PA_MVALUE_MM));
    EXPECT_DOUBLE_EQ(0.06, displayed(pPA, PA_TOLUP_MM));
    EXPECT_DOUBLE_EQ(0.04, displayed(pPA, PA_TOLLO_MM));
    EXPECT_EQ(7, displayed(pCalib, CALIB_PIXEL1)) << "step 1 is not checked";
    EXPECT_EQ(200, displayed(pCalib, CALIB_PIXEL2));

    // Hardware modes 1 and 3 take the sensor's own tolerance for both sides.
    parameter[16] = 3;
    // 50 pixels at 2 µm are 0.1 mm on both sides, although parameters 10 and 11 still hold 30 and
    // 20.
    tol = 50;
    SetCtrlVal(pCalib, CALIB_CheckStep1, 1);
    Mvalue = 222;
    PlotRAWGraph();
    EXPECT_DOUBLE_EQ(0.1, displayed(pPA, PA_TOLUP_MM));
    EXPECT_DOUBLE_EQ(0.1, displayed(pPA, PA_TOLLO_MM));
    PlotVIDEOBarGraph();
    EXPECT_EQ(222, displayed(pCalib, CALIB_PIXEL1));
    EXPECT_EQ(222, displayed(pCalib, CALIB_PIXEL2));
}

TEST_F(ViewsPanelTest, ToleranceColourBoundaryOnBothGraphs)
{
    struct Case
    {
        int setpoint, U, L, M, colour;
    };
    // Both lines belong to the band: 512 with 10 on each side accepts 502 to 522. A lower line of
    // 50 - 100 is raised to 1, and an upper line of 4090 + 100 is held at 4095, the last pixel of
    // the 4096.
    const Case cases[] = {
        { 512, 10, 10, 522, DARK_GREEN }, { 512, 10, 10, 523, RED }, // on the upper line: inside
        { 512, 10, 10, 502, DARK_GREEN }, { 512, 10, 10, 501, RED }, { 50, 10, 100, 1, DARK_GREEN },
        { 50, 10, 100, 0, RED },                                           // lower line raised to 1
        { 4090, 100, 10, 4095, DARK_GREEN }, { 4090, 100, 10, 4096, RED }, // upper line at 4095
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "setpoint " << c.setpoint << " M " << c.M);
        parameter[10] = std::uint16_t(c.U);
        parameter[11] = std::uint16_t(c.L);
        frame(1, 2, c.M, c.setpoint, 2);
        // A colour that neither result uses, so the check cannot pass on what the previous case or
        // the other graph left behind.
        SetCtrlAttribute(pPA, PA_MVALUE, ATTR_TEXT_BGCOLOR, 0x123456);
        SetCtrlAttribute(pPA, PA_MVALUE_MM, ATTR_TEXT_BGCOLOR, 0x123456);
        PlotRAWGraph();
        EXPECT_EQ(c.colour, bgColour(PA_MVALUE)) << "roll graph";
        EXPECT_EQ(c.colour, bgColour(PA_MVALUE_MM)) << "roll graph";
        SetCtrlAttribute(pPA, PA_MVALUE, ATTR_TEXT_BGCOLOR, 0x123456);
        PlotVIDEOBarGraph();
        EXPECT_EQ(c.colour, bgColour(PA_MVALUE)) << "bar graph";
    }
}

// The word beside the displays must never say IN while they are red, nor the other way round.
TEST_F(ViewsPanelTest, ToleranceWordFollowsTheColourAtItsBoundaries)
{
    struct Case
    {
        const char *name;
        int hwMode, frameTol, setpoint, U, L, M;
        const char *word;
    };
    // The sensor's tolerance of 5 gives 507 to 517, whatever U and L say. With the setpoint at
    // 5000 the lines cross: the lower is 4900 and the upper is held at 4095, so 4500 lies above
    // one and below the other, and HIGH has to win.
    const Case cases[] = {
        { "on the upper line", 0, 0, 512, 10, 10, 522, "IN" },
        { "one above it", 0, 0, 512, 10, 10, 523, "HIGH" },
        { "on the lower line", 0, 0, 512, 10, 10, 502, "IN" },
        { "one below it", 0, 0, 512, 10, 10, 501, "LOW" },
        { "lower line raised to 1", 0, 0, 50, 10, 100, 1, "IN" },
        { "below the raised line", 0, 0, 50, 10, 100, 0, "LOW" },
        { "upper line held at 4095", 0, 0, 4090, 100, 10, 4095, "IN" },
        { "above the held line", 0, 0, 4090, 100, 10, 4096, "HIGH" },
        { "the sensor's own tolerance", 1, 5, 512, 100, 100, 518, "HIGH" },
        { "inside the sensor's tolerance", 3, 5, 512, 1, 1, 507, "IN" },
        { "a setpoint past the line crosses the lines", 0, 0, 5000, 10, 100, 4500, "HIGH" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        parameter[16] = std::uint16_t(c.hwMode);
        tol = std::uint16_t(c.frameTol);
        parameter[10] = std::uint16_t(c.U);
        parameter[11] = std::uint16_t(c.L);
        frame(1, 2, c.M, c.setpoint, 2);
        // The expected colour is derived from the word, so a case cannot ask for a word and a
        // colour that contradict each other.
        const int colour = std::string(c.word) == "IN" ? DARK_GREEN : RED;
        for (int graph = 0; graph < 2; ++graph) {
            // Word and colour are cleared before each graph is drawn, so each plot function has to
            // set both by itself.
            SetCtrlVal(pPA, PA_TOLSTATE, "");
            SetCtrlAttribute(pPA, PA_MVALUE, ATTR_TEXT_BGCOLOR, 0x123456);
            if (graph == 0)
                PlotRAWGraph();
            else
                PlotVIDEOBarGraph();
            std::string word;
            GetCtrlVal(pPA, PA_TOLSTATE, &word);
            EXPECT_EQ(c.word, word) << (graph == 0 ? "roll graph" : "bar graph");
            EXPECT_EQ(colour, bgColour(PA_MVALUE)) << (graph == 0 ? "roll graph" : "bar graph");
        }
    }
}

TEST_F(ViewsPanelTest, RollGraphRollsTheNewestPointInAtTheLeft)
{
    parameter[10] = 10;
    parameter[11] = 10;
    parameter[14] = 2;
    anaMax = 777;
    // Three frames leave three points in the buffer and the rest at zero, enough to see both the
    // shifting and the empty older part.
    for (int M : { 500, 510, 600 }) {
        frame(1, 2, M, 512, 2);
        PlotRAWGraph();
        // The picture is the roll buffer and nothing else: 100 points a trace, the oldest at
        // index 1, the newest at index 100 (a stale point of the last frame stood at index 0).
        const GraphInfo g = GetGraphInfo(pPA, PA_ROLLGRAPH);
        ASSERT_EQ(6u, g.traces.size());
        for (int t = 0; t < 6; ++t) {
            std::vector<double> want, x;
            for (int k = 0; k < 100; ++k) {
                // The buffer interleaves the traces: point k takes six values from index 6 * k,
                // and trace t is the one at offset t. The plot holds one list per trace, so the
                // values are regrouped here before comparing.
                want.push_back(arrayNORM[6 * k + t]);
                x.push_back(k + 1);
            }
            EXPECT_EQ(want, g.traces[t]) << "M " << M << ", trace " << t + 1;
            EXPECT_EQ(x, g.traceX[t]) << "M " << M << ", trace " << t + 1;
        }
    }
    // Newest point: upper, lower, setpoint, M, trace 5, trace 6.
    EXPECT_EQ((std::vector<double> { 522, 502, 512, 600, 600, 777 }),
        std::vector<double>(arrayNORM + 594, arrayNORM + 600));
    EXPECT_EQ(510, arrayNORM[591]);
    EXPECT_EQ(500, arrayNORM[585]);
    EXPECT_EQ(0, arrayNORM[579]) << "older points are still empty";

    GraphInfo g = GetGraphInfo(pPA, PA_ROLLGRAPH);
    // The newest point has the highest index, so the axis must be reversed for it to appear at the
    // left.
    EXPECT_TRUE(g.xReversed);
    EXPECT_EQ(101, g.pointsPerScreen);
    ASSERT_EQ(6, g.numTraces);
    EXPECT_EQ(
        (std::vector<int> { DARK_GREEN, DARK_GREEN, 0x000000, RED, RED, RED }), g.traceColours);
    EXPECT_EQ(600, g.traces[3].back()) << "the newest point is plotted last";
    EXPECT_EQ(0.0, g.yMin) << "zoom off: the whole line";
    EXPECT_EQ(4096.0, g.yMax);

    // The zoom toggle takes effect with the next frame.
    SetCtrlVal(pPA, PA_TOGGButtonZoom, 1);
    EXPECT_EQ(4096.0, GetGraphInfo(pPA, PA_ROLLGRAPH).yMax);
    PlotRAWGraph();
    g = GetGraphInfo(pPA, PA_ROLLGRAPH);
    EXPECT_EQ(472.0, g.yMin);
    EXPECT_EQ(660.0, g.yMax);
}

// What a screen shows of a widget: its window's picture, as the repaints left it.
QImage onScreen(QWidget *w)
{
    QWidget *win = w->window();
    const QPoint at = w->mapTo(win, QPoint(0, 0));
    // The pixels are read from the window, not rendered anew: rendering the widget would draw it
    // afresh and hide anything that a partial repaint had left stale. RGB32 makes the pixels
    // comparable with qRgb values.
    return win->screen()
        ->grabWindow(win->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The main panel shown whole, with the roll graph where RUN shows it.
bool showRollGraph()
{
    QWidget *win = PanelWidget(pPA)->window();
    win->resize(PanelWidget(pPA)->size());
    DisplayPanel(pPA);
    const bool exposed = QTest::qWaitForWindowExposed(win);
    SetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 1);
    return exposed;
}

// RUN's frames repaint the graphs in place, the axis rect alone while the axes stay: what they
// leave on the screen is what a repaint of the whole graph shows, with the object's bar and
// the cursor where this frame puts them.
TEST_F(ViewsPanelTest, LiveFramesOnTheScreenShowWhatAWholeRepaintShows)
{
    ASSERT_TRUE(showRollGraph());
    SetCtrlVal(pPA, PA_TOGGButtonZoom, 1);
    parameter[6] = 2;  // centre: the cursor between the edges
    parameter[16] = 1; // the tolerance from the frame: it moves the zoomed range
    auto *bar = qobject_cast<QCustomPlot *>(CtrlWidget(pPA, PA_BARGRAPH));
    auto *roll = qobject_cast<QCustomPlot *>(CtrlWidget(pPA, PA_ROLLGRAPH));
    auto settle = [] {
        for (int k = 0; k < 3; ++k)
            QCoreApplication::processEvents();
    };
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        // First the object stays in the band and the axes stay; then it crosses the line and
        // the zoomed range follows it.
        const int ledge = i < 15 ? 1890 + 4 * (i % 4) : 600 + 80 * (i - 15), redge = ledge + 300;
        frame(ledge, redge, (ledge + redge) / 2, 2048, 2);
        tol = std::uint16_t(i < 15 ? 60 : 40 + i % 7);
        PlotVIDEOBarGraph();
        PlotRAWGraph();
        settle();
        const QImage barShown = onScreen(bar), rollShown = onScreen(roll);
        const int y = int(bar->yAxis->coordToPixel(0.6));
        auto at = [&](double x) { return barShown.pixel(int(bar->xAxis->coordToPixel(x)), y); };
        EXPECT_EQ(qRgb(0xFF, 0, 0), at(ledge + 50)) << "the object's bar is where it is now";
        EXPECT_EQ(qRgb(0xFF, 0, 0), at(redge - 50));
        if (i > 15) {
            EXPECT_NE(qRgb(0xFF, 0, 0), at(ledge - 60)) << "and no longer where it was";
        }
        const int low = int(bar->yAxis->coordToPixel(0.15));
        EXPECT_EQ(qRgb(0, 0, 0), barShown.pixel(int(bar->xAxis->coordToPixel(ledge + 150)), low))
            << "the cursor, below the bar";
        bar->repaint();
        roll->repaint();
        const QImage barWhole = onScreen(bar), rollWhole = onScreen(roll);
        EXPECT_EQ(barShown, barWhole);
        EXPECT_EQ(rollShown, rollWhole);
    }
}

// The roll graph's traces are drawn by the program itself: each lies where its axes put it, in
// its colour, a value far off the range draws nothing, and a cursor still lies over them.
TEST_F(ViewsPanelTest, RollGraphTracesLieWhereTheAxesPutThem)
{
    ASSERT_TRUE(showRollGraph());
    auto *roll = qobject_cast<QCustomPlot *>(CtrlWidget(pPA, PA_ROLLGRAPH));
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_NUM_TRACES, 3);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_POINTS_PER_SCREEN, 101);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_XREVERSE, 1);
    SetAxisScalingMode(pPA, PA_ROLLGRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 400, 600);
    SetTraceAttribute(pPA, PA_ROLLGRAPH, 1, ATTR_TRACE_COLOR, 0xFF0000);
    SetTraceAttribute(pPA, PA_ROLLGRAPH, 2, ATTR_TRACE_COLOR, 0x0000FF);
    SetTraceAttribute(pPA, PA_ROLLGRAPH, 3, ATTR_TRACE_COLOR, 0x00C000);
    // Trace 1 flat at 450, trace 2 climbing from 400 to 600, trace 3 far below and above.
    std::vector<double> buffer;
    for (int k = 0; k <= 100; ++k) {
        buffer.push_back(450);
        buffer.push_back(400 + 2 * k);
        buffer.push_back(k % 2 ? -1e9 : -2e9);
    }
    ClearStripChart(pPA, PA_ROLLGRAPH);
    PlotStripChart(pPA, PA_ROLLGRAPH, buffer.data(), int(buffer.size()), 0, 0);
    for (int k = 0; k < 3; ++k)
        QCoreApplication::processEvents();
    const QImage shown = onScreen(roll);
    const QRect area = roll->xAxis->axisRect()->rect();
    // A line may round half a pixel either way: it lies at the point or next to it.
    auto near = [&](double key, double value, QRgb colour) {
        const int px = int(std::lround(roll->xAxis->coordToPixel(key)));
        const int py = int(std::lround(roll->yAxis->coordToPixel(value)));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (shown.pixel(px + dx, py + dy) == colour)
                    return true;
        return false;
    };
    for (double key : { 10.0, 50.0, 90.0 }) {
        EXPECT_TRUE(near(key, 450, qRgb(0xFF, 0, 0))) << key;
        // The chart's newest point stands at index 100: the buffer's point k at index k.
        EXPECT_TRUE(near(key, 400 + 2 * key, qRgb(0, 0, 0xFF))) << key;
        if (key != 50.0) { // where the mirrored line would cross it
            EXPECT_FALSE(near(key, 600 - 2 * key, qRgb(0, 0, 0xFF))) << key << ": not mirrored";
        }
    }
    int green = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            green += shown.pixel(x, y) == qRgb(0, 0xC0, 0);
    EXPECT_EQ(0, green) << "a trace off the range draws nothing";

    // A cursor lies over the traces, and a whole repaint shows what the repaints in place left.
    SetGraphCursor(pPA, PA_ROLLGRAPH, 1, 50, 0);
    for (int k = 0; k < 3; ++k)
        QCoreApplication::processEvents();
    const QImage withCursor = onScreen(roll);
    EXPECT_EQ(qRgb(0, 0, 0),
        withCursor.pixel(int(std::lround(roll->xAxis->coordToPixel(50))),
            int(std::lround(roll->yAxis->coordToPixel(450)))));
    roll->repaint();
    EXPECT_EQ(withCursor, onScreen(roll));
}

TEST_F(ViewsPanelTest, SliderRedrawsTheThresholdByMode)
{
    ADCMAX = 255;
    for (int i = 0; i < 256; ++i) {
        adcbuf[i] = std::uint16_t(i);
        // 77 is a constant that neither the fixed line nor the scaled signal is expected to be
        // throughout, so the stored curve can be recognised among the plots.
        thdArrayEE[i] = 77;
    }
    auto *slider = qobject_cast<QSlider *>(CtrlWidget(pPara2, PARA2_SLIDEVideoThreshold));
    ASSERT_NE(nullptr, slider);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 1);

    SetCtrlVal(pPara2, PARA2_DROPvthdmode, 0);
    // QSlider reports a change only when the value differs. Going to 41 first makes sure that
    // setting 40 runs the callback even if the slider already stood at 40.
    slider->setValue(41);
    slider->setValue(40);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(102, thdArray[i]);
    GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    ASSERT_EQ(2u, g.plots.size());
    EXPECT_EQ(RED, g.plots[0].colour);
    EXPECT_EQ(255.0, g.plots[0].y[255]);
    EXPECT_EQ(DARK_GREEN, g.plots[1].colour);
    EXPECT_EQ(102.0, g.plots[1].y[0]);
    EXPECT_EQ(xArray[17], g.plots[1].x[17]);
    // Preset to 1, so the 0 expected below must come from the call: moving the slider has hidden
    // the roll graph that was shown above.
    int visible = 1;
    GetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, &visible);
    EXPECT_EQ(0, visible);

    // AUTO at 50 %: half the signal, rounded down, over the stored curve.
    SetCtrlVal(pPara2, PARA2_DROPvthdmode, 1);
    slider->setValue(50);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i / 2, thdArrayDYN[i]) << i;
    g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    // One plot more than in fixed mode: the signal, the stored curve as a thick line, and the
    // scaled curve as a thin one over it.
    ASSERT_EQ(3u, g.plots.size());
    EXPECT_EQ(77.0, g.plots[1].y[5]) << "the stored curve";
    EXPECT_EQ(VAL_THICK_LINE, g.plots[1].lineStyle);
    EXPECT_EQ(VAL_THIN_LINE, g.plots[2].lineStyle) << "the preview";
    EXPECT_EQ(DARK_GREEN, g.plots[2].colour);
    EXPECT_EQ(127.0, g.plots[2].y[255]);
}

TEST_F(ViewsPanelTest, ModeRingSetsButtonsSliderAndCurve)
{
    // Parameter 18 holds the slider position for FIXED and parameter 19 the one for AUTO; changing
    // the mode has to bring back the right one.
    parameter[18] = 30;
    parameter[19] = 60;
    ADCMAX = 1023;
    for (int i = 0; i < 256; ++i) {
        thdArrayEE[i] = 500;
        thdArrayDYN[i] = 600;
    }
    auto *ring = qobject_cast<QComboBox *>(CtrlWidget(pPara2, PARA2_DROPvthdmode));
    ASSERT_NE(nullptr, ring);
    SetCtrlVal(pPara2, PARA2_DROPvthdmode, 0);
    DisplayPanel(pPA);
    DisplayPanel(pPara2);
    // The key clicks below go to the ring as a user's would, so the panels are displayed and the
    // ring gets the focus first. Unlike a value set by SetCtrlVal, a key runs the ring's callback.
    ring->setFocus();

    QTest::keyClick(ring, Qt::Key_Down); // AUTO
    // Both variables start with the opposite of what is expected, so an attribute that is not
    // delivered cannot pass.
    int dimmed = 1, slider = 0;
    GetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(0, dimmed);
    GetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(0, dimmed);
    GetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, &slider);
    EXPECT_EQ(60, slider);
    GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    ASSERT_EQ(2u, g.plots.size());
    EXPECT_EQ(500.0, g.plots[1].y[0]) << "binarising off: the stored curve";

    // SetCtrlVal changes the toggle without running its callback; that would have flattened
    // thdArrayDYN to 1023 * 60 / 100 = 613, and the 600 expected at the end would be gone.
    SetCtrlVal(pPA, PA_TOGGButtonRaw, 1);
    QTest::keyClick(ring, Qt::Key_Up); // FIXED
    GetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(1, dimmed);
    GetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(1, dimmed);
    GetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, &slider);
    EXPECT_EQ(30, slider);
    // FIXED draws a flat line from the slider position: 1023 * 30 / 100 is 306.9, rounded down to
    // 306.
    EXPECT_EQ(306.0, GetGraphInfo(pPA, PA_VIDEOGRAPH).plots[1].y[9]);

    QTest::keyClick(ring, Qt::Key_Down); // AUTO with binarising on
    EXPECT_EQ(600.0, GetGraphInfo(pPA, PA_VIDEOGRAPH).plots[1].y[0]) << "the preview";
}

TEST_F(ViewsPanelTest, StopLeavesTheThresholdButtonsAsTheModeWants)
{
    for (int mode : { 0, 1 }) {
        SCOPED_TRACE(::testing::Message() << "threshold mode " << mode);
        parameter[17] = std::uint16_t(mode);
        // Run and Video are dimmed first, the state that PushSTOP has to undo.
        for (int c : { PA_BTNRun, PA_BTNVideo })
            SetCtrlAttribute(pPA, c, ATTR_DIMMED, 1);
        for (int c : { PARA2_ButtonTeach, PARA2_CBTNSaveThreshold, PARA2_CBTNGetThreshold })
            SetCtrlAttribute(pPara2, c, ATTR_DIMMED, 1 - mode);
        stop_flag = 0;
        PushSTOP();
        EXPECT_EQ(1, stop_flag);
        int dimmed = -1;
        for (int c : { PA_BTNRun, PA_BTNVideo }) {
            GetCtrlAttribute(pPA, c, ATTR_DIMMED, &dimmed);
            EXPECT_EQ(0, dimmed);
        }
        GetCtrlAttribute(pPara2, PARA2_ButtonTeach, ATTR_DIMMED, &dimmed);
        EXPECT_EQ(0, dimmed);
        for (int c : { PARA2_CBTNSaveThreshold, PARA2_CBTNGetThreshold }) {
            GetCtrlAttribute(pPara2, c, ATTR_DIMMED, &dimmed);
            EXPECT_EQ(mode == 0 ? 1 : 0, dimmed) << "FIXED dims SAVE and GET, AUTO undims them";
        }
    }
}

TEST_F(ViewsPanelTest, BinarisingSwitchFlattensTheCurvesOnlyWhenSwitchedOn)
{
    parameter[18] = 40;
    parameter[19] = 70;
    ADCMAX = 255;
    // Three different fill values show which curve was written and whether two of them were mixed
    // up.
    FillCurve(thdArray, 5);
    FillCurve(thdArrayDYN, 6);
    FillCurve(thdArrayEE, 7);
    QWidget *toggle = CtrlWidget(pPA, PA_TOGGButtonRaw);
    DisplayPanel(pPA);
    // A real click is used because the flattening is done by the toggle's callback. Parameter 18
    // sets thdArray to 255 * 40 / 100 = 102, parameter 19 sets thdArrayDYN to 178.5 rounded down,
    // and the stored curve keeps its 7.
    QTest::mouseClick(toggle, Qt::LeftButton); // on
    EXPECT_EQ(102, thdArray[0]);
    EXPECT_EQ(102, thdArray[255]);
    EXPECT_EQ(178, thdArrayDYN[0]);
    EXPECT_EQ(7, thdArrayEE[0]);
    // Both curves are filled again, since flattening them a second time would give the same 102
    // and 178 and go unnoticed when switching off.
    FillCurve(thdArray, 5);
    FillCurve(thdArrayDYN, 6);
    QTest::mouseClick(toggle, Qt::LeftButton); // off
    EXPECT_EQ(5, thdArray[0]);
    EXPECT_EQ(6, thdArrayDYN[0]);
}

} // namespace

namespace {

// A saved picture's title names the sensor once, however its firmware text reads.
TEST(PictureTitle, NamesTheModelTheFirmwareAndTheTime)
{
    struct Case
    {
        const char *hwInfo, *firmware, *title;
    } cases[] = {
        { "-------- T-VEX-MR-M2 --------", "T-VEX-MR-M2 Firmware-Version 3.03",
            "T-VEX-MR-M2 Firmware-Version 3.03  01-04-2027 11:45:00" },
        { "-------- T-VEX-MR-M6 --------", "T-VEX-MR Firmware-Version 2.10",
            "T-VEX-MR-M6  T-VEX-MR Firmware-Version 2.10  01-04-2027 11:45:00" },
        { "No information avialable!", "", "T-VEX-MR (no sensor identified)  01-04-2027 11:45:00" },
        { "-------- T-VEX-MR-M1 --------", "", "T-VEX-MR-M1  01-04-2027 11:45:00" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.title, PictureTitle(c.hwInfo, c.firmware, "01-04-2027", "11:45:00"))
            << c.hwInfo;
}

} // namespace
