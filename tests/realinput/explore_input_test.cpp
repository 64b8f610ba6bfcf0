// Exploring the measurement under a real X server: a person's clicks on PAUSE during RUN and
// VIDEO, clicks and keys on a graph for the markers, the statistics window's toggle and RESET,
// the picture and data buttons, and every control of the replay window.
#include "onscreen_fixture.h"
#include "recorder/recorder.h"
#include "views/views.h"
#include "xinput.h"

#include <X11/keysym.h>
#include <qcustomplot.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using Traces = std::vector<std::vector<double>>;

// Measures, pauses, marks, saves and replays through real X clicks and keys, and compares what the
// panels and graphs show with the program's buffers and with files on disk. Whatever must happen
// while RUN or VIDEO is busy is handed to a repeating timer before the start click, and a stage
// counter carries the pause tests from one tick to the next. File dialogs are replaced by a hook
// that returns `answer` and counts its calls, so a test sets `answer` before it clicks. Files
// named in `written` are removed at the end.
class ExploreInputTest : public OnScreenTest
{
protected:
    // The process id keeps test processes running at the same time from sharing files.
    const std::string base = ::testing::TempDir() + "explore-ri-" + std::to_string(::getpid());
    std::vector<std::string> written;
    std::string answer; // the path the next file dialog answers
    int dialogs = 0;

    void TearDown() override
    {
        // The program is torn down before the files are removed. A name whose file was never
        // created does no harm, as std::remove then just fails.
        ProgramTest::TearDown();
        for (const std::string &f : written)
            std::remove(f.c_str());
    }

    void startOnScreen()
    {
        // Hides the fixture's method of the same name, so the tests here get the popup hooks along
        // with the usual start.
        OnScreenTest::startOnScreen();
        SetPopupHooks({ [](const std::string &, const std::string &) { return 1; },
            [this](const FileSelectRequest &, std::string *p) {
                ++dialogs;
                *p = answer;
                return 2;
            } });
    }

    // Runs `act` from inside whatever loop runs, every 2 ms until it returns true.
    static void during(std::function<bool()> act)
    {
        auto *timer = new QTimer;
        timer->setInterval(2);
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            // Unlike a one-time action, `act` is called again on each tick while it returns false,
            // so it has to remember its own progress.
            if (!act())
                return;
            timer->stop();
            timer->deleteLater();
        });
        timer->start();
    }
    // True before a measurement starts as well as after it, so callers pair it with a frame count
    // or a stage that proves the measurement took place.
    static bool idle() { return stop_flag != 0 && !isDimmed(pPA, PA_BTNRun); }
    // A person's click; the commit comes with the release, after the click itself: wait for
    // what it does.
    static void clickUntil(QWidget *w, const std::function<bool()> &done)
    {
        realinput::slowClick(w);
        // A timeout is recorded under the widget's object name and the test carries on, which also
        // suits calls from inside a timer callback.
        EXPECT_TRUE(realinput::waitUntil(done, 3000)) << w->objectName().toStdString();
    }
    static Traces rollTraces()
    {
        Traces out;
        // Keeps the last 100 points of each trace; the minimum covers a shorter one, where 40
        // points would be taken whole instead of reaching before the start.
        for (const auto &t : GetGraphInfo(pPA, PA_ROLLGRAPH).traces)
            out.emplace_back(t.end() - std::min<std::ptrdiff_t>(100, t.size()), t.end());
        return out;
    }
    static Traces bufferTraces()
    {
        Traces out(6);
        // arrayNORM holds 100 frames of 6 values in a row, so value 3 of frame 99 is at 6 * 99 + 3
        // = 597. The result has the same shape as rollTraces and can be compared with it directly.
        for (int k = 0; k < 100; ++k)
            for (int t = 0; t < 6; ++t)
                out[t].push_back(arrayNORM[6 * k + t]);
        return out;
    }
    static double shown(int panel, int control)
    {
        double v = -1;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    // A person's click on a graph at x (graph coordinates), halfway up its plot area.
    static void clickGraphAt(int control, double x)
    {
        auto *plot = qobject_cast<QCustomPlot *>(widget(pPA, control));
        // coordToPixel follows the axis as it is drawn, so this holds for a reversed axis too.
        realinput::moveTo(plot,
            QPoint(int(std::lround(plot->xAxis->coordToPixel(x))), plot->axisRect()->center().y()));
        realinput::press();
        realinput::release();
        // The condition is never true, so this simply handles events for 30 ms and lets the graph
        // react to the click.
        realinput::waitUntil([] { return false; }, 30);
    }
    // RUN from a person's click until `frames` raw frames, then a click on STOP.
    void runFrames(int frames)
    {
        // Fixed before RUN starts and counted from the requests so far, so a second call in the
        // same test waits for new frames.
        const int until = rawRequests() + frames;
        during([this, until] {
            if (rawRequests() < until)
                return false;
            realinput::slowClick(widget(pPA, PA_BTNStop));
            return true;
        });
        realinput::slowClick(widget(pPA, PA_BTNRun));
        ASSERT_TRUE(
            realinput::waitUntil([this, until] { return rawRequests() >= until && idle(); }));
    }
};

TEST_F(ExploreInputTest, PauseClickedDuringRunKeepsTheRollGraphAndAgainShowsTheFrames)
{
    startOnScreen();
    // Stage 0 waits for frames to pause on, stage 1 lets frames arrive while paused, and stage 2
    // means STOP was clicked.
    int stage = 0, atPause = 0;
    Traces frozen;
    during([&] {
        const int n = rawRequests();
        if (stage == 0 && n >= 5) {
            clickUntil(widget(pPA, PA_TOGGPauseRoll), [] { return roll_pause == 1; });
            frozen = rollTraces();
            atPause = rawRequests();
            // Moved only after the traces were copied: from here on new frames differ from the
            // frozen ones, and a graph that went on drawing would show it.
            sim->placeObject(300, 4000);
            stage = 1;
        } else if (stage == 1 && n >= atPause + 10) {
            EXPECT_EQ(frozen, rollTraces()) << "paused while frames arrive";
            // PAUSE holds the graph only; the measured value's display must still follow the
            // latest frame.
            EXPECT_EQ(double(Mvalue), shown(pPA, PA_MVALUE));
            clickUntil(widget(pPA, PA_TOGGPauseRoll), [] { return roll_pause == 0; });
            // Once released, the graph must match the whole buffer, including the frames that came
            // during the pause.
            EXPECT_EQ(bufferTraces(), rollTraces());
            realinput::slowClick(widget(pPA, PA_BTNStop));
            stage = 2;
            return true;
        }
        return false;
    });
    realinput::slowClick(widget(pPA, PA_BTNRun));
    ASSERT_TRUE(realinput::waitUntil([&] { return stage == 2 && idle(); }));
    EXPECT_EQ(0, roll_pause);
    // Proves the moved object did change the traces, without which the equality during the pause
    // would mean nothing.
    EXPECT_NE(frozen, rollTraces());
}

TEST_F(ExploreInputTest, PauseClickedDuringVideoKeepsTheCurve)
{
    startOnScreen();
    int stage = 0, atPause = 0;
    std::vector<double> frozen;
    auto signal = [] {
        const GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
        // A graph with nothing plotted yet gives an empty vector instead of an access past the
        // end.
        return g.plots.empty() ? std::vector<double> {} : g.plots[0].y;
    };
    during([&] {
        const int n = countCommand(CMD_DATA64);
        // One video signal takes four blocks, so 8 blocks are two signals. The 9 more asked for in
        // stage 1 hold at least one complete signal taken after the object moved, wherever the
        // pause fell.
        if (stage == 0 && n >= 8) {
            clickUntil(widget(pPA, PA_TOGGPauseVideo), [] { return video_pause == 1; });
            frozen = signal();
            atPause = countCommand(CMD_DATA64);
            sim->placeObject(300, 4000);
            stage = 1;
        } else if (stage == 1 && n >= atPause + 9) {
            EXPECT_EQ(frozen, signal());
            clickUntil(widget(pPA, PA_TOGGPauseVideo), [] { return video_pause == 0; });
            EXPECT_EQ(std::vector<double>(adcbuf, adcbuf + 256), signal());
            realinput::slowClick(widget(pPA, PA_BTNStop));
            stage = 2;
            return true;
        }
        return false;
    });
    realinput::slowClick(widget(pPA, PA_BTNVideo));
    ASSERT_TRUE(realinput::waitUntil([&] { return stage == 2 && idle(); }, 10000));
    EXPECT_NE(frozen, signal());
}

TEST_F(ExploreInputTest, ClicksAndKeysOnTheRollGraphPlaceAndMoveTheMarkers)
{
    startOnScreen();
    // Cleared so that rows not filled by this test's frames are zero and can be told from measured
    // ones further down.
    std::fill(arrayNORM, arrayNORM + 600, 0.0);
    sim->placeObject(400, 4000);
    runFrames(4);
    sim->placeObject(600, 4000);
    runFrames(4);
    // the newest frames at the left end of the reversed axis
    clickGraphAt(PA_ROLLGRAPH, 99.0);
    GraphInfo g = GetGraphInfo(pPA, PA_ROLLGRAPH);
    ASSERT_TRUE(g.markerVisible[0]);
    EXPECT_EQ(99.0, g.markerX[0]);
    // Graph positions count from 1 and buffer rows from 0, so the marker at 99 reads row 98.
    const int mA = int(arrayNORM[6 * 98 + 3]);
    EXPECT_EQ("A  index 99: M-VALUE " + std::to_string(mA) + " pixel", g.readout);

    // B on the newest frame from before the object moved
    int older = 98;
    // Steps back while the row still holds A's value. If rows 96 to 99 hold it, the loop passes
    // rows 97 and 96, stops at row 95 and leaves `older` at 96, the graph position of row 95. The
    // test for 0 keeps the index inside the buffer.
    while (older > 0 && arrayNORM[6 * (older - 1) + 3] == mA)
        --older;
    ASSERT_GT(older, 0);
    ASSERT_NE(0.0, arrayNORM[6 * (older - 1) + 1]) << "a frame of the first RUN";
    clickGraphAt(PA_ROLLGRAPH, older);
    g = GetGraphInfo(pPA, PA_ROLLGRAPH);
    ASSERT_TRUE(g.markerVisible[1]);
    EXPECT_EQ(double(older), g.markerX[1]);
    const int mB = int(arrayNORM[6 * (older - 1) + 3]);
    char diff[96];
    // With `older` at 96 the text begins "B-A  -3 frames"; the pixel difference carries its sign
    // even when positive.
    std::snprintf(diff, sizeof diff, "B-A  %d frames: %+d pixel", older - 99, mB - mA);
    EXPECT_NE(std::string::npos, g.readout.find(diff)) << g.readout;

    // Right on screen is toward the older frames of the reversed axis.
    realinput::typeKey(widget(pPA, PA_ROLLGRAPH), XK_Right);
    realinput::waitUntil([] { return GetGraphInfo(pPA, PA_ROLLGRAPH).markerX[0] != 99.0; }, 1000);
    // The key moves A, although B was the marker placed last.
    EXPECT_EQ(98.0, GetGraphInfo(pPA, PA_ROLLGRAPH).markerX[0]);
    realinput::typeKey(widget(pPA, PA_ROLLGRAPH), XK_Escape);
    realinput::waitUntil([] { return GetGraphInfo(pPA, PA_ROLLGRAPH).readout.empty(); }, 1000);
    g = GetGraphInfo(pPA, PA_ROLLGRAPH);
    EXPECT_FALSE(g.markerVisible[0] || g.markerVisible[1]);
    EXPECT_EQ("", g.readout);

    // A right click is still the graph's help, and places nothing.
    realinput::slowClick(widget(pPA, PA_ROLLGRAPH), 3);
    EXPECT_FALSE(GetGraphInfo(pPA, PA_ROLLGRAPH).markerVisible[0]);
}

TEST_F(ExploreInputTest, StatisticsToggleResetAndTheSaveButtons)
{
    startOnScreen();
    clickUntil(widget(pPA, PA_TOGGStats), [] {
        // Starts at the opposite of the awaited value, so an attribute that was not delivered
        // cannot end the wait.
        int v = 0;
        GetPanelAttribute(pStats, ATTR_VISIBLE, &v);
        return v == 1;
    });
    ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pStats)));
    // Over the right of the main window, clear of its toolbar and of RUN and STOP: without a
    // window manager nobody else places it.
    SetPanelPos(pStats, 300, 820);
    // Gives the window time to arrive at its new place before anything is clicked.
    realinput::waitUntil([] { return false; }, 100);
    runFrames(6);
    // runFrames counts requests, not evaluated frames, so one fewer than the six requested is
    // enough.
    ASSERT_TRUE(realinput::waitUntil([] { return shown(pStats, STATS_COUNT) >= 5; }));
    clickUntil(widget(pStats, STATS_BTNReset), [] { return shown(pStats, STATS_COUNT) == 0.0; });
    EXPECT_EQ(0u, runStats.count);
    clickUntil(widget(pPA, PA_TOGGStats), [] {
        int v = 1;
        GetPanelAttribute(pStats, ATTR_VISIBLE, &v);
        return v == 0;
    });

    answer = base + "-roll.png";
    written.push_back(answer);
    clickUntil(widget(pPA, PA_BTNSavePicture), [this] { return dialogs == 1; });
    EXPECT_EQ("Picture saved: " + answer.substr(answer.rfind('/') + 1), status());
    answer = base + "-roll.csv";
    written.push_back(answer);
    realinput::fastClick(widget(pPA, PA_BTNSaveData));
    // The result of the wait is left to the next check, which fails for a missing dialog as well
    // as for a second one.
    realinput::waitUntil([this] { return dialogs == 2; }, 2000);
    EXPECT_EQ(2, dialogs) << "one click, one dialog";
    std::ifstream csv(answer, std::ios::binary);
    std::string header;
    std::getline(csv, header);
    EXPECT_EQ(0u, header.find("INDEX [frame],TOL-HIGH [pixel]")) << header;
}

TEST_F(ExploreInputTest, TheReplayWindowsControlsStepAndPlayARecording)
{
    startOnScreen();
    answer = base + "-REPLAY.DAT";
    written.push_back(answer);
    {
        RecHeaderValues h;
        h.date = "12-18-2026";
        h.time = "08:00:00";
        h.samples = 100; // stopped after 8 of them
        // The stream closes at the end of this block, so the recording is completely on disk
        // before the replay opens it.
        std::ofstream out(answer, std::ios::binary);
        for (const std::string &item : RecHeaderItems(h))
            out << item;
        // Each sample has its own value, 500 to 570 in steps of 10, so the display tells which
        // sample is shown: 520 is the third.
        for (int i = 0; i < 8; ++i)
            out << RecSampleLine(500 + 10 * i, 400, 500 + 10 * i, 2, 500 + 10 * i);
    }
    // Compared again after CLOSE, to show that the whole replay sent the sensor no request.
    const std::size_t logBefore = sim->requestLog().size();
    clickUntil(widget(pPA, PA_TOGGReplay), [] {
        int v = 0;
        GetPanelAttribute(pReplay, ATTR_VISIBLE, &v);
        return v == 1;
    });
    ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pReplay)));
    SetPanelPos(pReplay, 760, 10);
    realinput::waitUntil([] { return false; }, 100);
    auto sample = [] { return int(shown(pReplay, REPLAY_NUMSample)); };
    auto clickOn = [](int control, const std::function<bool()> &done) {
        clickUntil(widget(pReplay, control), done);
    };

    clickOn(REPLAY_BTNOpen, [&] { return sample() == 1; });
    EXPECT_EQ(1, dialogs);
    std::string info;
    GetCtrlVal(pReplay, REPLAY_INFO, &info);
    // Regression: a recording stopped early showed "100 samples" beside "OF 8".
    EXPECT_NE(std::string::npos, info.find("8 of 100 planned")) << info;
    EXPECT_EQ(500.0, shown(pPA, PA_MVALUE));
    clickOn(REPLAY_BTNNext, [&] { return sample() == 2; });
    clickOn(REPLAY_BTNNext, [&] { return sample() == 3; });
    EXPECT_EQ(520.0, shown(pPA, PA_MVALUE));
    realinput::fastClick(widget(pReplay, REPLAY_BTNBack));
    realinput::waitUntil([&] { return sample() == 2; }, 1000);
    // Exactly one step back from 3; a click taken twice would have ended on 1.
    EXPECT_EQ(2, sample());
    clickOn(REPLAY_BTNLast, [&] { return sample() == 8; });
    clickOn(REPLAY_BTNFirst, [&] { return sample() == 1; });

    SetCtrlVal(pReplay, REPLAY_DROPspeed, 100);
    // Playing starts from sample 1, where the click on FIRST left it, and the recording must still
    // be loaded when the last sample is reached.
    clickOn(REPLAY_TOGGPlay, [&] { return sample() == 8 && replay_flag == 1; });
    int playing = 1;
    realinput::waitUntil([&] {
        GetCtrlVal(pReplay, REPLAY_TOGGPlay, &playing);
        return playing == 0;
    });
    EXPECT_EQ(0, playing) << "PLAY ends at the last sample";
    EXPECT_EQ(570.0, shown(pPA, PA_MVALUE));

    // The export button writes the whole recording as CSV.
    answer = base + "-REPLAY.csv";
    written.push_back(answer);
    clickOn(REPLAY_BTNExport, [&] { return std::ifstream(answer).good(); });
    EXPECT_EQ(2, dialogs) << "one click, one dialog";
    EXPECT_EQ("CSV saved: " + answer.substr(answer.find_last_of('/') + 1), status());
    {
        std::ifstream csv(answer, std::ios::binary);
        std::string line, last;
        int samples = 0;
        bool header = false;
        while (std::getline(csv, line)) {
            // Stays true once the column line has been seen, so lines ahead of it are not counted
            // as samples; the column line itself is left out by the next condition.
            header = header || line.rfind("time_s,m_value_px,", 0) == 0;
            samples += header && line.rfind("time_s", 0) != 0 ? 1 : 0;
            last = line;
        }
        EXPECT_TRUE(header);
        EXPECT_EQ(8, samples);
        // The match at position 0 means the row begins with a comma, its time_s column being
        // empty. The 570 is the eighth sample, 500 + 10 * 7.
        EXPECT_EQ(0u, last.find(",570,400,570,2,570,")) << last;
    }

    // Regression: CLOSE ended the replay but left its window open and empty.
    clickOn(REPLAY_BTNClose, [] { return replay_flag == 0; });
    EXPECT_TRUE(isDimmed(pReplay, REPLAY_BTNNext));
    EXPECT_EQ(logBefore, sim->requestLog().size()) << "nothing went to the sensor";
    // Waited for separately, since the flag may be cleared before the window is hidden.
    EXPECT_TRUE(realinput::waitUntil([] {
        int v = 1;
        GetPanelAttribute(pReplay, ATTR_VISIBLE, &v);
        return v == 0;
    })) << "CLOSE closes the window";
    int toggle = 1;
    GetCtrlVal(pPA, PA_TOGGReplay, &toggle);
    EXPECT_EQ(0, toggle) << "and REPLAY is off again";
}

} // namespace
