#include "platform/paint/stripchart.h"

#include "platform/paint/access.h"

#include <algorithm>
#include <cmath>

namespace panelsvc::paint {

namespace {

// Rounds a coordinate that lies within the picture, or says it does not.
bool pixelOf(double v, int size, int *at)
{
    if (!(v >= -0.5 && v < size - 0.5))
        return false;
    *at = int(v + 0.5);
    return true;
}

// A dotted pen draws one pixel in three, as the painter's dot line does.
int stepOf(const QPen &pen) { return pen.style() == Qt::SolidLine ? 1 : 3; }

} // namespace

StripArea::StripArea(QCustomPlot *plot, const QString &layer)
    : QCPLayerable(plot, layer)
{
    for (QCPAxis *a : { plot->xAxis, plot->yAxis }) {
        gridPen_[a == plot->yAxis] = a->grid()->pen();
        a->grid()->setVisible(false);
    }
}

void StripArea::setTraces(const std::vector<QCPGraph *> &traces)
{
    traces_.clear();
    for (QCPGraph *g : traces) {
        traces_.push_back(g);
        g->setVisible(false); // drawn here
    }
}

// The layer moves every clip up a pixel (the plots' lines round up); the picture covers the
// axis rect exactly.
QRect StripArea::clipRect() const
{
    return mParentPlot->xAxis->axisRect()->rect().translated(0, 1);
}

void StripArea::draw(QCPPainter *painter)
{
    QCPAxis *x = mParentPlot->xAxis, *y = mParentPlot->yAxis;
    const QRect area = x->axisRect()->rect();
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize size = (QSizeF(area.size()) * dpr).toSize();
    if (size.isEmpty())
        return;
    if (picture_.size() != size)
        picture_ = QImage(size, QImage::Format_RGB32);
    picture_.setDevicePixelRatio(dpr);
    picture_.fill(background());
    bits_ = picture_.bits();
    stride_ = picture_.bytesPerLine();
    // The axes are linear: a coordinate's device pixel is a + v * b.
    const double xa = (x->coordToPixel(0.0) - area.left()) * dpr;
    const double xb = (x->coordToPixel(1.0) - area.left()) * dpr - xa;
    const double ya = (y->coordToPixel(0.0) - area.top()) * dpr;
    const double yb = (y->coordToPixel(1.0) - area.top()) * dpr - ya;
    for (const double t : x->tickVector())
        vertical(xa + t * xb, gridPen_[0]);
    for (const double t : y->tickVector())
        horizontal(ya + t * yb, gridPen_[1]);
    for (const QPointer<QCPGraph> &g : traces_) {
        if (!g || g->pen().style() == Qt::NoPen)
            continue;
        const QRgb colour = g->pen().color().rgb();
        const auto &data = *g->data();
        bool havePrev = false;
        double px = 0, py = 0;
        for (auto p = data.constBegin(); p != data.constEnd(); ++p) {
            const double cx = xa + p->key * xb, cy = ya + p->value * yb;
            if (!std::isfinite(cx) || !std::isfinite(cy)) {
                havePrev = false; // a gap
                continue;
            }
            line(havePrev ? px : cx, havePrev ? py : cy, cx, cy, colour);
            px = cx;
            py = cy;
            havePrev = true;
        }
    }
    painter->drawImage(area.topLeft(), picture_);
}

QRgb StripArea::background() const
{
    const QBrush &own = mParentPlot->xAxis->axisRect()->backgroundBrush();
    if (own.style() == Qt::SolidPattern && own.isOpaque())
        return own.color().rgb();
    return PlotAccess::backgroundBrush(mParentPlot).color().rgb();
}

void StripArea::vertical(double at, const QPen &pen)
{
    int c = 0;
    if (pen.style() == Qt::NoPen || !pixelOf(at, picture_.width(), &c))
        return;
    const QRgb colour = pen.color().rgb();
    const int step = stepOf(pen), height = picture_.height();
    for (int r = 0; r < height; r += step)
        rowOf(r)[c] = colour;
}

void StripArea::horizontal(double at, const QPen &pen)
{
    int r = 0;
    if (pen.style() == Qt::NoPen || !pixelOf(at, picture_.height(), &r))
        return;
    const QRgb colour = pen.color().rgb();
    QRgb *line = rowOf(r);
    const int step = stepOf(pen), width = picture_.width();
    for (int c = 0; c < width; c += step)
        line[c] = colour;
}

// One-pixel line from (x0, y0) to (x1, y1) in device pixels, cut to the picture first so
// that a point far off the range costs nothing.
void StripArea::line(double x0, double y0, double x1, double y1, QRgb colour)
{
    const int w = picture_.width(), h = picture_.height();
    int ax = 0, ay = 0, bx = 0, by = 0;
    // Most lines lie inside: only the others are cut.
    if (pixelOf(x0, w, &ax) && pixelOf(y0, h, &ay) && pixelOf(x1, w, &bx) && pixelOf(y1, h, &by)) {
        rasterize(ax, ay, bx, by, colour);
        return;
    }
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    auto cut = [&](double p, double q) {
        if (p == 0.0)
            return q >= 0.0;
        const double r = q / p;
        if (p < 0.0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
        return true;
    };
    // Within [-0.5, size - 0.5), a little inside, so that each end rounds to a pixel.
    const double lo = -0.5, hiX = w - 0.501, hiY = h - 0.501;
    if (!cut(-dx, x0 - lo) || !cut(dx, hiX - x0) || !cut(-dy, y0 - lo) || !cut(dy, hiY - y0))
        return;
    if (pixelOf(x0 + t0 * dx, w, &ax) && pixelOf(y0 + t0 * dy, h, &ay)
        && pixelOf(x0 + t1 * dx, w, &bx) && pixelOf(y0 + t1 * dy, h, &by))
        rasterize(ax, ay, bx, by, colour);
}

// Bresenham's line between two pixels of the picture, both ends drawn. Each step moves along
// the longer axis, so the line takes that many steps; the pixel goes by its address.
void StripArea::rasterize(int ax, int ay, int bx, int by, QRgb colour)
{
    const int ex = std::abs(bx - ax), ey = -std::abs(by - ay);
    const qsizetype xStep = ax < bx ? 1 : -1, yStep = (ay < by ? 1 : -1) * (stride_ / 4);
    QRgb *at = rowOf(ay) + ax;
    int err = ex + ey;
    for (int left = std::max(ex, -ey);; --left) {
        *at = colour;
        if (left == 0)
            break;
        const int e2 = 2 * err;
        if (e2 >= ey) {
            err += ey;
            at += xStep;
        }
        if (e2 <= ex) {
            err += ex;
            at += yStep;
        }
    }
}

} // namespace panelsvc::paint
