// Panel services: a strip chart's points and traces, and what a graph shows, read back.
#include "platform/panelstate.h"

#include <algorithm>

using namespace panelsvc;

int PlotStripChart(int panel, int control, const double *values, int count, int start, int skip)
{
    GraphState *g = findGraph(panel, control);
    if (!g || !g->strip)
        return UIE_BAD_HANDLE;
    const int traces = int(g->stripGraphs.size());
    const int step = skip + 1;
    // Each trace takes the last points a screen holds of the whole points given: a buffer
    // plotted whole at every frame pushes no point only to drop it. No trace, or a skip below
    // none, gives no points.
    const int stride = traces * step;
    const int points = stride > 0 && count >= traces ? (count - traces) / stride + 1 : 0;
    const int first = points - std::min(points, g->pointsPerScreen);
    for (int t = 0; t < traces; ++t) {
        auto &d = g->stripData[t];
        for (int k = first; k < points; ++k)
            d.push_back(values[start + k * stride + t]);
        for (auto n = d.size(); n > std::size_t(g->pointsPerScreen); --n)
            d.pop_front();
    }
    g->stripDirty = true;
    scheduleGraph(*g);
    return 0;
}

int ClearStripChart(int panel, int control)
{
    GraphState *g = findGraph(panel, control);
    if (!g || !g->strip)
        return UIE_BAD_HANDLE;
    for (auto &d : g->stripData)
        d.clear();
    g->stripDirty = true;
    scheduleGraph(*g);
    return 0;
}

int SetTraceAttribute(int panel, int control, int trace, int attr, int value)
{
    GraphState *g = findGraph(panel, control);
    if (!g || !g->strip || attr != ATTR_TRACE_COLOR || trace < 1
        || trace > int(g->stripGraphs.size()))
        return UIE_BAD_HANDLE;
    if (g->traceColours[trace - 1] != value) {
        g->traceColours[trace - 1] = value;
        g->stripGraphs[trace - 1]->setPen(QPen(colourOf(value), 1));
        g->plotsDirty = true;
        scheduleGraph(*g);
    }
    return 0;
}

GraphInfo GetGraphInfo(int panel, int control)
{
    GraphInfo info;
    GraphState *g = findGraph(panel, control);
    if (!g)
        return info;
    applyGraph(*g); // what is drawn is read back from the plot itself
    for (const PlotSlot &s : g->plotSlots)
        if (s.active)
            info.plots.push_back(s.rec);
    for (int i = 0; i < 3; ++i) {
        info.cursorX[i] = g->cursorX[i];
        info.cursorY[i] = g->cursorY[i];
    }
    info.xMin = g->plot->xAxis->range().lower;
    info.xMax = g->plot->xAxis->range().upper;
    info.yMin = g->plot->yAxis->range().lower;
    info.yMax = g->plot->yAxis->range().upper;
    info.xReversed = g->plot->xAxis->rangeReversed();
    for (int i = 0; i < 2; ++i) {
        info.markerVisible[i] = g->marker[i] && g->marker[i]->visible();
        info.markerX[i] = g->marker[i] ? g->marker[i]->point1->coords().x() : 0.0;
    }
    info.readout = g->readoutText;
    if (g->strip) {
        info.pointsPerScreen = g->pointsPerScreen;
        info.numTraces = int(g->stripGraphs.size());
        for (QCPGraph *graph : g->stripGraphs) {
            std::vector<double> xs, ys;
            for (const QCPGraphData &p : *graph->data()) {
                xs.push_back(p.key);
                ys.push_back(p.value);
            }
            info.traceX.push_back(std::move(xs));
            info.traces.push_back(std::move(ys));
        }
        info.traceColours = g->traceColours;
    }
    return info;
}
