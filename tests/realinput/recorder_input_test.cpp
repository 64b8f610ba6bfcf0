// The recorder page under a real X server: a person's click on START records until a click on
// STOP, a click on START while it records starts nothing, the file button opens its dialog
// once, and values typed into the two inputs reach their callbacks.
#include "onscreen_fixture.h"
#include "recorder/recorder.h"
#include "xinput.h"

#include <X11/keysym.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Drives the recorder page with X key and mouse events against the simulated sensor, then checks
// the outcome in the page's controls, in the data file and in the simulator's command count. Each
// test begins with startOnRecorderPage(), which brings up simulator, program and page in that
// order and replaces the popups with hooks. The hooks answer at once and count their calls in the
// fixture, so a test can tell how often the program asked.
class RecorderInputTest : public OnScreenTest
{
protected:
    // The process id keeps test processes that run in parallel from writing to one file.
    std::string path = ::testing::TempDir() + "recorder-ri-" + std::to_string(::getpid()) + ".dat";
    int confirms = 0, fileChoices = 0;

    // The file is removed last, after the base teardown has finished with the program.
    void TearDown() override
    {
        ProgramTest::TearDown();
        std::remove(path.c_str());
    }

    void startOnRecorderPage()
    {
        startSim();
        startProgram();
        ShowPage(pRec);
        ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pPA)));
        // With no file left over, the first START has nothing to ask about, so a test can expect
        // zero confirmations.
        std::remove(path.c_str());
        rec_fname = path;
        SetPopupHooks({ [this](const std::string &, const std::string &) {
                           ++confirms;
                           return 1;
                       },
            [this](const FileSelectRequest &, std::string *p) {
                ++fileChoices;
                *p = path;
                // The file hook in the parameter tests also answers 2 for a file that does not
                // exist yet, and 1 for one that does.
                return 2;
            } });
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
    // A file that cannot be opened counts as 0 lines; a last line without a line end still counts.
    int fileLines() const
    {
        std::ifstream f(path, std::ios::binary);
        int n = 0;
        for (std::string line; std::getline(f, line);)
            ++n;
        return n;
    }
    // Clears the input and types `text` into it, then Return: as a person edits a value.
    static void typeInto(int control, const std::string &text)
    {
        QWidget *w = widget(pRec, control);
        realinput::typeKey(w, XK_End);
        // Ten backspaces from the end clear a value of up to ten characters.
        for (int i = 0; i < 10; ++i)
            realinput::typeKey(w, XK_BackSpace);
        // Digit keysyms are consecutive, so '7' becomes XK_0 + 7; only digits and the point can be
        // typed this way.
        for (char c : text)
            realinput::typeKey(w, c == '.' ? XK_period : XK_0 + (c - '0'));
        realinput::typeKey(w, XK_Return);
        realinput::waitUntil([] { return false; }, 50);
    }
};

TEST_F(RecorderInputTest, ClickOnStartRecordsUntilAClickOnStop)
{
    startOnRecorderPage();
    // 100 samples 0.1 s apart would take about 10 s, so both scripted clicks fall well inside the
    // recording.
    SetCtrlVal(pRec, REC_NUMsample, 100);
    SetCtrlVal(pRec, REC_NUMinctime, 0.1);
    // From inside the recording's event processing: a click on START, dimmed, after the first
    // sample, and STOP after the third.
    bool clickedStartAgain = false, clickedStop = false;
    QTimer script;
    script.setInterval(2);
    QObject::connect(&script, &QTimer::timeout, [&] {
        // The flags allow each click once, and the else leaves STOP to a later tick than START.
        if (!clickedStartAgain && count() >= 1) {
            clickedStartAgain = true;
            realinput::fastClick(widget(pRec, REC_CBTNStartRecord));
        } else if (!clickedStop && count() >= 3) {
            clickedStop = true;
            script.stop();
            realinput::fastClick(widget(pRec, REC_PICBTNStopRecord));
        }
    });
    script.start();
    realinput::slowClick(widget(pRec, REC_CBTNStartRecord));
    ASSERT_TRUE(realinput::waitUntil([] { return box() == "DATA-RECORDER STOPPED!"; }, 10000))
        << box();
    EXPECT_TRUE(clickedStartAgain);
    EXPECT_TRUE(clickedStop);
    EXPECT_EQ("Data-Recorder stopped!", status());
    EXPECT_GE(count(), 3);
    EXPECT_LE(count(), 4) << "STOP ends the recording at the end of its pass";
    // Seven lines of the file are not samples: 3 samples make 10 lines.
    EXPECT_EQ(7 + count(), fileLines());
    EXPECT_EQ(count(), countCommand(CMD_RECORD)) << "one recording: the dimmed START did nothing";
    EXPECT_EQ(0, confirms) << "no second START asked about the file";
    EXPECT_FALSE(isDimmed(pRec, REC_CBTNStartRecord));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
}

TEST_F(RecorderInputTest, FileButtonOpensItsDialogOnce)
{
    startOnRecorderPage();
    realinput::fastClick(widget(pRec, REC_PICBTNrecfile));
    ASSERT_TRUE(realinput::waitUntil([this] { return fileChoices > 0; }));
    // A second dialog would come after the first, so the count is checked only after a pause.
    realinput::waitUntil([] { return false; }, 100);
    EXPECT_EQ(1, fileChoices);
    std::string shown;
    GetCtrlVal(pRec, REC_FILENAME, &shown);
    EXPECT_EQ(path, shown);
}

TEST_F(RecorderInputTest, TypedValuesReachTheDurationAndTheServiceCode)
{
    startOnRecorderPage();
    typeInto(REC_NUMsample, "120");
    typeInto(REC_NUMinctime, "1.5"); // 180 s
    auto span = [] {
        std::vector<int> v;
        for (int c : { REC_DAYS, REC_HOURS, REC_MINUTES, REC_SECONDS }) {
            int x = -1;
            GetCtrlVal(pRec, c, &x);
            v.push_back(x);
        }
        return v;
    };
    // 120 samples times 1.5 s is 180 s, which reads as 0 days, 0 hours, 3 minutes, 0 seconds.
    EXPECT_EQ((std::vector<int> { 0, 0, 3, 0 }), span());
    // Hidden beforehand, so it is the typed value that brings the button up.
    ASSERT_FALSE(isVisible(pCalib, CALIB_WriteXFLASH));
    typeInto(REC_NUMinctime, "7351");
    EXPECT_TRUE(isVisible(pCalib, CALIB_WriteXFLASH));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_WriteXFLASH));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_SLOPE));
    EXPECT_EQ((std::vector<int> { 0, 0, 3, 0 }), span()) << "the displays stay above 3600 s";
}

} // namespace
