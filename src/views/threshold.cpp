// The video threshold: FIXED line or AUTO curve, the slider, mode ring, SAVE, GET and the
// binarising switch.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "views/views.h"

#include <cstring>

// Works out, previews, stores and draws the 256-entry video threshold curves that the signal in
// adcbuf is compared with. Mode 0 draws the flat line in thdArray; the other modes draw the
// sensor's stored curve in thdArrayEE, with thdArrayDYN as a preview beside it or in its place.
// The slider changes only these working arrays. A save goes to the sensor and is read back, and
// parameter[19] and thdArrayEE change only when both steps succeed. The click handlers set
// stop_flag to end a running VIDEO loop before the line is used for something else.
std::uint16_t thdArray[256];
std::uint16_t thdArrayDYN[256];

namespace {
constexpr int DARK_GREEN = 0x008000;

int vthdMode()
{
    int mode = 0;
    GetCtrlVal(pPara2, PARA2_DROPvthdmode, &mode);
    return mode;
}

void showVideoGraphOnly()
{
    SetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, 1);
    SetCtrlAttribute(pPA, PA_SAMPLEGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 0);
}
} // namespace

// Multiplies in int before dividing, so small percentages don't collapse to 0: a sample of 1000 at
// 33 percent gives 33000 / 100 = 330. The fraction is dropped.
void ScaleCurve(std::uint16_t *dst, const std::uint16_t *src, int percent)
{
    for (int i = 0; i < 256; ++i)
        dst[i] = std::uint16_t(int(src[i]) * percent / 100);
}

void FillCurve(std::uint16_t *dst, int value)
{
    for (int i = 0; i < 256; ++i)
        dst[i] = std::uint16_t(value);
}

// The comparison is strict, so a sample equal to its threshold becomes 0. The original samples are
// overwritten; a caller that still needs them must copy them first.
void BinariseSignal(std::uint16_t *signal, const std::uint16_t *threshold, int adcMax)
{
    for (int i = 0; i < 256; ++i)
        signal[i] = signal[i] > threshold[i] ? std::uint16_t(adcMax - 1) : 0;
}

// The curve is drawn even while the displays are not live; only the bar graph part returns early
// then. The fixed y range keeps the picture's scale independent of the signal.
void DrawStoredThreshold()
{
    const int mode = vthdMode();
    PlotVIDEOBarGraph();
    SetAxisScalingMode(pPA, PA_VIDEOGRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 1.0, ADCMAX);
    PlotVIDEOCurve(adcbuf, mode == 0 ? thdArray : thdArrayEE, xArray);
}

// Draws whether or not the read succeeded, since thdArrayEE then still holds its previous curve;
// the result tells the caller which case it was.
int GetEEThreshold()
{
    const int whole = ReadStoredThreshold();
    DrawStoredThreshold();
    return whole;
}

int ActivateAutoThdSave(std::uint16_t percent, std::uint16_t filter)
{
    // Old bytes and an old rx_flag are cleared before the request is written, so that the wait
    // below concerns this exchange.
    FlushInQ(com);
    FlushOutQ(com);
    rx_flag = 0;
    parameter[1] = CMD_SAVE_AUTOTHD;
    parameter[2] = percent;
    // Must come before the filter is stored: pp is cleared completely so that no values of an
    // earlier frame travel along, and only pp[0] is then set.
    std::memset(pp, 0, sizeof pp);
    pp[0] = filter;
    FillTxBuf(CMD_SAVE_AUTOTHD, percent, pp);
    nBytesW = ComWrt(com, szWriteBuf, 36);

    const int arrived = WaitForReply(REPLY_FOR_1);
    if (arrived)
        GetRxBuf36();
    szStatus = arrived ? "Auto video-threshold saved in EEPROM!" : "Timeout-RS-232...";
    ShowStatus();
    return arrived;
}

int CC_SLIDEVideoThreshold(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_VAL_CHANGED: {
        showVideoGraphOnly();
        const int mode = vthdMode();
        int p = 0;
        GetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, &p);
        if (mode == 0) {
            // With ADCMAX at 1000, a slider at 30 would put the whole line at 300.
            FillCurve(thdArray, ADCMAX * p / 100);
            PlotVIDEOCurve(adcbuf, thdArray, xArray);
        } else {
            // The preview follows the shape of the current signal, each sample scaled by the
            // slider, while thdArrayEE stays as stored until a save.
            ScaleCurve(thdArrayDYN, adcbuf, p);
            PlotVIDEOCurve(adcbuf, thdArrayEE, xArray);
            double y[256];
            for (int i = 0; i < 256; ++i)
                y[i] = thdArrayDYN[i];
            // Has to follow PlotVIDEOCurve, which deletes every plot of the graph before drawing
            // its own two.
            PlotXY(pPA, PA_VIDEOGRAPH, xArray, y, 256, VAL_THIN_LINE, DARK_GREEN);
        }
        break;
    }
    case EV_LEFT_CLICK:
        if (vthdMode() != 1)
            break;
        // A fresh profile for the preview that follows; a running live view ends.
        RemoveRxCallback();
        FlushInQ(com);
        FlushOutQ(com);
        src_flag = 0;
        ReadCurve(0);
        // The callback stays off for the whole of ReadCurve, as in PushVIDEO, and is put back
        // before events are processed again.
        InstallRxCallback();
        stop_flag = 1;
        ProcessSystemEvents();
        Delay(0.1);
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}

// Switching the mode returns the slider to that mode's own percentage, parameter[18] for the fixed
// line and parameter[19] otherwise, so a slider position that was not saved is dropped. SAVE and
// GET concern the stored curve and are dimmed in mode 0.
int CC_DROPvthdmode(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK) {
        ShowCtrlHelp(panel, control);
        return 0;
    }
    if (event != EV_COMMIT)
        return 0;
    const int mode = vthdMode();
    int raw = 0;
    GetCtrlVal(pPA, PA_TOGGButtonRaw, &raw);
    if (mode == 0) {
        SetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, 1);
        SetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, 1);
        FillCurve(thdArray, ADCMAX * parameter[18] / 100);
        SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[18]);
        PlotVIDEOCurve(adcbuf, thdArray, xArray);
    } else {
        SetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, 0);
        SetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, 0);
        SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[19]);
        PlotVIDEOCurve(adcbuf, raw == 1 ? thdArrayDYN : thdArrayEE, xArray);
    }
    return 0;
}

int CC_CBTNSaveThreshold(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK) {
        ShowCtrlHelp(panel, control);
        return 0;
    }
    if (event != EV_COMMIT)
        return 0;
    showVideoGraphOnly();
    if (!ConfirmPopup("ATTENTION!", "Laser-Light measureing section must be uncovered!"))
        return 0;
    int p = 0, f = 0;
    GetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, &p);
    GetCtrlVal(pPara2, PARA2_DROP_Filtertype, &f);
    const int saved = ActivateAutoThdSave(std::uint16_t(p), std::uint16_t(f));
    ProcessSystemEvents();
    Delay(0.1);
    // The stored curve is read back in any case, but it and the AUTO percentage become the
    // program's only when the sensor confirmed the save and the whole new curve arrived.
    std::uint16_t previous[256];
    // Needed for the case where the read succeeds but the save was not confirmed: thdArrayEE has
    // then already been replaced and must be put back.
    std::memcpy(previous, thdArrayEE, sizeof previous);
    const int whole = ReadStoredThreshold();
    if (saved && whole) {
        parameter[19] = std::uint16_t(p);
    } else {
        std::memcpy(thdArrayEE, previous, sizeof thdArrayEE);
        szStatus = saved ? "New threshold curve not read back - previous curve kept!"
                         : "No confirmation of the threshold save - previous curve kept!";
    }
    DrawStoredThreshold();
    // Shown after the redraw, and only on failure; on success the message from ActivateAutoThdSave
    // is not replaced here.
    if (!(saved && whole))
        ShowStatus();
    return 0;
}

int CC_CBTNGetThreshold(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_LEFT_CLICK:
        stop_flag = 1; // any loop still running ends before the commit uses the line
        ProcessSystemEvents();
        Delay(0.1);
        break;
    case EV_COMMIT:
        SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 0);
        SetCtrlAttribute(pPA, PA_SAMPLEGRAPH, ATTR_VISIBLE, 0);
        SetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, 1);
        GetEEThreshold();
        // The preview starts out equal to the stored curve, so a preview left by the slider does
        // not outlive GET.
        std::memcpy(thdArrayDYN, thdArrayEE, sizeof thdArrayDYN);
        SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[19]);
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}

// Switching on replaces both working curves with flat lines at their stored percentages. Switching
// off restores nothing, and neither redraws; the next plot shows the change.
int CC_TOGGButtonRaw(int, int, int event, void *, int, int)
{
    if (event != EV_VAL_CHANGED)
        return 0;
    int on = 0;
    GetCtrlVal(pPA, PA_TOGGButtonRaw, &on);
    if (on == 1) {
        FillCurve(thdArray, ADCMAX * parameter[18] / 100);
        FillCurve(thdArrayDYN, ADCMAX * parameter[19] / 100);
    }
    return 0;
}
