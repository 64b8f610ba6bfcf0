// Exploring the measurement against the virtual sensor: pause, markers, statistics, pictures
// and data to take away, and the replay of a recorder file, driven through the controls.
#include "program_fixture.h"
#include "recorder/recorder.h"
#include "views/views.h"

#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QSpinBox>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using Traces = std::vector<std::vector<double>>;

// Binary mode keeps each "\r\n" as written, which the callers split on. A file that cannot be
// opened reads as an empty string.
std::string readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The piece after the last separator is kept even when empty: "a\r\nb\r\n" gives "a", "b" and "".
// Callers with a file that ends in a line break drop that last piece. The separator must not be
// empty, or the search would never advance.
std::vector<std::string> split(const std::string &text, const std::string &sep)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(sep, at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return out;
        at = end + sep.size();
    }
}

// Adds a directory per test and scripted file dialogs to the program fixture. A test sets
// answerPath and answerType before the click that opens a dialog and reads asked and offered
// afterwards. A click on RUN or VIDEO returns only when the measurement has ended, so whatever
// must happen meanwhile, STOP included, sits in a Watch created before the click.
class ExploreTest : public ProgramTest
{
protected:
    fs::path dir;
    std::vector<FileSelectRequest> asked; // the file dialogs, in order
    std::vector<int> offered;             // the file type each offered first (-1: no choice)
    std::string answerPath;               // what the next dialog answers ("" cancels)
    int answerType = 0;                   // and the file type it picks

    void SetUp() override
    {
        // Test name and process id keep tests that run side by side out of each other's files. The
        // directory is emptied first, in case an earlier process with the same id left one behind.
        dir = fs::temp_directory_path()
            / ("tvex_explore_"
                + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_"
                + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        // The program and simulator are taken down before their files go. The error_code overload
        // keeps a failed removal from throwing out of TearDown.
        ProgramTest::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void start(tvsim::SimConfig cfg = {})
    {
        startSim(cfg);
        startProgram();
        PopupHooks hooks;
        hooks.confirm = [](const std::string &, const std::string &) { return 1; };
        hooks.fileSelect = [this](const FileSelectRequest &req, std::string *path) {
            asked.push_back(req);
            // The offered type is noted before the next lines overwrite it through the same
            // pointer; the copy in asked shares that pointer and would show the answer instead.
            offered.push_back(req.selectedFilter ? *req.selectedFilter : -1);
            if (req.selectedFilter)
                *req.selectedFilter = answerType;
            *path = answerPath;
            // 0 stands for cancelled, 1 for a file that exists and 2 for a new name, so the same
            // hook serves opening and saving.
            return answerPath.empty() ? 0 : fs::exists(answerPath) ? 1 : 2;
        };
        SetPopupHooks(hooks);
    }

    static void click(int panel, int control)
    {
        QTest::mouseClick(widget(panel, control), Qt::LeftButton);
    }
    // Only the press is sent, as this is called while RUN or VIDEO is still going on; runFrames()
    // and videoPass() send the release after the loop has returned.
    static void pressStop() { QTest::mousePress(widget(pPA, PA_BTNStop), Qt::LeftButton); }
    // Waits by processing events rather than sleeping, so that timers and repaints get their turn
    // meanwhile.
    static void settle(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // RUN until `frames` raw frames were asked for, then STOP; `during` runs once on the way.
    void runFrames(int frames)
    {
        // Counting starts from the commands already sent, so a second RUN in the same test works
        // too: with 3 frames behind it, a call for 5 stops at the 8th.
        const int from = countCommand(CMD_GETRAW);
        Watch w([this, from, frames] {
            if (countCommand(CMD_GETRAW) < from + frames)
                return false;
            pressStop();
            return true;
        });
        click(pPA, PA_BTNRun);
        QTest::mouseRelease(widget(pPA, PA_BTNStop), Qt::LeftButton);
        settle(50);
    }
    // One VIDEO pass (STOP pressed while its blocks are read; the pass ends and is drawn).
    void videoPass()
    {
        // The first new block request is enough to press STOP, as the pass is still completed and
        // drawn.
        const int from = countCommand(CMD_DATA64);
        Watch w([this, from] {
            if (countCommand(CMD_DATA64) < from + 1)
                return false;
            pressStop();
            return true;
        });
        click(pPA, PA_BTNVideo);
        QTest::mouseRelease(widget(pPA, PA_BTNStop), Qt::LeftButton);
        settle(50);
    }

    // The roll graph's traces as drawn: the 100 points of the buffer, the newest last.
    static Traces rollTraces()
    {
        Traces out;
        // A trace shorter than 100 points is taken whole; of one with 250, the points from offset
        // 150 on are kept.
        for (const auto &t : GetGraphInfo(pPA, PA_ROLLGRAPH).traces)
            out.emplace_back(t.end() - std::min<std::ptrdiff_t>(100, t.size()), t.end());
        return out;
    }
    // Turns the buffer, which holds six values per frame, into one list per trace. Value t of
    // frame k lies at 6 * k + t, so the newest M-VALUE, trace 3 of frame 99, is element 597.
    static Traces bufferTraces(const double *buffer)
    {
        Traces out(6);
        for (int k = 0; k < 100; ++k)
            for (int t = 0; t < 6; ++t)
                out[t].push_back(buffer[6 * k + t]);
        return out;
    }
    // Keeps the y values of XY plots and passes over other kinds. The signal comes first and the
    // threshold second, an order that the pause test checks against adcbuf and thdArray.
    static std::vector<std::vector<double>> videoCurves()
    {
        std::vector<std::vector<double>> out;
        for (const PlotRecord &p : GetGraphInfo(pPA, PA_VIDEOGRAPH).plots)
            if (p.kind == PlotRecord::XY)
                out.push_back(p.y);
        return out;
    }
    // The start value of -1 would show up in a comparison if the control delivered nothing.
    static double shown(int panel, int control)
    {
        double v = -1;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    static QCustomPlot *plot(int control)
    {
        return qobject_cast<QCustomPlot *>(widget(pPA, control));
    }
    // A click on a graph at x (graph coordinates), halfway up its plot area.
    static void clickGraphAt(int control, double x, Qt::KeyboardModifiers mods = {})
    {
        QCustomPlot *p = plot(control);
        // The x coordinate goes through the axis range in force now and is rounded to a whole
        // screen pixel, so the click can fall slightly beside the wanted value and relies on the
        // marker taking the nearest sample.
        const QPoint at(int(std::lround(p->xAxis->coordToPixel(x))), p->axisRect()->center().y());
        QTest::mouseClick(p, Qt::LeftButton, mods, at);
    }
};

// --- pause -----------------------------------------------------------------------------------

TEST_F(ExploreTest, PauseKeepsTheRollGraphWhileFramesArriveAndUnpausingDrawsThem)
{
    start();
    EXPECT_TRUE(isVisible(pPA, PA_TOGGPauseVideo)) << "each graph's PAUSE shows with it";
    EXPECT_FALSE(isVisible(pPA, PA_TOGGPauseRoll));
    int stage = 0, atPause = 0;
    Traces frozen;
    std::uint16_t frozenM = 0;
    // Runs inside RUN as a small state machine: stage 0 lets five frames come and pauses, stage 1
    // waits for twelve more, compares and unpauses. Returning false keeps the watch looking.
    Watch w([&] {
        const int n = countCommand(CMD_GETRAW);
        if (stage == 0 && n >= 5) {
            EXPECT_TRUE(isVisible(pPA, PA_TOGGPauseRoll));
            EXPECT_FALSE(isVisible(pPA, PA_TOGGPauseVideo));
            click(pPA, PA_TOGGPauseRoll);
            // Picture and M-VALUE are taken in the same callback as the click, before the object
            // is moved. Taken later, they could already belong to another frame.
            frozen = rollTraces();
            frozenM = Mvalue;
            atPause = n;
            sim->placeObject(300, 4000); // the measurement moves on
            stage = 1;
        } else if (stage == 1 && n >= atPause + 12) {
            EXPECT_EQ(frozen, rollTraces()) << "paused: the picture stays";
            EXPECT_NE(frozenM, Mvalue) << "the frames kept coming";
            EXPECT_EQ(double(Mvalue), shown(pPA, PA_MVALUE)) << "the value displays follow";
            EXPECT_EQ(double(Mvalue), arrayNORM[597]) << "and so does the roll buffer";
            click(pPA, PA_TOGGPauseRoll);
            // Compared directly after the click: unpausing has to draw the buffer itself and not
            // wait for the next frame.
            EXPECT_EQ(bufferTraces(arrayNORM), rollTraces()) << "unpaused: the current data";
            stage = 2;
            pressStop();
            return true;
        }
        return false;
    });
    click(pPA, PA_BTNRun);
    // The expectations above sit in a callback. If RUN had ended early they would have been
    // skipped unnoticed, and the stage would not be 2.
    EXPECT_EQ(2, stage);
    EXPECT_EQ(0, roll_pause);
}

TEST_F(ExploreTest, PauseKeepsTheVideoCurveWhileVideoGoesOn)
{
    start();
    int stage = 0, atPause = 0;
    std::vector<std::vector<double>> frozen;
    Watch w([&] {
        const int blocks = countCommand(CMD_DATA64);
        // Besides the block count, a curve must already be drawn, or there would be nothing to
        // freeze and frozen[0] would not exist.
        if (stage == 0 && blocks >= 4 && !videoCurves().empty()) {
            click(pPA, PA_TOGGPauseVideo);
            frozen = videoCurves();
            atPause = blocks;
            sim->placeObject(300, 4000);
            stage = 1;
        } else if (stage == 1 && blocks >= atPause + 9) {
            // two whole passes later
            EXPECT_EQ(frozen, videoCurves());
            // Without a changed signal the comparison before this would pass even if PAUSE did
            // nothing.
            EXPECT_NE(frozen[0], std::vector<double>(adcbuf, adcbuf + 256))
                << "the signal moved on";
            click(pPA, PA_TOGGPauseVideo);
            EXPECT_EQ(std::vector<double>(adcbuf, adcbuf + 256), videoCurves().at(0));
            EXPECT_EQ(std::vector<double>(thdArray, thdArray + 256), videoCurves().at(1));
            stage = 2;
            pressStop();
            return true;
        }
        return false;
    });
    click(pPA, PA_BTNVideo);
    EXPECT_EQ(2, stage);
}

// --- markers ---------------------------------------------------------------------------------

TEST_F(ExploreTest, AMarkerOnTheVideoGraphReportsTheSampleAndTheThresholdAtItsPixel)
{
    start();
    videoPass();
    // a sample in the object's shadow and one in the light
    int dark = -1, light = -1;
    // Takes the first sample below its threshold and the first above it; a sample equal to the
    // threshold counts as neither. Both become array indexes, hence the ASSERTs that follow.
    for (int i = 0; i < 256; ++i) {
        if (dark < 0 && adcbuf[i] < thdArray[i])
            dark = i;
        if (light < 0 && adcbuf[i] > thdArray[i])
            light = i;
    }
    ASSERT_GE(dark, 0);
    ASSERT_GE(light, 0);
    // Rebuilds a readout line from the program's own arrays, so the text is checked against the
    // data of this pass and not against fixed numbers.
    auto line = [](const char *name, int i, const char *side) {
        std::ostringstream s;
        s << name << "  pixel " << xArray[i] << " (sample " << i << "): video " << adcbuf[i] << " "
          << side << " threshold " << thdArray[i];
        return s.str();
    };

    // The first click places marker A and the next one B, which is why the difference further down
    // is B minus A.
    clickGraphAt(PA_VIDEOGRAPH, xArray[light]);
    GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    EXPECT_TRUE(g.markerVisible[0]);
    EXPECT_FALSE(g.markerVisible[1]);
    EXPECT_EQ(xArray[light], g.markerX[0]) << "the marker stands on the sample";
    EXPECT_EQ(line("A", light, "above"), g.readout);

    // a click a little beside a sample takes the nearest one
    clickGraphAt(PA_VIDEOGRAPH, xArray[dark] + 1.2);
    g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    EXPECT_TRUE(g.markerVisible[1]);
    EXPECT_EQ(xArray[dark], g.markerX[1]);
    // A stream writes a minus by itself but no plus, so "+" is added for zero and above: 300 after
    // 900 reads "-600", equal values "+0". The casts to int make the subtraction a signed one.
    std::ostringstream diff;
    diff << "B-A  " << xArray[dark] - xArray[light] << " pixel: video "
         << (adcbuf[dark] >= adcbuf[light] ? "+" : "") << int(adcbuf[dark]) - int(adcbuf[light]);
    EXPECT_EQ(
        line("A", light, "above") + "\n" + line("B", dark, "below") + "\n" + diff.str(), g.readout);

    // the keys move A one sample; Escape clears both
    QTest::keyClick(plot(PA_VIDEOGRAPH), Qt::Key_Right);
    g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    EXPECT_EQ(xArray[light + 1], g.markerX[0]);
    // A result of 0 means that the readout begins with this text. The pixel is cast to int first,
    // because std::to_string of a double would add six decimals.
    EXPECT_EQ(0u,
        g.readout.find("A  pixel " + std::to_string(int(xArray[light + 1])) + " (sample "
            + std::to_string(light + 1) + ")"))
        << g.readout;
    QTest::keyClick(plot(PA_VIDEOGRAPH), Qt::Key_Escape);
    g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    EXPECT_FALSE(g.markerVisible[0]);
    EXPECT_FALSE(g.markerVisible[1]);
    EXPECT_EQ("", g.readout);
}

// The readout must belong to the picture on the screen: it follows new frames while the graph is
// live and keeps to the frozen picture while it is paused, even through another RUN.
TEST_F(ExploreTest, MarkerReadoutsFollowTheRollGraphAndStandStillWhilePaused)
{
    start();
    runFrames(3);
    clickGraphAt(PA_ROLLGRAPH, 100); // the newest frame
    const std::string before = GetGraphInfo(pPA, PA_ROLLGRAPH).readout;
    EXPECT_EQ("A  index 100: M-VALUE " + std::to_string(Mvalue) + " pixel", before);
    EXPECT_EQ(100.0, GetGraphInfo(pPA, PA_ROLLGRAPH).markerX[0]);

    click(pPA, PA_TOGGPauseRoll);
    sim->placeObject(300, 4000);
    // The object has moved, so these frames bring other values. A readout fed from the buffer and
    // not from the paused picture would change here.
    runFrames(5);
    EXPECT_EQ(before, GetGraphInfo(pPA, PA_ROLLGRAPH).readout) << "paused: what the graph shows";
    click(pPA, PA_TOGGPauseRoll);
    settle(20);
    EXPECT_EQ("A  index 100: M-VALUE " + std::to_string(Mvalue) + " pixel",
        GetGraphInfo(pPA, PA_ROLLGRAPH).readout)
        << "unpaused, the readout follows the newest frame";
}

// --- statistics ------------------------------------------------------------------------------

TEST_F(ExploreTest, StatisticsCountEveryRunFrameAndShowWhileTheirWindowIsOpen)
{
    tvsim::SimConfig cfg;
    cfg.noise = 6.0; // edges that wander by a pixel or two
    start(cfg);
    // The buffer is global and may hold frames of an earlier test. Zeros mark its points as never
    // filled, and the loop below depends on that to tell which frames this RUN drew.
    std::fill(arrayNORM, arrayNORM + 600, 0.0); // as the program starts
    click(pPA, PA_TOGGStats);
    int shownPanel = 0;
    GetPanelAttribute(pStats, ATTR_VISIBLE, &shownPanel);
    EXPECT_EQ(1, shownPanel);
    runFrames(40);
    settle(400); // the window follows a few times a second

    // A fresh program: every frame RUN drew is a filled point of the roll buffer.
    std::vector<double> M;
    std::uint64_t out = 0;
    for (int k = 0; k < 100; ++k) {
        // Six values per frame, in the order of the data file's columns: p[0] is the upper
        // tolerance, p[1] the lower one and p[3] the M-VALUE. A lower tolerance of 0 marks a point
        // that no frame has filled.
        const double *p = arrayNORM + 6 * k;
        if (p[1] == 0.0)
            continue;
        M.push_back(p[3]);
        out += OutOfTolerance(int(p[3]), int(p[0]), int(p[1])) ? 1 : 0;
    }
    // STOP is pressed once the 40th frame has been asked for, so that frame may or may not still
    // be drawn.
    ASSERT_GE(M.size(), 39u);
    const double mean = std::accumulate(M.begin(), M.end(), 0.0) / double(M.size());
    double ss = 0;
    for (double v : M)
        ss += (v - mean) * (v - mean);
    // The deviation of a sample, divided by n - 1: the values 2, 4 and 6 have mean 4 and squares
    // adding up to 8, which gives sqrt(8 / 2) = 2.
    const double sdev = std::sqrt(ss / double(M.size() - 1));

    EXPECT_EQ(double(M.size()), shown(pStats, STATS_COUNT));
    EXPECT_EQ(*std::min_element(M.begin(), M.end()), shown(pStats, STATS_MIN_PX));
    EXPECT_EQ(*std::max_element(M.begin(), M.end()), shown(pStats, STATS_MAX_PX));
    EXPECT_NEAR(mean, shown(pStats, STATS_MEAN_PX), 1e-9);
    EXPECT_NEAR(sdev, shown(pStats, STATS_SDEV_PX), 1e-9);
    EXPECT_EQ(double(out), shown(pStats, STATS_OUTTOL));
    EXPECT_EQ(double(M.size() - out), shown(pStats, STATS_INTOL));
    // the sensor as delivered: 1 µm per pixel, no offset
    EXPECT_NEAR(mean / 1000.0, shown(pStats, STATS_MEAN_MM), 1e-9);
    EXPECT_NEAR(sdev / 1000.0, shown(pStats, STATS_SDEV_MM), 1e-9);
    double bars = 0;
    // Each bar is a plot record with its bottom in y[0] and its top in y[1]. The heights added up
    // give the number of frames, so one left out or counted twice would show.
    for (const PlotRecord &r : GetGraphInfo(pStats, STATS_HISTOGRAM).plots)
        bars += r.y[1] - r.y[0];
    EXPECT_EQ(double(M.size()), bars) << "the histogram holds every frame once";

    click(pStats, STATS_BTNReset);
    EXPECT_EQ(0.0, shown(pStats, STATS_COUNT));
    EXPECT_TRUE(GetGraphInfo(pStats, STATS_HISTOGRAM).plots.empty());

    // Hidden, the window is not drawn; shown again, it catches up.
    click(pPA, PA_TOGGStats);
    runFrames(5);
    // Longer than the window needs to follow when open, so a count still at 0 shows that it is not
    // drawn while hidden.
    settle(300);
    EXPECT_EQ(0.0, shown(pStats, STATS_COUNT));
    // Five frames were asked for. The last may be missing and a few may follow before STOP takes
    // effect, so the count is held between bounds.
    EXPECT_GE(runStats.count, 4u) << "a new RUN counts from its start";
    EXPECT_LT(runStats.count, 10u);
    // No settle() after this click: the window has to catch up as it opens, not at its next
    // regular update.
    click(pPA, PA_TOGGStats);
    EXPECT_EQ(double(runStats.count), shown(pStats, STATS_COUNT));
    // Calls the panel's callback with the close event directly. The variable below starts at 1, so
    // the 0 must come from the control.
    CC_STATSPANEL(pStats, EV_CLOSE, nullptr, 0, 0);
    int on = 1;
    GetCtrlVal(pPA, PA_TOGGStats, &on);
    EXPECT_EQ(0, on) << "closing the window switches its toggle off";
}

// --- pictures and data -----------------------------------------------------------------------

TEST_F(ExploreTest, SavingBothGraphsWritesAPictureAndItsDataAsPlotted)
{
    start();
    // Emptied so that the saved rows can be counted: points left at zero are the never filled ones
    // that must stay out of the file.
    std::fill(arrayNORM, arrayNORM + 600, 0.0); // as the program starts
    runFrames(10);

    answerPath = (dir / "roll.png").string();
    click(pPA, PA_BTNSavePicture);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("ROLLGRAPH.png", asked[0].defaultFile);
    EXPECT_EQ("Picture saved: roll.png", status());
    QImage png;
    ASSERT_TRUE(png.load(QString::fromStdString(answerPath), "PNG"));
    // The bare plot told nothing of the sensor, the time or its lines: the picture has a title
    // strip above the plot, axis names and a legend, and is at least the size shown.
    std::string bareBytes;
    // The plot without title and legend serves as the yardstick for the saved picture, which must
    // be at least as wide and at least 40 pixels higher.
    ASSERT_EQ(0, GetGraphImagePNG(pPA, PA_ROLLGRAPH, &bareBytes));
    QImage bare;
    ASSERT_TRUE(bare.loadFromData(
        reinterpret_cast<const uchar *>(bareBytes.data()), int(bareBytes.size()), "PNG"));
    const QSize shownSize = widget(pPA, PA_ROLLGRAPH)->size();
    EXPECT_EQ(shownSize, bare.size());
    EXPECT_GE(png.width(), shownSize.width());
    EXPECT_GE(png.height(), shownSize.height() + 40);
    auto darkIn = [&png](QRect r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += qGray(png.pixel(x, y)) < 100 ? 1 : 0;
        return n;
    };
    EXPECT_GT(darkIn(QRect(0, 0, png.width(), 16)), 40) << "a title is written above the plot";
    EXPECT_GT(darkIn(QRect(0, png.height() - 20, png.width(), 20)), 40) << "a legend below";

    answerPath = (dir / "roll").string(); // typed without the extension
    answerType = 1;                       // semicolons
    click(pPA, PA_BTNSaveData);
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ("ROLLGRAPH.csv", asked[1].defaultFile);
    EXPECT_NE(std::string::npos, asked[1].filter.find(";;")) << "comma or semicolon";
    EXPECT_EQ("Data saved: roll.csv", status());
    // The last line ends in "\r\n" as well, so split() must return an empty last piece. The check
    // proves that ending before the piece is dropped.
    std::vector<std::string> lines = split(readFile(dir / "roll.csv"), "\r\n");
    ASSERT_EQ("", lines.back());
    lines.pop_back();
    EXPECT_EQ("INDEX [frame];TOL-HIGH [pixel];TOL-LOW [pixel];SETPOINT [pixel];M-VALUE "
              "[pixel];ANA-LOW [pixel];ANA-HIGH [pixel]",
        lines[0]);
    const Traces drawn = rollTraces();
    const std::size_t rows = lines.size() - 1;
    EXPECT_GE(rows, 9u);
    EXPECT_LE(rows, 11u) << "the points of this RUN, not the never filled ones";
    for (std::size_t r = 0; r < rows; ++r) {
        const std::vector<std::string> f = split(lines[r + 1], ";");
        ASSERT_EQ(7u, f.size()) << lines[r + 1];
        const int index = std::stoi(f[0]);
        // The rows end at index 100, the newest frame. With 10 rows the first has index 101 - 10 +
        // 0 = 91 and the last 101 - 10 + 9 = 100.
        EXPECT_EQ(int(101 - rows + r), index);
        // Exact equality on purpose: the text must carry enough digits to give back the plotted
        // number. Index counts from 1 and the trace from 0.
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(drawn[t][std::size_t(index - 1)], std::stod(f[t + 1]))
                << "row " << r << ", trace " << t + 1;
    }

    videoPass();
    answerPath = (dir / "video.csv").string();
    click(pPA, PA_BTNSaveData);
    ASSERT_EQ(3u, asked.size());
    EXPECT_EQ((std::vector<int> { -1, 0, 1 }), offered) << "the dialog offers the type chosen last";
    EXPECT_EQ("VIDEOGRAPH.csv", asked[2].defaultFile);
    lines = split(readFile(dir / "video.csv"), "\r\n");
    lines.pop_back();
    EXPECT_EQ("SAMPLE;PIXEL [pixel];VIDEO [ADC counts];THRESHOLD [ADC counts]", lines[0])
        << "semicolons again";
    // One header line and 256 samples, after the empty last piece has been dropped.
    ASSERT_EQ(257u, lines.size());
    const GraphInfo v = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    for (int i = 0; i < 256; ++i) {
        const std::vector<std::string> f = split(lines[std::size_t(i) + 1], ";");
        ASSERT_EQ(4u, f.size());
        EXPECT_EQ(i, std::stoi(f[0]));
        EXPECT_EQ(v.plots[0].x[std::size_t(i)], std::stod(f[1]));
        EXPECT_EQ(v.plots[0].y[std::size_t(i)], std::stod(f[2]));
        EXPECT_EQ(v.plots[1].y[std::size_t(i)], std::stod(f[3]));
    }

    answerPath = (dir / "video.png").string();
    click(pPA, PA_BTNSavePicture);
    EXPECT_EQ("VIDEOGRAPH.png", asked.back().defaultFile);
    ASSERT_TRUE(png.load(QString::fromStdString(answerPath), "PNG"));

    // A file that cannot be written says so and leaves nothing behind.
    answerPath = (dir / "missing" / "video.csv").string();
    // The folder in this path does not exist, so opening the file fails; the program must report
    // that and not create the folder.
    click(pPA, PA_BTNSaveData);
    EXPECT_EQ("video.csv not saved: No such file or directory", status());
    EXPECT_FALSE(fs::exists(dir / "missing"));
    // Cancelled: nothing happens.
    answerPath.clear();
    // The empty answer makes the hook return 0. The status line still holds the earlier message,
    // which shows that cancelling wrote nothing to it.
    click(pPA, PA_BTNSavePicture);
    EXPECT_EQ("video.csv not saved: No such file or directory", status());
}

// The dialog of the program itself, not the test's answer: RUN must not wait for the user.
TEST_F(ExploreTest, RunGoesOnWhileTheSaveDialogIsOpen)
{
    start();
    // Takes the scripted answers away, so that the click opens the program's real dialog.
    SetPopupHooks({});
    proj_dir = dir.string(); // where the dialog starts, with the graph's own file name
    const std::string path = (dir / "ROLLGRAPH.csv").string();
    int stage = 0, atOpen = 0, whileOpen = 0;
    // Three stages inside one RUN: open the dialog after 5 frames, accept it once 20 more have
    // come, and press STOP 5 frames later, which shows that RUN also survives the saving.
    Watch w([&] {
        const int n = countCommand(CMD_GETRAW);
        if (stage == 0 && n >= 5) {
            click(pPA, PA_BTNSaveData); // returns with the dialog open
            atOpen = n;
            stage = 1;
        } else if (stage == 1 && n >= atOpen + 20) {
            QFileDialog *dlg = nullptr;
            // The test holds no pointer to the program's dialog and looks for a visible one among
            // the top-level windows.
            for (QWidget *t : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(t); d && d->isVisible())
                    dlg = d;
            EXPECT_NE(nullptr, dlg);
            // RUN has to be stopped here as well, or the click that started it would not return
            // and the test would hang instead of fail.
            if (!dlg) {
                pressStop();
                return true;
            }
            EXPECT_EQ(Qt::WindowModal, dlg->windowModality());
            whileOpen = n - atOpen;
            dlg->selectNameFilter(dlg->nameFilters().at(1)); // semicolons
            // QFileDialog::accept() is protected in C++, but as a slot it can be called by name.
            QMetaObject::invokeMethod(dlg, "accept");
            stage = 2;
        } else if (stage == 2 && n >= atOpen + whileOpen + 5) {
            pressStop();
            return true;
        }
        return false;
    });
    click(pPA, PA_BTNRun);
    EXPECT_GE(whileOpen, 20) << "frames came while the dialog was open";
    EXPECT_EQ("Data saved: ROLLGRAPH.csv", status());
    const std::string text = readFile(path);
    EXPECT_EQ(0u, text.find("INDEX [frame];TOL-HIGH [pixel]")) << text.substr(0, 80);
}

// --- replay ----------------------------------------------------------------------------------

TEST_F(ExploreTest, ReplayShowsARecordedFilesSamplesInOrderWithNothingOnTheLine)
{
    start();
    runFrames(3); // a roll graph to come back to
    videoPass();  // and the video graph shown
    // A recording of 12 samples while the object moves.
    rec_fname = (dir / "RECORD.DAT").string();
    qobject_cast<QSpinBox *>(widget(pRec, REC_NUMsample))->setValue(12);
    // 50 ms apart, so the object has moved before each next sample even on a loaded machine.
    qobject_cast<QDoubleSpinBox *>(widget(pRec, REC_NUMinctime))->setValue(0.05);
    int placed = 0;
    // Moves the object once per record command, remembering the last count in placed: after the
    // first it stands at 237 with size 3150, after the second at 274 with 3300. It returns false
    // so that it goes on for the whole recording.
    Watch mover([&] {
        const int n = countCommand(CMD_RECORD);
        if (n > placed) {
            placed = n;
            sim->placeObject(200 + 37 * n, 3000 + 150 * n);
        }
        return false;
    });
    click(pRec, REC_CBTNStartRecord);
    std::vector<RecSample> rows;
    // Header lines do not start with five numbers, so the extraction fails and they are passed
    // over. The ASSERT on 12 rows would catch a sample line that did not parse.
    for (const std::string &l : split(readFile(rec_fname), "\r\n")) {
        std::istringstream in(l);
        RecSample s {};
        if (in >> s.mvalue >> s.ledge >> s.redge >> s.edges >> s.um)
            rows.push_back(s);
    }
    std::string recStatus;
    GetCtrlVal(pRec, REC_STATUSBOX, &recStatus);
    ASSERT_EQ(12u, rows.size()) << status() << " / " << recStatus;
    std::vector<int> distinct;
    for (const RecSample &s : rows)
        distinct.push_back(s.mvalue);
    // std::unique drops only neighbouring duplicates, so the values are sorted first, in a copy;
    // rows keeps the order of recording that the replay is compared with.
    std::sort(distinct.begin(), distinct.end());
    ASSERT_GE(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 4)
        << "the samples differ, so their order shows";

    // The live values, the roll graph and the length of the request log are noted before the
    // replay, to prove later that it neither changed them nor spoke to the sensor.
    const std::uint16_t liveM = Mvalue, liveL = Ledge;
    const Traces liveRoll = rollTraces();
    const std::size_t logBefore = sim->requestLog().size();
    // Checks the displays for one recorded sample. The argument counts from 0 while the replay
    // panel counts from 1, so expectSample(0) expects a 1 there.
    auto expectSample = [&](std::size_t i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        const RecSample &s = rows[i];
        EXPECT_EQ(double(s.mvalue), shown(pPA, PA_MVALUE));
        EXPECT_EQ(double(s.ledge), shown(pPA, PA_EDGELEFT));
        EXPECT_EQ(double(s.redge), shown(pPA, PA_EDGERIGHT));
        EXPECT_EQ(s.um / 1000.0, shown(pPA, PA_MVALUE_MM));
        EXPECT_EQ(double(i + 1), shown(pReplay, REPLAY_NUMSample));
        const Traces roll = rollTraces();
        // Replayed samples enter the graph at its newest end, so sample i + 1 is the last point
        // and the ones before it lie to its left. With i = 2 the last three points of trace 3 must
        // be samples 1, 2 and 3.
        std::vector<double> want, got(roll[3].end() - std::ptrdiff_t(i + 1), roll[3].end());
        for (std::size_t k = 0; k <= i; ++k)
            want.push_back(rows[k].mvalue);
        EXPECT_EQ(want, got) << "the roll graph holds the samples up to this one, in order";
        EXPECT_EQ(liveM, Mvalue) << "the frame's values stay the sensor's";
        EXPECT_EQ(liveL, Ledge);
    };

    answerPath = rec_fname;
    click(pPA, PA_TOGGReplay);
    click(pReplay, REPLAY_BTNOpen);
    EXPECT_EQ(VAL_LOAD_BUTTON, asked.back().buttonLabel);
    EXPECT_EQ(12.0, shown(pReplay, REPLAY_COUNT));
    EXPECT_TRUE(isVisible(pPA, PA_ROLLGRAPH));
    EXPECT_FALSE(isVisible(pPA, PA_VIDEOGRAPH));
    expectSample(0);
    EXPECT_EQ("Replay RECORD.DAT: sample 1 of 12", status());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        click(pReplay, REPLAY_BTNNext);
        expectSample(i);
    }
    click(pReplay, REPLAY_BTNNext);
    expectSample(11); // the last one stays
    click(pReplay, REPLAY_BTNBack);
    expectSample(10);
    click(pReplay, REPLAY_BTNFirst);
    expectSample(0);
    click(pReplay, REPLAY_BTNLast);
    expectSample(11);
    // Typing a number jumps straight to that sample; 5 on the panel is rows[4].
    qobject_cast<QSpinBox *>(widget(pReplay, REPLAY_NUMSample))->setValue(5);
    expectSample(4);

    // PLAY from the last sample starts again at the first and stops at the end.
    click(pReplay, REPLAY_BTNLast);
    SetCtrlVal(pReplay, REPLAY_DROPspeed, 100);
    std::vector<int> seen;
    // Notes the sample number whenever it differs from the last one noted, so several looks at the
    // same sample count once and a skipped or repeated sample breaks the sequence expected below.
    auto look = [&] {
        int n = 0;
        GetCtrlVal(pReplay, REPLAY_NUMSample, &n);
        if (seen.empty() || seen.back() != n)
            seen.push_back(n);
        return false;
    };
    Watch seer(look);
    click(pReplay, REPLAY_TOGGPlay);
    int playing = 1;
    // At most 400 rounds of 5 ms, about two seconds, so a PLAY that never switched itself off
    // would fail the test and not hang it.
    for (int i = 0; i < 400 && playing; ++i) {
        settle(5);
        GetCtrlVal(pReplay, REPLAY_TOGGPlay, &playing);
    }
    look(); // the last tick may have come after the watch's last look
    EXPECT_EQ(0, playing) << "PLAY ends at the last sample";
    EXPECT_EQ((std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }), seen);
    expectSample(11);

    EXPECT_EQ(logBefore, sim->requestLog().size()) << "not a byte to the sensor";
    click(pReplay, REPLAY_BTNClose);
    // The graph was overwritten by up to 12 replayed points, so equality with the earlier copy
    // proves that closing draws the live data again.
    EXPECT_EQ(liveRoll, rollTraces()) << "the roll graph as it was";
    EXPECT_TRUE(isVisible(pPA, PA_VIDEOGRAPH)) << "and the graph that was shown";
    EXPECT_EQ(double(liveM), shown(pPA, PA_MVALUE));
    EXPECT_TRUE(isDimmed(pReplay, REPLAY_BTNNext));
}

// RUN and replay use the same graphs and displays, so only one may hold them: RUN ends a replay
// that is open, and opening one is refused during RUN or a calibration step.
TEST_F(ExploreTest, ReplayIsRefusedWhileRunRunsAndGivesWayWhenRunStarts)
{
    start();
    const std::string file = (dir / "R.DAT").string();
    {
        RecHeaderValues h;
        h.date = "12-18-2026";
        h.time = "08:00:00";
        // The file is built with the recorder's own header and line functions. The enclosing block
        // closes it, so its contents are on disk before the replay opens it.
        std::ofstream out(file, std::ios::binary);
        for (const std::string &item : RecHeaderItems(h))
            out << item;
        for (int i = 0; i < 5; ++i)
            out << RecSampleLine(400 + i, 300, 400 + i, 2, 400 + i);
    }
    answerPath = file;
    click(pPA, PA_TOGGReplay);
    click(pReplay, REPLAY_BTNOpen);
    ASSERT_EQ(1, replay_flag);
    EXPECT_EQ(400.0, shown(pPA, PA_MVALUE));

    std::string during;
    std::size_t dialogs = 0;
    Watch w([&] {
        if (countCommand(CMD_GETRAW) < 3)
            return false;
        // The number of dialogs before the click is taken off the number after it: still 1 and 1
        // gives 0, so the refusal came before the user was asked for a file.
        dialogs = asked.size();
        click(pReplay, REPLAY_BTNOpen);
        during = status();
        dialogs = asked.size() - dialogs;
        pressStop();
        return true;
    });
    click(pPA, PA_BTNRun);
    EXPECT_EQ(0, replay_flag) << "RUN took the graphs";
    EXPECT_EQ("Replay: not while RUN, VIDEO, a recording or a transfer runs", during);
    EXPECT_EQ(0u, dialogs) << "no dialog while RUN runs";
    EXPECT_EQ(double(Mvalue), shown(pPA, PA_MVALUE)) << "RUN's own frames";
    EXPECT_TRUE(isDimmed(pReplay, REPLAY_BTNNext));

    // A calibration step follows the measurement into its readouts: no replay meanwhile.
    SetCtrlVal(pCalib, CALIB_CheckStep1, 1);
    click(pReplay, REPLAY_BTNOpen);
    EXPECT_EQ("Replay: not during a calibration step", status());
    EXPECT_EQ(0, replay_flag);
    // Switched off again, so that the refusal below comes from the file and not from the
    // calibration step.
    SetCtrlVal(pCalib, CALIB_CheckStep1, 0);

    // A file that is not a recording is named with the reason.
    {
        // The stream is a temporary and closes at the end of the statement, which leaves a file
        // with two header lines and nothing after them.
        std::ofstream(dir / "bad.dat", std::ios::binary) << "Date:\t1\r\nTime:\t2\r\n";
    }
    answerPath = (dir / "bad.dat").string();
    click(pReplay, REPLAY_BTNOpen);
    EXPECT_EQ("bad.dat not replayed: the header ends at line 2", status());
    EXPECT_EQ(0, replay_flag);
}

} // namespace
