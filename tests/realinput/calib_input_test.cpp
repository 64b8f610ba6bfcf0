// Teach, the calibration page and the demo's sensor window under a real X server: a person's
// clicks, whose press comes first and ends a running RUN loop before the release commits.
#include "calib/calib.h"
#include "firmware.h"
#include "onscreen_fixture.h"
#include "sensorwindow.h"
#include "xinput.h"

#include <QAbstractButton>

#include <algorithm>
#include <functional>

namespace {

// Carries out a calibration, a teach and some sensor window clicks with real X pointer events,
// then compares the program's globals and panels with what the simulated sensor holds. The
// calibration and teach tests first bring up simulator, program and page through startOnPage. A
// click meant to land during RUN is armed on a timer before the click that starts RUN. Each
// further step waits on a visible result, since a click's commit is handled only after the click
// was sent.
class CalibInputTest : public OnScreenTest
{
protected:
    // `page` is one of the page handles, which are set once the panels are loaded.
    void startOnPage(const int *page)
    {
        startSim();
        sim->placeObject(512, gauge(0));
        startProgram();
        // The handle is read through the pointer only here, after startProgram; a copy taken at
        // the call would hold the value from before the panels were loaded.
        ShowPage(*page);
        ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pPA)));
    }

    static double gauge(int i) { return tvsim::modelInfo(tvsim::Model::M2).gaugeUm[i]; }

    // Runs `act` once, from inside the event processing of the running loop, as soon as RUN
    // has asked for `frames` more raw frames.
    void onceRunHasFrames(int frames, std::function<void()> act)
    {
        // The target counts from the requests made so far, so frames of an earlier step do not
        // satisfy a later one: with 3 requests on record and `frames` 3, `act` waits for the
        // sixth.
        const int target = countCommand(CMD_GETRAW) + frames;
        auto *timer = new QTimer;
        timer->setInterval(2);
        QObject::connect(timer, &QTimer::timeout, [this, timer, target, act] {
            if (countCommand(CMD_GETRAW) < target)
                return;
            // Stopped before `act` runs, because `act` may process events itself and another tick
            // would then run it a second time.
            timer->stop();
            timer->deleteLater();
            act();
        });
        timer->start();
    }

    // A person ticks a step box, watches RUN, and clicks the accept button.
    void stepAndAccept(int box, int accept, std::int16_t *flag)
    {
        onceRunHasFrames(3, [accept] { realinput::slowClick(widget(pCalib, accept)); });
        realinput::slowClick(widget(pCalib, box));
        // The flag shows the accept was committed and stop_flag that RUN was ended; the next step
        // may move the object only after both.
        ASSERT_TRUE(realinput::waitUntil([flag] { return *flag == 1 && stop_flag == 1; }))
            << "the accept committed once RUN had ended";
    }
};

TEST_F(CalibInputTest, APersonCalibratesWithTheTwoGauges)
{
    startOnPage(&pCalib);
    SetCtrlVal(pCalib, CALIB_SIZE1, std::uint16_t(gauge(0)));
    SetCtrlVal(pCalib, CALIB_SIZE2, std::uint16_t(gauge(1)));

    stepAndAccept(CALIB_CheckStep1, CALIB_ButtonAcceptObject1, &flagstep1);
    EXPECT_EQ(253.0, pixel[0]);
    // The gauge is changed only after the first accept is through, so pixel[0] belongs to the
    // first gauge alone.
    sim->placeObject(512, gauge(1));
    stepAndAccept(CALIB_CheckStep2, CALIB_ButtonAcceptObject2, &flagstep2);
    EXPECT_EQ(630.0, pixel[1]);
    // Two steps of at least 3 requests each give the 6.
    EXPECT_GE(countCommand(CMD_GETRAW), 6) << "each step watched the object";

    realinput::slowClick(widget(pCalib, CALIB_ButtonDoFit));
    ASSERT_TRUE(realinput::waitUntil([] { return !isDimmed(pCalib, CALIB_ButtonSaveCalValues); }));
    realinput::slowClick(widget(pCalib, CALIB_ButtonSaveCalValues));
    ASSERT_TRUE(realinput::waitUntil(
        [] { return status() == "New Calibration values in activated in RAM!"; }));
    // Read from the simulator's own RAM frame, so the values must have reached the sensor and not
    // just the program's variables.
    EXPECT_EQ(16297, sim->ramFrame(1)[tvsim::f1::SlopeLo]);
    EXPECT_EQ(32740, sim->ramFrame(1)[tvsim::f1::OffsetLo]);

    realinput::slowClick(widget(pCalib, CALIB_DiscardCalibration));
    ASSERT_TRUE(
        realinput::waitUntil([] { return status() == "Calibration stopped successfully!"; }));
    EXPECT_TRUE(isVisible(pPA, PA_TOGGBTN_Para1));
    int para1 = 0;
    GetPanelAttribute(pPara1, ATTR_VISIBLE, &para1);
    EXPECT_EQ(1, para1) << "back on the first page";
}

TEST_F(CalibInputTest, AClickOnTeachTeachesTheMeasuredPosition)
{
    startOnPage(&pPara2);
    realinput::slowClick(widget(pPara2, PARA2_ButtonTeach));
    // The status text alone could be left from an earlier read of the frames, so the number of
    // read commands is waited for as well.
    ASSERT_TRUE(realinput::waitUntil([this] {
        return countCommand(CMD_GET_RAM) >= 4 && status() == "Parameter-frame received! - Line Ok!";
    })) << "teach and both frames read back";
    EXPECT_EQ(1, countCommand(CMD_TEACH));
    const std::uint16_t taught = sim->ramFrame(0)[tvsim::f0::Setpoint];
    EXPECT_EQ(taught, parameter[9]);
    EXPECT_EQ(double(taught), GetGraphInfo(pPA, PA_BARGRAPH).cursorX[0]);
}

TEST_F(CalibInputTest, TheSensorWindowTakesAPersonsClicks)
{
    // The program itself is not started here: the window acts directly on the simulator, whose
    // configuration and faults are what the test reads.
    startSim();
    auto window = tvdemo::OpenSensorWindow(*sim);
    ASSERT_TRUE(realinput::exposeWindow(window.get()));
    auto *gauge2 = window->findChild<QAbstractButton *>("gauge2");
    ASSERT_NE(nullptr, gauge2);
    realinput::slowClick(gauge2);
    // objectWidth is a fraction of the 1024 pixel line, so it is turned back into micrometres
    // before the comparison; the tolerance absorbs floating point rounding.
    ASSERT_TRUE(realinput::waitUntil([this] {
        return std::abs(sim->config().objectWidth * 1024 * tvsim::trueUmPerPixel(tvsim::Model::M2)
                   - gauge(1))
            < 1e-6;
    }));
    auto *silent = window->findChild<QAbstractButton *>("silent");
    ASSERT_TRUE(silent->visibleRegion().boundingRect().contains(silent->rect().center()))
        << "the window shows it whole: " << window->height();
    realinput::slowClick(silent);
    EXPECT_TRUE(realinput::waitUntil([this] { return sim->faults().silent; }));
}

} // namespace
