// The one table of what may run during what. One row per long operation, one column per control
// that starts an exchange with the sensor or changes the recorder file:
//   a  allowed: its callback runs nested in the operation, as the program means it to (RESET,
//      GET, SEND and TEACH inside RUN hand the line back to the loop; STOP and the calibration's
//      presses end a loop first)
//   d  dimmed by this table for the operation's length: it would put frames of its own between
//      the operation's frames, or change the file a recording writes
//   o  dimmed for the operation's length; the operation's own code dims it as well (RUN and
//      VIDEO dim their buttons, a recording START and TEACH)
// docs/operations.md holds the same table with the reasons; keep the two alike.
#include "platform/operations.h"

#include "platform/panels.h"
#include "platform/progpanels.h"

#include <cstring>

namespace {

const OperationControl opControls[] = {
    { &pPA, PA_BTNRun, "RUN" },
    { &pPA, PA_BTNVideo, "VIDEO" },
    { &pPA, PA_BTNStop, "STOP" },
    { &pPA, PA_ButtonReset, "RESET" },
    { &pPA, PA_BTNGet, "GET" },
    { &pPA, PA_BTNSend, "SEND" },
    { &pPA, PA_DropDCom, "COM port" },
    { &pPA, PA_BTNCompare, "COMPARE" },
    { &pPara2, PARA2_SLIDEVideoThreshold, "threshold slider" },
    { &pPara2, PARA2_CBTNGetThreshold, "threshold GET" },
    { &pPara2, PARA2_CBTNSaveThreshold, "threshold SAVE" },
    { &pPara2, PARA2_ButtonTeach, "TEACH" },
    { &pRec, REC_CBTNStartRecord, "recorder START" },
    { &pRec, REC_PICBTNStopRecord, "recorder STOP" },
    { &pRec, REC_PICBTNrecfile, "recorder file" },
    { &pCalib, CALIB_CheckStep1, "STEP 1" },
    { &pCalib, CALIB_CheckStep2, "STEP 2" },
    { &pCalib, CALIB_ButtonAcceptObject1, "ACCEPT 1" },
    { &pCalib, CALIB_ButtonAcceptObject2, "ACCEPT 2" },
    { &pCalib, CALIB_ButtonSaveCalValues, "calibration SAVE" },
    { &pCalib, CALIB_DiscardCalibration, "DISCARD" },
    { &pCalib, CALIB_WriteXFLASH, "X-FLASH" },
};
constexpr int CONTROLS = int(sizeof opControls / sizeof opControls[0]);
static_assert(CONTROLS <= 6 * 4);

struct OperationRow
{
    const char *name;
    // One letter per control of opControls, in that order, in groups of four.
    const char *rules[6];
};

// clang-format off
const OperationRow opRows[OP_COUNT] = {
    //                      RUN  STOP   GET  COM    sld  tSAV   STA  file   ST2  AC2    DSC
    //                        VID  RST    SND  CMP    tGET TCH    STP  ST1    AC1  cSAV   XFL
    { "RUN",                 "ooaa", "aaad", "aooa", "aaaa", "aaaa", "ad" },
    { "VIDEO",               "ooad", "daad", "aooo", "aaad", "daad", "dd" },
    { "recording, mode 0",   "ooaa", "aaad", "dddo", "oada", "aaaa", "ad" },
    { "recording, mode 1",   "ooad", "ddad", "dddo", "oada", "aaad", "ad" },
    { "recording, modes 2+", "ooad", "ddad", "dddo", "oada", "aaad", "ad" },
    { "calibration start",   "ddad", "dddd", "dddd", "daao", "oaad", "dd" },
    { "calibration SAVE",    "ddad", "dddd", "dddd", "daad", "daao", "dd" },
    { "calibration DISCARD", "ddad", "dddd", "dddd", "daad", "daad", "od" },
    { "X-FLASH",             "ddad", "dddd", "dddd", "dadd", "daad", "do" },
    { "COMPARE read",        "ddad", "dddo", "dddd", "daad", "daad", "dd" },
    { "COMPARE copy",        "ddad", "dddo", "dddd", "daad", "daad", "dd" },
    { "GET",                 "ddad", "oddd", "dddd", "daad", "daad", "dd" },
    { "SEND",                "ddad", "dodd", "dddd", "daad", "daad", "dd" },
    { "TEACH",               "ddad", "dddd", "dddo", "daad", "daad", "dd" },
    { "threshold SAVE",      "ddad", "dddd", "ddod", "daad", "daad", "dd" },
    { "threshold read",      "ddad", "dddd", "oodd", "daad", "daad", "dd" },
};
// clang-format on

int ruleLetter(int op, int index)
{
    const char *group = opRows[op].rules[index / 4];
    return group && std::strlen(group) > std::size_t(index % 4) ? group[index % 4] : 'a';
}

int entered[OP_COUNT] = {};

void hold(int op, int on)
{
    for (int i = 0; i < CONTROLS; ++i)
        if (OperationRuleFor(op, i) != OPR_ALLOWED)
            HoldCtrlDimmed(*opControls[i].panel, opControls[i].control, on);
}

} // namespace

void EnterOperation(int op)
{
    if (op < 0 || op >= OP_COUNT)
        return;
    ++entered[op];
    hold(op, 1);
}

void LeaveOperation(int op)
{
    if (op < 0 || op >= OP_COUNT || entered[op] == 0)
        return;
    --entered[op];
    hold(op, 0);
}

int OperationRunning(int op) { return op >= 0 && op < OP_COUNT ? entered[op] : 0; }

const char *OperationName(int op) { return op >= 0 && op < OP_COUNT ? opRows[op].name : ""; }

int OperationControlCount() { return CONTROLS; }

const OperationControl &OperationControlAt(int index) { return opControls[index]; }

int OperationRuleFor(int op, int index)
{
    if (op < 0 || op >= OP_COUNT || index < 0 || index >= CONTROLS)
        return OPR_ALLOWED;
    switch (ruleLetter(op, index)) {
    case 'd':
        return OPR_DIMMED;
    case 'o':
        return OPR_OWN;
    default:
        return OPR_ALLOWED;
    }
}
