// What a person does that must not reach the sensor or a file unasked, under a real X server:
// wheel turns over the controls while the window scrolls, clicks during a recording and during
// the X-FLASH transfer, a declined overwrite, DISCARD before any start, STOP then START at once.
#include "calib/calib.h"
#include "onscreen_fixture.h"
#include "recorder/recorder.h"
#include "xinput.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class OperationsInputTest : public OnScreenTest
{
protected:
    std::string path = ::testing::TempDir() + "ops-ri-" + std::to_string(::getpid()) + ".dat";
    std::string other = ::testing::TempDir() + "ops-ri-b-" + std::to_string(::getpid()) + ".dat";
    std::vector<std::string> questions; // the confirm popups' messages, in order
    int confirmAnswer = 1;
    int fileChoices = 0;
    std::string chosenFile;
    int chosenKind = 2; // 1 an existing file, 2 a new one

    void TearDown() override
    {
        ProgramTest::TearDown();
        std::remove(path.c_str());
        std::remove(other.c_str());
    }

    void start(tvsim::SimConfig cfg = {}, tvsim::Faults faults = {})
    {
        startSim(cfg, faults);
        OnScreenTest::startOnScreen();
        std::remove(path.c_str());
        rec_fname = path;
        SetCtrlVal(pRec, REC_FILENAME, path);
        chosenFile = path;
        SetPopupHooks({ [this](const std::string &, const std::string &message) {
                           questions.push_back(message);
                           return confirmAnswer;
                       },
            [this](const FileSelectRequest &, std::string *p) {
                ++fileChoices;
                *p = chosenFile;
                return chosenKind;
            } });
    }

    static std::string fileText(const std::string &file)
    {
        std::ifstream f(file, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static int countOf(const std::string &text, const std::string &what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos;
             at = text.find(what, at + 1))
            ++n;
        return n;
    }
    static int samples()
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
    static bool recording() { return isDimmed(pRec, REC_CBTNStartRecord); }
    static void setRecording(int samplesWanted, double increment)
    {
        SetCtrlVal(pRec, REC_NUMsample, std::uint16_t(samplesWanted));
        SetCtrlVal(pRec, REC_NUMinctime, increment);
        SetCtrlVal(pRec, REC_DROPrs232mode, std::uint16_t(0));
    }
    // The words the next SEND would write, as the panels hold them now.
    static std::vector<std::uint16_t> panelWords()
    {
        GetPanelValues();
        return std::vector<std::uint16_t>(parameter, parameter + 34);
    }
};

QScrollArea *scrollAreaOf(QWidget *w)
{
    for (QWidget *p = w; p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            return area;
    return nullptr;
}

// What a value control shows; "" for any other control.
std::string valueOf(QWidget *w)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText().toStdString();
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        return s->text().toStdString();
    if (auto *s = qobject_cast<QAbstractSlider *>(w))
        return std::to_string(s->value());
    return {};
}
bool takesWheel(QWidget *w)
{
    return qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
        || qobject_cast<QAbstractSlider *>(w);
}

void wheel(QWidget *w, int button, int clicks)
{
    realinput::moveTo(w);
    for (int i = 0; i < clicks; ++i) {
        realinput::press(button);
        realinput::release(button);
    }
    realinput::waitUntil([] { return false; }, 30);
}

// Regression: a wheel turn over AVERAGE while the window scrolled took it from 1 to 256, and
// every ring, numeric or slider the pointer passed changed a word of the next SEND.
TEST_F(OperationsInputTest, WheelOverEveryValueControlOfEveryPageScrollsAndChangesNothing)
{
    start();
    QScrollArea *area = scrollAreaOf(PanelWidget(pPA));
    ASSERT_NE(nullptr, area);
    area->resize(700, 420); // smaller than the panel: the window scrolls
    realinput::waitUntil([] { return false; }, 100);
    const std::vector<std::uint16_t> before = panelWords();

    int turned = 0;
    bool scrolled = false;
    for (int page : { pPara1, pPara2, pRec, pCalib }) {
        ShowPage(page);
        for (int panel : { pPA, page }) {
            for (int id = 1; id < CTRL_COUNT; ++id) {
                QWidget *w = CtrlWidget(panel, id);
                if (!w || !w->isVisible() || !w->isEnabled() || !takesWheel(w))
                    continue;
                SCOPED_TRACE(w->objectName().toStdString());
                area->ensureWidgetVisible(w, 10, 10);
                realinput::waitUntil([] { return false; }, 20);
                const std::string was = valueOf(w);
                const int scrollWas = area->verticalScrollBar()->value();
                wheel(w, 4, 2); // up
                wheel(w, 5, 4); // down
                EXPECT_EQ(was, valueOf(w));
                scrolled = scrolled || area->verticalScrollBar()->value() != scrollWas;
                ++turned;
            }
        }
    }
    EXPECT_GE(turned, 15) << "rings, numerics and sliders of the pages";
    EXPECT_TRUE(scrolled) << "the wheel went to the window";
    EXPECT_EQ(before, panelWords());
    EXPECT_EQ(0, countCommand(CMD_SEND_RAM));

    // Clicked into, a control takes the wheel as before.
    ShowPage(pPara1);
    QWidget *average = widget(pPara1, PARA1_DROPaverage);
    area->ensureWidgetVisible(average, 10, 10);
    auto *edgeBox = qobject_cast<QAbstractSpinBox *>(widget(pPA, PA_NEDITEdgeRight));
    area->ensureWidgetVisible(edgeBox, 10, 10);
    realinput::slowClick(edgeBox);
    ASSERT_TRUE(realinput::waitUntil([&] { return edgeBox->hasFocus(); }));
    const std::string was = valueOf(edgeBox);
    wheel(edgeBox, 5, 2);
    EXPECT_NE(was, valueOf(edgeBox));
}

// Regression: a recorder file picked while a recording ran took the rest of its samples, and
// even a cancelled dialog cost the recording half of them.
TEST_F(OperationsInputTest, RecorderFileButtonIsDimmedDuringARecordingAndTheFileKeepsEveryLine)
{
    start();
    ShowPage(pRec);
    setRecording(12, 0.05);
    chosenFile = other;
    bool clicked = false;
    Watch pick([&] {
        if (samples() < 3)
            return false;
        EXPECT_TRUE(isDimmed(pRec, REC_PICBTNrecfile));
        realinput::fastClick(widget(pRec, REC_PICBTNrecfile));
        clicked = true;
        return true;
    });
    realinput::fastClick(widget(pRec, REC_CBTNStartRecord));
    ASSERT_TRUE(realinput::waitUntil([&] { return clicked && !recording(); }, 20000));
    realinput::waitUntil([] { return false; }, 200);

    EXPECT_EQ(0, fileChoices) << "no dialog during the recording";
    EXPECT_EQ(path, rec_fname);
    EXPECT_EQ("DATA-RECORDER COMPLETED!", box());
    const std::string text = fileText(path);
    EXPECT_EQ(1, countOf(text, "Date:\t"));
    EXPECT_EQ(7 + 12, countOf(text, "\r\n")) << "the header and every sample";
    EXPECT_TRUE(fileText(other).empty());
    EXPECT_FALSE(isDimmed(pRec, REC_PICBTNrecfile)) << "usable again once it has ended";
}

// Regression: after "no" to the overwrite question rec_fname held B while the page showed A, and
// START's yes then deleted B, the file the user had refused to overwrite.
TEST_F(OperationsInputTest, DeclinedOverwriteThenStartKeepsTheRefusedFile)
{
    start();
    ShowPage(pRec);
    setRecording(2, 0.05);
    {
        std::ofstream(path, std::ios::binary) << "old A\r\n";
    }
    {
        std::ofstream(other, std::ios::binary) << "keep B\r\n";
    }
    chosenFile = other;
    chosenKind = 1;
    confirmAnswer = 0;
    realinput::slowClick(widget(pRec, REC_PICBTNrecfile));
    ASSERT_TRUE(realinput::waitUntil([&] { return questions.size() == 1; }));
    EXPECT_EQ(path, rec_fname) << "the refused file is not the recorder file";
    std::string shown;
    GetCtrlVal(pRec, REC_FILENAME, &shown);
    EXPECT_EQ(path, shown);

    confirmAnswer = 1;
    realinput::slowClick(widget(pRec, REC_CBTNStartRecord));
    ASSERT_TRUE(realinput::waitUntil([&] { return questions.size() == 2 && !recording(); }, 10000));
    EXPECT_EQ(0u, questions[1].find("File already exist - overwrite ?"));
    EXPECT_NE(std::string::npos, questions[1].find(path)) << "the question names the file";
    EXPECT_EQ("keep B\r\n", fileText(other));
    EXPECT_EQ(0, countOf(fileText(path), "old A"));
    EXPECT_EQ(1, countOf(fileText(path), "Date:\t"));
}

// Regression: DISCARD before any start "restored" the initial evaluation mode 0 and marked it
// unsent, so the next SEND wrote LEFT EDGE over RIGHT EDGE.
TEST_F(OperationsInputTest, DiscardBeforeAnyStartChangesNoWord)
{
    start();
    ShowPage(pCalib);
    int mode = -1;
    GetCtrlVal(pPara1, PARA1_DROPevalmode, &mode);
    ASSERT_NE(0, mode) << "a mode that a restored 0 would change";
    const std::vector<std::uint16_t> before = panelWords();
    sim->clearLog();
    realinput::slowClick(widget(pCalib, CALIB_DiscardCalibration));
    ASSERT_TRUE(
        realinput::waitUntil([] { return status() == "Calibration stopped successfully!"; }));
    EXPECT_EQ(std::vector<int>({ CMD_CALIB }), loggedCommands());
    int after = -1;
    GetCtrlVal(pPara1, PARA1_DROPevalmode, &after);
    EXPECT_EQ(mode, after);
    EXPECT_EQ(before, panelWords());
}

// Every live and exchange button a person can reach while the transfer runs: none of them puts
// a frame (or RUN's dummy byte) between the erase and the blocks.
TEST_F(OperationsInputTest, ClicksDuringTheFlashTransferPutNothingBetweenItsFrames)
{
    start();
    ShowPage(pCalib);
    chosenFile = path;
    chosenKind = 1;
    {
        std::ofstream f(path, std::ios::binary);
        for (int i = 0; i < 2048; ++i)
            f << i - 1024 << "\n";
    }
    SetCtrlVal(pRec, REC_NUMinctime, 7351.0);
    CC_NUMinctime(pRec, REC_NUMinctime, EV_VAL_CHANGED, nullptr, 0, 0);
    sim->clearLog();
    const std::pair<int *, int> buttons[] = {
        { &pPA, PA_BTNRun },
        { &pPA, PA_BTNVideo },
        { &pPA, PA_BTNStop },
        { &pPA, PA_BTNGet },
        { &pPA, PA_BTNSend },
        { &pPA, PA_BTNCompare },
        { &pCalib, CALIB_CheckStep1 },
        { &pCalib, CALIB_CheckStep2 },
        { &pCalib, CALIB_ButtonSaveCalValues },
        { &pCalib, CALIB_DiscardCalibration },
        { &pCalib, CALIB_WriteXFLASH },
    };
    std::size_t next = 0;
    std::vector<std::string> usable;
    QTimer clicks;
    clicks.setInterval(5);
    QObject::connect(&clicks, &QTimer::timeout, [&] {
        if (countCommand(CMD_XFLASH_WRITE) < 4 + 4 * int(next))
            return;
        if (next == std::size_t(std::size(buttons))) {
            clicks.stop();
            return;
        }
        const auto &[panel, control] = buttons[next++];
        QWidget *w = widget(*panel, control);
        if (w->isEnabled() && control != PA_BTNStop)
            usable.push_back(w->objectName().toStdString());
        realinput::fastClick(w);
    });
    clicks.start();
    realinput::fastClick(widget(pCalib, CALIB_WriteXFLASH));
    ASSERT_TRUE(realinput::waitUntil([] { return !isVisible(pCalib, CALIB_WriteXFLASH); }, 30000));
    realinput::waitUntil([] { return false; }, 300);

    EXPECT_FALSE(clicks.isActive()) << "every button was clicked during the transfer";
    EXPECT_TRUE(usable.empty()) << usable.front();
    std::vector<int> expected(1, CMD_XFLASH_CLEAR);
    expected.insert(expected.end(), 256, CMD_XFLASH_WRITE);
    EXPECT_EQ(expected, loggedCommands());
    EXPECT_EQ("X-FLASH Data successfully written!", status());
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun)) << "usable again after the transfer";
    EXPECT_FALSE(isDimmed(pPA, PA_BTNGet));
}

// Regression: STOP undimmed START while the loop still waited for its reply; a START then ran
// nested in the old recording, whose end state overwrote the new one's.
TEST_F(OperationsInputTest, StopThenStartAtOnceInAReplyWaitGivesOneRecordingWithATrueEnd)
{
    start();
    tvsim::Faults slow;
    slow.delaySec = 0.8; // every answer late, within the time-out: a long reply wait
    sim->setFaults(slow);
    ShowPage(pRec);
    setRecording(50, 0.0);
    bool clicked = false, startDimmedAfterStop = false;
    Watch stopThenStart([&] {
        if (countCommand(CMD_RECORD) < 2)
            return false;
        realinput::fastClick(widget(pRec, REC_PICBTNStopRecord));
        realinput::waitUntil([] { return false; }, 40);
        startDimmedAfterStop = isDimmed(pRec, REC_CBTNStartRecord);
        realinput::fastClick(widget(pRec, REC_CBTNStartRecord));
        clicked = true;
        return true;
    });
    realinput::fastClick(widget(pRec, REC_CBTNStartRecord));
    ASSERT_TRUE(realinput::waitUntil([&] { return clicked && !recording(); }, 20000));
    realinput::waitUntil([] { return false; }, 300);

    EXPECT_TRUE(startDimmedAfterStop) << "the loop was still in its reply wait";
    EXPECT_FALSE(recording());
    EXPECT_TRUE(questions.empty()) << "no second START asked about the file";
    EXPECT_EQ("DATA-RECORDER STOPPED!", box());
    EXPECT_EQ("Data-Recorder stopped!", status());
    EXPECT_EQ(1, countOf(fileText(path), "Date:\t"));
    EXPECT_EQ(2, countCommand(CMD_RECORD)) << "the reply waited for was taken, nothing more";
}

} // namespace
