// The roll graph: the last 100 measurement values with the tolerance band, setpoint and the
// analog-output extremes.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "views/views.h"

#include <cstring>

// Adds each raw measurement frame to a scrolling chart. PlotRAWGraph takes the current M-VALUE and
// the parameters, works out the analog traces, tolerance lines and y range, shifts arrayNORM by
// one point and redraws the whole buffer. arrayNORM holds 100 points of six doubles, oldest first,
// in the order upper line, lower line, setpoint, M-VALUE and the two analog traces. AnalogTraces
// and ZoomRange only calculate and touch no shared state, so the replay can use ZoomRange for its
// own picture.
double arrayNORM[600];

namespace {
constexpr int RED = 0xFF0000;
constexpr int DARK_GREEN = 0x008000;
constexpr int BLACK = 0x000000;
constexpr int traceColours[6] = { DARK_GREEN, DARK_GREEN, BLACK, RED, RED, RED };
} // namespace

void AnalogTraces(
    int anaMode, int M, int anaMin, int anaMax, int virtPixel, int *trace5, int *trace6)
{
    switch (anaMode) {
    case 0:
    case 1:
        *trace5 = M;
        *trace6 = M;
        break;
    case 2:
        *trace5 = M;
        *trace6 = anaMax;
        break;
    case 3:
        // The sensor's reset value of the minimum is the line end; show it at the bottom.
        *trace5 = anaMin == virtPixel - 1 ? 1 : anaMin;
        *trace6 = M;
        break;
    case 4:
        *trace5 = anaMin;
        *trace6 = anaMax;
        break;
    default:
        *trace5 = virtPixel - 1;
        *trace6 = 1;
        break;
    }
}

// A half-width under 40 opens the range 40 pixels from the setpoint, a wider one twice its size;
// an M outside moves that side past itself. With setpoint 1000 and U 50 the top is 1100, and M
// 1200 raises it to 1300.
void ZoomRange(int setpoint, int U, int L, int M, int virtPixel, int *ymin, int *ymax)
{
    int hi, lo;
    if (U < 40) {
        hi = setpoint + 40;
        if (M > hi)
            hi = M + 60;
    } else {
        hi = setpoint + 2 * U;
        if (M > hi)
            hi = M + 100;
    }
    if (L < 40) {
        lo = setpoint - 40;
        if (M < lo)
            lo = M - 60;
    } else {
        lo = setpoint - 2 * L;
        if (M < lo)
            lo = M - 100;
    }
    // Clamped last, because the margins added above can carry either end off the line.
    if (hi > virtPixel - 1)
        hi = virtPixel - 1;
    if (lo < 1)
        lo = 1;
    *ymin = lo;
    *ymax = hi;
}

void PlotRAWGraph()
{
    const int vp = ccdvirtpixel;
    const int M = Mvalue;
    int trace5 = vp - 1, trace6 = 1;
    AnalogTraces(parameter[14], M, anaMin, anaMax, vp, &trace5, &trace6);

    int U = 0, L = 0;
    ToleranceHalfWidths(parameter[16], tol, parameter[10], parameter[11], &U, &L);
    const double slope = ParamU32(30);
    SetDisplayValue(pPA, PA_TOLUP_MM, slope * U / 1024000.0);
    SetDisplayValue(pPA, PA_TOLLO_MM, slope * L / 1024000.0);

    const int setpoint = parameter[9];
    int ymin = 0, ymax = 0;
    ZoomRange(setpoint, U, L, M, vp, &ymin, &ymax);

    // Drops the oldest point and moves the other 99 down by six doubles; the regions overlap, so
    // memcpy would not do.
    std::memmove(arrayNORM, arrayNORM + 6, 594 * sizeof(double));
    for (int i = 594; i < 600; ++i)
        arrayNORM[i] = 0.0;

    int upper = 0, lower = 0;
    // The tolerance state is judged by the same two lines that are drawn, so display and graph
    // agree.
    ToleranceLines(setpoint, U, L, vp, &upper, &lower);
    ShowToleranceState(ToleranceStateOf(M, upper, lower));

    arrayNORM[594] = upper;
    arrayNORM[595] = lower;
    arrayNORM[596] = setpoint;
    arrayNORM[597] = M;
    arrayNORM[598] = trace5;
    arrayNORM[599] = trace6;

    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_POINTS_PER_SCREEN, 101);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_XREVERSE, 1);

    int zoom = 0;
    GetCtrlVal(pPA, PA_TOGGButtonZoom, &zoom);
    if (zoom)
        SetAxisScalingMode(pPA, PA_ROLLGRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, ymin, ymax);
    else
        SetAxisScalingMode(pPA, PA_ROLLGRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0, vp);

    // Trace numbers start at 1, the colour table at 0.
    for (int t = 0; t < 6; ++t)
        SetTraceAttribute(pPA, PA_ROLLGRAPH, t + 1, ATTR_TRACE_COLOR, traceColours[t]);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_NUM_TRACES, 6);

    // The chart holds 101 points and each frame brings the 100 of the buffer: without the
    // clear, the oldest point of the previous frame would stay at the chart's edge.
    ClearStripChart(pPA, PA_ROLLGRAPH);
    PlotStripChart(pPA, PA_ROLLGRAPH, arrayNORM, 600, 0, 0);
}

int CC_TOGGButtonZoom(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        ShowCtrlHelp(panel, control);
    return 0;
}

int CC_GRAPHRaw(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK)
        ShowCtrlHelp(panel, control);
    return 0;
}
