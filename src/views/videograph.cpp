// The value displays, the tolerance colour, the position bar graph and the video curve.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "views/views.h"

namespace {
constexpr int RED = 0xFF0000;
constexpr int GREEN = 0x00FF00;
constexpr int DARK_GREEN = 0x008000;
constexpr int NO_STATE_GREY = 0xC0C0C0; // a background that is neither in nor out of tolerance

// What a measurement frame fills in: greyed together when the line is gone.
const int measurementDisplays[] = { PA_MVALUE, PA_MVALUE_MM, PA_EDGELEFT, PA_EDGERIGHT, PA_ANAOUT,
    PA_ANAMAX, PA_ANAMIN, PA_TOLUP_MM, PA_TOLLO_MM, PA_TOLSTATE };
} // namespace

// Starts at 1, so ShowDisplaysLive has nothing to do until a loss has been reported.
int displays_live = 1;

// The last numbers stay readable but dimmed; only the tolerance colour and word are withdrawn,
// because they would still claim a state.
void ShowDisplaysNotLive()
{
    displays_live = 0;
    for (int control : measurementDisplays)
        SetCtrlAttribute(pPA, control, ATTR_DIMMED, 1);
    SetToleranceColour(NO_STATE_GREY);
    SetCtrlVal(pPA, PA_TOLSTATE, "");
}

// Call it before PlotVIDEOBarGraph, which draws nothing while the flag is 0. Only the dimming is
// undone here; the colour and the word return with the next ShowToleranceState. The early return
// spares the attribute calls on each normal frame.
void ShowDisplaysLive()
{
    if (displays_live)
        return;
    displays_live = 1;
    for (int control : measurementDisplays)
        SetCtrlAttribute(pPA, control, ATTR_DIMMED, 0);
}

// Mode 4 gives the span: a maximum of 900 and a minimum of 200 show 700. An unlisted mode falls
// back to the measured value.
int AnalogOutValue(int anaMode, int M, int anaMax, int anaMin)
{
    switch (anaMode) {
    case 2:
        return anaMax;
    case 3:
        return anaMin;
    case 4:
        return anaMax - anaMin;
    default:
        return M;
    }
}

int BarPosition(int evalMode, int ledge, int redge)
{
    if (evalMode == 0)
        return ledge;
    if (evalMode == 1)
        return redge;
    // An edge at 0 counts as missing, and a centre cannot be formed from one edge, so the bar goes
    // to pixel 1. With edges 101 and 200 the centre is 301 / 2 = 150.
    if (ledge == 0 || redge == 0)
        return 1;
    return (ledge + redge) / 2;
}

// The evaluated range is applied first and 1 .. virtPixel last, so the axis limits win: P = 0 with
// pixBeg = 0 still ends at 1.
int ClampBarCursor(int P, int pixBeg, int pixEnd, int virtPixel)
{
    if (P < pixBeg)
        P = pixBeg;
    if (P > pixEnd)
        P = pixEnd;
    if (P < 1)
        P = 1;
    if (P > virtPixel)
        P = virtPixel;
    return P;
}

// With a single edge the object reaches from it to one side: up to pixEnd when mvStart is below
// mvEnd, otherwise down to pixel 1. Without an edge *bar is left untouched.
int ObjectBar(int edgeCount, int mvStart, int mvEnd, int ledge, int redge, int pixEnd, BarSpan *bar)
{
    if (edgeCount == 0)
        return 0;
    if (edgeCount == 1)
        *bar = mvStart < mvEnd ? BarSpan { ledge, pixEnd } : BarSpan { 1, ledge };
    else
        *bar = { ledge, redge };
    return 1;
}

int ToleranceBars(
    int evalMode, int edgeCount, int P, int setpoint, int U, int L, int virtPixel, BarSpan bars[2])
{
    // Each half is its own truncating division, as the sensor computes it.
    if (evalMode == 2) {
        if (edgeCount == 0)
            return 0;
        // Mode 2 draws one band around each expected edge, U / 2 outwards and L / 2 inwards. P =
        // 500, setpoint 200, U = 10 and L = 6 give 395 .. 403 and 597 .. 605. Merging the
        // divisions would shift odd values: 5 / 2 + 5 / 2 is 4, but (5 + 5) / 2 is 5.
        int x1 = P - setpoint / 2 - U / 2;
        int x2 = P - setpoint / 2 + L / 2;
        if (x1 < 0)
            x1 = 1;
        if (x2 > virtPixel - 1)
            x2 = virtPixel;
        bars[0] = { x1, x2 };
        bars[1] = { P + setpoint / 2 - L / 2, P + setpoint / 2 + U / 2 };
        return 2;
    }
    // In the other modes the band lies around the setpoint itself, whatever P and the edge count
    // are: setpoint 1000, L = 20 and U = 30 give 980 .. 1030.
    int x1 = setpoint - L;
    int x2 = setpoint + U;
    if (x1 < 0)
        x1 = 1;
    if (x2 > virtPixel - 1)
        x2 = virtPixel;
    bars[0] = { x1, x2 };
    return 1;
}

void SetToleranceColour(int colour)
{
    // A style change repaints at once; most frames keep the colour they had.
    for (int control : { PA_MVALUE_MM, PA_MVALUE }) {
        // Matches no colour used here, so if the attribute cannot be read the colour is written
        // anyway.
        int now = -1;
        GetCtrlAttribute(pPA, control, ATTR_TEXT_BGCOLOR, &now);
        if (now != colour)
            SetCtrlAttribute(pPA, control, ATTR_TEXT_BGCOLOR, colour);
    }
}

void ShowToleranceState(int state)
{
    SetToleranceColour(state == TOL_IN ? DARK_GREEN : RED);
    // Like the colour, written only when it changes.
    std::string shown;
    // A failed read counts as a change, so the word is written rather than left in doubt.
    if (GetCtrlVal(pPA, PA_TOLSTATE, &shown) != 0 || shown != ToleranceWord(state))
        SetCtrlVal(pPA, PA_TOLSTATE, ToleranceWord(state));
}

void SetDisplayValue(int panel, int control, double value)
{
    // The display itself leaves a value it shows as it is.
    SetCtrlVal(panel, control, value);
}

// Takes the current frame from the shared globals: first the numbers, then the tolerance state,
// then the bar graph. U and L are worked out once and feed the millimetre displays, the tolerance
// limits and the green bars, so these agree with each other.
void PlotVIDEOBarGraph()
{
    const int vp = ccdvirtpixel;
    // A sensor that is not there changes no display (the threshold read draws without a frame).
    if (!displays_live)
        return;
    SetDisplayValue(pPA, PA_EDGELEFT, Ledge);
    SetDisplayValue(pPA, PA_EDGERIGHT, Redge);
    SetDisplayValue(pPA, PA_MVALUE, Mvalue);
    SetDisplayValue(pPA, PA_ANAMAX, anaMax);
    SetDisplayValue(pPA, PA_ANAMIN, anaMin);
    SetDisplayValue(pPA, PA_ANAOUT, AnalogOutValue(parameter[14], Mvalue, anaMax, anaMin));

    int P = BarPosition(parameter[6], Ledge, Redge);

    int U = 0, L = 0;
    ToleranceHalfWidths(parameter[16], tol, parameter[10], parameter[11], &U, &L);
    const double slope = ParamU32(30);
    SetDisplayValue(pPA, PA_MVALUE_MM, umValue / 1000.0);
    // Divides by 1024 for the slope's scale and by 1000 for micrometres to millimetres: slope 1024
    // and U = 50 show 0.05. The slope is a double, so the product is not cut to an integer.
    SetDisplayValue(pPA, PA_TOLUP_MM, slope * U / 1024000.0);
    SetDisplayValue(pPA, PA_TOLLO_MM, slope * L / 1024000.0);

    int upper = 0, lower = 0;
    ToleranceLines(parameter[9], U, L, vp, &upper, &lower);
    ShowToleranceState(ToleranceStateOf(Mvalue, upper, lower));

    int checked = 0;
    GetCtrlVal(pCalib, CALIB_CheckStep1, &checked);
    // A calibration field follows the measurement while its step is ticked and keeps its last
    // value once unticked.
    if (checked == 1)
        SetDisplayValue(pCalib, CALIB_PIXEL1, Mvalue);
    checked = 0;
    GetCtrlVal(pCalib, CALIB_CheckStep2, &checked);
    if (checked == 1)
        SetDisplayValue(pCalib, CALIB_PIXEL2, Mvalue);

    SetAxisScalingMode(pPA, PA_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, vp);
    SetGraphCursor(pPA, PA_BARGRAPH, 2, parameter[7], 0.75);
    SetGraphCursor(pPA, PA_BARGRAPH, 3, parameter[8], 0.75);
    DeleteGraphPlot(pPA, PA_BARGRAPH, -1);

    // Clamped before ToleranceBars too, so in mode 2 the green bars are centred on the cursor as
    // drawn.
    P = ClampBarCursor(P, pixB, pixE, vp);
    SetGraphCursor(pPA, PA_BARGRAPH, 1, P, 0.75);

    BarSpan object {};
    if (ObjectBar(edcnt, mvstart, mvend, Ledge, Redge, pixE, &object))
        PlotRectangle(pPA, PA_BARGRAPH, object.x1, 0.25, object.x2, 1.0, RED, RED);

    // Drawn after the red object bar; the two overlap between heights 0.25 and 0.35.
    BarSpan bars[2] {};
    const int n = ToleranceBars(parameter[6], edcnt, P, parameter[9], U, L, vp, bars);
    for (int i = 0; i < n; ++i)
        PlotRectangle(pPA, PA_BARGRAPH, bars[i].x1, 0.0, bars[i].x2, 0.35, GREEN, GREEN);
}

// All three arrays must hold 256 entries. The samples are copied to double for PlotXY.
void PlotVIDEOCurve(const std::uint16_t *signal, const std::uint16_t *threshold, const double *x)
{
    double ys[256], yt[256];
    for (int i = 0; i < 256; ++i) {
        ys[i] = signal[i];
        yt[i] = threshold[i];
    }
    // Removes every plot, including a preview added by the slider, so extra curves must be plotted
    // after this call.
    DeleteGraphPlot(pPA, PA_VIDEOGRAPH, -1);
    PlotXY(pPA, PA_VIDEOGRAPH, x, ys, 256, VAL_THICK_LINE, RED);
    PlotXY(pPA, PA_VIDEOGRAPH, x, yt, 256, VAL_THICK_LINE, DARK_GREEN);
    // Comes last, so that the marker readouts are refreshed for the new curves and not for the
    // deleted ones.
    RefreshMarkerReadouts(PA_VIDEOGRAPH);
}

int CC_GRAPHVideo(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        ShowCtrlHelp(panel, control);
    return 0;
}

int CC_GRAPHData(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        ShowCtrlHelp(panel, control);
    return 0;
}
