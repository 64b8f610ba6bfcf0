// Context help: where each form of row puts its box, which box, which text.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "shell/shell.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the context help through ShowCtrlHelp and reads back the two help boxes, which both sit
// on panel pPA. Expected positions come from each widget's own geometry plus fixed offsets, and
// for controls on the parameter panels from the panel's position too. The boxes keep their state
// between calls, and a second request for the same box hides it, so the order of calls inside a
// test matters. Each test starts with newly loaded panels.
class HelpTest : public ::testing::Test
{
protected:
    // A failed load ends SetUp at the ASSERT, and gtest then skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        ASSERT_EQ(0, LoadPanels());
        InitVars();
        InitGUI();
        // The arguments are top, then left: the TEACH row below expects left 8 + x and top 105 +
        // y.
        SetPanelPos(pPara1, 105, 8);
        SetPanelPos(pPara2, 105, 8);
    }
    void TearDown() override { DiscardPanels(); }

    struct Box
    {
        bool visible;
        int left, top;
        std::string text;
    };
    static Box box(int control)
    {
        Box b {};
        // The attribute is fetched into an int and only then turned into the bool field, because
        // the call fills a variable through its address.
        int v = 0;
        GetCtrlAttribute(pPA, control, ATTR_VISIBLE, &v);
        b.visible = v != 0;
        GetCtrlAttribute(pPA, control, ATTR_LEFT, &b.left);
        GetCtrlAttribute(pPA, control, ATTR_TOP, &b.top);
        GetCtrlVal(pPA, control, &b.text);
        return b;
    }
    // The control's place in its own panel, straight from the widget.
    static QRect rect(int panel, int control) { return CtrlWidget(panel, control)->geometry(); }
    // Without a line feed, find gives npos and substr returns the whole string, so a one-line text
    // is its own title.
    static std::string firstLine(const std::string &s) { return s.substr(0, s.find('\n')); }
};

TEST_F(HelpTest, EachFormOfRowPlacesItsBox)
{
    // The rows' forms: beside the control (R), opening to its left, moved by the page (P + R),
    // the page without the control's width, and by the roll graph (G) for any graph.
    SetPanelPos(pPara1, 150, 40); // P is read at the moment of the click
    // All three graph rows expect 300 + 80 = 380 and 200 + 40 = 240, so the video and bar graphs
    // must take their place from the roll graph, not from themselves.
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_LEFT, 300);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_TOP, 200);
    const QRect run = rect(pPA, PA_BTNRun);
    const QRect end = rect(pPA, PA_NEDITEdgeRight);
    const QRect average = rect(pPara1, PARA1_DROPaverage);
    const QRect hardware = rect(pPara1, PARA1_DROPhardware);
    const QRect teach = rect(pPara2, PARA2_ButtonTeach);
    struct Case
    {
        int panel, control;
        int box;
        int left, top;
        const char *title;
    };
    // The pPara1 rows add the panel's 40 to the left and 150 to the top, while the pPara2 row
    // still uses 8 and 105 from SetUp. E-END opens to the left: x minus the width minus 100.
    const Case cases[] = {
        { pPA, PA_BTNRun, PA_HELPTEXT1, run.x() + run.width() + 10, run.y() - 10, "RUN-BUTTON:" },
        { pPA, PA_NEDITEdgeRight, PA_HELPTEXT1, end.x() - end.width() - 100, end.y() - 20,
            "E-END:" },
        { pPara1, PARA1_DROPhardware, PA_HELPTEXT1, 40 + hardware.x() + hardware.width() + 20,
            150 + hardware.y() - 10, "HARDWARE OPERATION-MODE:" },
        { pPara1, PARA1_DROPaverage, PA_HELPTEXT2, 40 + average.x() + average.width() + 20,
            150 + average.y() - 10, "AVERAGE:" },
        { pPara2, PARA2_ButtonTeach, PA_HELPTEXT1, 8 + teach.x() + 100, 105 + teach.y() - 10,
            "TEACH-BUTTON:" },
        { pPA, PA_ROLLGRAPH, PA_HELPTEXT2, 380, 240, "ROLL-GRAPH-WINDOW:" },
        { pPA, PA_VIDEOGRAPH, PA_HELPTEXT2, 380, 240, "VIDEO-GRAPH-WINDOW:" },
        { pPA, PA_BARGRAPH, PA_HELPTEXT2, 380, 240, "VIDEO-GRAPH-WINDOW:" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(1, ShowCtrlHelp(c.panel, c.control));
        const Box b = box(c.box);
        EXPECT_TRUE(b.visible);
        EXPECT_EQ(c.left, b.left);
        EXPECT_EQ(c.top, b.top);
        EXPECT_EQ(c.title, firstLine(b.text));
        // Both boxes are hidden when a case starts, so the other one must still be hidden after a
        // single call.
        const int other = c.box == PA_HELPTEXT1 ? PA_HELPTEXT2 : PA_HELPTEXT1;
        EXPECT_FALSE(box(other).visible) << "the other box is left alone";
        // The second request hides the box again. The next case depends on this, since its first
        // call would otherwise hide a box that is expected to appear.
        EXPECT_EQ(1, ShowCtrlHelp(c.panel, c.control));
        EXPECT_FALSE(box(c.box).visible);
    }
}

TEST_F(HelpTest, ABoxTogglesPerBoxAndMovesAndReloadsEitherWay)
{
    ShowCtrlHelp(pPA, PA_BTNRun);
    ASSERT_TRUE(box(PA_HELPTEXT1).visible);
    ShowCtrlHelp(pPA, PA_BTNStop); // same box: hidden, but beside STOP with its text
    const QRect stop = rect(pPA, PA_BTNStop);
    Box b = box(PA_HELPTEXT1);
    EXPECT_FALSE(b.visible);
    EXPECT_EQ(stop.x() + stop.width() + 10, b.left);
    EXPECT_EQ(stop.y() - 10, b.top);
    EXPECT_EQ(
        "STOP-BUTTON:\nStops the serial RS232-data-transfer\nbetween PC and T-VEX sensor.", b.text);
    // The third request for the same box shows it again: the toggle follows the box, not the
    // control that was asked about.
    ShowCtrlHelp(pPA, PA_BTNStop);
    EXPECT_TRUE(box(PA_HELPTEXT1).visible);
}

TEST_F(HelpTest, TheLowerToleranceExplainsItselfByTheFirmware)
{
    struct Case
    {
        std::uint16_t version;
        const char *title;
    };
    // The text changes between 302 and 303; version 0 gets the older text as well.
    const Case cases[] = {
        { 0, "TOLERANCE-VALUE:" },
        { 302, "TOLERANCE-VALUE:" },
        { 303, "TOLERANCE-LOW:" },
        { 410, "TOLERANCE-LOW:" },
    };
    for (const Case &c : cases) {
        softversion = c.version;
        // Visibility flips at each call and is not checked here; the text is loaded whether the
        // box ends up shown or hidden.
        ShowCtrlHelp(pPara1, PARA1_NEDITTolerance);
        EXPECT_EQ(c.title, firstLine(box(PA_HELPTEXT1).text)) << c.version;
    }
    // The loop leaves the version at 410, so it has to go back to 302 before the full older text
    // is compared.
    softversion = 302;
    ShowCtrlHelp(pPara1, PARA1_NEDITTolerance);
    EXPECT_EQ("TOLERANCE-VALUE:\nNumerical input field to preset the lower\nand upper tolerance "
              "limit in [pixel] \nat the hardware.",
        box(PA_HELPTEXT1).text);
    ShowCtrlHelp(pPara1, PARA1_NEDITToleranceUP);
    EXPECT_EQ("TOLERANCE-HIGH:", firstLine(box(PA_HELPTEXT1).text)) << "the upper one has one text";
}

TEST_F(HelpTest, ControlsWithoutHelpShowNothing)
{
    const struct
    {
        int *panel;
        int control;
    } none[] = {
        { &pPA, PA_TOGGBTN_Para1 },
        { &pPA, PA_TOGGBTN_Calib },
        { &pPA, PA_RBTRam },
        { &pPA, PA_RBTFile },
        { &pPA, PA_TOGGButtonRaw },
        { &pPA, PA_SAMPLEGRAPH },
        { &pPA, PA_HELPTEXT1 },
        { &pRec, REC_DROPrs232mode },
        { &pRec, REC_CBTNStartRecord },
        { &pPara2, PARA2_NEDITTeach },
        { &pCalib, CALIB_ButtonDoFit },
        { &pCalib, CALIB_WriteXFLASH },
    };
    for (const auto &n : none) {
        EXPECT_EQ(0, ShowCtrlHelp(*n.panel, n.control)) << n.control;
        EXPECT_FALSE(box(PA_HELPTEXT1).visible) << n.control;
        EXPECT_FALSE(box(PA_HELPTEXT2).visible) << n.control;
        // The box still holds the text it had before any help was loaded, so a request that
        // returns 0 neither shows a box nor changes its text.
        EXPECT_EQ("HELPTEXT1", box(PA_HELPTEXT1).text);
    }
}

TEST_F(HelpTest, AClickOnEitherBoxHidesBoth)
{
    for (int event : { EV_LEFT_CLICK, EV_RIGHT_CLICK }) {
        for (auto cb : { CC_HelpText1, CC_HelpText2 }) {
            // RUN fills the first box and the next call the second. Both must be hidden at this
            // point, which the click at the end of the previous round ensures.
            ShowCtrlHelp(pPA, PA_BTNRun);
            ShowCtrlHelp(pPA, PA_DropDCom);
            ASSERT_TRUE(box(PA_HELPTEXT1).visible && box(PA_HELPTEXT2).visible);
            cb(pPA, PA_HELPTEXT1, EV_COMMIT, nullptr, 0, 0);
            EXPECT_TRUE(box(PA_HELPTEXT1).visible) << "only clicks count";
            // Both callbacks get the same control id, and either one must hide both boxes.
            cb(pPA, PA_HELPTEXT1, event, nullptr, 0, 0);
            EXPECT_FALSE(box(PA_HELPTEXT1).visible);
            EXPECT_FALSE(box(PA_HELPTEXT2).visible);
        }
    }
}

} // namespace
