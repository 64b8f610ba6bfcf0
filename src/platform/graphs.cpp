// Panel services: graphs (plots, rectangles, cursors, axes) and the strip chart.
#include "platform/panelstate.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>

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

// Controls that belong to a graph (property "follows" naming it) are shown and hidden with it,
// however the graph is shown or hidden.
class Followers : public QObject
{
public:
    Followers(QWidget *graph, QList<QWidget *> controls)
        : QObject(graph)
        , graph_(graph)
    {
        for (QWidget *w : controls)
            controls_.push_back(w);
        graph->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() == QEvent::Show || ev->type() == QEvent::Hide)
            for (QWidget *w : controls_)
                if (w)
                    w->setVisible(!graph_->isHidden());
        return false;
    }

private:
    QPointer<QWidget> graph_;
    QList<QPointer<QWidget>> controls_;
};

// The user's clicks and keys on a graph, reported to the program. Nothing is taken away from
// the program's own callbacks, which see the same events. A click counts when the plot itself
// takes the press, however the press was routed to it on the way.
class PointerInput : public QObject
{
public:
    PointerInput(QCustomPlot *plot, int panel, int control)
        : QObject(plot)
        , plot_(plot)
        , panel_(panel)
        , control_(control)
    {
        QObject::connect(plot, &QCustomPlot::mousePress, this, &PointerInput::click);
        // A quick second click comes as a double click: it places a marker all the same.
        QObject::connect(plot, &QCustomPlot::mouseDoubleClick, this, &PointerInput::click);
        plot->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() != QEvent::KeyPress)
            return false;
        auto *ke = static_cast<QKeyEvent *>(ev);
        GraphPointerInput in;
        if (ke->key() == Qt::Key_Escape) {
            in.kind = GraphPointerInput::CLEAR;
        } else if (ke->key() == Qt::Key_Left || ke->key() == Qt::Key_Right) {
            in.kind = GraphPointerInput::STEP;
            in.step = ke->key() == Qt::Key_Right ? 1 : -1;
            if (plot_->xAxis->rangeReversed())
                in.step = -in.step;
            in.shift = ke->modifiers() & Qt::ShiftModifier;
        } else {
            return false;
        }
        report(in);
        return false;
    }

private:
    void click(QMouseEvent *me)
    {
        if (me->button() != Qt::LeftButton)
            return;
        const QPoint at = me->position().toPoint();
        if (!plot_->axisRect()->rect().contains(at))
            return;
        GraphPointerInput in;
        in.kind = GraphPointerInput::CLICK;
        in.x = plot_->xAxis->pixelToCoord(at.x());
        in.shift = me->modifiers() & Qt::ShiftModifier;
        report(in);
    }

    void report(const GraphPointerInput &in)
    {
        GraphState *g = graphOf(panel_, control_);
        if (g && g->input && plot_->isEnabled())
            g->input(panel_, control_, in);
    }

    QPointer<QCustomPlot> plot_;
    int panel_, control_;
};

QCPLayer *overlayOf(QCustomPlot *plot)
{
    QCPLayer *l = plot->layer("overlay");
    return l ? l : plot->currentLayer();
}

// A readout that follows a strip chart frame by frame: only its own layer is redrawn.
void replotOverlay(GraphState &g)
{
    QCPLayer *layer = overlayOf(g.plot);
    if (!g.strip || layer->mode() != QCPLayer::lmBuffered) {
        replot(g);
        return;
    }
    if (g.fullQueued || g.overlayQueued)
        return; // the replot on its way draws it
    g.overlayQueued = true;
    GraphState *gp = &g;
    QPointer<QCustomPlot> plot = g.plot;
    QMetaObject::invokeMethod(
        g.plot,
        [gp, plot, layer]() {
            if (!plot)
                return;
            gp->overlayQueued = false;
            if (!gp->fullQueued)
                layer->replot();
        },
        Qt::QueuedConnection);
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
    if (QWidget *panel = plot->parentWidget()) {
        QList<QWidget *> followers;
        for (QWidget *w : panel->findChildren<QWidget *>())
            if (w->property("follows").toString() == plot->objectName())
                followers.push_back(w);
        if (!followers.isEmpty())
            new Followers(plot, followers);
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
    for (int i = 0; i < 2; ++i) {
        info.markerVisible[i] = g->marker[i] && g->marker[i]->visible();
        info.markerX[i] = g->marker[i] ? g->marker[i]->point1->coords().x() : 0.0;
    }
    info.readout = g->readoutText;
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

// ---------------------------------------------------------------------------------------------
// What the user points at: markers, the readout, the picture

int InstallGraphInputCallback(int panel, int control, GraphInputCallback callback)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    if (callback && !g->input) {
        new PointerInput(g->plot, panel, control);
        g->plot->setFocusPolicy(Qt::StrongFocus); // the arrow keys move the markers
    }
    g->input = callback;
    return 0;
}

int SetGraphMarker(
    int panel, int control, int marker, int visible, double x, const std::string &label)
{
    GraphState *g = graphOf(panel, control);
    if (!g || marker < 1 || marker > 2)
        return UIE_BAD_HANDLE;
    const int i = marker - 1;
    const bool made = !g->marker[i];
    if (made) {
        if (!visible)
            return 0;
        const QColor colour = i == 0 ? QColor(0x00, 0x40, 0xFF) : QColor(0xC0, 0x00, 0xC0);
        auto *line = new QCPItemStraightLine(g->plot);
        line->setLayer(overlayOf(g->plot));
        line->setPen(QPen(colour, 1, Qt::DashLine));
        line->setSelectable(false);
        auto *text = new QCPItemText(g->plot);
        text->setLayer(overlayOf(g->plot));
        text->position->setTypeX(QCPItemPosition::ptPlotCoords);
        text->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
        text->setPositionAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        text->setColor(colour);
        text->setSelectable(false);
        g->marker[i] = line;
        g->markerLabel[i] = text;
    }
    const QString text = fromCp1252(label);
    if (!made && g->marker[i]->visible() == (visible != 0)
        && g->marker[i]->point1->coords().x() == x && g->markerLabel[i]->text() == text)
        return 0; // nothing to redraw
    g->marker[i]->point1->setCoords(x, 0);
    g->marker[i]->point2->setCoords(x, 1);
    g->marker[i]->setVisible(visible != 0);
    g->markerLabel[i]->position->setCoords(x, 0.0);
    g->markerLabel[i]->setText(text);
    g->markerLabel[i]->setVisible(visible != 0 && !label.empty());
    replot(*g);
    return 0;
}

int SetGraphReadout(int panel, int control, const std::string &text)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    if (text == g->readoutText)
        return 0; // nothing to redraw
    g->readoutText = text;
    if (!g->readout) {
        auto *item = new QCPItemText(g->plot);
        item->setLayer(overlayOf(g->plot));
        item->position->setType(QCPItemPosition::ptAxisRectRatio);
        item->position->setCoords(1.0, 0.0);
        item->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
        item->setTextAlignment(Qt::AlignLeft);
        item->setPadding(QMargins(4, 2, 4, 2));
        item->setBrush(QBrush(QColor(255, 255, 255, 225)));
        item->setPen(QPen(QColor(0x80, 0x80, 0x80)));
        item->setSelectable(false);
        g->readout = item;
    }
    g->readout->setText(fromCp1252(text));
    g->readout->setVisible(!text.empty());
    replotOverlay(*g);
    return 0;
}

int GetGraphImagePNG(int panel, int control, std::string *bytes)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!g->plot->toPixmap().save(&buffer, "PNG"))
        return UIE_WRITE_FAILED;
    bytes->assign(png.constData(), std::size_t(png.size()));
    return 0;
}
