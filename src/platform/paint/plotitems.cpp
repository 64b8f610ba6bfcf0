/*
 * Both items test whether a plain fill gives the pixels QCustomPlot's stroke would, and hand over
 * to the base class's drawing when it may not.
 */
#include "platform/paint/plotitems.h"

#include "platform/paint/access.h"

#include <cmath>

namespace panelsvc::paint {

void PlotRect::draw(QCPPainter *painter)
{
    const QPen pen = mainPen();
    const QBrush brush = mainBrush();
    const QRectF r = QRectF(topLeft->pixelPosition(), bottomRight->pixelPosition()).normalized();
    const bool bar = pen.style() == Qt::SolidLine && pen.widthF() <= 1.0
        && brush.style() == Qt::SolidPattern && brush.color() == pen.color()
        && !painter->antialiasing() && r.width() >= 1.0 && r.height() >= 1.0 && painter->device()
        && painter->device()->devicePixelRatioF() == 1.0;
    // The half pixel on each side takes in the outline: a bar from x 10 to 20 is filled from 9.5
    // to 20.5.
    if (bar)
        painter->fillRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), pen.color());
    else
        QCPItemRect::draw(painter); // a sliver, among others, would round otherwise, as would
                                    // the edges of a bar at another pixel ratio
}

void CursorLine::draw(QCPPainter *painter)
{
    const QPen pen = mainPen();
    const QPointF a = point1->pixelPosition(), b = point2->pixelPosition();
    // The bound of 1e6 keeps the rounding below within an int, and a transform beyond a
    // translation would make the width other than two pixels.
    const bool plain = a.x() == b.x() && a.y() != b.y() && std::isfinite(a.x())
        && std::abs(a.x()) < 1e6 && pen.style() == Qt::SolidLine && !pen.isCosmetic()
        && pen.widthF() == 2.0 && pen.brush().style() == Qt::SolidPattern
        && pen.color().alpha() == 255 && !painter->antialiasing()
        && painter->transform().type() <= QTransform::TxTranslate;
    if (!plain) {
        QCPItemStraightLine::draw(painter);
        return;
    }
    const QRect clip = clipRect();
    // An x of 100.4 rounds to 100 and fills columns 99 and 100.
    painter->fillRect(QRect(qRound(a.x()) - 1, clip.top() - 4, 2, clip.height() + 8), pen.color());
}

} // namespace panelsvc::paint
