// Panel services: what the user points at on a graph (clicks and keys, markers, the readout)
// and the picture of a graph.
#include "platform/panelstate.h"

#include <QBuffer>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace panelsvc;

namespace {

// The user's clicks and keys on a graph, reported to the program. Nothing is taken away from
// the program's own callbacks, which see the same events. A click counts when the plot itself
// takes the press, however the press was routed to it on the way.
class PointerInput : public QObject
{
public:
    // Made a child of the plot, so Qt deletes it together with the plot. It keeps the panel and
    // control numbers, not the GraphState, and report() looks the state up again for every event.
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
    // Returns false for handled keys too, so each key still goes on to the plot. A held arrow key
    // repeats its KeyPress and so gives one step per repeat.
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
            // The step is in x, not in screen direction. On a reversed axis larger x lies to the
            // left, so the Right key turns from 1 into -1 and still moves right on the screen.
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
        // Presses on the tick labels or margins are dropped here; their x would lie off the shown
        // range.
        if (!plot_->xAxis->axisRect()->rect().contains(at))
            return;
        GraphPointerInput in;
        in.kind = GraphPointerInput::CLICK;
        // With the range 0 to 1024 over an axis rect 512 pixels wide starting at pixel 50, a click
        // at pixel 306 gives (306 - 50) / 512 * 1024 = 512.
        in.x = plot_->xAxis->pixelToCoord(at.x());
        in.shift = me->modifiers() & Qt::ShiftModifier;
        report(in);
    }

    void report(const GraphPointerInput &in)
    {
        GraphState *g = findGraph(panel_, control_);
        if (g && g->input && plot_->isEnabled())
            g->input(panel_, control_, in);
    }

    QPointer<QCustomPlot> plot_;
    int panel_, control_;
};

} // namespace

int InstallGraphInputCallback(int panel, int control, GraphInputCallback callback)
{
    GraphState *g = findGraph(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    // Replacing one callback by another needs no new PointerInput, as report() reads g->input at
    // each event.
    if (callback && !g->input) {
        new PointerInput(g->plot, panel, control);
        g->plot->setFocusPolicy(Qt::StrongFocus); // the arrow keys move the markers
    }
    g->input = callback;
    return 0;
}

// Markers are numbered 1 and 2. The line and its label are made when a marker is first shown, then
// moved or hidden but kept; hiding one that was never made succeeds and does nothing.
int SetGraphMarker(
    int panel, int control, int marker, int visible, double x, const std::string &label)
{
    GraphState *g = findGraph(panel, control);
    if (!g || marker < 1 || marker > 2)
        return UIE_BAD_HANDLE;
    const int i = marker - 1;
    const bool made = !g->marker[i];
    if (made) {
        if (!visible)
            return 0;
        const QColor colour = i == 0 ? QColor(0x00, 0x40, 0xFF) : QColor(0xC0, 0x00, 0xC0);
        auto *line = new QCPItemStraightLine(g->plot);
        line->setLayer(graphOverlay(g->plot));
        line->setPen(QPen(colour, 1, Qt::DashLine));
        line->setSelectable(false);
        auto *text = new QCPItemText(g->plot);
        text->setLayer(graphOverlay(g->plot));
        // The label's x follows the axis while its y is a share of the axis rect's height, so
        // scaling y leaves it in place. At y 0.0 with bottom alignment it stands just above the
        // plot area.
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
    // Two points with the same x and different y make an endless vertical line, whatever the y
    // range. The check above reads x back from point1.
    g->marker[i]->point1->setCoords(x, 0);
    g->marker[i]->point2->setCoords(x, 1);
    g->marker[i]->setVisible(visible != 0);
    g->markerLabel[i]->position->setCoords(x, 0.0);
    g->markerLabel[i]->setText(text);
    g->markerLabel[i]->setVisible(visible != 0 && !label.empty());
    // apply() works out damage only for plots and cursors, so this flag is what makes flush()
    // repaint the whole graph for a marker.
    g->overlayDirty = true;
    scheduleGraph(*g);
    return 0;
}

int SetGraphReadout(int panel, int control, const std::string &text)
{
    GraphState *g = findGraph(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    if (text == g->readoutText)
        return 0; // nothing to redraw
    g->readoutText = text;
    if (!g->readout) {
        auto *item = new QCPItemText(g->plot);
        item->setLayer(graphOverlay(g->plot));
        item->position->setType(QCPItemPosition::ptAxisRectRatio);
        // (1.0, 0.0) is the top right corner of the axis rect; the right and top alignment keeps
        // the box inside it.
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
    g->overlayDirty = true;
    scheduleGraph(*g);
    return 0;
}

int GetGraphImagePNG(int panel, int control, std::string *bytes)
{
    GraphState *g = findGraph(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    // Setters only queue their drawing, so changes still waiting must reach the plot's items
    // before the picture is taken. The damage stays recorded for the queued repaint.
    applyGraph(*g);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!g->plot->toPixmap().save(&buffer, "PNG"))
        return UIE_WRITE_FAILED;
    // PNG data holds zero bytes, so the length is passed along. On an error return, bytes keeps
    // its old content.
    bytes->assign(png.constData(), std::size_t(png.size()));
    return 0;
}
