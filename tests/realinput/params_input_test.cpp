// The parameter pages under a real X server: right clicks show and hide the help boxes and a
// click on a box (hit-tested by the server over whatever lies below) hides both; values typed
// into the tolerance and window inputs are limited; the mode ring and the CCD switch dim what
// they make meaningless; SEND and GET with FILE save and load the pages.
#include "onscreen_fixture.h"
#include "xinput.h"

#include <QApplication>

#include <X11/keysym.h>

#include <QTemporaryDir>

#include <array>
#include <string>

namespace {

using Words = std::array<std::uint16_t, 15>;

// Hardware mode 0, so the tolerance inputs take input; setpoint 512.
const Words frame0 = { 500, 1, 1, 1, 1, 1024, 512, 100, 100, 1, 0, 0, 0, 0, 0 };

class ParamsInputTest : public OnScreenTest
{
protected:
    void startOnScreen(tvsim::Model model = tvsim::Model::M2)
    {
        tvsim::SimConfig cfg;
        cfg.model = model;
        startSim(cfg);
        sim->setRamFrame(0, frame0);
        OnScreenTest::startOnScreen();
    }

    static bool visible(int control) { return isVisible(pPA, control); }
    static double value(int panel, int control)
    {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    static void settle()
    {
        realinput::waitUntil([] { return false; }, 50);
    }
    // Two right clicks on one spot within the double-click time are a double click: a person's
    // second, separate click comes later.
    static void apart()
    {
        realinput::waitUntil([] { return false; }, QApplication::doubleClickInterval() + 100);
    }

    // Clears the input and types `digits` into it, then Return: as a person edits a value.
    static void typeInto(int panel, int control, const std::string &digits)
    {
        QWidget *w = widget(panel, control);
        realinput::typeKey(w, XK_End);
        for (int i = 0; i < 6; ++i)
            realinput::typeKey(w, XK_BackSpace);
        for (char c : digits)
            realinput::typeKey(w, XK_0 + (c - '0'));
        realinput::typeKey(w, XK_Return);
        settle();
    }
    // A person's click at a point of the widget (a radio button's indicator).
    static void clickAt(QWidget *w, QPoint local)
    {
        realinput::moveTo(w, local);
        realinput::press(1);
        realinput::waitUntil([] { return false; }, 40);
        realinput::release(1);
        settle();
    }
};

TEST_F(ParamsInputTest, RightClicksToggleTheBoxesAndAClickOnOneHidesBoth)
{
    startOnScreen();
    ShowPage(pPara1);
    realinput::slowClick(widget(pPA, PA_BTNRun), 3);
    ASSERT_TRUE(realinput::waitUntil([] { return visible(PA_HELPTEXT1); }));
    EXPECT_TRUE(widget(pPA, PA_HELPTEXT1)->isVisible());
    apart();
    realinput::slowClick(widget(pPA, PA_BTNRun), 3);
    EXPECT_TRUE(realinput::waitUntil([] { return !visible(PA_HELPTEXT1); }))
        << "the second right click hides it";

    // Box 2 opens over the video graph; a click on it must reach the box, not the graph.
    apart();
    realinput::slowClick(widget(pPA, PA_BTNRun), 3);
    realinput::slowClick(widget(pPara1, PARA1_DROPaverage), 3);
    ASSERT_TRUE(
        realinput::waitUntil([] { return visible(PA_HELPTEXT1) && visible(PA_HELPTEXT2); }));
    std::string text;
    GetCtrlVal(pPA, PA_HELPTEXT2, &text);
    EXPECT_EQ(0u, text.find("AVERAGE:"));
    realinput::slowClick(widget(pPA, PA_HELPTEXT2));
    EXPECT_TRUE(
        realinput::waitUntil([] { return !visible(PA_HELPTEXT1) && !visible(PA_HELPTEXT2); }));
    EXPECT_EQ(1, stop_flag) << "no right click started RUN";
}

TEST_F(ParamsInputTest, TypedTolerancesAndWindowLimitsAreCorrected)
{
    startOnScreen(tvsim::Model::M1);
    ShowPage(pPara1);
    typeInto(pPara1, PARA1_NEDITToleranceUP, "4000");
    EXPECT_EQ(3583.0, value(pPara1, PARA1_NEDITToleranceUP));
    EXPECT_DOUBLE_EQ(3.583, value(pPA, PA_TOLUP_MM));
    typeInto(pPara1, PARA1_NEDITTolerance, "600");
    EXPECT_EQ(511.0, value(pPara1, PARA1_NEDITTolerance));
    EXPECT_DOUBLE_EQ(0.511, value(pPA, PA_TOLLO_MM));

    typeInto(pPA, PA_NEDITEdgeLeft, "0");
    EXPECT_EQ(double(pixB), value(pPA, PA_NEDITEdgeLeft));
    typeInto(pPA, PA_NEDITEdgeRight, "9999");
    EXPECT_EQ(double(pixE), value(pPA, PA_NEDITEdgeRight));
    const GraphInfo g = GetGraphInfo(pPA, PA_BARGRAPH);
    EXPECT_EQ(double(pixB), g.cursorX[1]);
    EXPECT_EQ(double(pixE), g.cursorX[2]);
}

TEST_F(ParamsInputTest, TheHardwareRingDimsTheToleranceInputs)
{
    startOnScreen(tvsim::Model::M1);
    ShowPage(pPara1);
    ASSERT_FALSE(isDimmed(pPara1, PARA1_NEDITTolerance));
    realinput::typeKey(widget(pPara1, PARA1_DROPhardware), XK_Down); // mode 0 to 1
    EXPECT_TRUE(realinput::waitUntil([] { return isDimmed(pPara1, PARA1_NEDITTolerance); }));
    EXPECT_TRUE(isDimmed(pPara1, PARA1_NEDITToleranceUP));
}

TEST_F(ParamsInputTest, TheCcdSwitchDimsTheThresholdModeOnAComparatorLine)
{
    startOnScreen(tvsim::Model::M2);
    ShowPage(pPara2);
    realinput::slowClick(widget(pPara2, PARA2_BINSWopmode));
    EXPECT_TRUE(realinput::waitUntil([] { return isDimmed(pPara2, PARA2_DROPvthdmode); }));
    EXPECT_TRUE(isDimmed(pPara2, PARA2_DROP_Filtertype));
    realinput::slowClick(widget(pPara2, PARA2_BINSWopmode));
    EXPECT_TRUE(realinput::waitUntil([] { return !isDimmed(pPara2, PARA2_DROPvthdmode); }));
}

TEST_F(ParamsInputTest, SendAndGetWithFileSaveAndRestoreThePages)
{
    startOnScreen();
    QTemporaryDir dir;
    const std::string file = dir.filePath("TVEXpara.cfg").toStdString();
    int dialogs = 0;
    SetPopupHooks({ [](const std::string &, const std::string &) { return 1; },
        [&](const FileSelectRequest &, std::string *p) {
            ++dialogs;
            *p = file;
            return QFileInfo::exists(QString::fromStdString(file)) ? 1 : 2;
        } });
    QWidget *fileButton = widget(pPA, PA_RBTFile);
    clickAt(fileButton, QPoint(8, fileButton->height() / 2));
    ASSERT_EQ(DATFILE, target);

    SetCtrlVal(pPara2, PARA2_SLIDEpower, 321);
    realinput::slowClick(widget(pPA, PA_BTNSend));
    ASSERT_TRUE(realinput::waitUntil([] {
        return status() == "Parameter-File saved: TVEXpara.cfg";
    })) << status();
    EXPECT_EQ(1, dialogs) << "one click, one dialog";

    SetCtrlVal(pPara2, PARA2_SLIDEpower, 5);
    realinput::slowClick(widget(pPA, PA_BTNGet));
    EXPECT_TRUE(realinput::waitUntil([] { return value(pPara2, PARA2_SLIDEpower) == 321.0; }));
    EXPECT_EQ("Parameter-File loaded: TVEXpara.cfg", status());
    EXPECT_EQ(2, dialogs);
}

// A right double click is one right click: the box shows and stays (it used to come as two, which
// showed the box and hid it at once).
TEST_F(ParamsInputTest, ARightDoubleClickShowsTheBoxOnce)
{
    startOnScreen();
    realinput::moveTo(widget(pPA, PA_BTNRun));
    for (int i = 0; i < 2; ++i) {
        realinput::press(3);
        realinput::release(3);
    }
    realinput::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(visible(PA_HELPTEXT1));
}

} // namespace
