// What the sensor holds, against the virtual sensor: edits marked until they are sent, reads
// that mark nothing, the close question, the compare window and the line monitor.
#include "pages_fixture.h"
#include "platform/ctrlmarks.h"
#include "platform/toolwin.h"
#include "views/views.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// The compare window's buttons, in the order they stand.
enum { CMP_READ, CMP_PICK, CMP_COPY, CMP_LOAD };
// The line monitor's.
enum { MON_PAUSE, MON_CLEAR, MON_SAVE, MON_CLOSE };

// Each test edits through the panels' controls or tool window buttons, then checks both ends of
// the line: what the program shows and what the simulator's RAM, EEPROM and request log hold. The
// checks rely on click, pick, type and press having run their handlers by the time they return.
class SensorStateTest : public PagesTest
{
protected:
    // The simulator comes first so that start-up has a sensor to read. A test that needs other
    // sensor contents calls startSim and startProgram itself and changes the frames between the
    // two.
    void start(tvsim::SimConfig cfg = {})
    {
        startSim(cfg);
        startProgram();
    }

    static bool marked(int panel, int control, std::string *tip = nullptr)
    {
        int on = 0;
        GetCtrlMark(panel, control, &on, tip);
        return on != 0;
    }
    static std::string line() { return text(pPA, PA_UNSENT); }

    // The controls with a marker, by name, so a failure says which.
    static std::vector<std::string> markedControls()
    {
        std::vector<std::string> names;
        for (int i = 0; i < PARAM_ROWS; ++i) {
            // r.panel points at the variable holding the panel's handle, so the handle is looked
            // up when the row is checked. Rows with a null pointer have no control to ask and are
            // passed over.
            const ParamRow &r = paramRows[i];
            if (r.panel && marked(*r.panel, r.control))
                names.push_back(r.name);
        }
        // The toggle buttons are appended after the parameter rows, so an expected list must name
        // them last.
        for (int t : { PA_TOGGBTN_Para1, PA_TOGGBTN_Para2, PA_TOGGBTN_Recorder, PA_TOGGBTN_Calib })
            if (marked(pPA, t))
                names.push_back("toggle " + std::to_string(t));
        return names;
    }

    // Counts the requests with this command from log index `from` on. Taking requestLog().size()
    // before an action and passing it here leaves start-up and earlier steps out of the count.
    // Stray bytes are skipped because they are not a request.
    int count(int command, std::size_t from = 0) const
    {
        const auto log = sim->requestLog();
        int n = 0;
        for (std::size_t i = from; i < log.size(); ++i)
            n += !log[i].stray && log[i].command == command ? 1 : 0;
        return n;
    }

    // An unknown name records a failure but still returns row 0, so the test runs on and later
    // checks on that cell read the first row. Look at the "no row" message first when several
    // checks fail together.
    static int rowOf(const std::string &name)
    {
        int rows = 0;
        GetTableRowCount(pCompare, &rows);
        for (int i = 0; i < rows; ++i) {
            std::string t;
            GetTableCell(pCompare, i, CMP_NAME, &t, nullptr);
            if (t == name)
                return i;
        }
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    static std::string cell(const std::string &name, int column, int *highlight = nullptr)
    {
        std::string t;
        GetTableCell(pCompare, rowOf(name), column, &t, highlight);
        return t;
    }
    // Rows with a highlighted cell in this column.
    static std::vector<std::string> highlighted(int column)
    {
        std::vector<std::string> names;
        int rows = 0;
        GetTableRowCount(pCompare, &rows);
        for (int i = 0; i < rows; ++i) {
            std::string name;
            int h = 0;
            GetTableCell(pCompare, i, CMP_NAME, &name, nullptr);
            GetTableCell(pCompare, i, column, nullptr, &h);
            // Any nonzero highlight counts, so the list does not tell levels apart: 1 is expected
            // where RAM and EEPROM differ, 2 where the panels differ from RAM. Use cell() with its
            // highlight argument when the level matters.
            if (h)
                names.push_back(name);
        }
        return names;
    }
    static std::string windowText(int window)
    {
        std::string t;
        GetToolWindowText(window, &t);
        return t;
    }
    static void press(int window, int button)
    {
        QTest::mouseClick(ToolButtonWidget(window, button), Qt::LeftButton);
    }

    // Answers the confirm popups with `answer` and counts them.
    int asked = 0;
    // Both hooks are replaced together, so a call without `files` also drops a file hook set
    // earlier. The count in `asked` is not reset here; a test that answers in two rounds clears it
    // itself or allows for the sum.
    void answerConfirm(
        int answer, std::function<int(const FileSelectRequest &, std::string *)> files = nullptr)
    {
        SetPopupHooks({ [this, answer](const std::string &, const std::string &) {
                           ++asked;
                           return answer;
                       },
            std::move(files) });
    }

    // The monitor's request and answer lines, without their times.
    static std::vector<std::string> exchanges()
    {
        std::vector<std::string> out;
        for (int i = 0; i < LineMonitorLineCount(); ++i) {
            // The first 12 characters are the time. substr throws if a line is shorter than that,
            // so a change to the time's width must be made here and in the cap test below.
            const std::string l = LineMonitorLine(i).substr(12);
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            // Lines without an arrow are left out.
            if (l.rfind("->", 0) == 0 || l.rfind("<-", 0) == 0)
                out.push_back(l);
        }
        return out;
    }
    // Cuts a line to the part that is fixed, so a comparison need not spell out the data words
    // that follow.
    static std::string head(const std::string &l, std::size_t n) { return l.substr(0, n); }
};

TEST_F(SensorStateTest, AnEditMarksItsControlAndTheCountAndSendClearsThem)
{
    start();
    EXPECT_EQ("", line()) << "start-up read both frames";
    EXPECT_EQ(std::vector<std::string> {}, markedControls());

    pick(pPara1, PARA1_DROPevalmode, 3);
    std::string tip;
    EXPECT_TRUE(marked(pPara1, PARA1_DROPevalmode, &tip));
    EXPECT_EQ("sensor holds: RIGHT EDGE", tip);
    EXPECT_EQ("1 change not sent", line());
    QWidget *mark = CtrlMarkWidget(pPara1, PARA1_DROPevalmode);
    ASSERT_NE(nullptr, mark);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_NE(std::string::npos,
        widget(pPara1, PARA1_DROPevalmode)
            ->toolTip()
            .toStdString()
            .find("sensor holds: RIGHT EDGE"));

    type(pPA, PA_NEDITEdgeLeft, 20);
    EXPECT_TRUE(marked(pPA, PA_NEDITEdgeLeft, &tip));
    EXPECT_EQ("sensor holds: 1", tip);
    EXPECT_EQ("2 changes not sent", line());
    // Three markers stand for two changes. The evaluation mode is on the pPara1 page and also
    // marks that page's toggle, while E-BEG is on the main panel and marks no toggle. The count in
    // the line leaves toggles out.
    EXPECT_EQ((std::vector<std::string> {
                  "EVALUATION-MODE", "E-BEG", "toggle " + std::to_string(PA_TOGGBTN_Para1) }),
        markedControls());

    click(pPA, PA_BTNSend);
    EXPECT_EQ("Parameter-frames sent and verified! - Line Ok!", status());
    EXPECT_EQ("", line());
    EXPECT_EQ(std::vector<std::string> {}, markedControls());
    EXPECT_FALSE(mark->isVisible());
    // Words 3 and 4 of frame 0 are the evaluation mode and E-BEG, so this shows that the edits
    // reached the sensor and the marks were not merely dropped.
    EXPECT_EQ(3, sim->ramFrame(0)[3]);
    EXPECT_EQ(20, sim->ramFrame(0)[4]);
}

TEST_F(SensorStateTest, EachWayOfPuttingThePanelsAndTheSensorInStepClearsTheMarks)
{
    start();
    struct Way
    {
        const char *name;
        std::function<void()> act;
        std::uint16_t evalModeAfter; // what the sensor's RAM and the ring hold afterwards
    };
    // The order matters, since each way starts from what the one before left. The first edit, 0,
    // goes to the EEPROM and RAM holds 0 too; TEACH then brings RAM to 3; GET throws away the edit
    // 4 and brings back the 3 that TEACH left.
    const Way ways[] = {
        { "SEND to EEPROM",
            [] {
                click(pPA, PA_RBTEeprom);
                click(pPA, PA_BTNSend);
                click(pPA, PA_RBTEeprom); // back to RAM
            },
            0 },
        { "TEACH",
            [] {
                ShowPage(pPara2);
                click(pPara2, PARA2_ButtonTeach);
                ShowPage(pPara1);
            },
            3 },
        { "GET", [] { click(pPA, PA_BTNGet); }, 3 },
    };
    const std::uint16_t edits[] = { 0, 3, 4 };
    for (int i = 0; i < 3; ++i) {
        const Way &w = ways[i];
        SCOPED_TRACE(w.name);
        pick(pPara1, PARA1_DROPevalmode, edits[i]);
        // Each edit must differ from the word the sensor holds at that moment, or there would be
        // nothing to clear and the round would prove nothing.
        ASSERT_EQ("1 change not sent", line());
        w.act();
        EXPECT_EQ("", line());
        EXPECT_EQ(std::vector<std::string> {}, markedControls());
        EXPECT_EQ(w.evalModeAfter, sim->ramFrame(0)[3]);
        EXPECT_EQ(w.evalModeAfter, value(pPara1, PARA1_DROPevalmode));
    }
    // Still 0 after all three rounds, so neither TEACH nor GET wrote the evaluation mode to the
    // EEPROM.
    EXPECT_EQ(0, sim->eepromFrame(0)[3]) << "the EEPROM took the first edit";
}

TEST_F(SensorStateTest, GetAfterAnotherProgramChangedTheRamMarksNothingButShowsTheNewValues)
{
    start();
    Words f0 = sim->ramFrame(0);
    f0[0] = 612; // power
    f0[3] = 0;   // LEFT EDGE
    // Changes the simulated RAM directly, with no request on the line, so the program has no way
    // to notice until it reads again.
    sim->setRamFrame(0, f0);
    Words f1 = sim->ramFrame(1);
    f1[3] = 2; // digital filter
    sim->setRamFrame(1, f1);
    EXPECT_EQ("", line()) << "nothing read yet tells of the change";

    click(pPA, PA_BTNGet);
    EXPECT_EQ("", line());
    EXPECT_EQ(std::vector<std::string> {}, markedControls());
    EXPECT_EQ(612, value(pPara2, PARA2_SLIDEpower));
    EXPECT_EQ("LEFT EDGE", text(pPara1, PARA1_DROPevalmode));
    EXPECT_EQ(2, value(pPara2, PARA2_DROP_Filtertype));
}

TEST_F(SensorStateTest, AWordTheProgramCorrectsOrAFileLoadedIsNotWhatTheSensorHolds)
{
    startSim();
    Words f0 = sim->ramFrame(0);
    f0[5] = 0; // E-END 0: the panels show 256
    sim->setRamFrame(0, f0);
    startProgram();
    std::string tip;
    EXPECT_EQ(256, value(pPA, PA_NEDITEdgeRight));
    // The marker compares the panel with the word as the sensor sent it, not with the corrected
    // value. Were the corrected 256 taken as held, the sensor would keep its 0 and nobody would be
    // told.
    EXPECT_TRUE(marked(pPA, PA_NEDITEdgeRight, &tip));
    EXPECT_EQ("sensor holds: 0", tip);
    EXPECT_EQ("1 change not sent", line());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::uint16_t numbers[PARAFILE_NUMBERS];
    // The file holds frame 0 in numbers 0 to 14 and frame 1 in 15 to 29. Starting from the
    // program's current parameters means that only the two numbers changed below differ from the
    // panels.
    for (int i = 0; i < 15; ++i) {
        numbers[i] = parameter[FrameWord(0, i)];
        numbers[15 + i] = parameter[FrameWord(1, i)];
    }
    numbers[2] = 0;       // polarity
    numbers[15 + 0] = 55; // the FIXED threshold
    const std::string path = dir.filePath("set.cfg").toStdString();
    std::string reason;
    ASSERT_EQ(1, WriteParaFile(path, numbers, &reason)) << reason;
    answerConfirm(1, [path](const FileSelectRequest &, std::string *p) {
        *p = path;
        return 1;
    });
    // With the file chosen as the source, GET asks the file hook for a path and loads that file
    // instead of reading the sensor.
    click(pPA, PA_RBTFile);
    click(pPA, PA_BTNGet);
    EXPECT_TRUE(marked(pPara1, PARA1_DROPpolarity, &tip));
    EXPECT_EQ("sensor holds: ACTIVE +24V (PNP)", tip);
    EXPECT_TRUE(marked(pPara2, PARA2_SLIDEVideoThreshold, &tip));
    EXPECT_EQ("sensor holds: 40", tip);
    // The corrected E-END from start-up is still unsent, and the file adds the polarity and the
    // threshold: 1 + 2 = 3.
    EXPECT_EQ("3 changes not sent", line());

    // RAM is chosen again so that SEND goes to the sensor; the simulator's frame is checked below.
    click(pPA, PA_RBTRam);
    click(pPA, PA_BTNSend);
    EXPECT_EQ("", line());
    EXPECT_EQ(256, sim->ramFrame(0)[5]);
}

TEST_F(SensorStateTest, AnotherComPortForgetsWhatTheSensorHeld)
{
    start();
    pick(pPara1, PARA1_DROPevalmode, 0);
    ASSERT_TRUE(marked(pPara1, PARA1_DROPevalmode));
    tvsim::Faults silent;
    silent.silent = true;
    // The sensor must fall silent before the port change. If it answered, start-up would read the
    // frames again and there would be held values to compare with.
    sim->setFaults(silent);
    CC_DropDCom(pPA, PA_DropDCom, EV_COMMIT, nullptr, 0, 0);
    EXPECT_EQ("Sensor's parameters not read", line());
    EXPECT_EQ(std::vector<std::string> {}, markedControls());
    // The edit is still on the panel, but with nothing known of the sensor it cannot be counted as
    // a change.
    EXPECT_EQ(0, UnsentChangeCount());
}

TEST_F(SensorStateTest, ClosingWithoutUnsentChangesAsksNothing)
{
    start();
    // The prepared answer is a no, so a question put by mistake would also leave the port open and
    // fail the second check.
    answerConfirm(0);
    CC_PANEL(pPA, EV_CLOSE, nullptr, 0, 0);
    EXPECT_EQ(0, asked);
    EXPECT_FALSE(IsComOpen(com)) << "closed";
}

TEST_F(SensorStateTest, ClosingWithUnsentChangesAsksOnceAndANoKeepsTheProgram)
{
    start();
    type(pPA, PA_NEDITEdgeRight, 900);
    pick(pPara1, PARA1_DROPtrigmode, 1);
    std::string question;
    SetPopupHooks({ [&](const std::string &title, const std::string &message) {
                       ++asked;
                       // Title and message are joined with a space so that one comparison covers
                       // both.
                       question = title + " " + message;
                       return 0;
                   },
        nullptr });
    PanelWidget(pPA)->close(); // the window's close becomes the panel's close event
    EXPECT_EQ(1, asked);
    EXPECT_EQ("ATTENTION! 2 changes not sent to the sensor - close anyway ?", question);
    EXPECT_TRUE(IsComOpen(com)) << "a no keeps the program";
    EXPECT_EQ(900, value(pPA, PA_NEDITEdgeRight));

    asked = 0;
    answerConfirm(1);
    CC_PANEL(pPA, EV_CLOSE, nullptr, 0, 0);
    EXPECT_EQ(1, asked);
    EXPECT_FALSE(IsComOpen(com));
    CC_PANEL(pPA, EV_CLOSE, nullptr, 0, 0);
    EXPECT_EQ(1, asked) << "answered once, not asked again";
}

TEST_F(SensorStateTest, ANoToTheCloseQuestionDuringRunLetsRunGoOn)
{
    tvsim::SimConfig cfg;
    cfg.pace = true;
    start(cfg);
    pick(pPara1, PARA1_DROPevalmode, 0);
    answerConfirm(0);
    // -1 means the close question has not been answered yet. The stopper waits for a real count,
    // so it cannot end RUN before the no.
    int framesAtNo = -1;
    // The click on RUN below does not return until RUN has ended, so whatever must happen during
    // RUN is set up beforehand. Returning false means not yet, true means done.
    Watch closer([&] {
        if (count(CMD_GETRAW) < 3)
            return false;
        PanelWidget(pPA)->close();
        framesAtNo = count(CMD_GETRAW);
        return true;
    });
    Watch stopper([&] {
        // Five more raw requests after the no prove that RUN went on. With the close at 3
        // requests, STOP comes at 8 or later; had the close ended RUN, the count would stay short.
        if (framesAtNo < 0 || count(CMD_GETRAW) < framesAtNo + 5)
            return false;
        click(pPA, PA_BTNStop);
        return true;
    });
    click(pPA, PA_BTNRun); // returns when RUN has ended
    EXPECT_EQ(1, asked);
    EXPECT_GE(count(CMD_GETRAW), framesAtNo + 5) << "RUN went on after the no";
    EXPECT_NE("Timeout RS232-Line!", status());
    EXPECT_TRUE(IsComOpen(com));
}

TEST_F(SensorStateTest, CompareShowsWhereRamAndEepromDifferAndCopiesRamToEeprom)
{
    startSim();
    Words e0 = sim->eepromFrame(0);
    e0[0] = 600; // power
    e0[3] = 0;   // LEFT EDGE
    // The EEPROM is changed before the program starts and the RAM is left alone, so exactly three
    // parameters differ: two in frame 0 and one in frame 1.
    sim->setEepromFrame(0, e0);
    Words e1 = sim->eepromFrame(1);
    e1[11] = 2048; // slope 2.0
    sim->setEepromFrame(1, e1);
    startProgram();

    const std::size_t before = sim->requestLog().size();
    click(pPA, PA_BTNCompare);
    ASSERT_GT(pCompare, 0);
    EXPECT_TRUE(ToolWindowVisible(pCompare));
    EXPECT_EQ("Compare: RAM and EEPROM read - Line Ok!", status());
    int h = 0;
    EXPECT_EQ("RIGHT EDGE", cell("EVALUATION-MODE", CMP_RAM, &h));
    EXPECT_EQ(1, h);
    EXPECT_EQ("LEFT EDGE", cell("EVALUATION-MODE", CMP_EEPROM, &h));
    EXPECT_EQ(1, h);
    EXPECT_EQ("500", cell("POWER", CMP_RAM));
    EXPECT_EQ("600", cell("POWER", CMP_EEPROM));
    EXPECT_EQ("1.0000", cell("SLOPE", CMP_RAM));
    EXPECT_EQ("2.0000", cell("SLOPE", CMP_EEPROM));
    // \xB5 is the micro sign as a single Windows-1252 byte. The escape ends there because the m
    // after it is not a hexadecimal digit.
    EXPECT_EQ("\xB5m/pixel", cell("SLOPE", CMP_UNIT));
    EXPECT_EQ("-", cell("SLOPE", CMP_FILE)) << "no file picked";
    EXPECT_EQ("RIGHT EDGE", cell("EVALUATION-MODE", CMP_PANELS));
    EXPECT_EQ((std::vector<std::string> { "POWER", "EVALUATION-MODE", "SLOPE" }),
        highlighted(CMP_EEPROM));
    EXPECT_EQ(std::vector<std::string> {}, highlighted(CMP_PANELS));
    EXPECT_EQ("RAM and EEPROM differ in 3 parameters.", windowText(pCompare));
    // The reads are GET's exchanges, and what the panels show is left alone.
    EXPECT_EQ(2, count(CMD_GET_RAM, before));
    // Two reads for each memory, one per frame.
    EXPECT_EQ(2, count(CMD_GET_EEPROM, before));
    EXPECT_EQ("", line());

    answerConfirm(0);
    press(pCompare, CMP_COPY);
    EXPECT_EQ(1, asked);
    // Counted over the whole log, so it also shows that start-up and the compare itself wrote
    // nothing to the EEPROM.
    EXPECT_EQ(0, count(CMD_SEND_EEPROM)) << "a no sends nothing";
    EXPECT_EQ(600, sim->eepromFrame(0)[0]);

    answerConfirm(1);
    const std::size_t copyFrom = sim->requestLog().size();
    press(pCompare, CMP_COPY);
    EXPECT_EQ(sim->ramFrame(0), sim->eepromFrame(0));
    EXPECT_EQ(sim->ramFrame(1), sim->eepromFrame(1));
    const auto log = sim->requestLog();
    // Collects the frame numbers in the order sent. Together with the data check this proves that
    // each frame went out once, frame 0 first, carrying the words of the sensor's RAM.
    std::vector<int> sends;
    for (std::size_t i = copyFrom; i < log.size(); ++i)
        if (!log[i].stray && log[i].command == CMD_SEND_EEPROM) {
            sends.push_back(log[i].argument);
            EXPECT_EQ(sim->ramFrame(log[i].argument), log[i].data) << "the RAM set, as read";
        }
    EXPECT_EQ((std::vector<int> { 0, 1 }), sends);
    EXPECT_EQ("Parameter-frames sent and verified! - Line Ok!", status());
    EXPECT_EQ(std::vector<std::string> {}, highlighted(CMP_EEPROM));
    EXPECT_EQ("EEPROM holds the RAM set - verified. RAM and EEPROM agree.", windowText(pCompare));
}

TEST_F(SensorStateTest, CompareRefusesWhileRunRuns)
{
    start();
    // The window has to be open before RUN starts, because the COMPARE button is dimmed during RUN
    // and its READ and COPY buttons could not be tried otherwise.
    click(pPA, PA_BTNCompare); // opened while idle
    ASSERT_GT(pCompare, 0);
    std::size_t atRun = 0;
    bool tried = false, compareDimmed = false;
    Watch during([&] {
        if (count(CMD_GETRAW) < 3)
            return false;
        atRun = sim->requestLog().size();
        press(pCompare, CMP_READ);
        // A yes stands ready, so if COPY did get as far as asking, the write would follow and show
        // in the log as well as in `asked`.
        answerConfirm(1);
        press(pCompare, CMP_COPY);
        compareDimmed = isDimmed(pPA, PA_BTNCompare);
        click(pPA, PA_BTNCompare);
        tried = true;
        click(pPA, PA_BTNStop);
        return true;
    });
    click(pPA, PA_BTNRun);
    // Without this, a RUN that ended early would leave the attempts unmade, and the zero counts
    // below would pass for nothing.
    ASSERT_TRUE(tried);
    EXPECT_TRUE(compareDimmed) << "COMPARE is held dimmed while RUN runs";
    EXPECT_EQ("Not while RUN, VIDEO, a recording or another exchange runs!", windowText(pCompare));
    for (int cmd : { CMD_GET_RAM, CMD_GET_EEPROM, CMD_SEND_EEPROM })
        EXPECT_EQ(0, count(cmd, atRun)) << cmd;
    EXPECT_EQ(0, asked);
}

TEST_F(SensorStateTest, CompareTakesAFileAndLoadsItIntoThePanels)
{
    start();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::uint16_t numbers[PARAFILE_NUMBERS];
    for (int i = 0; i < 15; ++i) {
        numbers[i] = parameter[FrameWord(0, i)];
        numbers[15 + i] = parameter[FrameWord(1, i)];
    }
    numbers[3] = 0;           // LEFT EDGE
    // The offset is stored around 32767: 32717 - 32767 = -50.
    numbers[15 + 13] = 32717; // offset -50
    const std::string path = dir.filePath("other.cfg").toStdString();
    std::string reason;
    ASSERT_EQ(1, WriteParaFile(path, numbers, &reason)) << reason;
    answerConfirm(1, [path](const FileSelectRequest &req, std::string *p) {
        EXPECT_EQ("*.cfg", req.filter);
        *p = path;
        return 1;
    });
    click(pPA, PA_BTNCompare);
    ASSERT_GT(pCompare, 0);
    press(pCompare, CMP_PICK);
    EXPECT_EQ("LEFT EDGE", cell("EVALUATION-MODE", CMP_FILE));
    EXPECT_EQ("-50.0", cell("OFFSET", CMP_FILE));
    // The file column is held against the panels, not against RAM. Loading the file therefore
    // clears these highlights and moves them to the panels column, which is held against RAM.
    EXPECT_EQ((std::vector<std::string> { "EVALUATION-MODE", "OFFSET" }), highlighted(CMP_FILE));
    EXPECT_EQ("RAM and EEPROM agree; the file differs from the panels in 2.", windowText(pCompare));

    const std::size_t before = sim->requestLog().size();
    press(pCompare, CMP_LOAD);
    EXPECT_EQ("LEFT EDGE", text(pPara1, PARA1_DROPevalmode));
    EXPECT_EQ(-50.0, value(pCalib, CALIB_OFFSET));
    EXPECT_EQ(std::vector<std::string> {}, highlighted(CMP_FILE));
    int h = 0;
    EXPECT_EQ("LEFT EDGE", cell("EVALUATION-MODE", CMP_PANELS, &h));
    EXPECT_EQ(2, h) << "not in the sensor's RAM";
    EXPECT_EQ((std::vector<std::string> { "EVALUATION-MODE", "OFFSET" }), highlighted(CMP_PANELS));
    EXPECT_NE(std::string::npos, windowText(pCompare).find("the panels differ from RAM in 2"));
    EXPECT_EQ("2 changes not sent", line()) << "a file is not what the sensor holds";
    EXPECT_TRUE(marked(pPara1, PARA1_DROPevalmode));
    // The log length is unchanged, so loading neither sent the new values nor read the sensor
    // again.
    EXPECT_EQ(before, sim->requestLog().size()) << "loading sends nothing";
    EXPECT_EQ("Parameter-File loaded: other.cfg", status());
}

TEST_F(SensorStateTest, TheMonitorShowsTheExchangesOfAGetInOrderAndNothingOnceClosed)
{
    start();
    click(pPA, PA_BTNMonitor);
    ASSERT_GT(pLineMon, 0);
    EXPECT_TRUE(ToolWindowVisible(pLineMon));
    const int first = LineMonitorLineCount();
    click(pPA, PA_BTNGet);
    const std::vector<std::string> expected
        = { "-> CMD_GET_RAM  arg 0  data ", "<- reply CMD_GET_RAM  data ",
              "-> CMD_GET_RAM  arg 1  data ", "<- reply CMD_GET_RAM  data " };
    const std::vector<std::string> lines = exchanges();
    // Exactly four lines, a request and a reply for each of the two frames. exchanges() returns
    // everything the monitor kept, so this also shows that nothing from before it was opened is
    // listed.
    ASSERT_EQ(expected.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(expected[i], head(lines[i], expected[i].size()));
    // The reply carries the frame: power first.
    EXPECT_EQ("<- reply CMD_GET_RAM  data 500 ", head(lines[1], 31));
    // The window shows the same lines once its batch is drawn.
    int shown = 0;
    const double t0 = Timer();
    // The monitor's own list is complete at once, but the window catches up only when events are
    // processed. The loop runs them until both counts agree and gives up after two seconds.
    while (Timer() - t0 < 2.0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        GetLogLineCount(pLineMon, &shown);
        if (shown == LineMonitorLineCount())
            break;
    }
    ASSERT_EQ(LineMonitorLineCount(), shown);
    std::string last;
    GetLogLine(pLineMon, shown - 1, &last);
    EXPECT_EQ(LineMonitorLine(LineMonitorLineCount() - 1), last);
    EXPECT_GT(LineMonitorLineCount(), first);

    ToolWindowWidget(pLineMon)->close();
    EXPECT_EQ(0, LineMonitorOn());
    // The lines stay readable after closing, so an unchanged count shows that the second GET was
    // not recorded.
    const int closedAt = LineMonitorLineCount();
    click(pPA, PA_BTNGet);
    EXPECT_EQ(closedAt, LineMonitorLineCount()) << "a closed monitor sees nothing";
}

TEST_F(SensorStateTest, TheMonitorKeepsItsCapThroughALongRunAndShowsStrayBytes)
{
    start(); // unpaced: thousands of frames a second
    click(pPA, PA_BTNMonitor);
    ASSERT_GT(pLineMon, 0);
    const int frames = LINEMON_LINES; // two lines a frame: twice the cap
    double nextLook = 0.0;            // the request log is copied to be counted: not at every step
    Watch stopper([&] {
        if (Timer() < nextLook)
            return false;
        nextLook = Timer() + 0.05;
        if (count(CMD_GETRAW) < frames)
            return false;
        click(pPA, PA_BTNStop);
        return true;
    });
    click(pPA, PA_BTNRun);
    ASSERT_GE(count(CMD_GETRAW), frames);
    // Exactly the cap, not just at most: about twice as many lines came in, so the oldest were
    // dropped while the list stayed full.
    EXPECT_EQ(LINEMON_LINES, LineMonitorLineCount());
    int shown = 0;
    GetLogLineCount(pLineMon, &shown);
    EXPECT_LE(shown, LINEMON_LINES);
    int repaints = 0;
    GetLogRepaintCount(pLineMon, &repaints);
    EXPECT_LT(repaints, frames / 4) << "lines are drawn in batches, not one by one";
    // The newest lines are the last frames (an answer the end of RUN threw away among them).
    int requests = 0, frames_ = 0;
    // Ten lines at two a frame hold about five requests and five raw frames. Asking for four of
    // each leaves room for one answer thrown away at the end of RUN.
    for (int i = LINEMON_LINES - 10; i < LINEMON_LINES; ++i) {
        const std::string l = LineMonitorLine(i).substr(12);
        requests += l.rfind("-> CMD_GETRAW", 0) == 0 ? 1 : 0;
        frames_ += l.rfind("<- raw frame", 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(requests, 4);
    EXPECT_GE(frames_, 4);
    // The word beside the displays says what their colour says.
    int colour = 0;
    GetCtrlAttribute(pPA, PA_MVALUE, ATTR_TEXT_BGCOLOR, &colour);
    // Either state is accepted, since only the agreement of word and colour is tested: green
    // 0x008000 must read IN, any other colour HIGH.
    EXPECT_EQ(colour == 0x008000 ? "IN" : "HIGH", text(pPA, PA_TOLSTATE)) << colour;

    // RUN's last answer may still be on its way: let it pass before the echo.
    AwaitQuietLine();
    tvsim::Faults garbage;
    // Two bytes sent ahead of the reply must appear as a stray line of their own, between the echo
    // request and its reply, and the reply must still be recognised.
    garbage.garbageBefore = { 0x13, 0xFF };
    sim->setFaults(garbage);
    CheckComLine(com);
    const std::vector<std::string> lines = exchanges();
    // An assertion rather than an expectation, because size() - 3 is unsigned and would wrap to a
    // huge index on a shorter list.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ("-> CMD_ECHO", head(lines[lines.size() - 3], 11));
    EXPECT_EQ("<- stray 2 bytes: 13 FF", lines[lines.size() - 2]);
    EXPECT_EQ("<- reply CMD_ECHO", head(lines.back(), 17));
}

TEST_F(SensorStateTest, DuringAPacedRunTheMonitorRepaintsAtMostOncePerFrame)
{
    tvsim::SimConfig cfg;
    cfg.pace = true;
    start(cfg);
    click(pPA, PA_BTNMonitor);
    int before = 0;
    // Opening the window may already have drawn it, so repaints and requests are both counted from
    // here.
    GetLogRepaintCount(pLineMon, &before);
    const int atStart = count(CMD_GETRAW);
    Watch stopper([&] {
        if (count(CMD_GETRAW) < atStart + 30)
            return false;
        click(pPA, PA_BTNStop);
        return true;
    });
    click(pPA, PA_BTNRun);
    int repaints = 0;
    GetLogRepaintCount(pLineMon, &repaints);
    const int frames = count(CMD_GETRAW) - atStart;
    EXPECT_GE(frames, 30);
    // One repaint a frame, plus one for what is left at the end: 30 frames allow at most 31. The
    // check after it rules out a window that was not drawn at all.
    EXPECT_LE(repaints - before, frames + 1);
    EXPECT_GT(repaints - before, 0);
}

} // namespace
