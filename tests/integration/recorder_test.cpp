// Recordings against the virtual sensor, driven through the recorder page's controls: the file
// on disk, the sensor's request log, the texts the page and the status line showed.
#include "program_fixture.h"
#include "recorder/recorder.h"
#include "views/views.h"

#include <QAbstractScrollArea>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>

#ifdef __linux__
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// The texts a display showed, in order: read whenever it is painted.
class ShownTexts : public QObject
{
public:
    ShownTexts(int panel, int control)
        : panel_(panel)
        , control_(control)
    {
        // A scroll area draws its text in its viewport, a widget of its own, so the filter has to
        // sit there; on the area itself it would miss the paint events of the text.
        QWidget *w = CtrlWidget(panel, control);
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            w = area->viewport();
        w->installEventFilter(this);
    }
    // What was painted, and last what the display holds now (painted once the callback that
    // set it returns).
    std::vector<std::string> texts() const
    {
        std::vector<std::string> all = texts_;
        std::string now;
        GetCtrlVal(panel_, control_, &now);
        if (all.empty() || all.back() != now)
            all.push_back(now);
        return all;
    }
    bool saw(const std::string &t) const
    {
        const auto all = texts();
        return std::find(all.begin(), all.end(), t) != all.end();
    }

protected:
    // The text is read just before the widget paints it. Two texts set between two paints leave
    // only the later one, so a test can count on the last texts but not on every one in between.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            std::string s;
            GetCtrlVal(panel_, control_, &s);
            if (texts_.empty() || texts_.back() != s)
                texts_.push_back(s);
        }
        // False passes the event on to the widget; true would swallow it and the display would not
        // be painted.
        return false;
    }

private:
    int panel_, control_;
    std::vector<std::string> texts_;
};

std::string readFile(const std::string &p)
{
    // Binary mode keeps the line ends as they stand on disk. A file that cannot be opened reads as
    // an empty string, so a missing file looks like an empty one here.
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The lines of a file without their "\r\n"; a line without it is kept with a marker.
std::vector<std::string> fileLines(const std::string &p)
{
    const std::string all = readFile(p);
    std::vector<std::string> lines;
    std::size_t at = 0;
    // A final line end adds no empty line: "a\r\nb\r\n" gives a and b, while "a\r\nb" gives a, and
    // b with the marker. The cut line still counts but matches no expected text. An empty file
    // gives no lines.
    while (at < all.size()) {
        const std::size_t end = all.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(all.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

constexpr int RED = 0xFF0000;
constexpr int WHITE = 0xFFFFFF;

// Each test calls startRecorder() first, then sets the target with samples() and mostly the pace
// with increment(), and starts with record(), which returns only when the recording has ended.
// Whatever has to happen during a recording must therefore be set up before that call, as a Watch
// or a timer, and the file, the request log and the displays are looked at after it.
class RecorderTest : public ProgramTest
{
protected:
    fs::path dir;
    std::string file;
    int confirms = 0; // overwrite questions asked
    int confirmAnswer = 1;
    std::string confirmTitle, confirmText;

    void SetUp() override
    {
        dir = fs::temp_directory_path()
            / ("tvex_recorder_"
                + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_"
                + std::to_string(QCoreApplication::applicationPid()));
        // The folder name holds the test's name and the process id, so parallel runs keep apart;
        // what an earlier process with the same id left is cleared here, since an old RECORD.DAT
        // would bring up an overwrite question.
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "RECORD.DAT").string();
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        std::error_code ec;
        // Deleting entries needs write and search permission on their folder, so the owner gets
        // them back first. With the error code neither call throws, even when the folder is gone
        // already.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    // The sensor with a slope of 300 µm per pixel and an offset of -250 µm, the program
    // started against it, the recorder page shown and its file in the test's folder.
    void startRecorder(tvsim::SimConfig cfg = {}, tvsim::Faults faults = {})
    {
        startSim(cfg, faults);
        auto f1 = sim->ramFrame(1);
        // The slope is held in units of 1/1024 µm over two words, low word first: 300 * 1024 =
        // 307200 = 0x4B000, so word 11 gets 0xB000 and word 12 gets 4.
        f1[11] = std::uint16_t(300 * 1024 & 0xFFFF);
        f1[12] = std::uint16_t(300 * 1024 >> 16);
        // The offset is stored with YOFFSET added, which keeps a negative one like -250 in an
        // unsigned word; the header line of the recording shows it as -250 again.
        f1[13] = std::uint16_t(YOFFSET - 250);
        f1[14] = 0;
        sim->setRamFrame(1, f1);
        startProgram();
        PopupHooks hooks;
        hooks.confirm = [this](const std::string &title, const std::string &text) {
            ++confirms;
            confirmTitle = title;
            confirmText = text;
            return confirmAnswer;
        };
        SetPopupHooks(hooks);
        rec_fname = file;
        click(pPA, PA_TOGGBTN_Recorder);
    }

    // The sensor's RS-232 output mode and the page's ring, as a SEND would leave them.
    void outputMode(std::uint16_t mode)
    {
        // Needs startRecorder() to have run, as it works on the simulator and the page. Both
        // places are set, or the sensor would act in one mode while the page shows another.
        auto f1 = sim->ramFrame(1);
        f1[2] = mode;
        sim->setRamFrame(1, f1);
        SetCtrlVal(pRec, REC_DROPrs232mode, mode);
    }

    static void click(int panel, int control)
    {
        QTest::mouseClick(widget(panel, control), Qt::LeftButton);
    }
    // Typed into the page's inputs: the value changes and its callback runs.
    static void samples(int n)
    {
        // setValue() signals only a change: asking for the value the box already holds runs no
        // callback.
        qobject_cast<QSpinBox *>(widget(pRec, REC_NUMsample))->setValue(n);
    }
    static void increment(double s)
    {
        qobject_cast<QDoubleSpinBox *>(widget(pRec, REC_NUMinctime))->setValue(s);
    }
    // START; returns when the recording has ended.
    static double record()
    {
        const double t0 = Timer();
        // The recording runs inside the callback of this click, which handles events meanwhile, so
        // timers and Watches set up before it fire while the recording goes on. The result is its
        // length in seconds, any overwrite question included.
        click(pRec, REC_CBTNStartRecord);
        return Timer() - t0;
    }
    static int count()
    {
        int n = -1;
        GetCtrlVal(pRec, REC_SAMPLECOUNT, &n);
        return n;
    }
    static std::string box()
    {
        std::string s;
        GetCtrlVal(pRec, REC_STATUSBOX, &s);
        return s;
    }
    static int attr(int control, int a)
    {
        int v = -1;
        GetCtrlAttribute(pRec, control, a, &v);
        return v;
    }
    std::vector<tvsim::LogEntry> requests(int command) const
    {
        // The log runs on from one recording to the next, so the result covers all recordings of a
        // test so far; FileDeletedRenamedOrReplacedEndsTheRecordingInRed therefore notes the
        // number before each recording and compares the difference.
        std::vector<tvsim::LogEntry> out;
        for (const auto &e : sim->requestLog())
            if (!e.stray && e.command == command)
                out.push_back(e);
        return out;
    }
    std::vector<std::string> sampleLines() const
    {
        auto lines = fileLines(file);
        // The first 7 lines are the header. With 7 lines or fewer there is no sample, and begin()
        // + 7 would lie past the end of a shorter file.
        return lines.size() > 7 ? std::vector<std::string>(lines.begin() + 7, lines.end())
                                : std::vector<std::string> {};
    }
    static void expectButtonsUsable()
    {
        EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
        EXPECT_FALSE(isDimmed(pPA, PA_BTNVideo));
        EXPECT_FALSE(isDimmed(pPara2, PARA2_ButtonTeach));
        EXPECT_FALSE(isDimmed(pRec, REC_CBTNStartRecord));
    }
    static void expectRedEnd()
    {
        // STOP and errors end in bold white on red; a completed recording shows blue on grey, not
        // bold, as TargetZeroLeavesTheSevenHeaderLinesOnly checks.
        EXPECT_EQ(RED, attr(REC_STATUSBOX, ATTR_TEXT_BGCOLOR));
        EXPECT_EQ(WHITE, attr(REC_STATUSBOX, ATTR_TEXT_COLOR));
        EXPECT_EQ(1, attr(REC_STATUSBOX, ATTR_TEXT_BOLD));
    }
};

TEST_F(RecorderTest, TargetZeroLeavesTheSevenHeaderLinesOnly)
{
    startRecorder();
    samples(0);
    for (double inc : { 0.5, 0.0 }) { // 0: the round polls back to back, and takes no sample
        increment(inc);
        // The second round overwrites the file of the first: still 7 lines, where an appended
        // header would make 14.
        record();
        const auto lines = fileLines(file);
        ASSERT_EQ(7u, lines.size()) << "increment " << inc;
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("Date:\t\\d\\d-\\d\\d-\\d{4}")))
            << lines[0];
        EXPECT_TRUE(std::regex_match(lines[1], std::regex("Time:\t\\d\\d:\\d\\d:\\d\\d")))
            << lines[1];
        std::string date;
        GetCtrlVal(pRec, REC_DATE, &date);
        EXPECT_EQ("Date:\t" + date, lines[0]);
        // \xB5 is the micro sign as a single Latin-1 byte. The escape ends by itself before the m,
        // which is no hex digit.
        EXPECT_EQ(
            (std::vector<std::string> { "Time-Increment[s]:\t" + RecDecimal(inc),
                "Number of Samples:\t0", "Offset-Value [\xB5m]:\t-250",
                "Slope-Value [\xB5m/pixel]:\t300", "M-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]" }),
            std::vector<std::string>(lines.begin() + 2, lines.end()));
        EXPECT_TRUE(requests(CMD_RECORD).empty());
        EXPECT_EQ("DATA-RECORDER COMPLETED!", box());
        EXPECT_EQ(0xE0E0E0, attr(REC_STATUSBOX, ATTR_TEXT_BGCOLOR));
        EXPECT_EQ(0x0000FF, attr(REC_STATUSBOX, ATTR_TEXT_COLOR));
        EXPECT_EQ(0, attr(REC_STATUSBOX, ATTR_TEXT_BOLD));
        EXPECT_EQ("Data-Recorder completed successfully!", status());
        EXPECT_EQ(0, count());
        expectButtonsUsable();
    }
    EXPECT_EQ(1, confirms) << "the second START found the first file";
    EXPECT_EQ("ATTENTION !", confirmTitle);
    // The question's own text, and the file it is about under it.
    EXPECT_EQ("File already exist - overwrite ?\n\n" + rec_fname, confirmText);
}

TEST_F(RecorderTest, Mode0PollsAtTheIncrementAndEveryCountedLineIsOnDisk)
{
    startRecorder();
    parameter[9] = 600; // a setpoint edited on the page: the requests carry it
    samples(4);
    increment(0.1);
    ShownTexts line(pPA, PA_STATUS);
    // Wherever the program could be killed, the lines counted so far are in the file.
    std::vector<std::string> mismatches;
    int seen = 0;
    Watch onDisk([&] {
        // The count is read first and the file after it. Each line has to be written out before
        // the display counts it: with 2 on the display the file must hold 7 + 2 = 9 lines, and 8
        // would mean a line still in a buffer.
        const int n = count();
        if (n != seen) {
            seen = n;
            const std::size_t lines = fileLines(file).size();
            if (lines != 7u + std::size_t(n))
                mismatches.push_back(
                    std::to_string(n) + " counted, file lines " + std::to_string(lines));
        }
        return false;
    });
    const double took = record();
    // front() is evaluated only when the expectation fails, and then the vector holds at least one
    // entry.
    EXPECT_TRUE(mismatches.empty()) << mismatches.front();
    // Four waits of 0.1 s make 0.4 s; a first sample taken right at START would leave three waits,
    // 0.3 s.
    EXPECT_GE(took, 0.4) << "the first sample one increment after START";

    const auto reqs = requests(CMD_RECORD);
    ASSERT_EQ(4u, reqs.size());
    CopyVarsToPP(0);
    for (std::size_t i = 0; i < reqs.size(); ++i) {
        EXPECT_EQ(0, reqs[i].argument);
        EXPECT_TRUE(std::equal(reqs[i].data.begin(), reqs[i].data.end(), pp))
            << "request " << i << " carries the frame-0 words";
        // Parameter 9 lands in word 6 of the request. The comparison with pp alone would also pass
        // if the edit reached neither side.
        EXPECT_EQ(600, reqs[i].data[6]);
        if (i > 0) {
            EXPECT_GE(reqs[i].timeSec - reqs[i - 1].timeSec, 0.09) << "request " << i;
        }
    }

    EXPECT_EQ(4, count());
    const auto texts = line.texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ("Data-Recorder active!   Sample: 4", texts[texts.size() - 2]);
    EXPECT_EQ("Data-Recorder completed successfully!", texts.back());
    EXPECT_EQ("DATA-RECORDER COMPLETED!", box());
    expectButtonsUsable();
    // Kept aside because the raw frame read below sets Mvalue anew.
    const std::uint16_t recorded = Mvalue;
    double shown = 0;
    GetCtrlVal(pPA, PA_MVALUE, &shown);
    EXPECT_EQ(recorded, shown) << "the bar graph and value displays follow the samples";

    // The sensor holds still: a raw frame now reports the values each sample had.
    ASSERT_EQ(8, PushGETRAW());
    CopyPPtoRAW36();
    ASSERT_GT(Mvalue, 0);
    ASSERT_EQ(2, edcnt);
    // With 300 µm per pixel and -250 µm the limit is passed from Mvalue 220 on: 219 gives 65450
    // and 220 gives 65750. Below it a lost high word would go unnoticed.
    ASSERT_GT(umValue, 65535u) << "the high word of the µm value counts";
    const std::string expected = std::to_string(Mvalue) + "\t" + std::to_string(Ledge) + "\t"
        + std::to_string(Redge) + "\t" + std::to_string(edcnt) + "\t" + std::to_string(umValue);
    EXPECT_EQ(recorded, Mvalue);
    EXPECT_EQ(std::vector<std::string>(4, expected), sampleLines());
    EXPECT_EQ(std::uint32_t(Mvalue) * 300 - 250, umValue) << "the sensor's own scale";
}

TEST_F(RecorderTest, StopDuringAReplyWaitStillWritesTheSampleThatArrives)
{
    startRecorder();
    tvsim::Faults late;
    late.delaySec = 0.5; // the reply is owed for half a second
    sim->setFaults(late);
    samples(100);
    increment(0.1);
    // The callback stays set in the simulator after this test's body has ended, so it holds a
    // share of the flag and not a reference to a local. The flag is atomic so that the callback
    // may come from another thread.
    auto requested = std::make_shared<std::atomic<bool>>(false);
    sim->setLogCallback([requested](const tvsim::LogEntry &e) {
        if (!e.stray && e.command == CMD_RECORD)
            *requested = true;
    });
    int rxAtStop = -1;
    bool busyShown = false;
    // STOP is pressed only once the sensor has the request, and within the 0.5 s before its
    // answer. Both states are read before the click, which can change them.
    Watch stop([&] {
        if (!*requested)
            return false;
        busyShown = box() == "DATA-RECORDER: RS-232-BUSY ...";
        rxAtStop = rx_flag;
        click(pRec, REC_PICBTNStopRecord);
        return true;
    });
    record();
    ASSERT_TRUE(stop.finished());
    ASSERT_EQ(0, rxAtStop) << "STOP came while the reply was still owed";
    EXPECT_TRUE(busyShown);
    EXPECT_EQ(1u, requests(CMD_RECORD).size());
    EXPECT_EQ(1u, sampleLines().size()) << "the sample that arrived after STOP";
    EXPECT_EQ(1, count());
    EXPECT_EQ("DATA-RECORDER STOPPED!", box());
    EXPECT_EQ("Data-Recorder stopped!", status());
    expectRedEnd();
    expectButtonsUsable();
}

TEST_F(RecorderTest, SensorGoingSilentEndsWithTheTimeOutAndKeepsTheSamples)
{
    startRecorder();
    samples(100);
    increment(0.1);
    ShownTexts line(pPA, PA_STATUS);
    Watch silence([&] {
        if (count() < 2)
            return false;
        tvsim::Faults silent;
        silent.silent = true;
        sim->setFaults(silent);
        return true;
    });
    record();
    const int n = count();
    // Another reply may still get through before the silence takes hold, so the count is at least
    // 2 and the file is held against n.
    EXPECT_GE(n, 2);
    EXPECT_EQ(std::size_t(n), sampleLines().size());
    const auto shown = line.texts();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ((std::vector<std::string> {
                  "Timeout RS232-Line!", "Data-Recorder error - rs232 timeout!" }),
        std::vector<std::string>(shown.end() - 2, shown.end()));
    EXPECT_EQ("DATA-REC. ERROR - TIMEOUT!", box());
    expectRedEnd();
    expectButtonsUsable();
    // n answered requests and the one that ran into the time-out: 3 requests for 2 samples.
    EXPECT_EQ(std::size_t(n + 1), requests(CMD_RECORD).size()) << "no request after the time-out";

    // The receive notification is back: a framed exchange gets its answer.
    sim->setFaults({});
    EXPECT_EQ(1, CheckComLine(com));
}

TEST_F(RecorderTest, ReplyOfAnotherKindStoresNothingAndTheNextTickAsksAgain)
{
    startRecorder();
    tvsim::Faults wrong;
    wrong.wrongKind = CMD_GETRAW;
    sim->setFaults(wrong);
    samples(3);
    increment(0.1);
    // The right replies come back after the third request. With three samples to take, at least 3
    // + 3 = 6 requests are needed; a further wrong reply under way only raises the number.
    Watch heal([&] {
        if (requests(CMD_RECORD).size() < 3)
            return false;
        sim->setFaults({});
        return true;
    });
    record();
    const auto reqs = requests(CMD_RECORD);
    EXPECT_GE(reqs.size(), 6u) << "three raw frames stored nothing";
    EXPECT_EQ(3u, sampleLines().size());
    EXPECT_EQ("Data-Recorder completed successfully!", status());
}

TEST_F(RecorderTest, Mode2StoresOneStreamedSamplePerTick)
{
    tvsim::SimConfig cfg;
    cfg.streamPeriodSec = 0.02; // five frames in every tick
    startRecorder(cfg);
    outputMode(2);
    samples(5);
    increment(3.0); // not used outside mode 0, but written to the header
    const double took = record();
    // Five samples at one per 0.1 s tick take 0.5 s. Storing each frame would be through after 5 *
    // 0.02 = 0.1 s, and the control's 3.0 s would make 15 s.
    EXPECT_GE(took, 0.5) << "five ticks of 0.1 s, not five frames";
    EXPECT_LT(took, 3.0) << "the control's increment is not used";
    const auto lines = fileLines(file);
    ASSERT_EQ(12u, lines.size());
    EXPECT_EQ("Time-Increment[s]:\t3", lines[2]);
    EXPECT_EQ("M-VALUE\tE-LEFT\tE-RIGHT\tEDGES", lines[6]) << "four columns over five";
    const std::string last = std::to_string(Mvalue) + "\t" + std::to_string(Ledge) + "\t"
        + std::to_string(Redge) + "\t" + std::to_string(edcnt) + "\t" + std::to_string(umValue);
    EXPECT_EQ(std::vector<std::string>(5, last), sampleLines());
    EXPECT_GT(Mvalue, 0);
    EXPECT_TRUE(requests(CMD_RECORD).empty()) << "the sensor sends by itself";
    EXPECT_EQ("DATA-RECORDER COMPLETED!", box());
}

TEST_F(RecorderTest, Mode1WaitsForTheExternalTrigger)
{
    tvsim::SimConfig cfg;
    cfg.triggerPeriodSec = 0; // only the pulses below
    startRecorder(cfg);
    outputMode(1);
    samples(2);
    increment(0.1);
    int countBeforePulse = -1;
    bool waitingShown = false;
    // The timers start counting here but can fire only once record() handles events. By 0.4 s a
    // recording that polled at the 0.1 s increment would already have counted samples, so 0 shows
    // that it waits.
    QTimer::singleShot(400, [&] {
        countBeforePulse = count();
        waitingShown = box() == "WAITING FOR EXT.-TRIGGER ...";
        sim->trigger();
    });
    QTimer::singleShot(700, [&] { sim->trigger(); });
    // A recording stopped by this timer lasts about 4 s and so breaks the 3.5 s bound below; a
    // failure ends the test instead of hanging it.
    QTimer::singleShot(4000, [] { stop_flag = 1; }); // no hang if a frame is not taken
    const double took = record();
    EXPECT_EQ(0, countBeforePulse) << "no sample without a trigger";
    EXPECT_TRUE(waitingShown);
    EXPECT_GE(took, 0.7);
    EXPECT_LT(took, 3.5);
    EXPECT_EQ(2u, sampleLines().size());
    EXPECT_TRUE(requests(CMD_RECORD).empty());
    EXPECT_EQ("M-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]", fileLines(file).at(6));
    EXPECT_EQ("DATA-RECORDER COMPLETED!", box());
}

TEST_F(RecorderTest, Mode3HeaderSpellsMicroAsOneByte)
{
    tvsim::SimConfig cfg;
    cfg.streamPeriodSec = 0.02;
    startRecorder(cfg);
    outputMode(3);
    samples(1);
    record();
    const std::string all = readFile(file);
    EXPECT_NE(std::string::npos, all.find("\r\nM-VAL[\xB5m]\tM-VALUE\tEDGES\r\n"));
    EXPECT_EQ(std::string::npos, all.find("\xC2\xB5")) << "no UTF-8 in the file";
    const auto lines = sampleLines();
    ASSERT_EQ(1u, lines.size());
    // Four tabs part five values, although the title line of this mode names three columns.
    EXPECT_EQ(4, std::count(lines[0].begin(), lines[0].end(), '\t')) << "five values";
}

TEST_F(RecorderTest, DecliningAnOverwriteLeavesTheOldFileUntouched)
{
    startRecorder();
    const std::string old = "an earlier recording\r\n";
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the program looks at it.
    std::ofstream(file, std::ios::binary) << old;
    std::string shownBefore;
    GetCtrlVal(pRec, REC_FILENAME, &shownBefore);
    // Precondition: the page shows another path than the file. Otherwise the later check that its
    // text stayed the same could not tell a declined choice from an accepted one.
    ASSERT_NE(file, shownBefore);

    // The file choice: an existing file, the question declined.
    FileSelectRequest asked;
    // What the file choice hands back: 0 for Cancel, 1 for an existing file, 2 for a new name.
    int choice = 1;
    std::string chosen = file;
    PopupHooks hooks;
    hooks.confirm = [this](const std::string &title, const std::string &text) {
        ++confirms;
        confirmTitle = title;
        confirmText = text;
        return confirmAnswer;
    };
    hooks.fileSelect = [&](const FileSelectRequest &req, std::string *path) {
        asked = req;
        if (choice != 0)
            *path = chosen;
        return choice;
    };
    SetPopupHooks(hooks);
    confirmAnswer = 0;
    click(pRec, REC_PICBTNrecfile);
    EXPECT_EQ(proj_dir, asked.defaultDir);
    EXPECT_EQ("RECORD.DAT", asked.defaultFile);
    EXPECT_EQ("*.dat", asked.filter);
    EXPECT_EQ("T-VEX-Series Recorder-File:", asked.title);
    EXPECT_TRUE(asked.restrictExt);
    EXPECT_TRUE(asked.allowCancel);
    EXPECT_TRUE(asked.allowMakeDir);
    // The two questions differ by one space in the title: "ATTENTION!" comes from the file choice,
    // "ATTENTION !" from START.
    EXPECT_EQ("ATTENTION!", confirmTitle);
    EXPECT_EQ("Output-File already exist! - Overwrite ?", confirmText);
    EXPECT_EQ(old, readFile(file));
    std::string shown;
    GetCtrlVal(pRec, REC_FILENAME, &shown);
    EXPECT_EQ(shownBefore, shown) << "the page still shows the earlier path";
    EXPECT_EQ(file, rec_fname) << "the recorder file as it was before the choice";

    // START asks about it; declined, nothing happens.
    const std::string boxBefore = box();
    record();
    EXPECT_EQ(2, confirms);
    EXPECT_EQ("ATTENTION !", confirmTitle);
    EXPECT_EQ("File already exist - overwrite ?\n\n" + file, confirmText);
    EXPECT_EQ(old, readFile(file));
    EXPECT_EQ(boxBefore, box());
    EXPECT_TRUE(requests(CMD_RECORD).empty());
    expectButtonsUsable();

    // Cancel changes nothing; a yes deletes the file at once and shows the path.
    choice = 0;
    rec_fname = "elsewhere.dat";
    click(pRec, REC_PICBTNrecfile);
    EXPECT_EQ("elsewhere.dat", rec_fname);
    EXPECT_EQ(old, readFile(file));
    choice = 1;
    confirmAnswer = 1;
    click(pRec, REC_PICBTNrecfile);
    EXPECT_FALSE(fs::exists(file));
    GetCtrlVal(pRec, REC_FILENAME, &shown);
    EXPECT_EQ(file, shown);

    // A new name is taken as it is, without a question.
    const int asks = confirms;
    choice = 2;
    chosen = (dir / "NEW.DAT").string();
    click(pRec, REC_PICBTNrecfile);
    EXPECT_EQ(asks, confirms);
    EXPECT_EQ(chosen, rec_fname);
    GetCtrlVal(pRec, REC_FILENAME, &shown);
    EXPECT_EQ(chosen, shown);
}

// Before the fix each line reopened the file by its path: after a delete the samples went into a
// new file without a header, after a replace into the other file, and the recording ended
// "COMPLETED!".
TEST_F(RecorderTest, FileDeletedRenamedOrReplacedEndsTheRecordingInRed)
{
    struct Case
    {
        const char *name;
        // Called once AT samples are counted. It must leave the recorded lines readable under
        // kept, as the header and samples are read back from there.
        std::function<void(const std::string &file, const std::string &kept)> change;
        const char *reason;
    };
    const Case cases[] = {
        { "deleted", // a second name keeps the deleted file's lines readable
            [](const std::string &f, const std::string &k) {
                fs::create_hard_link(f, k);
                fs::remove(f);
            },
            "no longer there (deleted or renamed)" },
        { "renamed", [](const std::string &f, const std::string &k) { fs::rename(f, k); },
            "no longer there (deleted or renamed)" },
        { "replaced by a file",
            [](const std::string &f, const std::string &k) {
                fs::rename(f, k);
                std::ofstream(f, std::ios::binary) << "another file\r\n";
            },
            "replaced by another file" },
        { "replaced by a folder",
            [](const std::string &f, const std::string &k) {
                fs::rename(f, k);
                fs::create_directory(f);
            },
            "replaced by another file" },
    };
    startRecorder();
    constexpr int AT = 100;
    // The change comes at 100 of 150 samples, so the recording has 50 more in which to notice it;
    // completing all 150 fails the test.
    samples(AT + 50);
    increment(0.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(file, ec);
        const std::string kept = file + ".kept";
        fs::remove(kept, ec);
        const std::size_t asked = requests(CMD_RECORD).size();
        Watch change([&] {
            if (count() < AT)
                return false;
            c.change(file, kept);
            return true;
        });
        ShownTexts line(pPA, PA_STATUS);
        record();
        ASSERT_TRUE(change.finished());
        const int n = count();
        EXPECT_GE(n, AT);
        EXPECT_LT(n, AT + 50) << "the recording ended early";
        const auto lines = fileLines(kept);
        // Lines written before the change stay with the file that was open and follow it to its
        // other name. For n = 103 that makes 110 lines there and 104 further requests, the last
        // one for the sample that could not be written.
        ASSERT_EQ(std::size_t(7 + n), lines.size()) << "header and every counted sample";
        EXPECT_EQ(0u, lines[0].find("Date:\t"));
        EXPECT_EQ(asked + std::size_t(n) + 1, requests(CMD_RECORD).size())
            << "the recording ended at the first line it could not write";
        EXPECT_EQ("DATA-REC. WRITE ERROR - RECORD.DAT: " + std::string(c.reason), box());
        expectRedEnd();
        EXPECT_EQ(RecWriteErrorStatus(file, c.reason), status());
        EXPECT_FALSE(line.saw("Data-Recorder completed successfully!"));
        if (fs::is_regular_file(file)) {
            EXPECT_EQ("another file\r\n", readFile(file)) << "the other file is not touched";
        } else if (!fs::is_directory(file)) {
            EXPECT_FALSE(fs::exists(file)) << "no new file made under the old name";
        }
        expectButtonsUsable();
        confirmAnswer = 1; // the next START overwrites what stands at the path
    }
}

TEST_F(RecorderTest, FileThatCannotBeCreatedEndsBeforeTheFirstSample)
{
    startRecorder();
    // 3723 s are 1 h, 2 min and 3 s, so the hour, minute and second displays are not 0 beforehand
    // and the zeros at the end show a reset.
    CalcRecTime(3723); // what an earlier recording left
    samples(5);
    increment(0.0);
    rec_fname = (dir / "no-such-folder" / "RECORD.DAT").string();
    const double took = record();
    EXPECT_LT(took, 1.0);
    EXPECT_TRUE(requests(CMD_RECORD).empty());
    EXPECT_EQ(0, count());
    EXPECT_EQ("DATA-REC. WRITE ERROR - RECORD.DAT: No such file or directory", box());
    expectRedEnd();
    EXPECT_NE(std::string::npos, status().find("RECORD.DAT: No such file or directory"))
        << status();
    EXPECT_EQ(0u, status().find("Data-Recorder write error - "));
    for (int c : { REC_DAYS, REC_HOURS, REC_MINUTES, REC_SECONDS }) {
        int v = -1;
        GetCtrlVal(pRec, c, &v);
        EXPECT_EQ(0, v) << "a recording of no time";
    }
    expectButtonsUsable();
}

#ifdef __linux__
// A FIFO picked as the recorder file blocked the program for good in its first open.
TEST_F(RecorderTest, AFifoAsTheFileEndsAtOnceInsteadOfBlocking)
{
    startRecorder();
    samples(5);
    increment(0.0);
    rec_fname = (dir / "fifo.dat").string();
    // Opening a FIFO for writing normally waits until somebody opens it for reading, and nobody
    // does here, so only an end without that wait stays under 1 s.
    ASSERT_EQ(0, ::mkfifo(rec_fname.c_str(), 0600));
    const double took = record();
    EXPECT_LT(took, 1.0);
    EXPECT_TRUE(requests(CMD_RECORD).empty());
    EXPECT_EQ("DATA-REC. WRITE ERROR - fifo.dat: a FIFO, not a file", box());
    expectRedEnd();
    EXPECT_EQ(0, confirms) << "a FIFO is no file to overwrite";
    EXPECT_TRUE(fs::is_fifo(rec_fname)) << "and it is left as it is";
    expectButtonsUsable();
}
#endif

TEST_F(RecorderTest, RecordingNestedInRunEndsRun)
{
    startRecorder();
    samples(3);
    increment(0.1);
    double runEndedAt = 0;
    // This fires while RUN handles events, so the whole recording runs inside RUN's callback and
    // RUN goes on only after record() has returned. runEndedAt keeps 0 if that does not happen.
    QTimer::singleShot(300, [&] {
        record();
        runEndedAt = Timer(); // as soon as RUN has seen the end state
    });
    QTimer::singleShot(6000, [] { stop_flag = 1; }); // no hang if RUN goes on
    const std::size_t before = sim->requestLog().size();
    const double t0 = Timer();
    click(pPA, PA_BTNRun);
    const double runEnded = Timer();
    // 0.3 s and three ticks of 0.1 s come to about 0.6 s. A RUN ended only by the 6 s timer breaks
    // the 3 s bound.
    EXPECT_LT(runEnded - t0, 3.0) << "RUN ended with the recording";
    ASSERT_GT(runEndedAt, 0);
    EXPECT_EQ(3u, sampleLines().size());
    EXPECT_EQ("Data-Recorder completed successfully!", status());
    EXPECT_EQ(1, stop_flag);
    // RUN ran before the recording and sent nothing after it.
    const auto log = sim->requestLog();
    auto firstRecord = std::find_if(log.begin() + long(before), log.end(),
        [](const tvsim::LogEntry &e) { return !e.stray && e.command == CMD_RECORD; });
    ASSERT_NE(log.end(), firstRecord);
    EXPECT_GT(std::count_if(log.begin() + long(before), firstRecord,
                  [](const tvsim::LogEntry &e) { return !e.stray && e.command == CMD_GETRAW; }),
        3);
    // Searched from the back, so rbegin() up to lastRecord are the entries after the last recorder
    // request. One exists, as firstRecord was asserted.
    auto lastRecord = std::find_if(log.rbegin(), log.rend(),
        [](const tvsim::LogEntry &e) { return !e.stray && e.command == CMD_RECORD; });
    EXPECT_EQ(0, std::count_if(log.rbegin(), lastRecord, [](const tvsim::LogEntry &e) {
        return !e.stray && e.command == CMD_GETRAW;
    }));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
}

TEST_F(RecorderTest, LineGoingAwayEndsTheRecordingAndKeepsTheFile)
{
    startRecorder();
    samples(100);
    increment(0.1);
    double vanishedAt = 0;
    Watch pull([&] {
        if (count() < 2)
            return false;
        vanishedAt = Timer();
        sim->vanish();
        return true;
    });
    record();
    EXPECT_LT(Timer() - vanishedAt, 1.0) << "no time-out wait";
    const int n = count();
    EXPECT_GE(n, 2);
    EXPECT_EQ(std::size_t(n), sampleLines().size());
    EXPECT_FALSE(IsComOpen(com));
    EXPECT_EQ("DATA-RECORDER STOPPED! - RS-232 LINE LOST", box());
    expectRedEnd();
    EXPECT_NE(std::string::npos, status().find("line lost")) << status();
    expectButtonsUsable();

    // Usable as without a sensor: the next recording times out.
    record();
    EXPECT_EQ("Data-Recorder error - rs232 timeout!", status());
    EXPECT_EQ(1, confirms);
}

} // namespace
