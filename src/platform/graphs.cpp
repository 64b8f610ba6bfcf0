// Panel services: graphs (plots, rectangles, cursors, axes) and the strip chart.
#include "platform/panelstate.h"

#include <algorithm>

using namespace panelsvc;

namespace {

GraphState *graphOf(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    return c ? c->graph.get() : nullptr;
}

void replot(GraphState &g)
{
    g.fullQueued = true;
    g.plot->replot(QCustomPlot::rpQueuedReplot);
}

// New strip-chart data: when the axes are as last drawn, only the trace layer is redrawn.
void replotTraces(GraphState &g)
{
    QCPAxis *x = g.plot->xAxis, *y = g.plot->yAxis;
    const bool same = g.fullDrawn && x->range() == g.drawnX && y->range() == g.drawnY
        && x->rangeReversed() == g.drawnReversed;
    if (!same || !g.traceLayer || g.fullQueued) {
        replot(g);
        return;
    }
    if (g.traceQueued)
        return;
    g.traceQueued = true;
    GraphState *gp = &g;
    QPointer<QCustomPlot> plot = g.plot;
    QMetaObject::invokeMethod(
        g.plot,
        [gp, plot]() {
            if (!plot)
                return;
            gp->traceQueued = false;
            if (!gp->fullQueued)
                gp->traceLayer->replot();
        },
        Qt::QueuedConnection);
}

void setNumTraces(GraphState &g, int n)
{
    if (n < 1)
        n = 1;
    while (int(g.stripGraphs.size()) > n) {
        g.plot->removeGraph(g.stripGraphs.back());
        g.stripGraphs.pop_back();
    }
    while (int(g.stripGraphs.size()) < n) {
        g.stripGraphs.push_back(g.plot->addGraph());
        if (g.traceLayer)
            g.stripGraphs.back()->setLayer(g.traceLayer);
    }
    g.stripData.resize(n);
    g.traceColours.resize(n, 0xFF0000);
}

void refreshStrip(GraphState &g)
{
    for (size_t t = 0; t < g.stripGraphs.size(); ++t) {
        const auto &d = g.stripData[t];
        QVector<double> xs(int(d.size())), ys(int(d.size()));
        // The newest point always stands at the last index; a chart not yet full is empty at
        // the old end.
        const int first = g.pointsPerScreen - int(d.size());
        for (int i = 0; i < int(d.size()); ++i) {
            xs[i] = first + i;
            ys[i] = d[i];
        }
        g.stripGraphs[t]->setData(xs, ys, true);
        g.stripGraphs[t]->setPen(QPen(colourOf(g.traceColours[t]), 1));
    }
    replotTraces(g);
}

} // namespace

void panelsvc::setupGraph(CtrlState &c)
{
    auto *plot = qobject_cast<QCustomPlot *>(c.w.data());
    if (!plot)
        return;
    c.graph = std::make_unique<GraphState>();
    GraphState &g = *c.graph;
    g.plot = plot;
    g.strip = c.kind == "stripchart";
    plot->setNoAntialiasingOnDrag(true);
    plot->setNotAntialiasedElements(QCP::aeAll);
    auto prop = [&](const char *n, double def) {
        QVariant v = plot->property(n);
        return v.isValid() ? v.toDouble() : def;
    };
    plot->xAxis->setRange(prop("xMin", 0), prop("xMax", 1024));
    plot->yAxis->setRange(prop("yMin", 0), prop("yMax", 1024));
    plot->xAxis->setLabel(plot->property("xLabel").toString());
    plot->yAxis->setLabel(plot->property("yLabel").toString());
    if (plot->property("yTickLabels").isValid() && !plot->property("yTickLabels").toBool()) {
        plot->yAxis->setTickLabels(false);
        plot->yAxis->setTicks(false);
    }
    for (int i = 0; i < 3; ++i) {
        auto *line = new QCPItemStraightLine(plot);
        line->setPen(QPen(i == 0 ? QColor(0, 0, 0) : QColor(0xFF, 0x80, 0), 2));
        line->point1->setCoords(0, 0);
        line->point2->setCoords(0, 1);
        line->setVisible(false);
        line->setSelectable(false);
        g.cursor[i] = line;
    }
    if (g.strip) {
        QVariant pps = plot->property("pointsPerScreen");
        g.pointsPerScreen = pps.isValid() ? pps.toInt() : 101;
        QVariant tr = plot->property("traces");
        int n = tr.isValid() ? tr.toInt() : 1;
        g.stripData.assign(n, {});
        g.traceColours.assign(n, 0xFF0000);
        plot->addLayer("traces", plot->layer("main"), QCustomPlot::limAbove);
        g.traceLayer = plot->layer("traces");
        g.traceLayer->setMode(QCPLayer::lmBuffered);
        for (int i = 0; i < n; ++i) {
            g.stripGraphs.push_back(plot->addGraph());
            g.stripGraphs.back()->setLayer(g.traceLayer);
        }
        plot->xAxis->setRange(0, g.pointsPerScreen - 1);
        GraphState *gp = &g;
        QObject::connect(plot, &QCustomPlot::afterReplot, plot, [gp]() {
            gp->fullQueued = false;
            gp->fullDrawn = true;
            gp->drawnX = gp->plot->xAxis->range();
            gp->drawnY = gp->plot->yAxis->range();
            gp->drawnReversed = gp->plot->xAxis->rangeReversed();
        });
    }
}

int panelsvc::setGraphAttribute(CtrlState &c, int attr, int value)
{
    GraphState *g = c.graph.get();
    if (!g)
        return UIE_BAD_RESOURCE;
    switch (attr) {
    case ATTR_POINTS_PER_SCREEN:
        g->pointsPerScreen = value < 1 ? 1 : value;
        for (auto &d : g->stripData)
            while (int(d.size()) > g->pointsPerScreen)
                d.pop_front();
        g->plot->xAxis->setRange(0, g->pointsPerScreen - 1);
        return 0;
    case ATTR_NUM_TRACES:
        setNumTraces(*g, value);
        return 0;
    case ATTR_XREVERSE:
        g->plot->xAxis->setRangeReversed(value != 0);
        return 0;
    default:
        return UIE_BAD_RESOURCE;
    }
}

int panelsvc::getGraphAttribute(const CtrlState &c, int attr, int *value)
{
    const GraphState *g = c.graph.get();
    switch (attr) {
    case ATTR_POINTS_PER_SCREEN:
        *value = g ? g->pointsPerScreen : 0;
        return 0;
    case ATTR_NUM_TRACES:
        *value = g ? int(g->stripGraphs.size()) : 0;
        return 0;
    case ATTR_XREVERSE:
        *value = g && g->plot->xAxis->rangeReversed() ? 1 : 0;
        return 0;
    default:
        return UIE_BAD_RESOURCE;
    }
}

// ---------------------------------------------------------------------------------------------
// Plots, cursors, axes and the strip chart

int DeleteGraphPlot(int panel, int control, int plotHandle)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    auto removeOne = [g](int h) {
        if (auto it = g->graphs.find(h); it != g->graphs.end()) {
            g->plot->removeGraph(it->second);
            g->graphs.erase(it);
        }
        if (auto it = g->rects.find(h); it != g->rects.end()) {
            g->plot->removeItem(it->second);
            g->rects.erase(it);
        }
    };
    if (plotHandle == -1) {
        std::vector<int> all;
        for (auto &r : g->plots)
            all.push_back(r.handle);
        for (int h : all)
            removeOne(h);
        g->plots.clear();
    } else {
        removeOne(plotHandle);
        std::erase_if(
            g->plots, [plotHandle](const PlotRecord &r) { return r.handle == plotHandle; });
    }
    replot(*g);
    return 0;
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y)
{
    GraphState *g = graphOf(panel, control);
    if (!g || cursor < 1 || cursor > 3)
        return UIE_BAD_HANDLE;
    const int i = cursor - 1;
    g->cursorX[i] = x;
    g->cursorY[i] = y;
    g->cursor[i]->point1->setCoords(x, 0);
    g->cursor[i]->point2->setCoords(x, 1);
    g->cursor[i]->setVisible(true);
    replot(*g);
    return 0;
}

int PlotRectangle(
    int panel, int control, double x1, double y1, double x2, double y2, int colour, int fillColour)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    auto *rect = new QCPItemRect(g->plot);
    rect->topLeft->setCoords(std::min(x1, x2), std::max(y1, y2));
    rect->bottomRight->setCoords(std::max(x1, x2), std::min(y1, y2));
    rect->setPen(QPen(colourOf(colour)));
    rect->setBrush(QBrush(colourOf(fillColour)));
    rect->setSelectable(false);
    const int h = g->nextHandle++;
    g->rects[h] = rect;
    g->plots.push_back({ PlotRecord::RECT, h, colour, fillColour, 0, { x1, x2 }, { y1, y2 } });
    replot(*g);
    return h;
}

int PlotXY(
    int panel, int control, const double *x, const double *y, int n, int lineStyle, int colour)
{
    GraphState *g = graphOf(panel, control);
    if (!g || n < 0)
        return UIE_BAD_HANDLE;
    QCPGraph *graph = g->plot->addGraph();
    QVector<double> xs(x, x + n), ys(y, y + n);
    graph->setData(xs, ys, true);
    graph->setPen(QPen(colourOf(colour), lineStyle == VAL_THICK_LINE ? 2 : 1));
    const int h = g->nextHandle++;
    g->graphs[h] = graph;
    g->plots.push_back({ PlotRecord::XY, h, colour, 0, lineStyle, { x, x + n }, { y, y + n } });
    replot(*g);
    return h;
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    QCPAxis *a = axis == VAL_XAXIS ? g->plot->xAxis : g->plot->yAxis;
    if (mode == VAL_MANUAL && a->range() == QCPRange(min, max))
        return 0; // nothing to redraw
    if (mode == VAL_MANUAL)
        a->setRange(min, max);
    else
        a->rescale();
    replot(*g);
    return 0;
}

int PlotStripChart(int panel, int control, const double *values, int count, int start, int skip)
{
    GraphState *g = graphOf(panel, control);
    if (!g || !g->strip)
        return UIE_BAD_HANDLE;
    const int traces = int(g->stripGraphs.size());
    const int step = skip + 1;
    for (int i = start; i + traces <= start + count; i += traces * step) {
        for (int t = 0; t < traces; ++t) {
            auto &d = g->stripData[t];
            d.push_back(values[i + t]);
            if (int(d.size()) > g->pointsPerScreen)
                d.pop_front();
        }
    }
    refreshStrip(*g);
    return 0;
}

int ClearStripChart(int panel, int control)
{
    GraphState *g = graphOf(panel, control);
    if (!g || !g->strip)
        return UIE_BAD_HANDLE;
    for (auto &d : g->stripData)
        d.clear();
    refreshStrip(*g);
    return 0;
}

int SetTraceAttribute(int panel, int control, int trace, int attr, int value)
{
    GraphState *g = graphOf(panel, control);
    if (!g || !g->strip || attr != ATTR_TRACE_COLOR || trace < 1
        || trace > int(g->stripGraphs.size()))
        return UIE_BAD_HANDLE;
    if (g->traceColours[trace - 1] != value) {
        g->traceColours[trace - 1] = value;
        g->stripGraphs[trace - 1]->setPen(QPen(colourOf(value), 1));
    }
    return 0;
}

GraphInfo GetGraphInfo(int panel, int control)
{
    GraphInfo info;
    GraphState *g = graphOf(panel, control);
    if (!g)
        return info;
    info.plots = g->plots;
    for (int i = 0; i < 3; ++i) {
        info.cursorX[i] = g->cursorX[i];
        info.cursorY[i] = g->cursorY[i];
    }
    info.xMin = g->plot->xAxis->range().lower;
    info.xMax = g->plot->xAxis->range().upper;
    info.yMin = g->plot->yAxis->range().lower;
    info.yMax = g->plot->yAxis->range().upper;
    info.xReversed = g->plot->xAxis->rangeReversed();
    if (g->strip) {
        info.pointsPerScreen = g->pointsPerScreen;
        info.numTraces = int(g->stripGraphs.size());
        // What is drawn, read back from the plot itself.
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
