// Identification at start-up, GET and SEND against the sensor, the memory radio buttons and
// the page toggles, driven through real clicks.
#include "missing_device.h"
#include "program_fixture.h"
#include "views/views.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QRadioButton>

#include <algorithm>
#include <array>

namespace {

using Words = std::array<std::uint16_t, 15>;

// Distinct from the sensor's defaults and in range for every model.
const Words ramFrame0 = { 612, 1, 0, 2, 20, 1000, 300, 40, 30, 4, 1, 3, 0, 2, 0 };
// Word 11 gives the slope 2048 / 1024 = 2 and word 13 the offset 32867 - 32767 = 100; the high
// halves in words 12 and 14 are 0.
const Words ramFrame1 = { 55, 66, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2048, 0, 32867, 0 };

// Connects the program to the simulated sensor, or to a missing device where only the panels
// matter. Tests preload the sensor's memory, click GET, SEND or a selector, and then compare three
// things: the controls, the parameter set and the requests the sensor logged.
class ParamsTest : public ProgramTest
{
protected:
    static void click(int panel, int control)
    {
        QWidget *w = widget(panel, control);
        // Radio buttons take the click on their indicator.
        const QPoint at
            = qobject_cast<QRadioButton *>(w) ? QPoint(8, w->height() / 2) : w->rect().center();
        QTest::mouseClick(w, Qt::LeftButton, {}, at);
    }
    // A click whose press and release are fresh event objects, kept alive for the whole test:
    // the panel layer takes a press at the address of the one before it for the same event
    // seen twice, and QTest builds every press at one and the same address.
    void clickOwnEvents(int panel, int control)
    {
        QWidget *w = widget(panel, control);
        const QPointF at = w->rect().center();
        const QPointF global = w->mapToGlobal(at);
        for (QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
            // The event carries the buttons held after it happens, so the left button is held at
            // the press and no longer at the release.
            const Qt::MouseButtons held
                = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            // The vector owns the events through pointers, so it can grow without moving the
            // events themselves. As none is freed before the fixture ends, no two of them share an
            // address.
            events.push_back(std::make_unique<QMouseEvent>(
                type, at, global, Qt::LeftButton, held, Qt::NoModifier));
            QApplication::sendEvent(w, events.back().get());
        }
    }
    std::vector<std::unique_ptr<QMouseEvent>> events;

    static double value(int panel, int control)
    {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    static bool on(int control) { return value(pPA, control) != 0; }

    // Checks the words that have a control, then the slope and offset, which are each spread over
    // two words. With ramFrame1 that means 2048 / 1024 = 2 and 32867 - 32767 = 100.
    void expectPagesShow(const Words &f0, const Words &f1)
    {
        for (const Carried &c : carried) {
            const Words &f = c.frame == 0 ? f0 : f1;
            EXPECT_EQ(double(f[c.word]), value(*c.panel, c.control))
                << "frame " << c.frame << " data word " << c.word;
        }
        EXPECT_DOUBLE_EQ((f1[11] | (f1[12] << 16)) / 1024.0, value(pCalib, CALIB_SLOPE));
        EXPECT_DOUBLE_EQ(double(f1[13] | (f1[14] << 16)) - 32767.0, value(pCalib, CALIB_OFFSET));
    }

    // Framed requests only; the dummy byte and other stray runs are left out.
    std::vector<tvsim::LogEntry> framed() const
    {
        std::vector<tvsim::LogEntry> out;
        for (const auto &e : sim->requestLog())
            if (!e.stray)
                out.push_back(e);
        return out;
    }
    // Returns the framed requests from position n on, where n is a count taken earlier from
    // framed(), not from the raw log. The limit to the list's size turns a count that is too large
    // into an empty result instead of an invalid range.
    std::vector<tvsim::LogEntry> requestsSince(std::size_t n) const
    {
        auto all = framed();
        return { all.begin() + std::ptrdiff_t(std::min(n, all.size())), all.end() };
    }
};

// --- start-up identifies each model ---------------------------------------------------------

struct ModelCase
{
    tvsim::Model model;
    const char *line0;
    // The text on the switch with value 1 and with value 0.
    const char *onText, *offText;
    bool opmodeDimmed, hardwareDimmed, hardwareVisible;
};

// M1 has its own switch texts; M2 to M5 share one pair, and M6 shares its pair with an unknown
// sensor. The hardware ring is dimmed for M2 and M6 and hidden only for the unknown sensor. M6
// alone also dims the switch.
const ModelCase modelCases[] = {
    { tvsim::Model::M1, "-------- T-VEX-MR-M1 --------", "HIGH CCD-GAIN", "LOW CCD-GAIN", false,
        false, true },
    { tvsim::Model::M2, "-------- T-VEX-MR-M2 --------", "DIGITAL-COMPARATION-MODE",
        "ANALOG-DIGITAL-CONV.-MODE", false, true, true },
    { tvsim::Model::M3, "-------- T-VEX-MR-M3 --------", "DIGITAL-COMPARATION-MODE",
        "ANALOG-DIGITAL-CONV.-MODE", false, false, true },
    { tvsim::Model::M4, "-------- T-VEX-MR-M4 --------", "DIGITAL-COMPARATION-MODE",
        "ANALOG-DIGITAL-CONV.-MODE", false, false, true },
    { tvsim::Model::M5, "-------- T-VEX-MR-M5 --------", "DIGITAL-COMPARATION-MODE",
        "ANALOG-DIGITAL-CONV.-MODE", false, false, true },
    { tvsim::Model::M6, "-------- T-VEX-MR-M6 --------", "CCD-MODE 1", "CCD-MODE 0", true, true,
        true },
    { tvsim::Model::Unknown, "No information avialable!", "CCD-MODE 1", "CCD-MODE 0", false, false,
        false },
};

// GoogleTest finds this function by its name and argument type and prints the model's name in
// messages instead of the raw bytes of the case.
void PrintTo(const ModelCase &c, std::ostream *os) { *os << tvsim::modelInfo(c.model).name; }

// Adds the model parameter in a class of its own, so the plain tests can go on using ParamsTest
// without one.
class IdentifyAtStartup : public ParamsTest, public ::testing::WithParamInterface<ModelCase>
{
};

TEST_P(IdentifyAtStartup, ShowsTheModelAndFillsThePagesFromRam)
{
    const ModelCase &c = GetParam();
    tvsim::SimConfig cfg;
    cfg.model = c.model;
    startSim(cfg);
    // Both frames must be in the simulator before the program starts, because identification is
    // followed at once by reading them.
    sim->setRamFrame(0, ramFrame0);
    sim->setRamFrame(1, ramFrame1);
    startProgram();

    const tvsim::ModelInfo &info = tvsim::modelInfo(c.model);
    std::string line;
    GetTextBoxLine(pCalib, CALIB_HWINFO, 0, &line);
    EXPECT_EQ(c.line0, line);
    EXPECT_EQ(c.hardwareDimmed, isDimmed(pPara1, PARA1_DROPhardware));
    EXPECT_EQ(c.hardwareVisible, isVisible(pPara1, PARA1_DROPhardware));
    EXPECT_EQ(c.opmodeDimmed, isDimmed(pPara2, PARA2_BINSWopmode));
    auto *opmode = qobject_cast<QAbstractButton *>(widget(pPara2, PARA2_BINSWopmode));
    ASSERT_NE(nullptr, opmode);
    // The text belongs to the state of the switch, so both states are set in turn and read back.
    SetCtrlVal(pPara2, PARA2_BINSWopmode, 1);
    EXPECT_EQ(c.onText, opmode->text().toStdString());
    SetCtrlVal(pPara2, PARA2_BINSWopmode, 0);
    EXPECT_EQ(c.offText, opmode->text().toStdString());

    EXPECT_EQ(info.ccdtype, ccdtype);
    EXPECT_EQ(info.ccdvirtpixel, ccdvirtpixel);
    EXPECT_EQ(info.fullScale, ADCMAX);
    // The x values are multiples of the model's step. Checking entry 255 multiplies an error in
    // the step by 255; with a step of 4 it would have to be 1020.
    EXPECT_EQ(double(info.step) * 255, xArray[255]);
    // Both graphs must end at the model's pixel count, so that the curve and the bar share one
    // scale.
    EXPECT_EQ(double(info.ccdvirtpixel), GetGraphInfo(pPA, PA_VIDEOGRAPH).xMax);
    EXPECT_EQ(double(info.ccdvirtpixel), GetGraphInfo(pPA, PA_BARGRAPH).xMax);

    expectPagesShow(ramFrame0, ramFrame1);
    std::vector<std::pair<int, int>> requests;
    for (const auto &e : requestsSince(0))
        requests.push_back({ e.command, e.argument });
    // Other requests may come before the hardware request, so it is searched for instead of
    // expected at the front.
    auto at = std::find(requests.begin(), requests.end(), std::pair<int, int> { CMD_HARDWARE, 0 });
    ASSERT_NE(requests.end(), at);
    // Three entries from here on guarantee that at[1] and at[2] exist. They must be the two RAM
    // frames, in this order and with nothing in between.
    ASSERT_GE(requests.end() - at, 3);
    EXPECT_EQ((std::pair<int, int> { CMD_GET_RAM, 0 }), at[1]);
    EXPECT_EQ((std::pair<int, int> { CMD_GET_RAM, 1 }), at[2]);
}

// The model's name becomes part of the test name, so a single model can be picked with a filter.
// GoogleTest requires these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, IdentifyAtStartup, ::testing::ValuesIn(modelCases),
    [](const auto &info) { return std::string(tvsim::modelInfo(info.param.model).name); });

// Regression: the words of such a reply were stored before its command word was checked.
TEST_F(ParamsTest, AHardwareReplyOfAnotherCommandTouchesNothing)
{
    tvsim::Faults faults;
    // The fault is limited to the hardware request, so the parameter frames after it are still
    // answered properly.
    faults.onlyCommand = CMD_HARDWARE;
    faults.wrongKind = CMD_GET_RAM; // the hardware request is answered with a parameter frame
    startSim({}, faults);
    sim->setRamFrame(0, ramFrame0);
    sim->setRamFrame(1, ramFrame1);
    // These globals are read before start-up so the test can show that they are unchanged,
    // whatever they held before.
    const std::uint16_t virtBefore = ccdvirtpixel, pcbBefore = pcbtype;
    startProgram();

    EXPECT_EQ(0, ccdtype) << "nothing of the reply is taken";
    EXPECT_EQ(virtBefore, ccdvirtpixel);
    EXPECT_EQ(pcbBefore, pcbtype);
    EXPECT_EQ(0, HWTYPE);
    // Without an identification the scale stays at 255 and the step at 4, which is why the second
    // x value is 4.
    EXPECT_EQ(255, ADCMAX);
    EXPECT_EQ(4.0, xArray[1]);
    // Start-up goes on to the parameter frames, and ends saying what went wrong.
    expectPagesShow(ramFrame0, ramFrame1);
    // The 2 is the command word that came back in place of the hardware one, and the message
    // outlasts the successful reads that follow it.
    EXPECT_EQ("Error reading HARDWARE-info - answer with command word 2!", status());
    std::string line;
    GetTextBoxLine(pCalib, CALIB_HWINFO, 0, &line);
    EXPECT_EQ("", line);
    EXPECT_FALSE(isDimmed(pPara1, PARA1_DROPhardware));
    // With the model not known, the switch shows the same text for value 1 as in the unknown case
    // of the table.
    SetCtrlVal(pPara2, PARA2_BINSWopmode, 1);
    std::string text;
    GetCtrlVal(pPara2, PARA2_BINSWopmode, &text);
    EXPECT_EQ("CCD-MODE 1", text);
}

// --- GET and SEND ----------------------------------------------------------------------------

TEST_F(ParamsTest, SendToRamThenGetFromRamReturnsTheEditedValues)
{
    startSim();
    startProgram();
    const Words edited0 = { 250, 1, 0, 3, 12, 900, 640, 25, 35, 8, 2, 4, 1, 0, 0 };
    const Words edited1 = { 120, 70, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1536, 0, 32767 - 20, 0 };
    for (const Carried &c : carried)
        SetCtrlVal(*c.panel, c.control, (c.frame == 0 ? edited0 : edited1)[c.word]);
    // The calibration inputs take real numbers: 1.5 * 1024 = 1536 and -20 + 32767 = 32747, the
    // values in words 11 and 13 of edited1.
    SetCtrlVal(pCalib, CALIB_SLOPE, 1.5);
    SetCtrlVal(pCalib, CALIB_OFFSET, -20.0);

    // Start-up has already sent requests, so later checks look only at what comes after this
    // count.
    const std::size_t before = framed().size();
    // Kept to show that a SEND to RAM leaves the EEPROM alone.
    const Words eeprom0 = sim->eepromFrame(0);
    click(pPA, PA_BTNSend);
    EXPECT_EQ("Parameter-frames sent and verified! - Line Ok!", status());
    // Both frames, then both read back from the same memory.
    const auto sent = requestsSince(before);
    // The exact count is needed before the entries are indexed, and it also shows that nothing was
    // sent twice.
    ASSERT_EQ(4u, sent.size());
    // Entries 0 and 1 are the writes of frames 0 and 1, entries 2 and 3 the reads of the same
    // frames, hence the index 2 + f.
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(CMD_SEND_RAM, sent[f].command);
        EXPECT_EQ(f, sent[f].argument);
        EXPECT_EQ(f == 0 ? edited0 : edited1, sent[f].data);
        EXPECT_EQ(CMD_GET_RAM, sent[2 + f].command);
        EXPECT_EQ(f, sent[2 + f].argument);
    }
    EXPECT_EQ(edited0, sim->ramFrame(0));
    EXPECT_EQ(edited1, sim->ramFrame(1));
    EXPECT_EQ(eeprom0, sim->eepromFrame(0));
    EXPECT_NE(8, rx_flag) << "no RUN loop to restart";

    // Change the pages, then read the sensor's RAM back over them.
    for (const Carried &c : carried)
        if (c.control != PA_NEDITEdgeRight)
            SetCtrlVal(*c.panel, c.control, 1);
    // The pages now differ from the sensor, so the edited values can only reappear if GET really
    // fetched them.
    SetCtrlVal(pCalib, CALIB_SLOPE, 9.0);
    click(pPA, PA_BTNGet);
    EXPECT_EQ("Parameter-frame received! - Line Ok!", status());
    expectPagesShow(edited0, edited1);
    // Skips the four requests of the SEND, which leaves the two reads of this GET.
    const auto got = requestsSince(before + 4);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(CMD_GET_RAM, got[0].command);
    EXPECT_EQ(0, got[0].argument);
    EXPECT_EQ(CMD_GET_RAM, got[1].command);
    EXPECT_EQ(1, got[1].argument);
}

TEST_F(ParamsTest, SendToEepromSendsCommandThreeForBothFramesAndRestartsRun)
{
    startSim();
    startProgram();
    click(pPA, PA_RBTEeprom);
    ASSERT_EQ(EEPROM, target);
    SetCtrlVal(pPara2, PARA2_SLIDEpower, 777);
    SetCtrlVal(pRec, REC_DROPrs232mode, 0);
    // 2.0 is stored as 2.0 * 1024 = 2048, the number expected in word 11 of frame 1 below.
    SetCtrlVal(pCalib, CALIB_SLOPE, 2.0);

    const std::size_t before = framed().size();
    // Only the flags of a running loop are set, no loop is started, so the requests counted below
    // are those of the SEND alone.
    stop_flag = 0; // as while RUN is running
    run_flag = 1;
    click(pPA, PA_BTNSend);
    // Reset before the checks, because an ASSERT that fails leaves the test at once and would
    // otherwise leave the program marked as running.
    stop_flag = 1;
    run_flag = 0;
    EXPECT_EQ(8, rx_flag) << "the RUN loop sends its next request at once";
    EXPECT_EQ("Parameter-frames sent and verified! - Line Ok!", status());
    const auto sent = requestsSince(before);
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ(CMD_SEND_EEPROM, sent[0].command);
    EXPECT_EQ(0, sent[0].argument);
    EXPECT_EQ(777, sent[0].data[0]);
    EXPECT_EQ(CMD_SEND_EEPROM, sent[1].command);
    EXPECT_EQ(1, sent[1].argument);
    EXPECT_EQ(2048, sent[1].data[11]);
    EXPECT_EQ(CMD_GET_EEPROM, sent[2].command) << "read back from the memory written";
    EXPECT_EQ(CMD_GET_EEPROM, sent[3].command);
    // Read from the simulator's EEPROM itself, so the write is proven apart from the program's own
    // read-back.
    EXPECT_EQ(777, sim->eepromFrame(0)[0]);

    // GET now reads the EEPROM.
    SetCtrlVal(pPara2, PARA2_SLIDEpower, 1);
    // The slider was just moved to 1, so 777 can only return from the EEPROM.
    click(pPA, PA_BTNGet);
    EXPECT_EQ(777.0, value(pPara2, PARA2_SLIDEpower));
    const auto got = requestsSince(before + 4);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(CMD_GET_EEPROM, got[0].command);
    EXPECT_EQ(CMD_GET_EEPROM, got[1].command);
}

TEST_F(ParamsTest, GetFromASilentSensorKeepsTheSetAndShowsItCorrected)
{
    startSim();
    startProgram();
    // parameter[3] is the laser of no frame reply here but a value already in the set; the refresh
    // after the failed GET must bring it to 500.
    parameter[3] = 2000; // out of range in the set itself
    // A value in range, to show that the refresh keeps it and does not reset the whole set.
    parameter[9] = 432;
    tvsim::Faults silent;
    silent.silent = true;
    // The sensor falls silent only after start-up, so the program has a complete set to keep.
    sim->setFaults(silent);
    const std::size_t before = framed().size();
    const double start = Timer();
    click(pPA, PA_BTNGet);
    // Only a lower limit is checked: the program must really have waited, while a slow machine may
    // take longer.
    EXPECT_GE(Timer() - start, 1.5) << "a time-out";
    EXPECT_EQ("Timeout-RS-232... para0 did not come - no frame taken!", status());
    EXPECT_EQ(500, parameter[3]);
    EXPECT_EQ(500.0, value(pPara2, PARA2_SLIDEpower));
    EXPECT_EQ(432.0, value(pPara2, PARA2_NEDITTeach));
    // Waits for the one request to be logged, so the count that follows does not depend on how
    // quickly the simulator writes its log.
    ASSERT_TRUE(sim->waitForRequests(before + 1, 1.0));
    // Regression: frame 1 was asked for after frame 0 timed out, and frame 0's late answer
    // could be taken for it.
    const auto asked = requestsSince(before);
    ASSERT_EQ(1u, asked.size()) << "frame 1 is not asked for";
    EXPECT_EQ(0, asked[0].argument);
}

TEST_F(ParamsTest, OutOfRangeWordsFromTheSensorAreCorrectedBeforeTheyAreShown)
{
    startSim();
    startProgram();
    // Starts from the sensor's present frame, so the words not changed here stay as they were.
    Words f0 = sim->ramFrame(0);
    f0[0] = 1500; // power
    f0[3] = 6;    // evaluation mode
    f0[4] = 5000; // E-BEG beyond the line
    f0[5] = 0;    // E-END
    f0[7] = 0;    // upper tolerance
    f0[10] = 3;   // trigger mode
    f0[11] = 9;   // analog mode
    f0[13] = 4;   // hardware mode
    Words f1 = sim->ramFrame(1);
    f1[0] = 5;   // FIXED threshold
    f1[1] = 999; // AUTO threshold
    sim->setRamFrame(0, f0);
    sim->setRamFrame(1, f1);
    click(pPA, PA_BTNGet);
    struct Expect
    {
        // Index in the parameter set: data word i of frame 0 is at 3 + i, of frame 1 at 18 + i.
        int word;
        std::uint16_t value;
    };
    // Power 1500 in word 0 becomes 500 at index 3, and the AUTO threshold 999 in word 1 of frame 1
    // becomes 950 at index 19. Both edges are replaced, 5000 by 1 and 0 by 256, so the begin lies
    // before the end again.
    const Expect expected[] = { { 3, 500 }, { 6, 4 }, { 7, 1 }, { 8, 256 }, { 10, 1 }, { 13, 0 },
        { 14, 0 }, { 16, 3 }, { 18, 10 }, { 19, 950 } };
    for (const Expect &e : expected)
        EXPECT_EQ(e.value, parameter[e.word]) << "word " << e.word;
    EXPECT_EQ(500.0, value(pPara2, PARA2_SLIDEpower));
    EXPECT_EQ(4.0, value(pPara1, PARA1_DROPevalmode));
    EXPECT_EQ(1.0, value(pPA, PA_NEDITEdgeLeft));
    EXPECT_EQ(256.0, value(pPA, PA_NEDITEdgeRight));
    EXPECT_EQ(3.0, value(pPara1, PARA1_DROPhardware));
    EXPECT_EQ(10.0, value(pPara2, PARA2_SLIDEVideoThreshold));
    // The analog mode 9 was corrected to 0, and the group must follow the corrected value, not the
    // received one.
    EXPECT_FALSE(isVisible(pPA, PA_ANAGROUP));
}

TEST_F(ParamsTest, FileSelectedWithTheDialogsCancelledRefreshesAndSendsNothing)
{
    startSim();
    startProgram();
    std::vector<std::string> titles;
    // Only the file dialog gets a hook, as a cancelled dialog leaves nothing to confirm. It
    // records the title and returns 0, which stands for cancel.
    SetPopupHooks({ nullptr, [&](const FileSelectRequest &req, std::string *) {
                       titles.push_back(req.title);
                       return 0;
                   } });
    click(pPA, PA_RBTFile);
    ASSERT_EQ(DATFILE, target);
    // Out of range on purpose: a refresh after the cancelled GET shows itself by the corrected 500
    // on the slider.
    parameter[3] = 3000;
    const std::size_t before = framed().size();
    click(pPA, PA_BTNGet);
    EXPECT_EQ(500.0, value(pPara2, PARA2_SLIDEpower)) << "refreshed from the corrected set";
    click(pPA, PA_BTNSend);
    EXPECT_EQ("Transmit...", status());
    // GET comes first and SEND second. The two titles differ only in one hyphen, which tells the
    // dialogs apart.
    EXPECT_EQ((std::vector<std::string> {
                  "T-VEX-MR-Series-Parameter-File", "T-VEX-MR-Series Parameter File" }),
        titles);
    // Leaves time for a request sent by mistake to arrive before the log is counted again.
    QTest::qWait(50);
    EXPECT_EQ(before, framed().size());
}

// --- memory radio buttons and page toggles ---------------------------------------------------

TEST_F(ParamsTest, ExactlyOneMemoryIsSelectedAndTheLitButtonFallsBackToRam)
{
    // The selection is handled in the program alone, so no sensor is needed.
    startProgram({ { missingDevice(), "missing" } });
    struct Step
    {
        int clicked;
        int lit;
        int target;
    };
    // Clicking the button that is already lit switches it off and falls back to RAM: FILE clicked
    // twice gives DATFILE, then RAM. The steps run in sequence, each one starting from the state
    // the step before left.
    const Step steps[] = {
        { PA_RBTRam, PA_RBTRam, RAM },
        { PA_RBTEeprom, PA_RBTEeprom, EEPROM },
        { PA_RBTFile, PA_RBTFile, DATFILE },
        { PA_RBTFile, PA_RBTRam, RAM },
        { PA_RBTEeprom, PA_RBTEeprom, EEPROM },
        { PA_RBTEeprom, PA_RBTRam, RAM },
        { PA_RBTFile, PA_RBTFile, DATFILE },
        { PA_RBTRam, PA_RBTRam, RAM },
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(testing::Message() << "clicked " << s.clicked);
        click(pPA, s.clicked);
        EXPECT_EQ(s.target, target);
        // All three buttons are looked at after each step, so a second lit button is found as well
        // as a missing one.
        for (int b : { PA_RBTRam, PA_RBTEeprom, PA_RBTFile })
            EXPECT_EQ(b == s.lit, on(b)) << "button " << b;
    }
}

TEST_F(ParamsTest, EachClickOnAToggleLeavesOneToggleOnAndOnePageShown)
{
    startProgram({ { missingDevice(), "missing" } });
    const int toggles[]
        = { PA_TOGGBTN_Para1, PA_TOGGBTN_Para2, PA_TOGGBTN_Recorder, PA_TOGGBTN_Calib };
    // Pointers to the panel variables, followed at each use, in the same order as the toggles so
    // that one index serves both.
    int *const pages[] = { &pPara1, &pPara2, &pRec, &pCalib };
    // Includes repeated clicks on toggles 1, 0 and 3: a click on the toggle that is already on
    // must leave it on and its page shown.
    const int clicks[] = { 1, 1, 3, 2, 0, 0, 3, 3, 2, 1, 0 };
    for (int k : clicks) {
        SCOPED_TRACE(testing::Message() << "clicked toggle " << k);
        clickOwnEvents(pPA, toggles[k]);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(i == k, on(toggles[i])) << "toggle " << i;
            EXPECT_EQ(i == k, PanelWidget(*pages[i])->isVisible()) << "page " << i;
        }
    }

    // A commit from the keyboard switches the page but leaves the other toggles alone.
    QWidget *rec = widget(pPA, PA_TOGGBTN_Recorder);
    rec->setFocus();
    // The last click above left Para1 on. Space toggles the recorder button without a mouse press,
    // so afterwards both are on, although only the recorder page is shown.
    QTest::keyClick(rec, Qt::Key_Space);
    EXPECT_TRUE(PanelWidget(pRec)->isVisible());
    EXPECT_FALSE(PanelWidget(pPara1)->isVisible());
    EXPECT_TRUE(on(PA_TOGGBTN_Recorder));
    EXPECT_TRUE(on(PA_TOGGBTN_Para1));

    // Two toggles are on at this point. Going to the calibration page and back to Para1 must end
    // with a single toggle on and the matching page visible.
    ShowPage(pCalib);
    ShowPage(pPara1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(i == 0, on(toggles[i])) << "toggle " << i;
        EXPECT_EQ(i == 0, PanelWidget(*pages[i])->isVisible()) << "page " << i;
    }
}

} // namespace
