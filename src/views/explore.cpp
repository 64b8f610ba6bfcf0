// Exploring the measurement: the pause toggles of the roll and the video graph, and the
// statistics window that RUN feeds.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "views/views.h"

#include <algorithm>

int pStats = 0;
int video_pause = 0;

namespace {

constexpr int RED = 0xFF0000;
constexpr int DARK_GREEN = 0x008000;
constexpr int HIST_BINS = 20;
constexpr int STATS_REFRESH_MS = 200; // the window follows RUN at five pictures a second
bool statsRefreshPending = false;

bool statsShown()
{
    int shown = 0;
    return pStats > 0 && GetPanelAttribute(pStats, ATTR_VISIBLE, &shown) == 0 && shown != 0;
}

// Frames per M-VALUE over the tolerance band as the value displays judge it now, and the
// frames below and above it beside the band.
void PlotStatsHistogram(const MeasureStats &s)
{
    int U = 0, L = 0, upper = 0, lower = 0;
    ToleranceHalfWidths(parameter[16], tol, parameter[10], parameter[11], &U, &L);
    ToleranceLines(parameter[9], U, L, ccdvirtpixel, &upper, &lower);
    HistBin bins[HIST_BINS];
    std::uint64_t below = 0, above = 0;
    const int n = StatsHistogram(s, lower, upper, HIST_BINS, bins, &below, &above);
    const double width = n > 0 ? double(bins[n - 1].last - bins[0].first + 1) / n : 1.0;
    const double left = lower - 0.5, right = std::max(upper, lower) + 0.5;

    DeleteGraphPlot(pStats, STATS_HISTOGRAM, -1);
    std::uint64_t most = std::max(below, above);
    for (int b = 0; b < n; ++b) {
        most = std::max(most, bins[b].count);
        if (bins[b].count > 0)
            PlotRectangle(pStats, STATS_HISTOGRAM, bins[b].first - 0.5, 0.0, bins[b].last + 0.5,
                double(bins[b].count), DARK_GREEN, DARK_GREEN);
    }
    // The frames outside the band, each as one bar a little apart from it.
    if (below > 0)
        PlotRectangle(pStats, STATS_HISTOGRAM, left - 1.25 * width, 0.0, left - 0.25 * width,
            double(below), RED, RED);
    if (above > 0)
        PlotRectangle(pStats, STATS_HISTOGRAM, right + 0.25 * width, 0.0, right + 1.25 * width,
            double(above), RED, RED);
    SetAxisScalingMode(
        pStats, STATS_HISTOGRAM, VAL_XAXIS, VAL_MANUAL, left - 1.5 * width, right + 1.5 * width);
    SetAxisScalingMode(pStats, STATS_HISTOGRAM, VAL_LEFT_YAXIS, VAL_MANUAL, 0.0,
        std::max(1.0, double(most) * 1.1));
}

} // namespace

void StatsTakeFrame(int M, std::uint32_t um, int edges, int upper, int lower)
{
    AddToStats(
        &runStats, std::uint16_t(M), um / 1000.0, OutOfTolerance(M, upper, lower), edges == 0);
    // The window is drawn a few times a second, not per frame, and not at all while hidden.
    if (statsRefreshPending || !statsShown())
        return;
    statsRefreshPending = true;
    PostDelayedCall(STATS_REFRESH_MS, [] {
        statsRefreshPending = false;
        ShowStats();
    });
}

void ShowStats()
{
    if (!statsShown())
        return;
    const MeasureStats &s = runStats;
    const bool any = s.count > 0;
    SetDisplayValue(pStats, STATS_COUNT, double(s.count));
    SetDisplayValue(pStats, STATS_INTOL, double(s.inTol));
    SetDisplayValue(pStats, STATS_OUTTOL, double(s.outTol));
    SetDisplayValue(pStats, STATS_NOEDGE, double(s.noEdge));
    SetDisplayValue(pStats, STATS_MIN_PX, any ? s.minPx : 0.0);
    SetDisplayValue(pStats, STATS_MAX_PX, any ? s.maxPx : 0.0);
    SetDisplayValue(pStats, STATS_MEAN_PX, any ? s.meanPx : 0.0);
    SetDisplayValue(pStats, STATS_SDEV_PX, StatsStdDev(s.count, s.m2Px));
    SetDisplayValue(pStats, STATS_MIN_MM, any ? s.minMm : 0.0);
    SetDisplayValue(pStats, STATS_MAX_MM, any ? s.maxMm : 0.0);
    SetDisplayValue(pStats, STATS_MEAN_MM, any ? s.meanMm : 0.0);
    SetDisplayValue(pStats, STATS_SDEV_MM, StatsStdDev(s.count, s.m2Mm));
    PlotStatsHistogram(s);
}

int CC_TOGGStats(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    int on = 0;
    GetCtrlVal(pPA, PA_TOGGStats, &on);
    if (on) {
        DisplayPanel(pStats);
        ShowStats();
    } else {
        HidePanel(pStats);
    }
    return 0;
}

int CC_STATSPANEL(int, int event, void *, int, int)
{
    if (event == EV_CLOSE) {
        HidePanel(pStats);
        SetCtrlVal(pPA, PA_TOGGStats, 0);
    }
    return 0;
}

int CC_BTNStatsReset(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    ResetStats(&runStats);
    ShowStats();
    return 0;
}

int CC_TOGGPauseRoll(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    GetCtrlVal(pPA, PA_TOGGPauseRoll, &roll_pause);
    // Unpaused, the graph shows the frames that came meanwhile; a replay keeps its picture.
    if (roll_pause == 0 && !replay_flag)
        PlotLiveRollChart();
    return 0;
}

int CC_TOGGPauseVideo(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    GetCtrlVal(pPA, PA_TOGGPauseVideo, &video_pause);
    if (video_pause == 0)
        PlotVIDEOPass();
    return 0;
}

void InitExplore()
{
    roll_pause = video_pause = 0;
    SetCtrlVal(pPA, PA_TOGGPauseRoll, 0);
    SetCtrlVal(pPA, PA_TOGGPauseVideo, 0);
    ResetStats(&runStats);
    InstallMarkerInput();
}
