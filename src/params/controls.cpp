// The parameter controls: none of them talks to the sensor; on an edit they keep the pages
// consistent (dimming, the max/min group, the tolerance and window limits, the bar-graph
// cursors, the threshold curve), and a right click explains them.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "views/views.h"

namespace {

void setDimmed(int panel, int control, bool dimmed)
{
    SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The rings whose edits wait for the panel to be read: only the help is theirs.
int helpOnly(int panel, int control, int event)
{
    if (event == EV_RIGHT_CLICK)
        ShowCtrlHelp(panel, control);
    return 0;
}

} // namespace

std::uint16_t CorrectToleranceUp(int value, int setpoint, int virtPixel)
{
    if (setpoint + value > virtPixel)
        value = virtPixel - setpoint - 1;
    // The band is at least 1 pixel wide on each side, as the parameter's range says: a setpoint
    // at or past the end of the line would otherwise leave 0 or less.
    if (value < 1)
        value = 1;
    return std::uint16_t(value);
}

std::uint16_t CorrectToleranceLow(int value, int setpoint, int virtPixel)
{
    if (value > setpoint)
        value = setpoint - 1;
    // At least 1 pixel, as for the upper side (a setpoint of 0 or 1 would leave 0 or less); a
    // setpoint beyond the line no band wider than the line.
    if (value < 1)
        value = 1;
    if (value > virtPixel)
        value = virtPixel;
    return std::uint16_t(value);
}

std::uint16_t CorrectEdgeLeft(int value, int pixBeg, int pixEnd, bool *corrected)
{
    *corrected = false;
    if (value < pixBeg) {
        value = pixBeg;
        *corrected = true;
    }
    if (value > pixEnd) {
        value = pixEnd - 1;
        *corrected = true;
    }
    return std::uint16_t(value);
}

std::uint16_t CorrectEdgeRight(int value, int pixBeg, int pixEnd, bool *corrected)
{
    *corrected = false;
    if (value > pixEnd) {
        value = pixEnd;
        *corrected = true;
    }
    if (value < pixBeg) {
        value = pixBeg + 1;
        *corrected = true;
    }
    return std::uint16_t(value);
}

double ToleranceMM(std::uint32_t slope, int pixels) { return double(slope) * pixels / 1024000.0; }

void ApplyHardwareMode(int mode)
{
    // In modes 1 and 3 the sensor's own potentiometer sets the tolerance.
    const bool sensorTolerance = mode == 1 || mode == 3;
    setDimmed(pPara1, PARA1_NEDITToleranceUP, sensorTolerance);
    setDimmed(pPara1, PARA1_NEDITTolerance, sensorTolerance);
}

void ApplyAnalogOutMode(int mode)
{
    const int visible = mode > 1 ? 1 : 0;
    for (int control : { PA_ANAOUT, PA_ANAMAX, PA_ANAMIN, PA_ButtonReset, PA_ANAGROUP })
        SetCtrlAttribute(pPA, control, ATTR_VISIBLE, visible);
}

void ApplyRs232Mode(int mode) { setDimmed(pRec, REC_NUMinctime, mode != 0); }

int CC_DROPevalmode(int panel, int control, int event, void *, int, int)
{
    return helpOnly(panel, control, event);
}
int CC_DROPtrigmode(int panel, int control, int event, void *, int, int)
{
    return helpOnly(panel, control, event);
}
int CC_DROPpolarity(int panel, int control, int event, void *, int, int)
{
    return helpOnly(panel, control, event);
}
int CC_DROPaverage(int panel, int control, int event, void *, int, int)
{
    return helpOnly(panel, control, event);
}
int CC_SLIDEpower(int panel, int control, int event, void *, int, int)
{
    return helpOnly(panel, control, event);
}
int CC_DROP_Filtertype(int panel, int control, int event, void *, int, int)
{
    return helpOnly(panel, control, event);
}

int CC_DROPhardware(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        return helpOnly(panel, control, event);
    if (event != EV_COMMIT)
        return 0;
    std::uint16_t mode = 0;
    GetCtrlVal(pPara1, PARA1_DROPhardware, &mode);
    ApplyHardwareMode(mode);
    return 0;
}

int CC_DROPanaMode(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        return helpOnly(panel, control, event);
    if (event != EV_COMMIT)
        return 0;
    std::uint16_t mode = 0;
    GetCtrlVal(pPara1, PARA1_DROPanaMode, &mode);
    ApplyAnalogOutMode(mode);
    return 0;
}

// The tolerance inputs only limit themselves; words 10 and 11 follow when the panel is read.
// Each shows its own value in millimetres in its own display.
int CC_NEDITToleranceUP(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        return helpOnly(panel, control, event);
    if (event != EV_VAL_CHANGED)
        return 0;
    std::uint16_t v = 0;
    GetCtrlVal(pPara1, PARA1_NEDITToleranceUP, &v);
    v = CorrectToleranceUp(v, parameter[9], ccdvirtpixel);
    SetCtrlVal(pPara1, PARA1_NEDITToleranceUP, v);
    if (displays_live) // a greyed display is not brought back by an edit
        SetCtrlVal(pPA, PA_TOLUP_MM, ToleranceMM(ParamU32(30), v));
    return 0;
}

int CC_NEDITTolerance(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        return helpOnly(panel, control, event);
    if (event != EV_VAL_CHANGED)
        return 0;
    std::uint16_t v = 0;
    GetCtrlVal(pPara1, PARA1_NEDITTolerance, &v);
    v = CorrectToleranceLow(v, parameter[9], ccdvirtpixel);
    SetCtrlVal(pPara1, PARA1_NEDITTolerance, v);
    if (displays_live)
        SetCtrlVal(pPA, PA_TOLLO_MM, ToleranceMM(ParamU32(30), v));
    return 0;
}

// A corrected window limit goes into its word at once; one inside the limits waits for the
// panel to be read.
int CC_NEDITEdgeLeft(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        return helpOnly(panel, control, event);
    if (event != EV_COMMIT)
        return 0;
    std::uint16_t v = 0;
    GetCtrlVal(pPA, PA_NEDITEdgeLeft, &v);
    bool corrected = false;
    v = CorrectEdgeLeft(v, pixB, pixE, &corrected);
    if (corrected)
        parameter[7] = v;
    SetCtrlVal(pPA, PA_NEDITEdgeLeft, v);
    SetGraphCursor(pPA, PA_BARGRAPH, 2, v, 1.0);
    return 0;
}

int CC_NEDITEdgeRight(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        return helpOnly(panel, control, event);
    if (event != EV_COMMIT)
        return 0;
    std::uint16_t v = 0;
    GetCtrlVal(pPA, PA_NEDITEdgeRight, &v);
    bool corrected = false;
    v = CorrectEdgeRight(v, pixB, pixE, &corrected);
    if (corrected)
        parameter[8] = v;
    SetCtrlVal(pPA, PA_NEDITEdgeRight, v);
    SetGraphCursor(pPA, PA_BARGRAPH, 3, v, 1.0);
    return 0;
}

// On M2..M5 mode 1 is the digital comparator: the line reads out as black and white only, so
// the threshold is the fixed level and the threshold controls mean nothing.
int CC_BINSWopmode(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        return helpOnly(panel, control, event);
    if (event != EV_VAL_CHANGED)
        return 0;
    std::uint16_t v = 0;
    GetCtrlVal(pPara2, PARA2_BINSWopmode, &v);
    if (ccdtype <= 100)
        return 0;
    const int fixedLevel = ADCMAX * parameter[18] / 100;
    if (v == 1) {
        setDimmed(pPara2, PARA2_CBTNSaveThreshold, true);
        setDimmed(pPara2, PARA2_CBTNGetThreshold, true);
        setDimmed(pPara2, PARA2_DROP_Filtertype, true);
        setDimmed(pPara2, PARA2_DROPvthdmode, true);
        FillCurve(thdArray, fixedLevel);
        SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[18]);
        SetCtrlVal(pPara2, PARA2_DROPvthdmode, 0); // shown FIXED; word 17 itself is kept
        PlotVIDEOCurve(adcbuf, thdArray, xArray);
        return 0;
    }
    if (parameter[17] == 0) {
        FillCurve(thdArray, fixedLevel);
        SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[18]);
        SetCtrlVal(pPara2, PARA2_DROPvthdmode, parameter[17]);
        setDimmed(pPara2, PARA2_CBTNSaveThreshold, true);
        setDimmed(pPara2, PARA2_CBTNGetThreshold, true);
        PlotVIDEOCurve(adcbuf, thdArray, xArray);
    } else {
        SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[19]);
        SetCtrlVal(pPara2, PARA2_DROPvthdmode, parameter[17]);
        setDimmed(pPara2, PARA2_CBTNSaveThreshold, false);
        setDimmed(pPara2, PARA2_CBTNGetThreshold, false);
        PlotVIDEOCurve(adcbuf, thdArrayEE, xArray);
    }
    setDimmed(pPara2, PARA2_DROP_Filtertype, false);
    setDimmed(pPara2, PARA2_DROPvthdmode, false);
    return 0;
}

// No help: the ring only decides whether the recorder's time increment counts.
int CC_DROPrs232mode(int, int, int event, void *, int, int)
{
    if (event != EV_VAL_CHANGED)
        return 0;
    std::uint16_t mode = 0;
    GetCtrlVal(pRec, REC_DROPrs232mode, &mode);
    ApplyRs232Mode(mode);
    return 0;
}
