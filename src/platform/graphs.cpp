// Panel services: graphs (plots, rectangles, cursors, axes) and the strip chart.
#include "platform/panelstate.h"

#include <algorithm>
#include <cmath>

using namespace panelsvc;

namespace {

// Gives null both for an unknown control and for a control that is no graph, so the callers answer
// both cases with the same error.
GraphState *graphOf(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    return c ? c->graph.get() : nullptr;
}

// Plot handles are unique in the whole process: a handle kept past a delete, or past panels
// loaded again, never names another plot.
int lastPlotHandle = 0;

// Spares kept after a delete of all plots; more were a burst that will not come back soon.
constexpr std::size_t SPARE_SLOTS = 32;

// QCustomPlot makes a layer of this name itself; the current layer stands in if the plot has lost
// it.
QCPLayer *overlayOf(QCustomPlot *plot)
{
    QCPLayer *l = plot->layer("overlay");
    return l ? l : plot->currentLayer();
}

} // namespace

namespace {

// The handle is left out on purpose: a spare slot given to a new plot that looks the same needs no
// new drawing, just to be made visible.
bool sameLook(const PlotRecord &a, const PlotRecord &b)
{
    return a.kind == b.kind && a.colour == b.colour && a.fillColour == b.fillColour
        && a.lineStyle == b.lineStyle && a.x == b.x && a.y == b.y;
}

// newSlot sets exactly one of the two pointers, according to the kind of the plot.
QCPLayerable *itemOf(const PlotSlot &s)
{
    return s.rect ? static_cast<QCPLayerable *>(s.rect) : s.graph;
}

void drawSlot(PlotSlot &s)
{
    const PlotRecord &r = s.rec;
    if (s.rect) {
        // Plot coordinates grow upwards, so the top left corner takes the smaller x and the larger
        // y. Corners (10, 5) and (2, 9) give top left (2, 9) and bottom right (10, 5), so the
        // caller may name them in either order.
        s.rect->topLeft->setCoords(std::min(r.x[0], r.x[1]), std::max(r.y[0], r.y[1]));
        s.rect->bottomRight->setCoords(std::max(r.x[0], r.x[1]), std::min(r.y[0], r.y[1]));
        s.rect->setPen(QPen(colourOf(r.colour)));
        s.rect->setBrush(QBrush(colourOf(r.fillColour)));
    } else {
        const QVector<double> xs(r.x.begin(), r.x.end()), ys(r.y.begin(), r.y.end());
        // The last argument says that the x values already ascend, and nothing sorts them here.
        // Whoever calls PlotXY has to pass them in order.
        s.graph->setData(xs, ys, true);
        s.graph->setPen(QPen(colourOf(r.colour), r.lineStyle == VAL_THICK_LINE ? 2 : 1));
    }
    // This copy is what the next apply compares with, and it tells where the old picture lies once
    // the record has changed.
    s.shown = r;
    s.shownValid = true;
}

// Where a box of plot coordinates lies on the widget, with the pixels a line on its edge takes.
QRect pixelBox(const GraphState &g, double x0, double x1, double y0, double y1)
{
    const QCPAxis *x = g.plot->xAxis, *y = g.plot->yAxis;
    const QPointF a(x->coordToPixel(x0), y->coordToPixel(y0));
    const QPointF b(x->coordToPixel(x1), y->coordToPixel(y1));
    // Pixel y grows downwards and an axis may be reversed, so the corners are put in order before
    // the margin is added. Pixels (40, 90) and (60, 30) give a box at (40, 30) of 20 by 60, and
    // with the margin one at (37, 27) of 26 by 66.
    return QRectF(a, b).normalized().toAlignedRect().adjusted(-3, -3, 3, 3);
}

QRect pixelBox(const GraphState &g, const PlotRecord &r)
{
    // A plot without points has no place on the widget, and an empty rectangle adds nothing to the
    // damage.
    if (r.x.empty() || r.y.empty())
        return {};
    const auto [x0, x1] = std::minmax_element(r.x.begin(), r.x.end());
    const auto [y0, y1] = std::minmax_element(r.y.begin(), r.y.end());
    return pixelBox(g, *x0, *x1, *y0, *y1);
}

// A cursor: a vertical line over the whole axis rect.
QRect cursorBox(const GraphState &g, double x)
{
    const int px = int(std::lround(g.plot->xAxis->coordToPixel(x)));
    const QRect r = g.plot->xAxis->axisRect()->rect();
    return QRect(px - 3, r.top() - 3, 7, r.height() + 6);
}

// The keys are compared as well as the values: in a chart still filling up, a new point shifts the
// older ones to the left even if they hold one and the same value.
bool sameData(const QCPGraphDataContainer &a, const QVector<QCPGraphData> &b)
{
    if (a.size() != b.size())
        return false;
    int i = 0;
    for (auto p = a.constBegin(); p != a.constEnd(); ++p, ++i)
        if (p->key != b[i].key || p->value != b[i].value)
            return false;
    return true;
}

// Brings the plot's items to what the program asked for. What they drew and now draw is kept
// as the damage the next repaint covers, wherever this is called from.
void apply(GraphState &g)
{
    QRect damage; // one rectangle: the repaint of the plots covers their union anyway
    for (PlotSlot &s : g.plotSlots) {
        const bool shown = itemOf(s)->visible();
        if (s.active && (!s.shownValid || !sameLook(s.rec, s.shown))) {
            if (shown && s.shownValid)
                damage |= pixelBox(g, s.shown);
            drawSlot(s);
            damage |= pixelBox(g, s.rec);
        }
        if (shown != s.active) {
            itemOf(s)->setVisible(s.active);
            damage |= pixelBox(g, s.rec);
        }
    }
    for (int i = 0; i < 3; ++i) {
        QCPItemStraightLine *c = g.cursor[i];
        const double was = c->point1->coords().x();
        if (g.cursorOn[i] && was != g.cursorX[i]) {
            if (c->visible())
                damage |= cursorBox(g, was);
            c->point1->setCoords(g.cursorX[i], 0);
            c->point2->setCoords(g.cursorX[i], 1);
            damage |= cursorBox(g, g.cursorX[i]);
        }
        if (c->visible() != g.cursorOn[i]) {
            c->setVisible(g.cursorOn[i]);
            damage |= cursorBox(g, g.cursorX[i]);
        }
    }
    if (!damage.isEmpty())
        g.damage += damage;
    if (g.stripDirty) {
        g.stripDirty = false;
        for (size_t t = 0; t < g.stripGraphs.size(); ++t) {
            const auto &d = g.stripData[t];
            QVector<QCPGraphData> points(int(d.size()));
            // The newest point always stands at the last index; a chart not yet full is empty
            // at the old end.
            int key = g.pointsPerScreen - int(d.size());
            QCPGraphData *out = points.data();
            for (const double v : d) {
                out->key = key++;
                out->value = v;
                ++out;
            }
            QCPGraphDataContainer &data = *g.stripGraphs[t]->data();
            if (sameData(data, points))
                continue; // a trace that holds its values draws the same pixels
            data.set(points, true);
            g.plotsDirty = true; // the strip area is drawn whole
        }
    }
}

// The damage boxes are computed with the present axes. Once an axis has moved, the pixels on the
// screen belong to other coordinates, and the tick labels change too, so boxes no longer suffice.
bool axesAsDrawn(const GraphState &g)
{
    const QCPAxis *x = g.plot->xAxis, *y = g.plot->yAxis;
    return g.fullDrawn && x->range() == g.drawnX && y->range() == g.drawnY
        && x->rangeReversed() == g.drawnReversed;
}

bool onlyYMoved(const GraphState &g)
{
    const QCPAxis *x = g.plot->xAxis, *y = g.plot->yAxis;
    return g.fullDrawn && x->range() == g.drawnX && x->rangeReversed() == g.drawnReversed
        && y->range() != g.drawnY;
}

// The one repaint of everything the program changed since the last: where the plots changed
// while the axes stay, the whole graph when the axes moved.
void flush(GraphState &g)
{
    g.flushQueued = false;
    apply(g);
    if (!g.painter || !g.painter->direct()) {
        g.plot->replot();
    } else if (!g.fullNeeded && !g.overlayDirty && onlyYMoved(g) && g.painter->yMoved()) {
        g.plot->update(g.painter->yMovedRect());
        g.drawnY = g.plot->yAxis->range();
    } else if (g.fullNeeded || g.overlayDirty || !axesAsDrawn(g)) {
        g.painter->wholeChanged();
        g.plot->update();
        g.fullDrawn = true;
        g.drawnX = g.plot->xAxis->range();
        g.drawnY = g.plot->yAxis->range();
        g.drawnReversed = g.plot->xAxis->rangeReversed();
    } else if (g.plotsDirty) {
        g.plot->update(g.painter->plotsRect());
    } else if (!g.damage.isEmpty()) {
        // One rectangle: under a clip of several the painter fills and copies row by row
        // through its clip spans, several times the cost of the few more pixels.
        g.plot->update((g.damage & g.painter->plotsRect()).boundingRect());
    }
    g.fullNeeded = g.plotsDirty = g.overlayDirty = false;
    g.damage = QRegion();
}

// Drawing waits for the event loop, so that the changes of one frame make one redraw; the
// graphs changed meanwhile are flushed by one queued call.
struct Pending
{
    QPointer<QCustomPlot> plot;
    int panel, control;
};
std::vector<Pending> pending;

void flushPending()
{
    std::vector<Pending> now;
    now.swap(pending);
    for (const Pending &p : now) {
        GraphState *g = graphOf(p.panel, p.control);
        if (p.plot && g && g->plot == p.plot)
            flush(*g);
    }
}

void schedule(GraphState &g)
{
    if (g.flushQueued)
        return;
    g.flushQueued = true;
    if (pending.empty())
        QMetaObject::invokeMethod(QCoreApplication::instance(), flushPending, Qt::QueuedConnection);
    pending.push_back({ g.plot, g.panel, g.control });
}

void replotAll(GraphState &g)
{
    g.fullNeeded = true;
    schedule(g);
}

// The graphs, their values and their colours are three lists indexed by the same trace number, so
// they must leave here with equal lengths. A count below 1 is taken as 1.
void setNumTraces(GraphState &g, int n)
{
    if (n < 1)
        n = 1;
    if (int(g.stripGraphs.size()) == n)
        return;
    while (int(g.stripGraphs.size()) > n) {
        // Traces go from the end, so the remaining ones keep their numbers, values and colours.
        // The plot deletes the graph, and the pointer to it is dropped right after.
        g.plot->removeGraph(g.stripGraphs.back());
        g.stripGraphs.pop_back();
        g.plotsDirty = true; // what the trace drew goes with it
    }
    while (int(g.stripGraphs.size()) < n) {
        g.stripGraphs.push_back(g.plot->addGraph());
        g.stripGraphs.back()->setLayer(g.plotLayer);
        g.stripGraphs.back()->setPen(QPen(colourOf(0xFF0000), 1));
    }
    // Growing keeps what the older traces hold; a new trace starts empty.
    g.stripData.resize(n);
    g.traceColours.resize(n, 0xFF0000);
    g.stripDirty = true;
    schedule(g);
}

// Controls that belong to a graph (property "follows" naming it) are shown and hidden with it,
// however the graph is shown or hidden.
class Followers : public QObject
{
public:
    // The object belongs to the graph and goes with it. The controls are held by guarded pointers
    // because one of them may be deleted earlier.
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
        // A Hide event also comes when the whole panel is hidden. The graph itself does not count
        // as hidden then, so isHidden() is asked instead of the event type, and the followers
        // return with the panel.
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

} // namespace

void panelsvc::setupGraph(CtrlState &c)
{
    auto *plot = qobject_cast<QCustomPlot *>(c.w.data());
    if (!plot)
        return;
    c.graph = std::make_unique<GraphState>();
    GraphState &g = *c.graph;
    g.plot = plot;
    g.panel = c.panel;
    g.control = c.id;
    g.strip = c.kind == "stripchart";
    plot->setNoAntialiasingOnDrag(true);
    plot->setNotAntialiasedElements(QCP::aeAll);
    // A replot marks the widget for the next repaint, which paints everything that changed in
    // one pass, instead of repainting the plot there and then.
    plot->setPlottingHint(QCP::phImmediateRefresh, false);
    plot->addLayer("plots", plot->layer("main"), QCustomPlot::limAbove);
    g.plotLayer = plot->layer("plots");
    g.painter = paint::AttachGraphRepaint(plot, g.plotLayer);
    // No legend is shown: its items would only be laid out at every repaint.
    plot->setAutoAddPlottableToLegend(false);
    plot->legend->clearItems();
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
        line->setLayer(g.plotLayer);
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
        for (int i = 0; i < n; ++i) {
            g.stripGraphs.push_back(plot->addGraph());
            g.stripGraphs.back()->setLayer(g.plotLayer);
            g.stripGraphs.back()->setPen(QPen(colourOf(g.traceColours[i]), 1));
        }
        plot->xAxis->setRange(0, g.pointsPerScreen - 1);
    }
    const int panel = g.panel, control = g.control;
    // Whatever replots the plot (a resize too) draws what the program asked for.
    QObject::connect(plot, &QCustomPlot::beforeReplot, plot, [panel, control]() {
        if (GraphState *gp = graphOf(panel, control))
            apply(*gp);
    });
    QObject::connect(plot, &QCustomPlot::afterReplot, plot, [panel, control]() {
        GraphState *gp = graphOf(panel, control);
        if (!gp)
            return;
        gp->fullNeeded = gp->plotsDirty = gp->overlayDirty = false;
        gp->fullDrawn = true;
        gp->drawnX = gp->plot->xAxis->range();
        gp->drawnY = gp->plot->yAxis->range();
        gp->drawnReversed = gp->plot->xAxis->rangeReversed();
    });
    replotAll(g);
}

int panelsvc::setGraphAttribute(CtrlState &c, int attr, int value)
{
    GraphState *g = c.graph.get();
    if (!g)
        return UIE_BAD_RESOURCE;
    switch (attr) {
    case ATTR_POINTS_PER_SCREEN:
        g->pointsPerScreen = value < 1 ? 1 : value;
        // The oldest values stand at the front, so a shorter chart keeps the newest ones.
        for (auto &d : g->stripData)
            while (int(d.size()) > g->pointsPerScreen)
                d.pop_front();
        g->plot->xAxis->setRange(0, g->pointsPerScreen - 1);
        // The index of each point depends on the number of points per screen, so the traces have
        // to be rebuilt even where no value was dropped.
        g->stripDirty = g->strip;
        schedule(*g);
        return 0;
    case ATTR_NUM_TRACES:
        setNumTraces(*g, value);
        return 0;
    case ATTR_XREVERSE:
        g->plot->xAxis->setRangeReversed(value != 0);
        // No flag is needed: the flush notices that the direction differs from the one drawn and
        // repaints the whole graph.
        schedule(*g);
        return 0;
    default:
        return UIE_BAD_RESOURCE;
    }
}

// Asking a control without a graph is no error for the known attributes: it gives 0.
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
    // A handle of -1 means each plot of the graph. A handle that matches nothing still returns 0,
    // so deleting a plot twice does no harm.
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    bool any = false;
    for (PlotSlot &s : g->plotSlots)
        if (s.active && (plotHandle == -1 || s.rec.handle == plotHandle)) {
            // The item stays visible until apply runs. A new plot that takes the slot before then
            // replaces the picture in one repaint.
            s.active = false;
            any = true;
        }
    // A burst of plots deleted at once (a transfer's progress) leaves only a few spares.
    if (plotHandle == -1)
        while (g->plotSlots.size() > SPARE_SLOTS) {
            // With -1 no slot is active any more, so cutting from the end loses no plot: of 40
            // slots, 8 are removed and 32 stay as spares. Visibility is read first, while the item
            // still exists.
            PlotSlot &s = g->plotSlots.back();
            g->plotsDirty = g->plotsDirty || itemOf(s)->visible(); // what it drew goes with it
            if (s.rect)
                g->plot->removeItem(s.rect);
            else
                g->plot->removeGraph(s.graph);
            g->plotSlots.pop_back();
        }
    if (any)
        schedule(*g);
    return 0;
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y)
{
    GraphState *g = graphOf(panel, control);
    if (!g || cursor < 1 || cursor > 3)
        return UIE_BAD_HANDLE;
    const int i = cursor - 1;
    // Stored before the early return below. The line is vertical, so a new y changes nothing on
    // the screen, but GetGraphInfo reports it.
    g->cursorY[i] = y;
    if (g->cursorOn[i] && g->cursorX[i] == x)
        return 0; // nothing to redraw
    g->cursorX[i] = x;
    g->cursorOn[i] = true;
    schedule(*g);
    return 0;
}

namespace {

// A new plot lies over every plot there is: it takes the first spare of its kind above the
// last plot, or a new item at the top.
PlotSlot &newSlot(GraphState &g, PlotRecord::Kind kind)
{
    // Ends one past the last active slot. With slots active, free, active, free it is 3: the free
    // slot 1 is passed over, because a plot there would lie under the one in slot 2.
    std::size_t from = 0;
    for (std::size_t i = 0; i < g.plotSlots.size(); ++i)
        if (g.plotSlots[i].active)
            from = i + 1;
    for (std::size_t i = from; i < g.plotSlots.size(); ++i)
        if (!g.plotSlots[i].active && g.plotSlots[i].rec.kind == kind)
            return g.plotSlots[i];
    PlotSlot s;
    if (kind == PlotRecord::RECT) {
        s.rect = new QCPItemRect(g.plot);
        s.rect->setLayer(g.plotLayer);
        s.rect->setSelectable(false);
        // Starting hidden makes apply see a difference from the active flag, and that is what
        // shows the item and adds its box to the damage.
        s.rect->setVisible(false);
    } else {
        s.graph = g.plot->addGraph();
        s.graph->setLayer(g.plotLayer);
        s.graph->setVisible(false);
    }
    g.plotSlots.push_back(std::move(s));
    return g.plotSlots.back();
}

int addPlot(GraphState &g, PlotRecord rec)
{
    // Counted up before use, so the first handle is 1. A slot that is used again gets a new
    // handle, and the old one no longer matches it.
    rec.handle = ++lastPlotHandle;
    PlotSlot &s = newSlot(g, rec.kind);
    s.rec = std::move(rec);
    s.active = true;
    schedule(g);
    // Read from the slot, because rec has been moved from.
    return s.rec.handle;
}

} // namespace

int PlotRectangle(
    int panel, int control, double x1, double y1, double x2, double y2, int colour, int fillColour)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    return addPlot(*g, { PlotRecord::RECT, 0, colour, fillColour, 0, { x1, x2 }, { y1, y2 } });
}

int PlotXY(
    int panel, int control, const double *x, const double *y, int n, int lineStyle, int colour)
{
    GraphState *g = graphOf(panel, control);
    if (!g || n < 0)
        return UIE_BAD_HANDLE;
    // The values are copied into the record, so the caller may reuse its arrays at once; each must
    // hold n values. With n = 0 the plot is empty but still gets a handle.
    return addPlot(*g, { PlotRecord::XY, 0, colour, 0, lineStyle, { x, x + n }, { y, y + n } });
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    QCPAxis *a = axis == VAL_XAXIS ? g->plot->xAxis : g->plot->yAxis;
    // Exact comparison is enough here, as a program that sets the same limits again passes the
    // same numbers.
    if (mode == VAL_MANUAL && a->range() == QCPRange(min, max))
        return 0; // nothing to redraw
    if (mode == VAL_MANUAL) {
        a->setRange(min, max);
    } else {
        apply(*g); // the plots as they are now give the range
        a->rescale();
    }
    schedule(*g);
    return 0;
}

// For the markers, the readout and the picture of a graph (graphmarks.cpp).
GraphState *panelsvc::findGraph(int panel, int control) { return graphOf(panel, control); }
QCPLayer *panelsvc::graphOverlay(QCustomPlot *plot) { return overlayOf(plot); }
// The caller sets the flag for what it changed before calling this; without a flag or damage the
// flush would repaint nothing.
void panelsvc::scheduleGraph(GraphState &g) { schedule(g); }
void panelsvc::applyGraph(GraphState &g) { apply(g); }
