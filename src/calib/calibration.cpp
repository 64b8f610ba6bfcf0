// Two-object calibration: the sensor's micrometre scale from two objects of known size.
#include "calib/calib.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/operations.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "views/views.h"

#include <cmath>
#include <cstdio>

std::int16_t flagstep1 = 0;
std::int16_t flagstep2 = 0;
int calib_flag = 0;
std::uint16_t oldemode = 0;
double pixel[2] = { 241.0, 662.0 };
double umeter[2] = { 7960.0, 21960.0 };

namespace {

// The evaluation mode in oldemode is the one the first successful start of this calibration
// found; later starts (a step repeated, the other step) keep it, so a SEND or TEACH in between
// that sent the calibration's mode 2 cannot make 2 the mode that DISCARD restores.
bool emodeSaved = false;

int StartExchange(); // the start request and its reply; 1 when the sensor answered

void setDimmed(int control, bool dimmed)
{
    SetCtrlAttribute(pCalib, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The left press on a step box or an accept button comes before the value change or commit of
// the same click: a running RUN loop ends first, so the position it last measured stays in
// Mvalue and the line is free for the click's own exchange.
void StopRunOnPress()
{
    stop_flag = 1;
    ProcessSystemEvents();
    Delay(0.2);
}

// Sends the CALIB request in szWriteBuf, shows the waiting text (if any) and waits for a
// normal reply; replies of other kinds (a RUN frame still on its way) do not end the wait. A
// port already known lost fails at once instead of after the time-out, and one lost during the
// wait ends it at once (*lost set: the loss has its own status text). 1 when the reply came.
int CalibExchange(const char *waitText, bool *lost)
{
    *lost = false;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    if (waitText)
        ShowStatus(waitText);
    if (!IsComOpen(com))
        return 0;
    return WaitForReply(REPLY_FOR_1, lost);
}

void ShowTimeout(bool lost)
{
    if (lost)
        return;
    szStatus = "Timeout-RS-232...";
    ShowStatus();
}

// Every CALIB reply carries the sensor's slope word in data word 0 and its offset word in
// data word 1.
void TakeCalibReply()
{
    SetParamU32(30, pp[0]);
    SetParamU32(32, pp[1]);
    SetCtrlVal(pCalib, CALIB_SLOPE, double(float(double(ParamU32(30)) / 1024.0)));
    SetCtrlVal(pCalib, CALIB_OFFSET, double(float(double(ParamU32(32)) - YOFFSET)));
    // The sensor's own words: what its RAM holds now.
    NoteSensorWord(30, pp[0]);
    NoteSensorWord(31, 0);
    NoteSensorWord(32, pp[1]);
    NoteSensorWord(33, 0);
    UpdateUnsentMarks();
}

// Step box changed: `mine` is the box that changed, `other` the other step's box.
void StepChanged(int mine, int other, int myAccept, int otherAccept)
{
    int checked = 0;
    GetCtrlVal(pCalib, mine, &checked);
    if (checked) {
        SetCtrlVal(pCalib, other, 0);
        setDimmed(myAccept, false);
        setDimmed(otherAccept, true);
        calib_flag = 0;
    } else {
        setDimmed(CALIB_ButtonAcceptObject1, true);
        setDimmed(CALIB_ButtonAcceptObject2, true);
    }
    // Checking a box always (re)starts the calibration at the sensor.
    if (calib_flag == 0) {
        calib_flag = 1;
        ActivateCalibration();
    }
}

// Accept object i: the measured position and the size entered for it.
void AcceptObject(int i)
{
    static const struct
    {
        int size, box, accept;
    } obj[2] = {
        { CALIB_SIZE1, CALIB_CheckStep1, CALIB_ButtonAcceptObject1 },
        { CALIB_SIZE2, CALIB_CheckStep2, CALIB_ButtonAcceptObject2 },
    };
    (i == 0 ? flagstep1 : flagstep2) = 1;
    std::uint16_t size = 0;
    GetCtrlVal(pCalib, obj[i].size, &size);
    pixel[i] = double(Mvalue);
    umeter[i] = double(size);
    if (flagstep1 == 1 && flagstep2 == 1)
        setDimmed(CALIB_ButtonDoFit, false);
    setDimmed(obj[i].box, true);
    setDimmed(obj[i].accept, true);
    SetCtrlVal(pCalib, obj[i].box, 0);
}

int AcceptCallback(int i, int event)
{
    if (event == EV_LEFT_CLICK)
        StopRunOnPress();
    else if (event == EV_COMMIT)
        AcceptObject(i);
    return 0;
}

std::string FormatValue(double v, int decimals)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    char text[32];
    if (std::fabs(v) < 1e6)
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
    else
        std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

} // namespace

int CheckCalValues(double slope, double offset, std::string *why)
{
    // The slope word is micrometres per pixel x 1024 and must not truncate to 0; the offset
    // word is micrometres + 32767. Both are 16 bits wide.
    if (!(slope * 1024.0 >= 1.0 && slope < 64.0)) {
        if (why)
            *why = "Slope " + FormatValue(slope, 4)
                + " \xB5m/pixel not saved: the sensor holds 0.001 to 63.999!";
        return 0;
    }
    if (!(offset >= -32767.0 && offset <= 32768.0)) {
        if (why)
            *why = "Offset " + FormatValue(offset, 2)
                + " \xB5m not saved: the sensor holds -32767 to 32768 \xB5m!";
        return 0;
    }
    return 1;
}

void ActivateCalibration()
{
    if (!StartExchange())
        return;
    // The live position of the object; the accept press ends it.
    if (stop_flag == 1)
        PushRUN();
}

namespace {

int StartExchange()
{
    OperationScope running(OP_CALIB_START);
    FlushInQ(com);
    FlushOutQ(com);
    rx_flag = 0;
    parameter[2] = 1;
    FillTxBuf(CMD_CALIB, 1, pp);
    bool lost = false;
    if (!CalibExchange("Starting calibration...", &lost)) {
        // The box stays checked and calib_flag stays 1: only checking a box again retries.
        ShowTimeout(lost);
        return 0;
    }
    szStatus = "Calibration activated!";
    ShowStatus();
    TakeCalibReply();
    if (!emodeSaved) {
        oldemode = parameter[6];
        emodeSaved = true;
    }
    // While the calibration runs the sensor measures the width; only the ring says so, word 6
    // keeps its value until the panel is read next.
    SetCtrlVal(pPara1, PARA1_DROPevalmode, 2);
    UpdateUnsentMarks();
    ProcessSystemEvents();
    setDimmed(CALIB_CheckStep1, false);
    setDimmed(CALIB_CheckStep2, false);
    return 1;
}

} // namespace

int CC_CheckStep1(int, int, int event, void *, int, int)
{
    if (event == EV_LEFT_CLICK)
        StopRunOnPress();
    else if (event == EV_VAL_CHANGED)
        StepChanged(CALIB_CheckStep1, CALIB_CheckStep2, CALIB_ButtonAcceptObject1,
            CALIB_ButtonAcceptObject2);
    return 0;
}

int CC_CheckStep2(int, int, int event, void *, int, int)
{
    // The press ends a running RUN loop as on the step-1 box; without that, the start exchange
    // would run nested in the loop and leave it to end by its own time-out.
    if (event == EV_LEFT_CLICK)
        StopRunOnPress();
    else if (event == EV_VAL_CHANGED)
        StepChanged(CALIB_CheckStep2, CALIB_CheckStep1, CALIB_ButtonAcceptObject2,
            CALIB_ButtonAcceptObject1);
    return 0;
}

int CC_ButtonAcceptObject1(int, int, int event, void *, int, int)
{
    return AcceptCallback(0, event);
}

int CC_ButtonAcceptObject2(int, int, int event, void *, int, int)
{
    return AcceptCallback(1, event);
}

int CC_ButtonSaveCalValues(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    // Values that do not fit the sensor's words would be written as a wrong scale: refuse them,
    // send nothing, and keep SAVE dimmed until a new fit. DISCARD is the way out.
    std::string why;
    if (!CheckCalValues(slopeval, interval, &why)) {
        szStatus = why;
        ShowStatus();
        setDimmed(CALIB_ButtonSaveCalValues, true);
        ProcessSystemEvents();
        return 0;
    }

    // A late answer to the start would read as the save's, with the words from before it.
    AwaitLateAnswer();
    FlushInQ(com);
    FlushOutQ(com);
    rx_flag = 0;
    const auto slopeWord = std::uint32_t(slopeval * 1024.0);
    const auto offsetWord = std::uint32_t(double(YOFFSET) + interval);
    const std::uint32_t slopeBefore = ParamU32(30), offsetBefore = ParamU32(32);
    SetParamU32(30, slopeWord);
    SetParamU32(32, offsetWord);
    for (auto &w : pp)
        w = 0;
    pp[0] = std::uint16_t(slopeWord & 0xFFFF);
    pp[1] = std::uint16_t(offsetWord & 0xFFFF);
    parameter[1] = CMD_CALIB;
    parameter[2] = 2;
    FillTxBuf(CMD_CALIB, 2, pp);
    bool lost = false;
    if (CalibExchange("Save calibration values...", &lost)) {
        szStatus = "New Calibration values in activated in RAM!";
        ShowStatus();
        TakeCalibReply();
        parameter[6] = oldemode;
        SetCtrlVal(pPara1, PARA1_DROPevalmode, 2);
        UpdateUnsentMarks();
        for (int c : { CALIB_ButtonAcceptObject1, CALIB_ButtonAcceptObject2, CALIB_CheckStep1,
                 CALIB_CheckStep2, CALIB_ButtonDoFit, CALIB_ButtonSaveCalValues })
            setDimmed(c, true);
        SetCtrlVal(pCalib, CALIB_CheckStep1, 0);
        SetCtrlVal(pCalib, CALIB_CheckStep2, 0);
        flagstep1 = flagstep2 = 0;
    } else {
        // Unanswered, the new words are not known to be the sensor's: a later SEND would write
        // them in as if they were.
        SetParamU32(30, slopeBefore);
        SetParamU32(32, offsetBefore);
        ShowTimeout(lost); // only SAVE gets dimmed; DISCARD is the way out
    }
    setDimmed(CALIB_ButtonSaveCalValues, true);
    ProcessSystemEvents();
    return 0;
}

int CC_DiscardCalibration(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    stop_flag = 1;
    FlushInQ(com);
    FlushOutQ(com);
    rx_flag = 0;
    parameter[2] = 0;
    FillTxBuf(CMD_CALIB, 0, pp);
    bool lost = false;
    const bool answered = CalibExchange(nullptr, &lost);
    if (answered) {
        szStatus = "Calibration stopped successfully!";
        ShowStatus();
        TakeCalibReply();
    } else {
        ShowTimeout(lost);
    }
    // Only what a start saved is restored: with no start there is nothing to restore, and the
    // mode the user set stays. A time-out ends the calibration here all the same, so the ring
    // does not keep the calibration's 2 for the next SEND.
    if (emodeSaved) {
        parameter[6] = oldemode;
        SetCtrlVal(pPara1, PARA1_DROPevalmode, oldemode);
        UpdateUnsentMarks();
        emodeSaved = false;
    }
    if (answered)
        ProcessSystemEvents();
    for (int c : { CALIB_ButtonAcceptObject1, CALIB_ButtonAcceptObject2, CALIB_ButtonDoFit,
             CALIB_ButtonSaveCalValues })
        setDimmed(c, true);
    setDimmed(CALIB_CheckStep1, false);
    setDimmed(CALIB_CheckStep2, false);
    SetCtrlVal(pCalib, CALIB_CheckStep1, 0);
    SetCtrlVal(pCalib, CALIB_CheckStep2, 0);
    flagstep1 = flagstep2 = 0;
    calib_flag = 0;

    ShowPage(pPara1);
    SetCtrlVal(pCalib, CALIB_FITSLOPE, 0.0);
    SetCtrlVal(pCalib, CALIB_FITOFFSET, 0.0);
    return 0;
}

// DO FIT: the fit through the two accepted objects, shown on the page.
int CC_ButtonDoFit(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    LinFit(pixel, umeter, 2, zarray, &slopeval, &interval, &mse);
    SetCtrlVal(pCalib, CALIB_FITSLOPE, slopeval);
    SetCtrlVal(pCalib, CALIB_FITOFFSET, interval);
    SetCtrlAttribute(pCalib, CALIB_ButtonDoFit, ATTR_DIMMED, 1);
    if (std::isfinite(slopeval) && std::isfinite(interval)) {
        SetCtrlAttribute(pCalib, CALIB_ButtonSaveCalValues, ATTR_DIMMED, 0);
        return 0;
    }
    // Both objects were accepted at one position: there is nothing to save. Accepting an object
    // again gives DO FIT back.
    SetCtrlAttribute(pCalib, CALIB_ButtonSaveCalValues, ATTR_DIMMED, 1);
    char text[96];
    std::snprintf(
        text, sizeof text, "No fit: both objects at pixel %.0f - accept one again!", pixel[0]);
    szStatus = text;
    ShowStatus();
    return 0;
}
