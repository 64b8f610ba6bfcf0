// RUN, VIDEO, the video threshold and the data blocks against the virtual sensor, driven
// through real input events on the widgets.
#include "program_fixture.h"
#include "views/views.h"

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Presses STOP from inside a running live view once `ready` holds: tests wait on what RUN has
// done, not on a time a slow machine may not reach. After `giveUpMs` it ends the view anyway,
// so a test that fails does not hang (gaveUp() tells).
class StopWhen
{
public:
    // `ready` is asked again and again while the view handles events: false keeps the watch armed,
    // true ends it right after the press. Only the press is sent, so STOP stays down and the test
    // has to release it once the view has returned. The object must exist before the click that
    // starts the view, because that click does not return until the view ends.
    explicit StopWhen(std::function<bool()> ready, int giveUpMs = 20000)
        : watch_([ready] {
            if (!ready())
                return false;
            QTest::mousePress(CtrlWidget(pPA, PA_BTNStop), Qt::LeftButton);
            return true;
        })
    {
        // The guard sets stop_flag itself instead of pressing STOP, so it works even when `ready`
        // never holds. It is not cancelled by a successful press: ask gaveUp() straight after the
        // view and let the object go out of scope before anything longer starts. The lambda holds
        // `this`, so the object must stay where it was built.
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [this] {
            gaveUp_ = true;
            stop_flag = 1;
        });
        guard_.start(giveUpMs);
    }
    bool gaveUp() const { return gaveUp_; }

private:
    Watch watch_;
    QTimer guard_;
    bool gaveUp_ = false;
};

// Shared helpers for live-view tests. RUN and VIDEO work inside the handler of their button, so a
// test arms its timers and watches first, then clicks, and checks what was left behind once the
// click returns.
class LiveTest : public ProgramTest
{
protected:
    // For RUN and VIDEO this returns only when the view has ended, since the release starts the
    // handler that contains the loop. Whatever is to stop the view has to be armed before the
    // call.
    static void click(int panel, int control)
    {
        QTest::mouseClick(widget(panel, control), Qt::LeftButton);
    }
    // The timer fires from the events the running view handles, so it is set before the blocking
    // click. It sends a press without a release, which the test adds afterwards.
    static void pressLater(int ms, int panel, int control)
    {
        QTimer::singleShot(
            ms, [panel, control] { QTest::mousePress(widget(panel, control), Qt::LeftButton); });
    }
    // Points of the roll buffer that RUN has filled (the setpoint trace is never 0).
    static int rollPoints()
    {
        // The buffer holds 100 points of 6 values, and value 2 of a point is the setpoint. Point
        // 99, the newest, takes indexes 594 to 599, with its setpoint at 596 and its measurement
        // value at 597.
        int n = 0;
        for (int k = 0; k < 100; ++k)
            n += arrayNORM[6 * k + 2] != 0.0 ? 1 : 0;
        return n;
    }
    static void release(int panel, int control)
    {
        QTest::mouseRelease(widget(panel, control), Qt::LeftButton);
    }
    // A click at a person's pace: the press, a moment, then the release (whose commit may run
    // a live view until it ends).
    static void slowClick(int panel, int control)
    {
        // Events are handled for 50 ms between press and release, so what the press alone does,
        // such as the dummy byte sent to the sensor, is over before the release starts the view.
        // Tests that look at log[before] as a separate entry depend on this.
        QTest::mousePress(widget(panel, control), Qt::LeftButton);
        const double t0 = Timer();
        while (Timer() - t0 < 0.05)
            ProcessSystemEvents();
        release(panel, control);
    }
    // Framed requests from index `from` of the log: (command, argument, data word 0).
    struct Req
    {
        // The defaulted comparison lets whole request sequences be checked as vectors. For a data
        // block `arg` is the first word wanted (0, 64, 128 or 192), and data0 is 0 for the video
        // signal or 1 for the stored threshold curve.
        int cmd, arg, data0;
        bool operator==(const Req &) const = default;
    };
    std::vector<Req> requestsFrom(std::size_t from) const
    {
        // `from` counts log entries, stray ones included, while the result holds framed requests
        // only, so positions in the two do not match. The loop walks one copy of the log, which
        // stays the same even if the sensor logs more meanwhile.
        std::vector<Req> out;
        const auto log = sim->requestLog();
        for (std::size_t i = from; i < log.size(); ++i)
            if (!log[i].stray)
                out.push_back({ log[i].command, log[i].argument, log[i].data[0] });
        return out;
    }
    static std::vector<double> videoPlot(int i)
    {
        // Plot 0 is the video signal and plot 1 the threshold curve. A plot that was not drawn
        // gives an empty vector, so a comparison fails cleanly instead of reading past the end.
        GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
        return i < int(g.plots.size()) ? g.plots[i].y : std::vector<double> {};
    }
    static std::vector<double> asDoubles(const std::uint16_t *v)
    {
        // `v` must point to at least 256 words, the length of the program's curve arrays. Plots
        // hold doubles, so both sides of a comparison are brought to that type.
        return std::vector<double>(v, v + 256);
    }
    static std::vector<double> asDoubles(const std::array<std::uint16_t, 256> &v)
    {
        return std::vector<double>(v.begin(), v.end());
    }
    // The receive notification works: a framed exchange gets its answer.
    void expectReceiveNotificationInstalled()
    {
        // Faults are cleared first, so a failure here points to the program's receive side and not
        // to the line. The exchange adds to the request log and writes the status line, so call
        // this after the checks on either.
        sim->setFaults({});
        EXPECT_EQ(1, CheckComLine(com));
    }
};

TEST_F(LiveTest, RunDrawsFramesUntilTheStopPressBeforeItsRelease)
{
    startSim();
    startProgram();
    // Both the button and the variable are put on EEPROM, so the checks for RAM further down can
    // only hold if RUN switched them back.
    SetCtrlVal(pPA, PA_RBTEeprom, 1);
    target = EEPROM;
    const std::size_t before = sim->requestLog().size();
    StopWhen afterFrames([&] { return countCommand(CMD_GETRAW, before) >= 5; });
    slowClick(pPA, PA_BTNRun); // returns when RUN has ended
    ASSERT_FALSE(afterFrames.gaveUp());

    // StopWhen has only pressed STOP and nothing has released it yet, so a button that is still
    // down shows that the view returned on the press.
    auto *stop = qobject_cast<QPushButton *>(widget(pPA, PA_BTNStop));
    EXPECT_TRUE(stop->isDown()) << "RUN ended on the press, before the release";
    EXPECT_EQ(1, stop_flag);
    const auto log = sim->requestLog();
    ASSERT_GT(log.size(), before + 1);
    EXPECT_TRUE(log[before].stray) << "the dummy byte on the RUN press";
    EXPECT_EQ(std::vector<std::uint8_t> { 0x00 }, log[before].bytes);
    const int frames = countCommand(CMD_GETRAW, before);
    EXPECT_GE(frames, 5);
    // Every further request carries the frame-0 words.
    const auto reqs = sim->requestLog();
    // Word i of frame 0 sits in parameter[i + 3]: word 0 is parameter[3], word 5 is parameter[8],
    // and the setpoint, word 6, is parameter[9].
    EXPECT_EQ(parameter[9], reqs.back().data[6]);

    // What was drawn is the last frame.
    EXPECT_EQ(Mvalue, arrayNORM[597]);
    // Without this the comparison above would also hold for an empty buffer and a measurement of
    // 0.
    EXPECT_GT(Mvalue, 0);
    double shown = 0;
    GetCtrlVal(pPA, PA_MVALUE, &shown);
    EXPECT_EQ(Mvalue, shown);
    GraphInfo roll = GetGraphInfo(pPA, PA_ROLLGRAPH);
    EXPECT_TRUE(isVisible(pPA, PA_ROLLGRAPH));
    EXPECT_FALSE(isVisible(pPA, PA_VIDEOGRAPH));
    EXPECT_TRUE(isVisible(pPA, PA_TOGGButtonZoom));
    EXPECT_FALSE(isVisible(pPA, PA_TOGGButtonRaw));
    ASSERT_EQ(6u, roll.traces.size());
    EXPECT_EQ(double(Mvalue), roll.traces[3].back());
    EXPECT_FALSE(GetGraphInfo(pPA, PA_BARGRAPH).plots.empty());

    // Both start at the opposite of what is expected, so a read that leaves them untouched fails
    // the checks.
    int ram = 0, eeprom = 1;
    GetCtrlVal(pPA, PA_RBTRam, &ram);
    GetCtrlVal(pPA, PA_RBTEeprom, &eeprom);
    EXPECT_EQ(1, ram);
    EXPECT_EQ(0, eeprom);
    EXPECT_EQ(RAM, target);
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNVideo));
    EXPECT_TRUE(isDimmed(pPara2, PARA2_CBTNSaveThreshold)) << "FIXED threshold";

    // The last pass may have written one more request that the sensor logs only now.
    const std::size_t after = sim->requestLog().size();
    // The log size was taken before this release, so whatever the release sends counts as late.
    // The 50 rounds of event handling give a delayed reaction the chance to show up.
    release(pPA, PA_BTNStop);
    for (int i = 0; i < 50; ++i)
        ProcessSystemEvents();
    const auto late = requestsFrom(after);
    EXPECT_LE(late.size(), 1u) << "the release changes nothing further";
    for (const Req &r : late)
        EXPECT_EQ(CMD_GETRAW, r.cmd);
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
}

TEST_F(LiveTest, ResetDuringRunKeepsRunGoingAndIdleResetOnlyResets)
{
    tvsim::SimConfig cfg;
    cfg.latencySec = 0.02;
    startSim(cfg);
    startProgram();

    // With no live view running (and the line quiet) the reset leaves the reply's kind.
    click(pPA, PA_ButtonReset);
    EXPECT_EQ("Reset of analog-output Max/Min OK!", status());
    EXPECT_EQ(1, rx_flag);
    EXPECT_EQ(1, stop_flag);

    // During RUN an answer is always owed. Press RESET 8 to 14 ms after the sensor took a raw
    // request (answers come 20 ms late), so the two answers arrive apart: in one burst the
    // receive flush would drop the reset's.
    auto rawTaken = std::make_shared<std::atomic<double>>(-1.0);
    // The callback notes when the sensor took a raw request; -1 means none yet. The atomic allows
    // the write and the read to be on different threads, and the shared pointer keeps the value
    // alive as long as the callback is held.
    sim->setLogCallback([rawTaken](const tvsim::LogEntry &e) {
        if (!e.stray && e.command == CMD_GETRAW)
            *rawTaken = Timer();
    });
    bool resetDone = false;
    Watch resetBetweenAnswers([&] {
        // With a raw request taken at 100 ms the reset goes out between 108 and 114 ms. The raw
        // answer is then due at 120 ms and the reset's at 128 to 134 ms, at least 8 ms apart.
        const double age = Timer() - *rawTaken;
        if (resetDone || *rawTaken < 0 || age < 0.008 || age > 0.014)
            return resetDone;
        // Set before the click, because the click handles events until the reset exchange is over.
        // If this lambda is called again in that time it returns true and does not press RESET
        // twice.
        resetDone = true;
        click(pPA, PA_ButtonReset);
        return true;
    });
    const std::size_t before = sim->requestLog().size();
    // STOP once RUN has gone on for five frames after the reset.
    StopWhen afterReset([&] {
        // Command 11 is the reset and 8 the raw frame. The search starts at `before` to pass over
        // the idle reset made earlier, and it works on one copy of the log so that all iterators
        // belong together.
        const auto log = sim->requestLog();
        auto reset = std::find_if(log.begin() + long(before), log.end(),
            [](const tvsim::LogEntry &e) { return !e.stray && e.command == 11; });
        return reset != log.end() && std::count_if(reset, log.end(), [](const tvsim::LogEntry &e) {
            return !e.stray && e.command == 8;
        }) >= 5;
    });
    click(pPA, PA_BTNRun);
    release(pPA, PA_BTNStop);

    ASSERT_TRUE(resetDone);
    ASSERT_FALSE(afterReset.gaveUp());
    EXPECT_EQ("Reset of analog-output Max/Min OK!", status());
    const auto log = sim->requestLog();
    auto reset = std::find_if(log.begin() + long(before), log.end(),
        [](const tvsim::LogEntry &e) { return !e.stray && e.command == 11; });
    ASSERT_NE(log.end(), reset);
    auto next = std::find_if(
        reset + 1, log.end(), [](const tvsim::LogEntry &e) { return !e.stray && e.command == 8; });
    ASSERT_NE(log.end(), next) << "RUN went on after the reset";
    // The requests before and after the reset lie close together only if RUN took up again at
    // once. Had it waited out the answer it was owed, the gap would be about the 1.5 s time-out.
    EXPECT_LT(next->timeSec - reset->timeSec, 0.2) << "no 1.5 s pause";
    EXPECT_GE(
        std::count_if(next, log.end(), [](const tvsim::LogEntry &e) { return e.command == 8; }), 5);
}

TEST_F(LiveTest, AnyKeyOnStopEndsRun)
{
    startSim();
    startProgram();
    // The key is sent after three raw requests, when RUN is certainly in its loop. StopWhen is no
    // use here, as it would press STOP with the mouse and hide whether the key works, so the test
    // has its own guard.
    Watch keyAfterFrames([this] {
        if (countCommand(CMD_GETRAW) < 3)
            return false;
        QTest::keyClick(widget(pPA, PA_BTNStop), Qt::Key_A);
        return true;
    });
    bool gaveUp = false;
    QTimer guard; // no hang if the key does nothing
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&gaveUp] {
        gaveUp = true;
        stop_flag = 1;
    });
    guard.start(20000);
    slowClick(pPA, PA_BTNRun);
    EXPECT_TRUE(keyAfterFrames.finished());
    EXPECT_FALSE(gaveUp) << "RUN ran on after the key";
    EXPECT_EQ("Line Ok!", status()) << "ended by the key, not by a time-out";
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
}

TEST_F(LiveTest, ResetWithoutAnAnswerEndsRun)
{
    startSim();
    startProgram();
    // The sensor goes silent before RESET is clicked, so the reset gets no reply. Its text,
    // \"Timeout-RS-232...\", differs from RUN's own \"Timeout RS232-Line!\", and that tells which
    // of the two waits ended the view.
    QTimer::singleShot(300, [this] {
        tvsim::Faults silent;
        silent.silent = true;
        sim->setFaults(silent);
        click(pPA, PA_ButtonReset);
    });
    click(pPA, PA_BTNRun);
    EXPECT_EQ("Timeout-RS-232...", status()) << "RUN ended through the reset's time-out";
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
}

TEST_F(LiveTest, RunWithASilentSensorTimesOutOnceAndLeavesTheButtonsUsable)
{
    startSim();
    startProgram();
    tvsim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent);
    const std::size_t before = sim->requestLog().size();
    const double t0 = Timer();
    click(pPA, PA_BTNRun);
    const double took = Timer() - t0;
    EXPECT_EQ("Timeout RS232-Line!", status());
    // The two bounds belong together: the lower one shows that RUN waited for the answer, the
    // upper one that it did not start a second wait. The single raw request below confirms it.
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 2 * TIMEOUT) << "one time-out";
    EXPECT_EQ(1, countCommand(CMD_GETRAW, before));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNVideo));
    expectReceiveNotificationInstalled();
}

TEST_F(LiveTest, SensorGoingSilentMidRunEndsRunAfterOneTimeOut)
{
    startSim();
    startProgram();
    std::size_t atSilence = 0;
    double silenceAt = 0;
    QTimer::singleShot(300, [&] {
        // Silent first: a request the sensor takes in between is then one it does not answer,
        // where the other order could count an answered one as after the silence.
        tvsim::Faults silent;
        silent.silent = true;
        sim->setFaults(silent);
        // The log index is taken right after the faults are set, so it splits the requests into
        // before and after the silence. It also serves as proof that the timer ran: the check
        // below fails if it is still 0.
        atSilence = sim->requestLog().size();
        silenceAt = Timer();
    });
    click(pPA, PA_BTNRun);
    const double took = Timer() - silenceAt;
    ASSERT_GT(atSilence, 0u);
    EXPECT_EQ("Timeout RS232-Line!", status());
    EXPECT_GE(took, 1.45); // the unanswered request may have left just before the silence
    EXPECT_LT(took, 2 * TIMEOUT) << "one time-out";
    EXPECT_LE(countCommand(CMD_GETRAW, atSilence), 1) << "no requests after the unanswered one";
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
    expectReceiveNotificationInstalled();
}

TEST_F(LiveTest, RollBufferSurvivesStopAndANewRun)
{
    tvsim::SimConfig cfg;
    cfg.latencySec = 0.02;
    startSim(cfg);
    startProgram();
    // Each RUN is stopped once it has drawn three frames (a deadline used to stand here, which a
    // slow machine missed).
    int n1 = 0;
    {
        StopWhen afterFrames([] { return rollPoints() >= 3; });
        click(pPA, PA_BTNRun);
        release(pPA, PA_BTNStop);
        ASSERT_FALSE(afterFrames.gaveUp());
        n1 = rollPoints();
    }
    double first[600];
    std::memcpy(first, arrayNORM, sizeof first);
    ASSERT_GE(n1, 3);

    {
        // The count includes the points left from the first RUN, so the target is relative: with
        // n1 = 3 this stops at 6 points in all.
        StopWhen afterFrames([n1] { return rollPoints() >= n1 + 3; });
        click(pPA, PA_BTNRun);
        release(pPA, PA_BTNStop);
        ASSERT_FALSE(afterFrames.gaveUp());
    }
    const int n2 = rollPoints();
    ASSERT_GT(n2, n1);
    ASSERT_LE(n2, 100);
    // The points of the first RUN have moved toward the old end, unchanged.
    const int shift = 6 * (n2 - n1);
    // New points enter at the end and push the old ones toward index 0. With n1 = 3 and n2 = 6 the
    // shift is 18 values, so first[582] to first[599] must now stand at arrayNORM[564] to
    // arrayNORM[581].
    for (int i = 600 - 6 * n1; i < 600; ++i)
        ASSERT_EQ(first[i], arrayNORM[i - shift]) << i;
    EXPECT_TRUE(GetGraphInfo(pPA, PA_ROLLGRAPH).xReversed);
}

TEST_F(LiveTest, VideoDrawsTheProfileAndEndsAfterStopOnceItsPassIsComplete)
{
    tvsim::SimConfig cfg;
    cfg.pace = true;
    startSim(cfg);
    startProgram();
    // The opposite of what VIDEO needs, so that it has to choose the video signal itself. The
    // block requests below carry 0 in data word 0, not 1.
    src_flag = 1; // a threshold read came last
    const std::size_t before = sim->requestLog().size();
    int passesAtStop = -1;
    // STOP is pressed while block 1 is awaited, with blocks 1 to 3 still to come. The raw requests
    // are counted at that moment, and the same count at the end proves that no new pass was
    // started.
    Watch stopMidPass([&] {
        if (status() != "Waiting for Data[64] Block 1 ...")
            return false;
        passesAtStop = countCommand(CMD_GETRAW);
        QTest::mousePress(widget(pPA, PA_BTNStop), Qt::LeftButton);
        return true;
    });
    slowClick(pPA, PA_BTNVideo);
    release(pPA, PA_BTNStop);
    ASSERT_TRUE(stopMidPass.finished());
    const auto log = sim->requestLog();
    ASSERT_GT(log.size(), before + 1);
    EXPECT_TRUE(log[before].stray) << "the dummy byte on the VIDEO press";
    EXPECT_EQ(CMD_GETRAW, log[before + 1].command);

    // The pass that saw STOP read all four blocks of the video signal and drew them.
    const auto reqs = requestsFrom(0);
    ASSERT_GE(reqs.size(), 5u);
    // A full pass is five requests, one raw frame and four blocks. The raw request's data word 0
    // is a parameter value that does not matter here, so it is compared with itself.
    const std::vector<Req> lastPass(reqs.end() - 5, reqs.end());
    EXPECT_EQ((std::vector<Req> { { 8, 0, lastPass[0].data0 }, { 9, 0, 0 }, { 9, 64, 0 },
                  { 9, 128, 0 }, { 9, 192, 0 } }),
        lastPass);
    EXPECT_EQ(passesAtStop, countCommand(CMD_GETRAW));
    EXPECT_EQ("Data[64] block received!", status());

    GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    ASSERT_EQ(2u, g.plots.size());
    EXPECT_EQ(asDoubles(sim->videoSignal()), g.plots[0].y);
    EXPECT_EQ(std::vector<double>(xArray, xArray + 256), g.plots[0].x);
    EXPECT_EQ(asDoubles(thdArray), g.plots[1].y) << "FIXED threshold";
    EXPECT_EQ(1.0, g.xMin);
    EXPECT_EQ(double(ccdvirtpixel), g.xMax);
    EXPECT_EQ(1.0, g.yMin);
    EXPECT_EQ(double(ADCMAX), g.yMax);
    EXPECT_TRUE(isVisible(pPA, PA_TOGGButtonRaw));
    EXPECT_FALSE(isVisible(pPA, PA_TOGGButtonZoom));
    EXPECT_FALSE(isVisible(pPA, PA_ROLLGRAPH));
    // The bar graph may hold several plots, so one rectangle in the object's colour anywhere among
    // them is enough.
    bool objectBar = false;
    for (const auto &p : GetGraphInfo(pPA, PA_BARGRAPH).plots)
        objectBar = objectBar || (p.kind == PlotRecord::RECT && p.colour == 0xFF0000);
    EXPECT_TRUE(objectBar);
    double edge = 0;
    GetCtrlVal(pPA, PA_EDGELEFT, &edge);
    EXPECT_EQ(Ledge, edge);
    EXPECT_GT(Ledge, 0);
    EXPECT_FALSE(isDimmed(pPA, PA_BTNVideo));
    EXPECT_FALSE(isDimmed(pPara2, PARA2_ButtonTeach));
    expectReceiveNotificationInstalled();
}

TEST_F(LiveTest, BinarisedVideoShowsTwoLevels)
{
    startSim();
    startProgram();
    click(pPA, PA_TOGGButtonRaw); // on: flat thresholds
    // Whole-number arithmetic, cut and not rounded, as the program must do it too for the flat
    // curve to match exactly. parameter[18] is the FIXED percentage.
    const std::uint16_t level = std::uint16_t(ADCMAX * parameter[18] / 100);
    ASSERT_EQ(level, thdArray[0]);
    // 150 ms need not fall at the end of a pass: VIDEO completes the pass it is in before it ends,
    // so a whole profile has been drawn when the click returns.
    pressLater(150, pPA, PA_BTNStop);
    click(pPA, PA_BTNVideo);
    release(pPA, PA_BTNStop);

    const auto signal = sim->videoSignal();
    const auto shown = videoPlot(0);
    ASSERT_EQ(256u, shown.size());
    bool low = false, high = false;
    for (int i = 0; i < 256; ++i) {
        // A sample must lie above the level to count as lit; one equal to it gives 0. The two
        // flags make sure that both results occur, since a signal on one side of the level would
        // pass the loop as well.
        const double want = signal[i] > level ? ADCMAX - 1 : 0;
        ASSERT_EQ(want, shown[i]) << i;
        low = low || want == 0;
        high = high || want > 0;
    }
    EXPECT_TRUE(low && high) << "the object's shadow and the lit line";
}

TEST_F(LiveTest, LostDataBlockSkipsThatPassAndVideoGoesOn)
{
    tvsim::SimConfig cfg;
    cfg.pace = true;
    startSim(cfg);
    startProgram();
    int state = 0, handleAtDrop = -1;
    bool drewInLostPass = true;
    std::size_t logAtDrop = 0;
    // The handle of plot 0 changes with a redraw, so comparing handles tells whether a pass was
    // drawn even when the picture looks the same. -1 stands for nothing drawn yet.
    auto handle = [] {
        GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
        return g.plots.empty() ? -1 : g.plots[0].handle;
    };
    // A script in four steps, advanced by the status line and the request log: wait for a drawn
    // pass and set the fault, clear it once an answer is lost, check at the next raw frame that
    // nothing was drawn, then stop after the next redraw.
    Watch script([&] {
        switch (state) {
        case 0: // a pass has been drawn; the next one loses its second block
            if (handle() < 0 || status() != "Waiting for Data[64] Block 0 ...")
                return false;
            handleAtDrop = handle();
            logAtDrop = sim->requestLog().size();
            {
                tvsim::Faults drop;
                drop.dropEveryNth = 2;
                sim->setFaults(drop);
            }
            state = 1;
            return false;
        case 1: // the second answer since the drop was set has been swallowed
            if (sim->requestLog().size() < logAtDrop + 2)
                return false;
            sim->setFaults({});
            state = 2;
            return false;
        case 2: // the next pass starts with its raw frame
            if (status() != "Line Ok!")
                return false;
            drewInLostPass = handle() != handleAtDrop;
            state = 3;
            return false;
        default: // and draws again
            if (handle() == handleAtDrop)
                return false;
            QTest::mousePress(widget(pPA, PA_BTNStop), Qt::LeftButton);
            return true;
        }
    });
    click(pPA, PA_BTNVideo);
    release(pPA, PA_BTNStop);

    ASSERT_TRUE(script.finished()) << "state " << state;
    EXPECT_FALSE(drewInLostPass);
    // Passes from the drop on: the blocks each one asked for. The lost pass stops at its
    // missing block; every other pass reads all four.
    const auto log = sim->requestLog();
    // Steps back from the drop to the raw request that opened that pass. If it is log entry 40 and
    // the drop came at 42, the loop ends with lostPass at 41, which is why the list below starts
    // at lostPass - 1.
    std::size_t lostPass = logAtDrop;
    while (lostPass > 0 && (log[lostPass - 1].stray || log[lostPass - 1].command != CMD_GETRAW))
        --lostPass;
    ASSERT_GT(lostPass, 0u);
    std::vector<std::vector<int>> passes;
    for (const Req &r : requestsFrom(lostPass - 1)) {
        if (r.cmd == CMD_GETRAW)
            passes.emplace_back();
        else if (r.cmd == CMD_DATA64 && !passes.empty())
            passes.back().push_back(r.arg);
    }
    const std::vector<int> all { 0, 64, 128, 192 };
    ASSERT_GE(passes.size(), 2u);
    // The lost pass has to be a true beginning of the full list, for instance { 0, 64 }: not
    // complete, not empty, and in the same order.
    EXPECT_NE(all, passes[0]);
    EXPECT_FALSE(passes[0].empty());
    EXPECT_TRUE(std::equal(passes[0].begin(), passes[0].end(), all.begin()));
    for (std::size_t i = 1; i < passes.size(); ++i)
        EXPECT_EQ(all, passes[i]) << "pass " << i;
    EXPECT_EQ(asDoubles(sim->videoSignal()), videoPlot(0));
}

TEST_F(LiveTest, VideoWithASilentSensorTimesOutAndLeavesTheButtonsUsable)
{
    startSim();
    startProgram();
    tvsim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent);
    const double t0 = Timer();
    click(pPA, PA_BTNVideo);
    const double took = Timer() - t0;
    EXPECT_EQ("Timeout RS232-Line!", status());
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 2 * TIMEOUT) << "one time-out";
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNVideo));
    EXPECT_FALSE(isDimmed(pPara2, PARA2_ButtonTeach));
    expectReceiveNotificationInstalled();
}

// Starts the sensor and the program and selects AUTO before each test, so the test bodies do not
// start them again. AUTO is the mode in which the threshold can be saved.
class ThresholdTest : public LiveTest
{
protected:
    void SetUp() override
    {
        startSim();
        startProgram();
        ShowPage(pPara2);
        auto *ring = qobject_cast<QComboBox *>(widget(pPara2, PARA2_DROPvthdmode));
        ring->setFocus();
        QTest::keyClick(ring, Qt::Key_Down); // AUTO
        // Checks that the key really changed the mode, as the button is dimmed in FIXED. A failure
        // here ends the test before its body runs.
        ASSERT_FALSE(isDimmed(pPara2, PARA2_CBTNSaveThreshold));
    }
};

TEST_F(ThresholdTest, StartUpReadTheStoredCurve)
{
    EXPECT_EQ(asDoubles(sim->thresholdCurveEE()), asDoubles(thdArrayEE));
    const auto reqs = requestsFrom(0);
    // Start-up also identifies the sensor and reads its parameter frames, so the data blocks are
    // picked out before comparing. The 1 in each asks for the stored curve.
    std::vector<Req> blocks;
    for (const Req &r : reqs)
        if (r.cmd == CMD_DATA64)
            blocks.push_back(r);
    EXPECT_EQ(
        (std::vector<Req> { { 9, 0, 1 }, { 9, 64, 1 }, { 9, 128, 1 }, { 9, 192, 1 } }), blocks);
}

TEST_F(ThresholdTest, SaveAsksFirstAndDeclinedSendsNothing)
{
    std::vector<std::string> asked;
    int answer = 0;
    // The hook reads `answer` by reference, so setting it to 1 later confirms the second click
    // without new hooks. It also records the text, which shows how often the user was asked.
    SetPopupHooks({ [&](const std::string &title, const std::string &message) {
                       asked.push_back(title + "|" + message);
                       return answer;
                   },
        {} });
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 1);
    // Two different flat curves: if a declined save copied the preview into the stored curve,
    // thdArrayEE[0] would turn from 44 into 33.
    FillCurve(thdArrayDYN, 33);
    FillCurve(thdArrayEE, 44);
    const std::size_t before = sim->requestLog().size();
    click(pPara2, PARA2_CBTNSaveThreshold);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("ATTENTION!|Laser-Light measureing section must be uncovered!", asked[0]);
    EXPECT_EQ(before, sim->requestLog().size());
    EXPECT_EQ(44, thdArrayEE[0]);
    EXPECT_FALSE(isVisible(pPA, PA_ROLLGRAPH));
    EXPECT_TRUE(isVisible(pPA, PA_VIDEOGRAPH));

    // Confirmed: the sensor computes and stores a curve, which is read back.
    answer = 1;
    SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, 55);
    SetCtrlVal(pPara2, PARA2_DROP_Filtertype, 2);
    click(pPara2, PARA2_CBTNSaveThreshold);
    const auto log = sim->requestLog();
    ASSERT_GE(log.size(), before + 5);
    // `before` still marks the right entry, because the declined click sent nothing. The save is
    // one request, with the percentage as argument and the filter type as data word 0, followed by
    // the four blocks of the read-back.
    const auto &save = log[before];
    EXPECT_EQ(CMD_SAVE_AUTOTHD, save.command);
    EXPECT_EQ(55, save.argument);
    EXPECT_EQ(2, save.data[0]);
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ(0, save.data[i]);
    EXPECT_EQ((std::vector<Req> { { 9, 0, 1 }, { 9, 64, 1 }, { 9, 128, 1 }, { 9, 192, 1 } }),
        requestsFrom(before + 1));
    EXPECT_EQ(55, parameter[19]);
    EXPECT_EQ(asDoubles(sim->thresholdCurveEE()), asDoubles(thdArrayEE));
    EXPECT_EQ("Data[64] block received!", status());
    EXPECT_EQ(asDoubles(thdArrayEE), videoPlot(1));
}

TEST_F(ThresholdTest, AutoThresholdSaveReportsTheReplyOrItsAbsence)
{
    const std::size_t before = sim->requestLog().size();
    ActivateAutoThdSave(61, 3);
    EXPECT_EQ("Auto video-threshold saved in EEPROM!", status());
    EXPECT_EQ((std::vector<Req> { { CMD_SAVE_AUTOTHD, 61, 3 } }), requestsFrom(before));
    // The request is built in the parameter array: the command word in [1], the argument in [2]
    // and the data words from [3] on.
    EXPECT_EQ(CMD_SAVE_AUTOTHD, parameter[1]);
    EXPECT_EQ(61, parameter[2]);

    tvsim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent);
    ActivateAutoThdSave(61, 3);
    EXPECT_EQ("Timeout-RS-232...", status());
    expectReceiveNotificationInstalled();
}

TEST_F(ThresholdTest, GetPutsTheAutoPercentageOnTheSlider)
{
    ASSERT_EQ(70, parameter[19]) << "from the sensor's frame 1";
    // The slider and both curves get values unlike the sensor's, so each check below can only hold
    // if GET has replaced them.
    SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, 33);
    FillCurve(thdArrayEE, 1);
    FillCurve(thdArrayDYN, 2);
    const std::size_t before = sim->requestLog().size();
    stop_flag = 0;
    // Press and release are tested apart: the press only asks a running view to stop, and the
    // curve is read on the release.
    QTest::mousePress(widget(pPara2, PARA2_CBTNGetThreshold), Qt::LeftButton);
    EXPECT_EQ(1, stop_flag) << "set on the press";
    EXPECT_EQ(before, sim->requestLog().size()) << "the press leaves the line alone";
    release(pPara2, PARA2_CBTNGetThreshold);
    int slider = 0;
    GetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, &slider);
    EXPECT_EQ(70, slider);
    EXPECT_EQ(asDoubles(sim->thresholdCurveEE()), asDoubles(thdArrayEE));
    EXPECT_EQ(asDoubles(thdArrayEE), asDoubles(thdArrayDYN));
    EXPECT_EQ((std::vector<Req> { { 9, 0, 1 }, { 9, 64, 1 }, { 9, 128, 1 }, { 9, 192, 1 } }),
        requestsFrom(before));
    EXPECT_EQ(1, src_flag);
}

TEST_F(ThresholdTest, SliderPressInAutoFetchesAFreshProfileForThePreview)
{
    FillCurve(adcbuf, 3);
    stop_flag = 0;
    src_flag = 1;
    const std::size_t before = sim->requestLog().size();
    auto *slider = widget(pPara2, PARA2_SLIDEVideoThreshold);
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, slider->height() / 2));
    EXPECT_EQ((std::vector<Req> { { 9, 0, 0 }, { 9, 64, 0 }, { 9, 128, 0 }, { 9, 192, 0 } }),
        requestsFrom(before));
    EXPECT_EQ(asDoubles(sim->videoSignal()), asDoubles(adcbuf));
    EXPECT_EQ(0, src_flag);
    EXPECT_EQ(1, stop_flag) << "a running live view ends";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(5, slider->height() / 2));

    // The mouse press above leaves the slider at a value that depends on its size, so the value is
    // set to 20 and the handler called directly to check the sum. A sample of 999 gives 199, as
    // the fraction is cut.
    SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, 20);
    CC_SLIDEVideoThreshold(pPara2, PARA2_SLIDEVideoThreshold, EV_VAL_CHANGED, nullptr, 0, 0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(adcbuf[i] * 20 / 100, thdArrayDYN[i]) << i;
    expectReceiveNotificationInstalled();
}

// One way for a confirmed save to fail. dropEvery counts answers to `command` only: 1 loses each
// of them, 2 each second one. blocksAsked lists the blocks the program is expected to request
// before it gives up.
struct FailedSave
{
    const char *name;
    int command; // whose answers the line loses
    int dropEvery;
    const char *status;
    std::vector<int> blocksAsked;
};

void PrintTo(const FailedSave &c, std::ostream *os) { *os << c.name; }

class FailedSaveTest : public ThresholdTest, public ::testing::WithParamInterface<FailedSave>
{
};

// In the first case the read-back still asks for all four blocks although the save was not
// confirmed. In the second, block 0 is answered and block 64 is not, so the blocks from 128 on are
// not requested.
const FailedSave failedSaves[] = {
    { "ReplyLost", CMD_SAVE_AUTOTHD, 1,
        "No confirmation of the threshold save - previous curve kept!", { 0, 64, 128, 192 } },
    { "SecondBlockLost", CMD_DATA64, 2, "New threshold curve not read back - previous curve kept!",
        { 0, 64 } },
};

// Regression: SAVE copied the preview into the stored curve and set word 19 before the sensor
// confirmed, and a read-back that failed part way left half of an old curve.
TEST_P(FailedSaveTest, ThePreviousCurveAndPercentageStay)
{
    const FailedSave &c = GetParam();
    SetPopupHooks({ [](const std::string &, const std::string &) { return 1; }, {} });
    // Copied before the click, since thdArrayEE is the very array a failed save must leave alone.
    std::uint16_t previous[256];
    std::memcpy(previous, thdArrayEE, sizeof previous);
    const std::uint16_t percent = parameter[19];
    FillCurve(thdArrayDYN, 33); // a preview unlike the stored curve
    tvsim::Faults lose;
    lose.onlyCommand = c.command;
    lose.dropEveryNth = c.dropEvery;
    sim->setFaults(lose);
    SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, 45);
    const std::size_t before = sim->requestLog().size();
    click(pPara2, PARA2_CBTNSaveThreshold);

    EXPECT_EQ(c.status, status());
    EXPECT_EQ(asDoubles(previous), asDoubles(thdArrayEE));
    EXPECT_EQ(percent, parameter[19]);
    EXPECT_EQ(asDoubles(thdArrayEE), videoPlot(1)) << "the curve drawn is the one kept";
    // The same requests as a save that works, up to the block that is lost.
    const auto reqs = requestsFrom(before);
    // The save plus its blocks: 5 requests when the reply is lost, 3 when the second block is.
    // Checking the count first keeps the indexes below in range.
    ASSERT_EQ(1 + c.blocksAsked.size(), reqs.size());
    EXPECT_EQ((Req { CMD_SAVE_AUTOTHD, 45, 0 }), reqs[0]);
    for (std::size_t i = 0; i < c.blocksAsked.size(); ++i)
        EXPECT_EQ((Req { CMD_DATA64, c.blocksAsked[i], 1 }), reqs[1 + i]);
    expectReceiveNotificationInstalled();
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedSaveTest, ::testing::ValuesIn(failedSaves),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LiveTest, DataBlocksInBurstsTooManyBytesAndATimeOut)
{
    startSim();
    startProgram();
    std::uint16_t adcBefore[256];
    std::memcpy(adcBefore, adcbuf, sizeof adcbuf);
    FillCurve(thdArrayEE, 9);

    tvsim::Faults bursts;
    // A block is 64 words, so 128 bytes. In bursts of 20 that makes 7 bursts with 6 gaps of 0.05
    // s, about 0.3 s, which is what the 0.25 s bound below relies on.
    bursts.burstBytes = 20;
    bursts.burstGapSec = 0.05;
    sim->setFaults(bursts);
    // ReadData64 collects the bytes from the receive queue itself, so the notification has to be
    // off while it runs, or it could take them first. It is installed again before anything that
    // needs framed replies.
    RemoveRxCallback();
    const double t0 = Timer();
    EXPECT_EQ(1, ReadData64(64, 1));
    EXPECT_GT(Timer() - t0, 0.25) << "the block came in several bursts";
    InstallRxCallback();
    EXPECT_EQ("Data[64] block received!", status());
    const auto curve = sim->thresholdCurveEE();
    // Argument 64 fills indexes 64 to 127 and no others; the rest must keep the 9 put there
    // before.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i >= 64 && i < 128 ? curve[i] : 9, thdArrayEE[i]) << i;
    EXPECT_EQ(0, std::memcmp(adcBefore, adcbuf, sizeof adcbuf)) << "source 1 leaves adcbuf";

    tvsim::Faults extra;
    // 8 bytes too many make 136, or 68 words. The whole block is then refused, as nothing tells
    // which of the bytes are the surplus, and the array keeps its 9.
    extra.extraAfter.assign(8, 0x11);
    sim->setFaults(extra);
    FillCurve(thdArrayEE, 9);
    RemoveRxCallback();
    EXPECT_EQ(0, ReadData64(0, 1));
    InstallRxCallback();
    EXPECT_EQ("More than 64 data-words !", status());
    EXPECT_EQ(9, thdArrayEE[0]);
    EXPECT_EQ(0, GetInQLen(com)) << "all waiting bytes were read";

    // A block that does not come ends the curve read.
    tvsim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent);
    // Unlike the direct ReadData64 calls, GetEEThreshold is called with the notification
    // installed, and the last check makes sure it is installed again afterwards. One request in
    // the log shows that the first missing block ended the read.
    const std::size_t before = sim->requestLog().size();
    GetEEThreshold();
    EXPECT_EQ("Timeout-RS-232 while reading 64 data-words!", status());
    EXPECT_EQ((std::vector<Req> { { 9, 0, 1 } }), requestsFrom(before));
    EXPECT_EQ(9, thdArrayEE[200]);
    expectReceiveNotificationInstalled();
}

TEST_F(LiveTest, RawFrameWaitIgnoresANormalReply)
{
    startSim();
    startProgram();
    tvsim::Faults normal;
    normal.wrongKind = CMD_GET_RAM; // the raw request is answered with a parameter frame
    sim->setFaults(normal);
    // Cleared so that the check for 1 at the end proves the failed wait set it, which is what ends
    // a live view.
    stop_flag = 0;
    EXPECT_EQ(0, PushGETRAW());
    std::string what;
    EXPECT_EQ(FAULT_OTHER_REPLY, LastReplyFault(&what)) << "the reply came and was turned away";
    EXPECT_EQ("answer with command word 2", what);
    EXPECT_EQ(0, rx_flag);
    EXPECT_EQ("Timeout RS232-Line!", status());
    EXPECT_EQ(1, stop_flag);
}

// --- exchanges nested in a live view ----------------------------------------------------------

// Roll-graph points drawn so far: (setpoint, measurement value) of each.
std::vector<std::pair<double, double>> rollPointPairs()
{
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k < 100; ++k) {
        const double *p = arrayNORM + 6 * k;
        // Any value other than 0 makes a point count, not just the setpoint as in rollPoints(). A
        // point drawn with a setpoint of 0 is then still returned and fails the comparison instead
        // of being passed over.
        if (std::any_of(p, p + 6, [](double v) { return v != 0.0; }))
            pts.push_back({ p[2], p[3] });
    }
    return pts;
}

// One exchange started from inside RUN. `status` is the text expected after RUN has ended: for GET
// it is RUN's own time-out, for the others still the text of the nested exchange.
struct NestedCase
{
    const char *name;
    int control;
    bool runGoesOn; // SEND and RESET hand back; a GET leaves RUN to its own time-out
    const char *status;
};

void PrintTo(const NestedCase &c, std::ostream *os) { *os << c.name; }

const NestedCase nestedCases[] = {
    { "Get", PA_BTNGet, false, "Timeout RS232-Line!" },
    { "Reset", PA_ButtonReset, true, "Reset of analog-output Max/Min OK!" },
    { "Send", PA_BTNSend, true, "Parameter-frames sent and verified! - Line Ok!" },
};

class NestedInRunTest : public LiveTest, public ::testing::WithParamInterface<NestedCase>
{
};

// Regression: RUN drew the nested exchange's reply as a measurement (E-LEFT 40, M-VALUE 0) and
// took its word 5 as the setpoint, which the next request then sent to the sensor.
TEST_P(NestedInRunTest, TheNestedReplyIsNeverDrawnAndTheSetpointStays)
{
    const NestedCase &c = GetParam();
    tvsim::SimConfig cfg;
    cfg.pace = true; // RUN's own answer is still on the line when the nested request goes out
    startSim(cfg);
    startProgram();
    // Taken from the sensor before RUN starts, so it is the reference for the drawn points, the
    // parameter set and the later requests alike.
    const std::uint16_t setpoint = sim->ramFrame(0)[6];
    ASSERT_EQ(setpoint, parameter[9]);

    std::size_t nestedAt = 0;
    int state = 0;
    Watch script([&] {
        if (state == 0 && countCommand(CMD_GETRAW) >= 4) {
            // State and log index are set before the click, as the click returns only when the
            // nested exchange is over. The index has to lie in front of the nested request so that
            // all later raw requests are checked.
            state = 1;
            nestedAt = sim->requestLog().size();
            click(pPA, c.control); // runs to its end inside the RUN loop
            // Returning false keeps the script alive to count RUN's further requests. After a GET
            // the six are not reached, so the script stays unfinished, STOP is not pressed and RUN
            // ends by itself.
            return false;
        }
        if (state == 1 && countCommand(CMD_GETRAW, nestedAt) >= 6) {
            QTest::mousePress(widget(pPA, PA_BTNStop), Qt::LeftButton);
            return true;
        }
        return false;
    });
    click(pPA, PA_BTNRun);
    release(pPA, PA_BTNStop);
    ASSERT_EQ(1, state);
    EXPECT_EQ(c.runGoesOn, script.finished()) << "RUN went on after the nested exchange";
    EXPECT_EQ(c.status, status());

    const auto points = rollPointPairs();
    ASSERT_GE(points.size(), 3u);
    for (const auto &[sp, m] : points) {
        EXPECT_EQ(setpoint, sp);
        // With an object that does not move, all points carry the same measurement, so a reply
        // wrongly drawn as a measurement would stand out.
        EXPECT_EQ(points.front().second, m) << "the object holds still";
    }
    EXPECT_EQ(setpoint, parameter[9]);
    double shown = 0;
    GetCtrlVal(pPA, PA_EDGELEFT, &shown);
    EXPECT_EQ(Ledge, shown);
    EXPECT_GT(Ledge, 100) << "a measured edge, not a parameter word";
    const auto log = sim->requestLog();
    for (std::size_t i = nestedAt; i < log.size(); ++i)
        if (!log[i].stray && log[i].command == CMD_GETRAW) {
            EXPECT_EQ(setpoint, log[i].data[6]) << "request " << i << " carries the setpoint";
        }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, NestedInRunTest, ::testing::ValuesIn(nestedCases),
    [](const auto &info) { return std::string(info.param.name); });

// pressedAt selects the moment within a pass by the status line, which decides what SEND
// interrupts: the wait for the raw frame or the reading of a block.
struct SendInVideoCase
{
    const char *name;
    const char *pressedAt; // the status line when SEND is pressed
    bool videoGoesOn;
};

void PrintTo(const SendInVideoCase &c, std::ostream *os) { *os << c.name; }

const SendInVideoCase sendInVideoCases[] = {
    // VIDEO's raw answer was thrown away with the queue: its own time-out ends it.
    { "WhileWaitingForTheRawFrame", "Line Ok!", false },
    // The block goes missing and that pass is not drawn; the next one is.
    { "WhileReadingABlock", "Waiting for Data[64] Block 1 ...", true },
};

class SendInVideoTest : public LiveTest, public ::testing::WithParamInterface<SendInVideoCase>
{
};

// Regression: SEND's hand-back to RUN ended VIDEO's raw-frame wait, and the pass drew parameter
// frame 1 as a measurement.
TEST_P(SendInVideoTest, NoParameterFrameIsDrawnAndTheFramesVerify)
{
    const SendInVideoCase &c = GetParam();
    tvsim::SimConfig cfg;
    cfg.pace = true;
    startSim(cfg);
    startProgram();
    auto handle = [] {
        GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
        return g.plots.empty() ? -1 : g.plots[0].handle;
    };
    int state = 0, handleAtSend = -1;
    std::uint16_t ledge = 0, redge = 0, mvalue = 0;
    std::string sendStatus;
    Watch script([&] {
        switch (state) {
        case 0: // a pass has been drawn
            if (handle() < 0 || status() != c.pressedAt)
                return false;
            // The measured values from before SEND. The object holds still, so they must be the
            // same at the end; a parameter frame taken for a measurement would change them.
            ledge = Ledge;
            redge = Redge;
            mvalue = Mvalue;
            handleAtSend = handle();
            SetCtrlVal(pPara2, PARA2_SLIDEpower, 480);
            click(pPA, PA_BTNSend);
            // Kept at once, because VIDEO goes on after the SEND and writes its own texts to the
            // status line.
            sendStatus = status();
            state = 1;
            return false;
        default: // a pass drawn after the SEND
            if (handle() == handleAtSend)
                return false;
            QTest::mousePress(widget(pPA, PA_BTNStop), Qt::LeftButton);
            return true;
        }
    });
    click(pPA, PA_BTNVideo);
    release(pPA, PA_BTNStop);

    ASSERT_EQ(1, state);
    EXPECT_EQ("Parameter-frames sent and verified! - Line Ok!", sendStatus);
    EXPECT_EQ(480, sim->ramFrame(0)[0]);
    EXPECT_EQ(c.videoGoesOn, script.finished());
    // Here STOP was not pressed by the script, so the text must be that of the raw-frame time-out.
    if (!c.videoGoesOn) {
        EXPECT_EQ("Timeout RS232-Line!", status());
    }
    EXPECT_EQ(ledge, Ledge);
    EXPECT_EQ(redge, Redge);
    EXPECT_EQ(mvalue, Mvalue);
    EXPECT_EQ(sim->ramFrame(0)[6], parameter[9]);
    expectReceiveNotificationInstalled();
}

INSTANTIATE_TEST_SUITE_P(Moments, SendInVideoTest, ::testing::ValuesIn(sendInVideoCases),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LiveTest, ClosingTheWindowDuringALiveViewEndsWithZero)
{
    // Each round is a whole program run with its own sensor, which is stopped at the end before
    // the next round starts another.
    for (int button : { PA_BTNRun, PA_BTNVideo }) {
        SCOPED_TRACE(button == PA_BTNRun ? "RUN" : "VIDEO");
        startSim();
        SetComPorts({ { sim->slavePath(), "virtual sensor" } });
        // Once start-up has shown the firmware text only the event loop is left to run; the
        // window is closed once the live view has asked for two frames.
        Watch script([button] {
            if (status().find("Firmware-Version") == std::string::npos)
                return false;
            // Posted instead of clicked here, because the click blocks until the view ends. This
            // way the watch can finish first and the view runs from the program's own event loop.
            QTimer::singleShot(0, [button] { click(pPA, button); });
            return true;
        });
        Watch closeInView([this] {
            if (countCommand(CMD_GETRAW) < 2)
                return false;
            PanelWidget(pPA)->close();
            return true;
        });
        // WinMain runs start-up and the event loop, so the two watches above do all the work from
        // inside it. It has to return 0 although the window was closed in the middle of a view.
        EXPECT_EQ(0, WinMain({}));
        EXPECT_TRUE(script.finished());
        EXPECT_TRUE(closeInView.finished());
        EXPECT_EQ(0, pPA);
        EXPECT_FALSE(IsComOpen(com));
        EXPECT_GE(countCommand(CMD_GETRAW), 2) << "the live view was running";
        sim->stop();
    }
}

TEST_F(LiveTest, DeviceVanishingDuringRunEndsItWithTheLossAndTheProgramGoesOn)
{
    startSim();
    startProgram();
    double vanishedAt = 0;
    QTimer::singleShot(300, [&] {
        vanishedAt = Timer();
        sim->vanish();
    });
    click(pPA, PA_BTNRun);
    // Well below the 1.5 s time-out, so the view must have ended because the loss was noticed and
    // not because an answer was awaited in vain.
    EXPECT_LT(Timer() - vanishedAt, 0.5) << "no time-out wait";
    EXPECT_NE(std::string::npos, status().find("lost")) << status();
    EXPECT_FALSE(IsComOpen(com));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
    for (int i = 0; i < 100; ++i)
        ProcessSystemEvents();
    EXPECT_NE(std::string::npos, status().find("lost")) << "no later errors: " << status();

    // Usable as without a sensor.
    click(pPA, PA_BTNRun);
    // The port is closed by now, so a new RUN ends with the ordinary time-out text, which replaces
    // the message about the loss.
    EXPECT_EQ("Timeout RS232-Line!", status());
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
}

TEST_F(LiveTest, DeviceVanishingWhileVideoReadsBlocksEndsItWithTheLoss)
{
    tvsim::SimConfig cfg;
    cfg.pace = true;
    startSim(cfg);
    startProgram();
    double vanishedAt = 0;
    Watch script([&] {
        // The device is removed between two blocks, when VIDEO is reading raw data and not waiting
        // for a framed reply, so the loss has to be noticed in that wait too.
        if (status() != "Waiting for Data[64] Block 1 ...")
            return false;
        vanishedAt = Timer();
        sim->vanish();
        return true;
    });
    click(pPA, PA_BTNVideo);
    ASSERT_TRUE(script.finished());
    EXPECT_LT(Timer() - vanishedAt, 0.5) << "no time-out wait";
    EXPECT_NE(std::string::npos, status().find("lost")) << status();
    EXPECT_FALSE(isDimmed(pPA, PA_BTNVideo));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
}

} // namespace
