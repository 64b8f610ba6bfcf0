// The table of what may run during what, walked against the virtual sensor: each long operation
// started as the user starts it, and inside it every control of the table pressed; the request
// log holds the operation's own frames only. Also the flash erase's own wait, the calibration's
// saved evaluation mode, and the displays of a line that is gone.
#include "calib/calib.h"
#include "platform/operations.h"
#include "program_fixture.h"
#include "recorder/recorder.h"
#include "views/views.h"

#include <QAbstractSpinBox>

#include <cstdio>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

class OperationsTest : public ProgramTest
{
protected:
    std::string recPath = ::testing::TempDir() + "ops-it-" + std::to_string(::getpid()) + ".dat";
    std::string linPath = ::testing::TempDir() + "ops-lin-" + std::to_string(::getpid()) + ".dat";

    void TearDown() override
    {
        ProgramTest::TearDown();
        std::remove(recPath.c_str());
        std::remove(linPath.c_str());
    }

    void start(tvsim::Faults faults = {})
    {
        startSim({}, faults);
        startProgram();
        std::remove(recPath.c_str());
        rec_fname = recPath;
        {
            std::ofstream f(linPath, std::ios::binary);
            for (int i = 0; i < 2048; ++i)
                f << i % 100 << "\n";
        }
        SetPopupHooks({ [](const std::string &, const std::string &) { return 1; },
            [this](const FileSelectRequest &, std::string *p) {
                *p = linPath;
                return 1;
            } });
    }

    static void click(int panel, int control)
    {
        QTest::mouseClick(widget(panel, control), Qt::LeftButton);
    }
    static void enterServiceCode()
    {
        SetCtrlVal(pRec, REC_NUMinctime, 7351.0);
        CC_NUMinctime(pRec, REC_NUMinctime, EV_VAL_CHANGED, nullptr, 0, 0);
    }
    std::set<int> framedCommands() const
    {
        std::set<int> cmds;
        for (const auto &e : sim->requestLog())
            if (!e.stray)
                cmds.insert(e.command);
        return cmds;
    }
    static int anyOperationRunning()
    {
        int n = 0;
        for (int op = 0; op < OP_COUNT; ++op)
            n += OperationRunning(op);
        return n;
    }
};

struct OperationCase
{
    int op;
    std::set<int> ownCommands;     // what the operation itself sends
    std::function<void()> prepare; // before it starts
    std::function<void()> begin;   // starts it as the user does; returns when it has ended
    int stopWhen = -1;             // a loop: ended once checked (or once this op runs)
    int pageOf = 0;                // the page shown
};

// Regression: overlapping clicks reached the sensor in the middle of another exchange (the
// recorder file changed under a recording, STOP undimmed START inside a reply wait).
TEST_F(OperationsTest, EveryOperationHoldsWhatTheTableDimsAndNothingElseReachesTheSensor)
{
    start();
    tvsim::Faults slow;
    slow.delaySec = 0.3; // every exchange lasts long enough to be looked at from inside
    sim->setFaults(slow);

    const auto recordIn = [](int mode) {
        return [mode] {
            SetCtrlVal(pRec, REC_NUMsample, std::uint16_t(500));
            SetCtrlVal(pRec, REC_NUMinctime, 0.05);
            SetCtrlVal(pRec, REC_DROPrs232mode, std::uint16_t(mode));
        };
    };
    const auto autoThreshold = [] {
        SetCtrlVal(pPara2, PARA2_DROPvthdmode, 1);
        SetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, 0);
        SetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, 0);
    };
    const OperationCase cases[] = {
        { OP_RUN, { CMD_GETRAW }, nullptr, [] { click(pPA, PA_BTNRun); }, OP_RUN, pPara1 },
        { OP_VIDEO, { CMD_GETRAW, CMD_DATA64 }, nullptr, [] { click(pPA, PA_BTNVideo); }, OP_VIDEO,
            pPara1 },
        { OP_RECORD_POLLED, { CMD_RECORD }, recordIn(0), [] { click(pRec, REC_CBTNStartRecord); },
            OP_RECORD_POLLED, pRec },
        { OP_RECORD_TRIGGER, {}, recordIn(1), [] { click(pRec, REC_CBTNStartRecord); },
            OP_RECORD_TRIGGER, pRec },
        { OP_RECORD_STREAM, {}, recordIn(2), [] { click(pRec, REC_CBTNStartRecord); },
            OP_RECORD_STREAM, pRec },
        { OP_GET, { CMD_GET_RAM }, nullptr, [] { click(pPA, PA_BTNGet); }, -1, pPara1 },
        { OP_SEND, { CMD_SEND_RAM, CMD_GET_RAM }, nullptr, [] { click(pPA, PA_BTNSend); }, -1,
            pPara1 },
        { OP_TEACH, { CMD_TEACH, CMD_GET_RAM }, nullptr, [] { click(pPara2, PARA2_ButtonTeach); },
            -1, pPara2 },
        { OP_THD_SAVE, { CMD_SAVE_AUTOTHD, CMD_DATA64 }, autoThreshold,
            [] { click(pPara2, PARA2_CBTNSaveThreshold); }, -1, pPara2 },
        { OP_THD_READ, { CMD_DATA64 }, autoThreshold, [] { click(pPara2, PARA2_CBTNGetThreshold); },
            -1, pPara2 },
        // The start exchange, then the RUN loop it starts: ended once that runs.
        { OP_CALIB_START, { CMD_CALIB, CMD_GETRAW }, nullptr,
            [] { click(pCalib, CALIB_CheckStep1); }, OP_RUN, pCalib },
        { OP_CALIB_SAVE, { CMD_CALIB },
            [] {
                slopeval = 33.3;
                interval = -54.3;
                SetCtrlAttribute(pCalib, CALIB_ButtonSaveCalValues, ATTR_DIMMED, 0);
            },
            [] { click(pCalib, CALIB_ButtonSaveCalValues); }, -1, pCalib },
        { OP_CALIB_DISCARD, { CMD_CALIB }, nullptr, [] { click(pCalib, CALIB_DiscardCalibration); },
            -1, pCalib },
        { OP_COMPARE_READ, { CMD_GET_RAM, CMD_GET_EEPROM }, nullptr,
            [] { click(pPA, PA_BTNCompare); }, -1, pPara1 },
    };

    for (const OperationCase &c : cases) {
        SCOPED_TRACE(OperationName(c.op));
        ShowPage(c.pageOf);
        if (c.prepare)
            c.prepare();
        ASSERT_EQ(0, anyOperationRunning());
        sim->clearLog();
        bool checked = false;
        Watch inside([&] {
            if (!checked) {
                if (OperationRunning(c.op) == 0)
                    return false;
                checked = true;
                for (int i = 0; i < OperationControlCount(); ++i) {
                    const OperationControl &oc = OperationControlAt(i);
                    SCOPED_TRACE(oc.name);
                    const bool held = OperationRuleFor(c.op, i) != OPR_ALLOWED;
                    EXPECT_EQ(held, GetCtrlDimHolds(*oc.panel, oc.control) > 0);
                    if (held) {
                        EXPECT_TRUE(isDimmed(*oc.panel, oc.control));
                        // A press on it gives no event: nothing reaches the sensor or a file.
                        QTest::mouseClick(widget(*oc.panel, oc.control), Qt::LeftButton);
                    }
                }
            }
            if (c.stopWhen < 0)
                return true;
            if (OperationRunning(c.stopWhen) == 0)
                return false;
            stop_flag = 1;
            return true;
        });
        c.begin();
        for (int i = 0; i < 400 && anyOperationRunning(); ++i)
            QTest::qWait(5);
        EXPECT_TRUE(checked);
        EXPECT_EQ(0, anyOperationRunning());
        const std::set<int> sent = framedCommands();
        for (int cmd : sent)
            EXPECT_TRUE(c.ownCommands.count(cmd)) << "command " << cmd << " inside the operation";
        for (int i = 0; i < OperationControlCount(); ++i)
            EXPECT_EQ(
                0, GetCtrlDimHolds(*OperationControlAt(i).panel, OperationControlAt(i).control))
                << OperationControlAt(i).name << " held after the end";
        std::remove(recPath.c_str());
        if (c.op == OP_CALIB_START || c.op == OP_CALIB_SAVE)
            CC_DiscardCalibration(pCalib, CALIB_DiscardCalibration, EV_COMMIT, nullptr, 0, 0);
    }
}

TEST_F(OperationsTest, TheFlashTransferHoldsEveryExchangeButtonForItsWholeLength)
{
    start();
    ShowPage(pCalib);
    enterServiceCode();
    sim->clearLog();
    int looks = 0, usableSeen = 0;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!OperationRunning(OP_XFLASH))
            return;
        ++looks;
        for (int control : { PA_BTNRun, PA_BTNVideo, PA_ButtonReset, PA_BTNGet, PA_BTNSend,
                 PA_DropDCom, PA_BTNCompare })
            usableSeen += isDimmed(pPA, control) ? 0 : 1;
        for (int control : { CALIB_CheckStep1, CALIB_CheckStep2, CALIB_DiscardCalibration })
            usableSeen += isDimmed(pCalib, control) ? 0 : 1;
    });
    look.start();
    click(pCalib, CALIB_WriteXFLASH);
    look.stop();
    EXPECT_GT(looks, 20) << "looked at during the erase and the blocks";
    EXPECT_EQ(0, usableSeen);
    EXPECT_EQ("X-FLASH Data successfully written!", status());
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun));
    EXPECT_FALSE(isDimmed(pCalib, CALIB_DiscardCalibration));
}

// Regression: the erase gave up after the 1.5 s of an ordinary answer, and a real flash takes
// seconds to erase: the transfer then refused to write into a sensor that was only slow.
TEST_F(OperationsTest, ASlowEraseWithinItsOwnWaitIsWrittenWhole)
{
    start();
    tvsim::Faults slowErase;
    slowErase.xflashSlowEraseSec = 4.0;
    sim->setFaults(slowErase);
    ShowPage(pCalib);
    enterServiceCode();
    sim->clearLog();
    const double t0 = Timer();
    click(pCalib, CALIB_WriteXFLASH);
    EXPECT_GT(Timer() - t0, 4.0);
    EXPECT_EQ("X-FLASH Data successfully written!", status());
    std::vector<int> expected(1, CMD_XFLASH_CLEAR);
    expected.insert(expected.end(), 256, CMD_XFLASH_WRITE);
    EXPECT_EQ(expected, loggedCommands());
    EXPECT_EQ(std::uint16_t(99 + 32767), sim->xflashPage(2)[99]);
    EXPECT_LT(XFLASH_ERASE_TIMEOUT, 30.0);
    EXPECT_GT(XFLASH_ERASE_TIMEOUT, 4.0);
}

// Regression: oldemode was taken at every start, so a SEND between the two steps (which sent
// the calibration's mode 2) made 2 the mode that DISCARD restored; a DISCARD time-out left
// the ring on 2.
TEST_F(OperationsTest, DiscardRestoresTheModeOfTheCalibrationsFirstStart)
{
    start();
    ShowPage(pCalib);
    int mode = -1;
    GetCtrlVal(pPara1, PARA1_DROPevalmode, &mode);
    ASSERT_NE(2, mode);
    for (int box : { CALIB_CheckStep1, CALIB_CheckStep2 }) {
        QTimer::singleShot(300, [] { stop_flag = 1; }); // ends the RUN the start runs
        click(pCalib, box);
        int ring = -1;
        GetCtrlVal(pPara1, PARA1_DROPevalmode, &ring);
        EXPECT_EQ(2, ring);
        click(pPA, PA_BTNSend); // sends the ring's 2 as the evaluation mode
        ASSERT_EQ(2, sim->ramFrame(0)[3]);
    }
    EXPECT_EQ(mode, oldemode);

    // The sensor silent: DISCARD times out and still gives the ring its mode back.
    tvsim::Faults silent;
    silent.silent = true;
    sim->setFaults(silent);
    click(pCalib, CALIB_DiscardCalibration);
    EXPECT_EQ("Timeout-RS-232...", status());
    int after = -1;
    GetCtrlVal(pPara1, PARA1_DROPevalmode, &after);
    EXPECT_EQ(mode, after);
    EXPECT_EQ(mode, parameter[6]);
}

// Regression: after the line timed out the displays kept their last values in red and green as
// if live, and a tolerance edit recomputed TOL+ with no sensor there.
TEST_F(OperationsTest, ATimedOutLineLeavesTheDisplaysGreyAndClaimingNoState)
{
    start();
    Watch fallSilent([this] {
        if (countCommand(CMD_GETRAW) < 5)
            return false;
        tvsim::Faults f;
        f.silent = true;
        sim->setFaults(f);
        return true;
    });
    click(pPA, PA_BTNRun); // ends with the time-out
    ASSERT_EQ("Timeout RS232-Line!", status());
    for (int control : { PA_MVALUE, PA_MVALUE_MM, PA_EDGELEFT, PA_EDGERIGHT, PA_TOLUP_MM,
             PA_TOLLO_MM, PA_TOLSTATE })
        EXPECT_TRUE(isDimmed(pPA, control)) << control;
    int bg = -1;
    GetCtrlAttribute(pPA, PA_MVALUE, ATTR_TEXT_BGCOLOR, &bg);
    EXPECT_NE(0xFF0000, bg);
    EXPECT_NE(0x008000, bg);
    std::string state = "?";
    GetCtrlVal(pPA, PA_TOLSTATE, &state);
    EXPECT_EQ("", state);

    double tolUp = 0;
    GetCtrlVal(pPA, PA_TOLUP_MM, &tolUp);
    auto *box = qobject_cast<QAbstractSpinBox *>(widget(pPara1, PARA1_NEDITToleranceUP));
    box->selectAll();
    QTest::keyClicks(box, "200");
    QTest::keyClick(box, Qt::Key_Return);
    double tolUpAfter = 0;
    GetCtrlVal(pPA, PA_TOLUP_MM, &tolUpAfter);
    EXPECT_EQ(tolUp, tolUpAfter) << "no display changes from a sensor that is not there";

    // The sensor back, the next frame makes them live again.
    sim->setFaults({});
    QTimer::singleShot(400, [] { stop_flag = 1; });
    click(pPA, PA_BTNRun);
    EXPECT_FALSE(isDimmed(pPA, PA_MVALUE));
    EXPECT_FALSE(isDimmed(pPA, PA_TOLSTATE));
    GetCtrlVal(pPA, PA_TOLSTATE, &state);
    EXPECT_FALSE(state.empty());
}

} // namespace
