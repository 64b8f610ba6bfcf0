// Teach and the two-object calibration against the virtual sensor, driven through the real
// controls: the step boxes and accept buttons with a press that comes before their value change
// or commit, as a person's click does.
#include "calib/calib.h"
#include "firmware.h"
#include "program_fixture.h"
#include "recorder/recorder.h"
#include "views/views.h"

#include <QAbstractSpinBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

// The simulated sensor and the expected values both come from this model. Changing it also
// invalidates the literal numbers below, such as the words 16297 and 32740 and the message
// prefixes of the refused fits.
constexpr tvsim::Model MODEL = tvsim::Model::M2;

// Puts gauge 0 centred in the band, starts the program on the sensor and shows the calibration
// page. Clicks are split into press and release because a click that starts RUN returns only after
// the loop has ended, so whatever ends it must be scheduled beforehand and released afterwards.
class CalibFixture : public ProgramTest
{
protected:
    static void click(int panel, int control)
    {
        QTest::mouseClick(widget(panel, control), Qt::LeftButton);
    }
    static void press(int panel, int control)
    {
        QTest::mousePress(widget(panel, control), Qt::LeftButton);
    }
    static void release(int panel, int control)
    {
        QTest::mouseRelease(widget(panel, control), Qt::LeftButton);
    }
    // Types a number into a numeric control and confirms it with Return.
    static void type(int panel, int control, int value)
    {
        auto *box = qobject_cast<QAbstractSpinBox *>(widget(panel, control));
        // A failed ASSERT leaves just this helper; the calling test goes on with the old value in
        // the box.
        ASSERT_NE(nullptr, box);
        // Ctrl+A selects the old digits so that the typed ones replace them. Without it 300 would
        // be inserted into the number already there.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::number(value));
        QTest::keyClick(box, Qt::Key_Return);
    }
    static double value(int panel, int control)
    {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    static int intValue(int panel, int control)
    {
        int v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    static bool pageShown(int panel)
    {
        int v = 0;
        GetPanelAttribute(panel, ATTR_VISIBLE, &v);
        return v != 0;
    }

    // The index counts all log entries, stray ones included, so take it from requestLog().size()
    // before the action. An index at the end of the log gives an empty result.
    std::vector<tvsim::LogEntry> framedFrom(std::size_t from) const
    {
        std::vector<tvsim::LogEntry> out;
        const auto log = sim->requestLog();
        for (std::size_t i = from; i < log.size(); ++i)
            if (!log[i].stray)
                out.push_back(log[i]);
        return out;
    }

    static const tvsim::ModelInfo &model() { return tvsim::modelInfo(MODEL); }
    // A position in pixels, while gauge() is in micrometres; dividing by trueUmPerPixel joins the
    // two.
    static double centre() { return model().ccdvirtpixel / 2.0; }
    static double gauge(int i) { return model().gaugeUm[i]; }

    // The width the sensor reports for an object of this size while it calibrates, from the
    // same firmware model with its power-on RAM (which the program does not change here).
    static int measuredWidth(double sizeUm)
    {
        // A fresh model on each call, so neither the running sensor's object nor its RAM affects
        // the expected width.
        tvsim::SimConfig cfg;
        cfg.model = MODEL;
        tvsim::Firmware fw(cfg);
        // The calibration start as the program sends it: the command in byte 3 and argument 1 in
        // byte 5. The other 30 bytes are zero-initialised. It has to be handled before measure(),
        // because it switches the sensor from its power-on evaluation mode to widths.
        std::uint8_t req[36] = { 0x00, 0x55, 0x00, CMD_CALIB, 0x00, 0x01 };
        fw.handle(req);
        fw.placeObject(centre(), sizeUm);
        return fw.measure().mvalue;
    }

    // Checks a step box: the calibration starts and RUN shows the object. Once a few frames
    // have come, `pressDuringRun` gets a press (which ends RUN); returns false when RUN did
    // not run. The press is released by the caller, as a person lets go later.
    bool runStep(int box, int pressDuringRun)
    {
        // Taken before the click, so raw requests of an earlier step do not count towards the
        // three that show RUN is going.
        const std::size_t before = sim->requestLog().size();
        // Stays negative if the Watch never got to press, which is how the function tells that RUN
        // did not run.
        double pressedAt = -1;
        // The step is called from the event processing inside the click below, since that click
        // does not return while RUN runs.
        Watch pressing([&] {
            if (countCommand(CMD_GETRAW, before) < 3)
                return false;
            pressedAt = Timer();
            press(pCalib, pressDuringRun);
            return true;
        });
        // Lives until the function returns. Its timer goes with it, so a pending time-out cannot
        // set stop_flag during a later step.
        const Guard guard;
        click(pCalib, box); // returns when the step's RUN loop has ended
        if (pressedAt < 0)
            return false;
        // A slow end fails the test but the function still returns true; false means solely that
        // no press was made.
        EXPECT_LT(Timer() - pressedAt, 0.6) << "RUN ended on the press";
        return true;
    }
    // Ends a RUN loop that the press failed to end, so a fault fails a test instead of hanging.
    struct Guard
    {
        QTimer timer;
        Guard()
        {
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, [] { stop_flag = 1; });
            // Long enough for three raw requests and the press in a normal run, so it comes into
            // play just when the loop hangs.
            timer.start(4000);
        }
    };
    // A step and its accept button's click, pressed while RUN runs.
    bool stepAndAccept(int box, int accept)
    {
        // The release comes after the RUN loop has ended, so the accept button commits with the
        // loop's last measurement in place. It is sent even if no press was made; callers assert
        // on the result.
        const bool pressed = runStep(box, accept);
        release(pCalib, accept);
        return pressed;
    }

    // SetUp reads this before the sensor starts, so a derived fixture can change the timing or the
    // model's settings without repeating the start-up.
    virtual tvsim::SimConfig simConfig() const
    {
        tvsim::SimConfig cfg;
        cfg.model = MODEL;
        return cfg;
    }

    void SetUp() override
    {
        // The sensor must exist before startProgram(), which takes the sensor's pseudo-terminal as
        // its port. The object is placed in between so that the first measurement already finds
        // it.
        startSim(simConfig());
        sim->placeObject(centre(), gauge(0));
        startProgram();
        ShowPage(pCalib);
    }
};

// --- teach ---------------------------------------------------------------------------------

using TeachTest = CalibFixture;

TEST_F(TeachTest, WithAReplyReadsBothFramesBackAndMovesTheSetpointCursor)
{
    ShowPage(pPara2);
    type(pPara2, PARA2_NEDITTeach, 300);
    const std::size_t before = sim->requestLog().size();
    click(pPara2, PARA2_ButtonTeach);

    // One press makes three exchanges: the teach itself, then a read of RAM frame 0 and of frame
    // 1, told apart by their argument.
    const auto reqs = framedFrom(before);
    ASSERT_EQ(3u, reqs.size());
    EXPECT_EQ(CMD_TEACH, reqs[0].command);
    EXPECT_EQ(0, reqs[0].argument);
    EXPECT_EQ(300, reqs[0].data[6]) << "the request carries the edited setpoint";
    EXPECT_EQ(CMD_GET_RAM, reqs[1].command);
    EXPECT_EQ(0, reqs[1].argument);
    EXPECT_EQ(CMD_GET_RAM, reqs[2].command);
    EXPECT_EQ(1, reqs[2].argument);

    // The sensor took its measurement (the right edge, evaluation mode 1) as the setpoint.
    const std::uint16_t taught = sim->ramFrame(0)[tvsim::f0::Setpoint];
    // The right edge lies half a width from the centre: the size in micrometres divided by the
    // scale gives pixels, and half of that is added. Four pixels are allowed for the shadow's soft
    // edge.
    EXPECT_NEAR(centre() + gauge(0) / tvsim::trueUmPerPixel(MODEL) / 2, taught, 4);
    // Data word n of frame 0 sits at parameter[n + 3]: the setpoint is word 6 and parameter[9],
    // the evaluation mode word 3 and parameter[6].
    EXPECT_EQ(taught, parameter[9]);
    EXPECT_EQ(taught, intValue(pPara2, PARA2_NEDITTeach));
    const GraphInfo bar = GetGraphInfo(pPA, PA_BARGRAPH);
    EXPECT_EQ(double(taught), bar.cursorX[0]);
    EXPECT_EQ(0.75, bar.cursorY[0]);
    EXPECT_EQ("Parameter-frame received! - Line Ok!", status());
    EXPECT_EQ(1, rx_flag) << "no RUN loop to hand back to";
}

TEST_F(TeachTest, WithoutAReplyShowsItsTextUntilTheTimeOut)
{
    ShowPage(pPara2);
    type(pPara2, PARA2_NEDITTeach, 300);
    tvsim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent);
    const std::size_t before = sim->requestLog().size();
    std::string meanwhile;
    // Fires inside the click, while the program still waits for the reply. At 1000 ms it falls
    // well before the 1.5 s time-out replaces the text.
    QTimer::singleShot(1000, [&] { meanwhile = status(); });
    const double t0 = Timer();
    click(pPara2, PARA2_ButtonTeach);
    const double took = Timer() - t0;

    EXPECT_EQ("New setpoint value teached!", meanwhile);
    EXPECT_EQ("Timeout RS232-Line!", status());
    // The lower bound proves that the whole time-out was waited out, the upper one that it was not
    // waited twice.
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 2.2);
    EXPECT_EQ(1, stop_flag);
    const auto reqs = framedFrom(before);
    ASSERT_EQ(1u, reqs.size()) << "no read-back";
    EXPECT_EQ(CMD_TEACH, reqs[0].command);
    // With no read-back the edited value stays in the set, not a measured one.
    EXPECT_EQ(300, parameter[9]);
    EXPECT_EQ(300.0, GetGraphInfo(pPA, PA_BARGRAPH).cursorX[0]) << "the setpoint of the page";
}

// Answers 20 ms late: TEACH is pressed 8 to 14 ms after the sensor took a raw request, so the
// raw answer and the teach answer arrive apart (in one burst the receive flush would drop the
// second).
class LateSensorTest : public CalibFixture
{
protected:
    tvsim::SimConfig simConfig() const override
    {
        tvsim::SimConfig cfg = CalibFixture::simConfig();
        cfg.latencySec = 0.02;
        return cfg;
    }
};

TEST_F(LateSensorTest, TeachDuringRunKeepsRunGoingWithoutAPause)
{
    ShowPage(pPara2);
    // The callback stays installed after the test body has ended, so it shares ownership of the
    // value instead of referring to a local. Atomic, so the callback may run on another thread
    // than the Watch that reads it.
    auto rawTaken = std::make_shared<std::atomic<double>>(-1.0);
    sim->setLogCallback([rawTaken](const tvsim::LogEntry &e) {
        if (!e.stray && e.command == CMD_GETRAW)
            *rawTaken = Timer();
    });
    bool taught = false;
    Watch teachBetweenAnswers([&] {
        const double age = Timer() - *rawTaken;
        // With 20 ms latency a raw request taken at 0 is answered at 20 ms. A teach pressed at 8
        // to 14 ms is answered at about 28 to 34 ms, which leaves a gap of 8 ms or more between
        // the two. The Watch polls every millisecond, so it gets several chances per request.
        if (*rawTaken < 0 || age < 0.008 || age > 0.014)
            return false;
        taught = true;
        click(pPara2, PARA2_ButtonTeach);
        return true;
    });
    // Has to be set before the click on Run, which does not return until this press has ended the
    // loop.
    QTimer::singleShot(1200, [] { press(pPA, PA_BTNStop); });
    const std::size_t before = sim->requestLog().size();
    click(pPA, PA_BTNRun);
    release(pPA, PA_BTNStop);

    ASSERT_TRUE(taught);
    EXPECT_EQ(sim->ramFrame(0)[tvsim::f0::Setpoint], parameter[9]);
    const auto reqs = framedFrom(before);
    auto teach = std::find_if(
        reqs.begin(), reqs.end(), [](const tvsim::LogEntry &e) { return e.command == CMD_TEACH; });
    ASSERT_NE(reqs.end(), teach);
    // Guarantees that teach[1] and teach[2] exist and that teach + 3 is a valid start for the
    // search below.
    ASSERT_GE(reqs.end() - teach, 3);
    EXPECT_EQ(CMD_GET_RAM, teach[1].command);
    EXPECT_EQ(CMD_GET_RAM, teach[2].command);
    auto next = std::find_if(
        teach + 3, reqs.end(), [](const tvsim::LogEntry &e) { return e.command == CMD_GETRAW; });
    ASSERT_NE(reqs.end(), next) << "RUN went on after the teach";
    // Measured from the second read-back. Had the teach not handed back to RUN, the next raw
    // request would come only after a time-out.
    EXPECT_LT(next->timeSec - teach[2].timeSec, 0.2) << "no 1.5 s pause";
    // Several requests, since a single one could have been under way already.
    EXPECT_GE(std::count_if(next, reqs.end(),
                  [](const tvsim::LogEntry &e) { return e.command == CMD_GETRAW; }),
        5);
    EXPECT_NE("Timeout RS232-Line!", status());
}

TEST_F(TeachTest, TheTeachValueStaysWithinTheLine)
{
    ShowPage(pPara2);
    // The kept values in the table hold for a line of this length.
    ASSERT_EQ(1024, ccdvirtpixel);
    const std::size_t before = sim->requestLog().size();
    // The line length itself is accepted, but a larger number falls to one less than it: 1024
    // stays, 1025 becomes 1023. Zero is raised to 1.
    const struct
    {
        int typed, kept;
    } cases[]
        = { { 1024, 1024 }, { 1025, 1023 }, { 65535, 1023 }, { 0, 1 }, { 1, 1 }, { 700, 700 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        type(pPara2, PARA2_NEDITTeach, c.typed);
        EXPECT_EQ(c.kept, intValue(pPara2, PARA2_NEDITTeach));
    }
    EXPECT_EQ(0, int(framedFrom(before).size())) << "nothing is sent";
}

// --- calibration ---------------------------------------------------------------------------

using CalibTest = CalibFixture;

TEST_F(CalibTest, TwoGaugesGiveTheSlopeAndOffsetOfTheGeometryAndSaveThemInRam)
{
    // The boxes take whole micrometres. The later equality of umeter with gauge() relies on the
    // gauges having whole sizes.
    type(pCalib, CALIB_SIZE1, int(gauge(0)));
    type(pCalib, CALIB_SIZE2, int(gauge(1)));
    // Kept to compare with later. During a calibration the ring on the parameter page shows 2
    // while parameter[6] and oldemode hold this mode, and both SAVE and DISCARD depend on that
    // split.
    const std::uint16_t evalMode = parameter[6];
    ASSERT_EQ(1, evalMode) << "the sensor's power-on evaluation mode";
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonAcceptObject1));
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonDoFit));

    // Step 1: gauge 1 in the band.
    std::size_t before = sim->requestLog().size();
    ASSERT_TRUE(stepAndAccept(CALIB_CheckStep1, CALIB_ButtonAcceptObject1));
    auto reqs = framedFrom(before);
    ASSERT_FALSE(reqs.empty());
    EXPECT_EQ(CMD_CALIB, reqs[0].command);
    EXPECT_EQ(1, reqs[0].argument);
    EXPECT_EQ(2, intValue(pPara1, PARA1_DROPevalmode)) << "the sensor measures widths now";
    EXPECT_EQ(evalMode, parameter[6]);
    EXPECT_EQ(evalMode, oldemode);
    // The power-on words decode to these: 1024 / 1024 = 1.0 for the slope and 32767 - 32767 = 0
    // for the offset.
    EXPECT_EQ(1.0, value(pCalib, CALIB_SLOPE)) << "the sensor's words before";
    EXPECT_EQ(0.0, value(pCalib, CALIB_OFFSET));
    const int w1 = measuredWidth(gauge(0));
    EXPECT_EQ(w1, pixel[0]);
    EXPECT_EQ(gauge(0), umeter[0]);
    EXPECT_EQ(w1, value(pCalib, CALIB_PIXEL1)) << "the live readout";
    // Accepting unchecks and dims its own step and leaves the other one open, which leads the user
    // to the second object.
    EXPECT_TRUE(isDimmed(pCalib, CALIB_CheckStep1));
    EXPECT_EQ(0, intValue(pCalib, CALIB_CheckStep1));
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonAcceptObject1));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_CheckStep2));
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonDoFit)) << "one object only";

    // Step 2: gauge 2.
    sim->placeObject(centre(), gauge(1));
    before = sim->requestLog().size();
    ASSERT_TRUE(stepAndAccept(CALIB_CheckStep2, CALIB_ButtonAcceptObject2));
    EXPECT_EQ(1, countCommand(CMD_CALIB, before, 1)) << "the step restarted the calibration";
    const int w2 = measuredWidth(gauge(1));
    EXPECT_EQ(w2, pixel[1]);
    EXPECT_EQ(gauge(1), umeter[1]);
    EXPECT_FALSE(isDimmed(pCalib, CALIB_CheckStep1)) << "the start undimmed both boxes";
    EXPECT_TRUE(isDimmed(pCalib, CALIB_CheckStep2));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_ButtonDoFit));
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonSaveCalValues));

    click(pCalib, CALIB_ButtonDoFit);
    // The line through the points (w1, gauge 0) and (w2, gauge 1), with the width in pixels as x.
    // The numerator is a double, so the integer difference below it causes no integer division.
    const double slope = (gauge(1) - gauge(0)) / (w2 - w1);
    const double offset = gauge(0) - slope * w1;
    EXPECT_NEAR(slope, slopeval, 1e-9);
    EXPECT_NEAR(offset, interval, 1e-6);
    // The boxes on the page are compared more loosely than the program's own doubles above.
    EXPECT_NEAR(slope, value(pCalib, CALIB_FITSLOPE), 1e-4);
    EXPECT_NEAR(offset, value(pCalib, CALIB_FITOFFSET), 1e-2);
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonDoFit));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_ButtonSaveCalValues));
    // The real scale, not the nominal one, and the shadow's soft edges as an offset.
    EXPECT_LT(std::fabs(slope / tvsim::trueUmPerPixel(MODEL) - 1.0), 0.005);
    EXPECT_LT(offset, 0.0);

    // A SEND or TEACH during the calibration reads the ring's 2 into word 6; SAVE puts the
    // saved mode back.
    GetPanelValues();
    ASSERT_EQ(2, parameter[6]);
    before = sim->requestLog().size();
    click(pCalib, CALIB_ButtonSaveCalValues);
    // The sensor holds the slope in steps of 1/1024, and the conversion truncates: 16297 / 1024 is
    // about 15.915 um/pixel.
    const auto slopeWord = std::uint16_t(slope * 1024.0);
    // The offset is biased by 32767 so that a negative one fits an unsigned word. Truncating the
    // positive sum rounds the offset downwards: -26.4 would give 32740.6, hence 32740, which reads
    // back as -27.
    const auto offsetWord = std::uint16_t(32767.0 + offset);
    EXPECT_EQ(16297, slopeWord) << "what the README's demo walk-through names";
    EXPECT_EQ(32740, offsetWord);
    reqs = framedFrom(before);
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(CMD_CALIB, reqs[0].command);
    EXPECT_EQ(2, reqs[0].argument);
    // Value-initialised, so the comparison also proves that the other 13 words go out as zero.
    std::array<std::uint16_t, 15> sent {};
    sent[0] = slopeWord;
    sent[1] = offsetWord;
    EXPECT_EQ(sent, reqs[0].data);
    const auto f1 = sim->ramFrame(1);
    EXPECT_EQ(slopeWord, f1[tvsim::f1::SlopeLo]);
    EXPECT_EQ(0, f1[tvsim::f1::SlopeHi]);
    EXPECT_EQ(offsetWord, f1[tvsim::f1::OffsetLo]);
    EXPECT_EQ(0, f1[tvsim::f1::OffsetHi]);
    EXPECT_EQ(1024, sim->eepromFrame(1)[tvsim::f1::SlopeLo]) << "RAM only";
    EXPECT_EQ("New Calibration values in activated in RAM!", status());
    EXPECT_EQ(slopeWord, ParamU32(30));
    EXPECT_EQ(offsetWord, ParamU32(32));
    // The page value passes through a float, so the expectation is rounded the same way before the
    // comparison.
    EXPECT_DOUBLE_EQ(double(float(slopeWord / 1024.0)), value(pCalib, CALIB_SLOPE));
    EXPECT_DOUBLE_EQ(double(offsetWord) - 32767.0, value(pCalib, CALIB_OFFSET));
    EXPECT_EQ(2, intValue(pPara1, PARA1_DROPevalmode)) << "the ring shows width";
    EXPECT_EQ(evalMode, parameter[6]) << "the word holds the saved mode";
    for (int c : { CALIB_CheckStep1, CALIB_CheckStep2, CALIB_ButtonAcceptObject1,
             CALIB_ButtonAcceptObject2, CALIB_ButtonDoFit, CALIB_ButtonSaveCalValues })
        EXPECT_TRUE(isDimmed(pCalib, c)) << c;
    EXPECT_EQ(0, intValue(pCalib, CALIB_CheckStep1));
    EXPECT_EQ(0, intValue(pCalib, CALIB_CheckStep2));
    EXPECT_EQ(0, flagstep1);
    EXPECT_EQ(0, flagstep2);
    // SAVE does not end the calibration; the flag stays set until DISCARD.
    EXPECT_EQ(1, calib_flag);

    // A recording after it writes the saved values into its header.
    QTemporaryDir recDir;
    const std::string recFile = recDir.filePath("RECORD.DAT").toStdString();
    // Sends the recording to the temporary directory, which is deleted with its contents at the
    // end of the test.
    rec_fname = recFile;
    ShowPage(pRec);
    SetCtrlVal(pRec, REC_NUMsample, 0);
    click(pRec, REC_CBTNStartRecord);
    std::ifstream rec(recFile, std::ios::binary);
    const std::string header((std::istreambuf_iterator<char>(rec)), {});
    // \xB5 is the micro sign as a single Latin-1 byte, not UTF-8. The -27 is the saved word, 32740
    // - 32767, and not the unrounded fit.
    EXPECT_NE(std::string::npos, header.find("Offset-Value [\xB5m]:\t-27\r\n")) << header;
    EXPECT_NE(std::string::npos,
        header.find(
            "Slope-Value [\xB5m/pixel]:\t" + RecDecimal(float(slopeWord / 1024.0)) + "\r\n"))
        << header;
    ShowPage(pCalib);

    // The sensor now measures the gauge in the band at its size.
    QTimer::singleShot(400, [] { press(pPA, PA_BTNStop); });
    click(pPA, PA_BTNRun);
    release(pPA, PA_BTNStop);
    // The readout is in millimetres, and the tolerance is one pixel: the slope in um/pixel divided
    // by 1000.
    EXPECT_NEAR(gauge(1) / 1000.0, value(pPA, PA_MVALUE_MM), slope / 1000.0);

    // DISCARD ends the calibration: ring and word both hold the saved mode.
    before = sim->requestLog().size();
    click(pCalib, CALIB_DiscardCalibration);
    EXPECT_EQ(1, countCommand(CMD_CALIB, before, 0));
    EXPECT_EQ("Calibration stopped successfully!", status());
    EXPECT_EQ(evalMode, parameter[6]);
    EXPECT_EQ(evalMode, intValue(pPara1, PARA1_DROPevalmode));
    EXPECT_EQ(slopeWord, ParamU32(30)) << "the sensor keeps the saved words";
}

// Regression: DISCARD before any start "restored" the initial evaluation mode 0 over the mode
// the user had set, for the next SEND to write.
TEST_F(CalibTest, DiscardBeforeAnyStartSendsTheEndAndKeepsTheMode)
{
    // The ring is set without its word, so the two differ; DISCARD has to leave both as they are.
    SetCtrlVal(pPara1, PARA1_DROPevalmode, 3);
    // A leftover value, so that the zero found after DISCARD shows a real reset of the page.
    SetCtrlVal(pCalib, CALIB_FITSLOPE, 12.5);
    const std::uint16_t word6 = parameter[6];
    const std::size_t before = sim->requestLog().size();
    click(pCalib, CALIB_DiscardCalibration);

    const auto reqs = framedFrom(before);
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(CMD_CALIB, reqs[0].command);
    EXPECT_EQ(0, reqs[0].argument);
    EXPECT_EQ("Calibration stopped successfully!", status());
    EXPECT_EQ(word6, parameter[6]) << "no start saved a mode to restore";
    EXPECT_EQ(3, intValue(pPara1, PARA1_DROPevalmode));
    // 1024 and 32767 stand for slope 1.0 and offset 0, which the reply to the end request carries.
    EXPECT_EQ(1024u, ParamU32(30)) << "the reply's words";
    EXPECT_EQ(32767u, ParamU32(32));
    // Back on the first parameter page, the page idle.
    EXPECT_TRUE(pageShown(pPara1));
    EXPECT_FALSE(pageShown(pCalib));
    EXPECT_EQ(1, intValue(pPA, PA_TOGGBTN_Para1));
    EXPECT_EQ(0, intValue(pPA, PA_TOGGBTN_Calib));
    EXPECT_EQ(0.0, value(pCalib, CALIB_FITSLOPE));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_CheckStep1));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_CheckStep2));
    for (int c : { CALIB_ButtonAcceptObject1, CALIB_ButtonAcceptObject2, CALIB_ButtonDoFit,
             CALIB_ButtonSaveCalValues })
        EXPECT_TRUE(isDimmed(pCalib, c)) << c;
    EXPECT_EQ(0, calib_flag);
}

TEST_F(CalibTest, CheckingStepOneUnchecksStepTwoWithoutItsChangeEvent)
{
    // Step 2 runs; the press on step 1 ends its RUN loop, the release checks step 1.
    ASSERT_TRUE(runStep(CALIB_CheckStep2, CALIB_CheckStep1));
    // Ending the RUN loop does not uncheck its step, so step 1 has something to uncheck.
    EXPECT_EQ(1, intValue(pCalib, CALIB_CheckStep2));
    std::vector<int> step2Events;
    // Installed after step 2 was started and before the release that checks step 1, so it sees
    // just the events of the changeover. It captures locals by reference and is therefore removed
    // again below, before they go.
    SetEventObserver([&](int panel, int control, int event) {
        if (panel == pCalib && control == CALIB_CheckStep2)
            step2Events.push_back(event);
    });
    const std::size_t before = sim->requestLog().size();
    bool accepted = false;
    // Does the work of runStep, which cannot be used here because the release starts this RUN, not
    // a click.
    Watch accepting([&] {
        if (countCommand(CMD_GETRAW, before) < 3)
            return false;
        accepted = true;
        press(pCalib, CALIB_ButtonAcceptObject1);
        return true;
    });
    const Guard guard;
    release(pCalib, CALIB_CheckStep1); // returns when step 1's RUN loop has ended
    release(pCalib, CALIB_ButtonAcceptObject1);
    SetEventObserver({});

    ASSERT_TRUE(accepted);
    EXPECT_EQ(0, intValue(pCalib, CALIB_CheckStep2)) << "step 1 unchecked it";
    EXPECT_TRUE(step2Events.empty()) << "no event for step 2";
    EXPECT_EQ(1, countCommand(CMD_CALIB, before, 1)) << "step 1 started the calibration anew";
    EXPECT_EQ(1, flagstep1);
    EXPECT_EQ(0, flagstep2);
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonAcceptObject2));
}

TEST_F(CalibTest, FitsTheSensorCannotHoldAreRefusedAndNothingIsSent)
{
    // Both objects accepted at one position: no line, nothing to save.
    ASSERT_TRUE(stepAndAccept(CALIB_CheckStep1, CALIB_ButtonAcceptObject1));
    // The gauge has not been moved since step 1, so both widths are equal and the fit divides by a
    // zero pixel difference.
    ASSERT_TRUE(stepAndAccept(CALIB_CheckStep2, CALIB_ButtonAcceptObject2));
    ASSERT_EQ(pixel[0], pixel[1]);
    click(pCalib, CALIB_ButtonDoFit);
    // Covers infinity as well as NaN, since the result depends on whether the two sizes differ.
    EXPECT_FALSE(std::isfinite(value(pCalib, CALIB_FITSLOPE)));
    EXPECT_EQ(
        "No fit: both objects at pixel " + std::to_string(int(pixel[0])) + " - accept one again!",
        status());
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonSaveCalValues));
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonDoFit));

    // Gauge 1 as object 1 and gauge 2 as object 2, with sizes that make no sensor scale.
    struct Case
    {
        int size1, size2;
        const char *text;
    };
    // An unsigned slope word ends at 65535 / 1024, just under 64, and the offset word at 65535 -
    // 32767 = 32768. The gauges lie about 378 pixels apart: 65535 / 378 is about 173, too steep,
    // while 10000 / 378 is about 26.5 and fits, but puts the offset above 43000.
    const Case cases[] = {
        { 10000, 4000, "Slope -" },    // object 1 said to be the larger one: a falling line
        { 0, 65535, "Slope 173." },    // far above 64 um/pixel
        { 50000, 60000, "Offset 43" }, // a slope that fits, an offset that does not
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size1);
        type(pCalib, CALIB_SIZE1, c.size1);
        type(pCalib, CALIB_SIZE2, c.size2);
        sim->placeObject(centre(), gauge(0));
        ASSERT_TRUE(stepAndAccept(CALIB_CheckStep1, CALIB_ButtonAcceptObject1));
        sim->placeObject(centre(), gauge(1));
        ASSERT_TRUE(stepAndAccept(CALIB_CheckStep2, CALIB_ButtonAcceptObject2));
        click(pCalib, CALIB_ButtonDoFit);
        // The fit itself succeeds with these sizes. The range is checked when SAVE is clicked, so
        // the button must be enabled here.
        ASSERT_FALSE(isDimmed(pCalib, CALIB_ButtonSaveCalValues));

        const std::size_t before = sim->requestLog().size();
        const auto slopeBefore = ParamU32(30), offsetBefore = ParamU32(32);
        click(pCalib, CALIB_ButtonSaveCalValues);
        EXPECT_EQ(0u, framedFrom(before).size()) << "nothing sent";
        // rfind with position 0 looks for the text at the very start and returns 0 just when the
        // message begins with it.
        EXPECT_EQ(0u, status().rfind(c.text, 0)) << status();
        EXPECT_NE(std::string::npos, status().find("the sensor holds")) << status();
        EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonSaveCalValues)) << "until a new fit";
        EXPECT_EQ(slopeBefore, ParamU32(30));
        EXPECT_EQ(offsetBefore, ParamU32(32));
        // The sensor's RAM still holds the power-on words, so nothing got through from the earlier
        // cases either.
        EXPECT_EQ(1024, sim->ramFrame(1)[tvsim::f1::SlopeLo]);
        EXPECT_EQ(32767, sim->ramFrame(1)[tvsim::f1::OffsetLo]);
    }
    click(pCalib, CALIB_DiscardCalibration);
    EXPECT_EQ("Calibration stopped successfully!", status());
}

TEST_F(CalibTest, EachExchangeWithoutAReplyTimesOutAndLeavesThePageAsItSays)
{
    // The sizes are swapped on purpose: step 2 is accepted first, with the gauge 0 that SetUp
    // placed, and step 1 afterwards with gauge 1.
    type(pCalib, CALIB_SIZE1, int(gauge(1)));
    type(pCalib, CALIB_SIZE2, int(gauge(0)));
    tvsim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent);

    // The start: the box stays checked and only checking a box again retries.
    std::size_t before = sim->requestLog().size();
    std::string meanwhile;
    // 700 ms lies within the 1.5 s wait, so this catches the text shown before the time-out.
    QTimer::singleShot(700, [&] { meanwhile = status(); });
    click(pCalib, CALIB_CheckStep1);
    EXPECT_EQ("Starting calibration...", meanwhile);
    EXPECT_EQ("Timeout-RS-232...", status());
    EXPECT_EQ(1, intValue(pCalib, CALIB_CheckStep1));
    // The flag is set although the sensor never answered the start.
    EXPECT_EQ(1, calib_flag);
    EXPECT_EQ(0, countCommand(CMD_GETRAW, before)) << "no RUN after a failed start";
    EXPECT_EQ(1, intValue(pPara1, PARA1_DROPevalmode)) << "nothing else changed";

    sim->setFaults({});
    ASSERT_TRUE(stepAndAccept(CALIB_CheckStep2, CALIB_ButtonAcceptObject2));
    EXPECT_EQ(0, intValue(pCalib, CALIB_CheckStep1)) << "step 2 unchecked it";
    sim->placeObject(centre(), gauge(1));
    ASSERT_TRUE(stepAndAccept(CALIB_CheckStep1, CALIB_ButtonAcceptObject1));
    click(pCalib, CALIB_ButtonDoFit);
    ASSERT_FALSE(isDimmed(pCalib, CALIB_ButtonSaveCalValues));

    // SAVE: only SAVE gets dimmed.
    sim->setFaults(silent);
    before = sim->requestLog().size();
    // The words from the last answered exchange; an unanswered SAVE has to leave them in the set.
    const auto slopeBefore = ParamU32(30), offsetBefore = ParamU32(32);
    QTimer::singleShot(700, [&] { meanwhile = status(); });
    click(pCalib, CALIB_ButtonSaveCalValues);
    EXPECT_EQ("Save calibration values...", meanwhile);
    EXPECT_EQ("Timeout-RS-232...", status());
    // Regression: the unanswered words stayed in the set, for the next SEND to write.
    EXPECT_EQ(slopeBefore, ParamU32(30));
    EXPECT_EQ(offsetBefore, ParamU32(32));
    EXPECT_EQ(1, countCommand(CMD_CALIB, before, 2));
    EXPECT_TRUE(isDimmed(pCalib, CALIB_ButtonSaveCalValues));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_CheckStep2)) << "not the saved state";
    // A failed SAVE keeps both accepted objects, in contrast to a successful one, which clears
    // these flags.
    EXPECT_EQ(1, flagstep1);
    EXPECT_EQ(1, flagstep2);
    EXPECT_EQ(1, parameter[6]);

    // DISCARD: the page is reset and left all the same.
    const double t0 = Timer();
    click(pCalib, CALIB_DiscardCalibration);
    // The port is still open here, so DISCARD waits out the time-out; with a lost device it
    // returns at once.
    EXPECT_GE(Timer() - t0, 1.5);
    EXPECT_EQ("Timeout-RS-232...", status());
    EXPECT_EQ(1, parameter[6]) << "no reply, no restored mode";
    EXPECT_EQ(0, calib_flag);
    EXPECT_FALSE(isDimmed(pCalib, CALIB_CheckStep1));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_CheckStep2));
    EXPECT_TRUE(pageShown(pPara1));

    // And the page is usable again.
    sim->setFaults({});
    // DISCARD has switched to the first parameter page, so the calibration page must be shown
    // again.
    ShowPage(pCalib);
    ASSERT_TRUE(stepAndAccept(CALIB_CheckStep1, CALIB_ButtonAcceptObject1));
    EXPECT_EQ(1, flagstep1);
}

TEST_F(CalibTest, AReplyOfAnotherKindDoesNotEndTheStartWait)
{
    // A raw measurement frame (its first data word would read as slope 5.0) comes 40 ms before
    // the calibration's own reply.
    std::vector<std::uint8_t> raw(36, 0);
    raw[1] = 0xAA;
    raw[3] = CMD_GETRAW;
    // Words are sent high byte first: 5120 is 0x1400, so its low byte is the zero already there,
    // and 5120 / 1024 reads as slope 5.0.
    raw[4] = 5120 >> 8;
    tvsim::Faults f;
    f.garbageBefore = raw;
    // A burst of exactly one frame sends the raw frame by itself; the gap then holds back the real
    // reply.
    f.burstBytes = 36;
    f.burstGapSec = 0.04;
    sim->setFaults(f);
    const std::size_t before = sim->requestLog().size();
    bool cleared = false;
    // Removes the fault at the first raw request, that is, once the start has been accepted. The
    // extra frame would otherwise precede RUN's answers too and disturb the measured width.
    Watch plain([&] {
        if (countCommand(CMD_GETRAW, before) < 1)
            return false;
        sim->setFaults({});
        cleared = true;
        return true;
    });
    ASSERT_TRUE(stepAndAccept(CALIB_CheckStep1, CALIB_ButtonAcceptObject1));
    ASSERT_TRUE(cleared);
    EXPECT_EQ(1.0, value(pCalib, CALIB_SLOPE)) << "taken from the reply, not the raw frame";
    EXPECT_EQ(1024u, ParamU32(30));
    EXPECT_EQ(2, intValue(pPara1, PARA1_DROPevalmode)) << "the start succeeded";
    EXPECT_EQ(measuredWidth(gauge(0)), pixel[0]);
}

TEST_F(CalibTest, DeviceVanishingDuringAStepEndsItAndDiscardDoesNotHang)
{
    const std::size_t before = sim->requestLog().size();
    double vanishedAt = 0;
    // Two raw requests show that RUN is going before the device disappears.
    Watch unplug([&] {
        if (countCommand(CMD_GETRAW, before) < 2)
            return false;
        vanishedAt = Timer();
        sim->vanish();
        return true;
    });
    const Guard guard;
    // A plain click instead of runStep, because the loss of the port has to end this loop and no
    // press may do it.
    click(pCalib, CALIB_CheckStep1);
    // Shows that the device did vanish; otherwise vanishedAt would still be 0 and the time below
    // meaningless.
    ASSERT_TRUE(unplug.finished());
    EXPECT_LT(Timer() - vanishedAt, 0.5) << "the loop ended without its time-out";
    EXPECT_NE(std::string::npos, status().find("lost")) << status();
    EXPECT_FALSE(IsComOpen(com));
    // Run is available again, so the lost connection does not leave the program in its running
    // state.
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));

    const double t0 = Timer();
    click(pCalib, CALIB_DiscardCalibration);
    // The message is the same as for a silent sensor, so the short duration is what tells the two
    // cases apart.
    EXPECT_LT(Timer() - t0, 0.5) << "a lost port answers nothing: no time-out wait";
    EXPECT_EQ("Timeout-RS-232...", status());
    EXPECT_TRUE(pageShown(pPara1));
    EXPECT_EQ(0, calib_flag);
    EXPECT_FALSE(isDimmed(pCalib, CALIB_CheckStep1));
}

} // namespace
