// Context help through real right clicks on the running program's controls.
#include "pages_fixture.h"
#include "recorder/recorder.h"

namespace {

// Tests drive the running program with Qt mouse and key events, then read the two help boxes back
// through box(). Both boxes sit on pPA, even when the control that was clicked is on pPara1 or
// pPara2. A right click toggles a box, so a check depends on the state the previous click left
// behind. Each test calls startSim() before startProgram(), because the program talks to the
// simulated sensor while it starts.
class HelpTest : public PagesTest
{
protected:
    // A snapshot taken when box() is called. Later clicks do not change it, so a test takes a new
    // one after each action it wants to judge.
    struct Box
    {
        bool visible;
        int left, top;
        std::string text;
        // The heading is the text before the first line break. Without a break, find() gives npos
        // and substr() returns the whole text, so "AVERAGE:\nabc" and "AVERAGE:" have the same
        // title.
        std::string title() const { return text.substr(0, text.find('\n')); }
    };
    static Box box(int control)
    {
        // The zeroed start keeps left and top defined even if an attribute call writes nothing.
        Box b {};
        b.visible = isVisible(pPA, control);
        GetCtrlAttribute(pPA, control, ATTR_LEFT, &b.left);
        GetCtrlAttribute(pPA, control, ATTR_TOP, &b.top);
        b.text = text(pPA, control);
        return b;
    }
    // Qt gives this geometry relative to the parent widget, so comparing it with a box's ATTR_LEFT
    // and ATTR_TOP relies on both using the same origin.
    static QRect rect(int panel, int control) { return widget(panel, control)->geometry(); }
};

TEST_F(HelpTest, RightClickOnRunShowsBoxOneBesideItAndASecondHidesIt)
{
    startSim();
    startProgram();
    EXPECT_FALSE(box(PA_HELPTEXT1).visible) << "hidden after start-up";
    EXPECT_FALSE(box(PA_HELPTEXT2).visible);
    rightClick(pPA, PA_BTNRun);
    const QRect run = rect(pPA, PA_BTNRun);
    Box b = box(PA_HELPTEXT1);
    EXPECT_TRUE(b.visible);
    // The box stands 10 pixels right of the button's right edge and 10 above its top. A button at
    // x 100, y 50 and 80 wide puts it at left 190, top 40.
    EXPECT_EQ(run.x() + run.width() + 10, b.left);
    EXPECT_EQ(run.y() - 10, b.top);
    EXPECT_EQ("RUN-BUTTON:\nStart the continuosly serial RS232-data-\ntransfer between PC and "
              "T-VEX sensor...\nA frame of 16 meas.-values is transferred!",
        b.text);
    EXPECT_FALSE(box(PA_HELPTEXT2).visible);
    // QWidget::isVisible() is also false when a parent is hidden, so this asks more than whether
    // the box itself was switched on.
    EXPECT_TRUE(widget(pPA, PA_HELPTEXT1)->isVisible()) << "on screen, over the panel";
    EXPECT_EQ(1, stop_flag) << "a right click starts nothing";

    rightClick(pPA, PA_BTNRun);
    EXPECT_FALSE(box(PA_HELPTEXT1).visible);
}

TEST_F(HelpTest, StopAfterRunMovesTheHiddenBoxAndTheNextRightClickShowsIt)
{
    startSim();
    startProgram();
    rightClick(pPA, PA_BTNRun);
    ASSERT_TRUE(box(PA_HELPTEXT1).visible);
    // The box is already showing the Run text, so this click turns it off. Text and position are
    // still rewritten for Stop, which the checks on the hidden box prove; visibility toggles per
    // box, not per control.
    rightClick(pPA, PA_BTNStop);
    const QRect stop = rect(pPA, PA_BTNStop);
    Box b = box(PA_HELPTEXT1);
    EXPECT_FALSE(b.visible);
    EXPECT_EQ(stop.x() + stop.width() + 10, b.left);
    EXPECT_EQ(stop.y() - 10, b.top);
    EXPECT_EQ("STOP-BUTTON:", b.title());
    rightClick(pPA, PA_BTNStop);
    EXPECT_TRUE(box(PA_HELPTEXT1).visible);
    EXPECT_EQ("STOP-BUTTON:", box(PA_HELPTEXT1).title());
}

TEST_F(HelpTest, BothBoxesShowTogetherAndOneClickOnEitherHidesBoth)
{
    startSim();
    startProgram();
    ShowPage(pPara1);
    // Four rounds, two boxes times two mouse buttons. Each round needs both boxes hidden at its
    // start, since the right clicks would otherwise hide them; the closing checks of the round
    // before establish that.
    for (int clicked : { PA_HELPTEXT2, PA_HELPTEXT1 }) {
        for (Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton }) {
            SCOPED_TRACE(testing::Message() << "box " << clicked << " button " << button);
            rightClick(pPA, PA_BTNRun);
            rightClick(pPara1, PARA1_DROPaverage);
            ASSERT_TRUE(box(PA_HELPTEXT1).visible);
            ASSERT_TRUE(box(PA_HELPTEXT2).visible);
            EXPECT_EQ("RUN-BUTTON:", box(PA_HELPTEXT1).title());
            EXPECT_EQ("AVERAGE:", box(PA_HELPTEXT2).title());
            click(pPA, clicked, button);
            EXPECT_FALSE(box(PA_HELPTEXT1).visible);
            EXPECT_FALSE(box(PA_HELPTEXT2).visible);
        }
    }
}

TEST_F(HelpTest, EveryMainControlExplainsItselfInItsBox)
{
    startSim();
    startProgram();
    struct Row
    {
        // The address of the panel handle, so each use reads the global's current value and not a
        // copy made when the table was built.
        int *panel;
        int control;
        // The box expected to open; the loop also checks that the other one stays hidden.
        int box;
        const char *title;
    };
    const Row rows[] = {
        { &pPA, PA_BTNRun, PA_HELPTEXT1, "RUN-BUTTON:" },
        { &pPA, PA_BTNStop, PA_HELPTEXT1, "STOP-BUTTON:" },
        { &pPA, PA_BTNVideo, PA_HELPTEXT1, "VIDEO-BUTTON:" },
        { &pPA, PA_ButtonReset, PA_HELPTEXT1, "RESET-BUTTON:" },
        { &pPA, PA_TOGGButtonZoom, PA_HELPTEXT1, "ZOOM-TOGGLE-BUTTON:" },
        { &pPA, PA_DropDCom, PA_HELPTEXT2, "DROP-DOWN-CONNECT:" },
        { &pPA, PA_BTNSend, PA_HELPTEXT1, "SEND-BUTTON:" },
        { &pPA, PA_BTNGet, PA_HELPTEXT1, "GET-BUTTON:" },
        { &pPA, PA_NEDITEdgeLeft, PA_HELPTEXT1, "E-BEG:" },
        { &pPA, PA_NEDITEdgeRight, PA_HELPTEXT1, "E-END:" },
        { &pPA, PA_ROLLGRAPH, PA_HELPTEXT2, "ROLL-GRAPH-WINDOW:" },
        { &pPA, PA_VIDEOGRAPH, PA_HELPTEXT2, "VIDEO-GRAPH-WINDOW:" },
        { &pPA, PA_BARGRAPH, PA_HELPTEXT2, "VIDEO-GRAPH-WINDOW:" },
        { &pPara1, PARA1_DROPevalmode, PA_HELPTEXT1, "EVALUATION-MODE:" },
        { &pPara1, PARA1_DROPhardware, PA_HELPTEXT1, "HARDWARE OPERATION-MODE:" },
        { &pPara1, PARA1_DROPtrigmode, PA_HELPTEXT1, "TRIGGER-MODE:" },
        { &pPara1, PARA1_DROPpolarity, PA_HELPTEXT1, "POLARITY:" },
        { &pPara1, PARA1_DROPaverage, PA_HELPTEXT2, "AVERAGE:" },
        { &pPara1, PARA1_DROPanaMode, PA_HELPTEXT1, "ANALOG-OUT:" },
        { &pPara1, PARA1_NEDITToleranceUP, PA_HELPTEXT1, "TOLERANCE-HIGH:" },
        { &pPara1, PARA1_NEDITTolerance, PA_HELPTEXT1, "TOLERANCE-LOW:" },
        { &pPara2, PARA2_SLIDEpower, PA_HELPTEXT1, "POWER:" },
        { &pPara2, PARA2_SLIDEVideoThreshold, PA_HELPTEXT1, "V-THD:" },
        { &pPara2, PARA2_BINSWopmode, PA_HELPTEXT1, "CCD-OPERATION-MODE:" },
        { &pPara2, PARA2_DROP_Filtertype, PA_HELPTEXT1, "DIGITAL-FILTER:" },
        { &pPara2, PARA2_DROPvthdmode, PA_HELPTEXT1, "VIDEO-THD-MODE:" },
        { &pPara2, PARA2_CBTNSaveThreshold, PA_HELPTEXT1, "SAVE V-THD:" },
        { &pPara2, PARA2_CBTNGetThreshold, PA_HELPTEXT1, "GET V-THD:" },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.title);
        if (*r.panel != pPA)
            ShowPage(*r.panel);
        // Reachable whatever the modes say: shown and not dimmed.
        SetCtrlAttribute(*r.panel, r.control, ATTR_VISIBLE, 1);
        SetCtrlAttribute(*r.panel, r.control, ATTR_DIMMED, 0);
        rightClick(*r.panel, r.control);
        EXPECT_TRUE(box(r.box).visible);
        EXPECT_EQ(r.title, box(r.box).title());
        EXPECT_FALSE(box(r.box == PA_HELPTEXT1 ? PA_HELPTEXT2 : PA_HELPTEXT1).visible);
        // Besides testing the toggle, this leaves the box hidden for the next row. Without it, the
        // next control using the same box would hide it instead of showing it.
        rightClick(*r.panel, r.control);
        EXPECT_FALSE(box(r.box).visible);
    }
    EXPECT_EQ(1, stop_flag) << "no right click started a loop";
}

TEST_F(HelpTest, ControlsWithoutHelpShowNoBox)
{
    startSim();
    startProgram();
    const struct
    {
        int *panel;
        int control;
    } none[] = {
        { &pPA, PA_TOGGBTN_Para1 },
        { &pPA, PA_TOGGBTN_Para2 },
        { &pPA, PA_TOGGBTN_Recorder },
        { &pPA, PA_TOGGBTN_Calib },
        { &pPA, PA_RBTRam },
        { &pPA, PA_RBTEeprom },
        { &pPA, PA_RBTFile },
        { &pPA, PA_TOGGButtonRaw },
        { &pPara2, PARA2_NEDITTeach },
        { &pRec, REC_DROPrs232mode },
        { &pRec, REC_NUMsample },
        { &pRec, REC_PICBTNrecfile },
        { &pCalib, CALIB_ButtonDoFit },
        { &pCalib, CALIB_SIZE1 },
    };
    for (const auto &n : none) {
        if (*n.panel != pPA)
            ShowPage(*n.panel);
        // Undimmed first, so that a missing box cannot be put down to a disabled control.
        SetCtrlAttribute(*n.panel, n.control, ATTR_DIMMED, 0);
        rightClick(*n.panel, n.control);
        // The callback name tells which table entry failed.
        EXPECT_FALSE(box(PA_HELPTEXT1).visible) << CtrlCallbackName(*n.panel, n.control);
        EXPECT_FALSE(box(PA_HELPTEXT2).visible) << CtrlCallbackName(*n.panel, n.control);
    }
}

TEST_F(HelpTest, TheLowerToleranceTextFollowsTheSensorsFirmware)
{
    tvsim::SimConfig cfg;
    // With the default configuration the same control is titled "TOLERANCE-LOW:", as the table of
    // main controls expects; version 302 selects the other text.
    cfg.softVersion = 302;
    startSim(cfg);
    // Set before startProgram(), because start-up reads the parameter frame from the sensor.
    sim->setRamFrame(0, { 500, 1, 1, 1, 1, 1024, 512, 100, 100, 1, 0, 0, 0, 0, 0 });
    startProgram();
    // The title depends on the version the program read, so the test stops here if it is not 302.
    ASSERT_EQ(302, softversion);
    ShowPage(pPara1);
    rightClick(pPara1, PARA1_NEDITTolerance);
    EXPECT_TRUE(box(PA_HELPTEXT1).visible);
    EXPECT_EQ("TOLERANCE-VALUE:", box(PA_HELPTEXT1).title());
}

TEST_F(HelpTest, AComPortChangeHidesBothBoxesAndPutsTheRecorderFileBack)
{
    startSim();
    tvsim::VirtualSensor second;
    std::string error;
    ASSERT_TRUE(second.start(&error)) << error;
    startProgram({ { sim->slavePath(), "first" }, { second.slavePath(), "second" } });
    const std::string home = MakePathname(proj_dir, "RECORD.DAT");
    EXPECT_EQ(home, rec_fname);

    ShowPage(pPara1);
    rightClick(pPA, PA_BTNRun);
    rightClick(pPara1, PARA1_DROPaverage);
    // Both must be open beforehand, or finding them hidden after the port change would prove
    // nothing.
    ASSERT_TRUE(box(PA_HELPTEXT1).visible && box(PA_HELPTEXT2).visible);
    rec_fname = "/elsewhere/MEASURE.DAT"; // a file chosen on the recorder page
    ResetTextBox(pRec, REC_FILENAME, rec_fname);

    auto *ring = qobject_cast<QComboBox *>(widget(pPA, PA_DropDCom));
    ASSERT_NE(nullptr, ring);
    ring->setFocus();
    // A key press takes the path of user input. QComboBox emits activated() for a user's choice
    // but not when code sets the index.
    QTest::keyClick(ring, Qt::Key_Down); // a user's pick of the second port
    ASSERT_EQ(2, com);
    EXPECT_NE(std::string::npos, status().find("Firmware-Version")) << status();
    const struct
    {
        int box;
        const char *text;
    } boxes[] = { { PA_HELPTEXT1, "HELPTEXT1" }, { PA_HELPTEXT2, "HELPTEXT2" } };
    for (const auto &b : boxes) {
        const Box now = box(b.box);
        EXPECT_FALSE(now.visible);
        // The port change also resets place and text: both boxes return to left 10, top 110 and
        // hold their own names, instead of keeping the spot beside the last control.
        EXPECT_EQ(10, now.left);
        EXPECT_EQ(110, now.top);
        EXPECT_EQ(b.text, now.text);
    }
    EXPECT_EQ(home, rec_fname);
    // The variable and the field on the recorder page are separate copies of the name, so both are
    // checked.
    EXPECT_EQ(home, text(pRec, REC_FILENAME));
    second.stop();
}

// A right double click is one right click: the box shows and stays (it used to come as two, which
// showed the box and hid it at once).
TEST_F(HelpTest, ARightDoubleClickShowsTheBoxOnce)
{
    startSim();
    startProgram();
    // What a window system delivers: press, release, then a double click in place of the second
    // press, and its release.
    QWidget *run = widget(pPA, PA_BTNRun);
    QTest::mouseClick(run, Qt::RightButton);
    QTest::mouseDClick(run, Qt::RightButton);
    QTest::mouseRelease(run, Qt::RightButton);
    // Visibility flips with each counted click, so a second counted click would have left the box
    // hidden.
    EXPECT_TRUE(box(PA_HELPTEXT1).visible);
}

} // namespace
