#include "platform/paint/leftaxis.h"

#include "platform/paint/access.h"

namespace panelsvc::paint {

namespace {

// The pixels a line from a to b takes along it: both ends with a cap, else the far end left.
QPair<int, int> span(int a, int b, bool caps)
{
    const int lo = qMin(a, b), hi = qMax(a, b);
    return { lo, caps ? hi : hi - 1 };
}

// A pen this drawing gives the same pixels with: solid, opaque, one pixel or thinner to the
// painter (QCustomPlot's default is the cosmetic pen). An invalid colour draws nothing.
bool plainPen(const QPen &pen, QColor *colour, bool *caps)
{
    *colour = QColor();
    if (pen.style() == Qt::NoPen)
        return true;
    if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern
        || pen.color().alpha() != 255 || !(pen.widthF() == 0.0 || pen.widthF() == 1.0))
        return false;
    *colour = pen.color();
    *caps = pen.capStyle() != Qt::FlatCap;
    return true;
}

} // namespace

// The painter's pen, brush and font are as they were after it.
bool LeftAxisPainter::draw(QCPPainter *p, QCPAxis *axis)
{
    const QPen pen = p->pen();
    const QBrush brush = p->brush();
    const QFont font = p->font();
    const bool drawn = drawAxis(p, axis);
    if (drawn) {
        p->setPen(pen);
        p->setBrush(brush);
        p->setFont(font);
    }
    return drawn;
}

bool LeftAxisPainter::drawAxis(QCPPainter *p, QCPAxis *axis)
{
    QCustomPlot *plot = axis->parentPlot();
    QCPAxisPainterPrivate *ap = AxisAccess::painterOf(axis);
    if (!plot || !ap || !drawable(p, axis, ap))
        return false;
    const QRect ar = axis->axisRect()->rect();
    const QRect clip = plot->viewport().translated(0, -1); // as the axis's layer clips it
    const int ox = ar.left() - ap->offset;
    const QList<double> &ticks = axis->tickVector();
    const bool ticksOn = axis->ticks();

    // The line, from the axis rect's bottom to a pixel over its top.
    lines_.clear();
    add(clip, { ox, ox }, span(ar.bottom(), ar.bottom() - ar.height(), baseCaps_), baseColour_);
    if (ticksOn && !ticks.isEmpty() && tickColour_.isValid()) {
        const QPair<int, int> xs = span(ox - ap->tickLengthOut, ox + ap->tickLengthIn, tickCaps_);
        for (double t : ticks) {
            const int row = qRound(axis->coordToPixel(t));
            add(clip, xs, { row, row }, tickColour_);
        }
    }
    const QList<double> &subTicks = AxisAccess::subTicksOf(axis);
    if (ticksOn && axis->subTicks() && !subTicks.isEmpty() && subTickColour_.isValid()) {
        const QPair<int, int> xs
            = span(ox - ap->subTickLengthOut, ox + ap->subTickLengthIn, subTickCaps_);
        for (double t : subTicks) {
            const int row = qRound(axis->coordToPixel(t));
            add(clip, xs, { row, row }, subTickColour_);
        }
    }
    drawLines(p);

    const QList<QString> &labels = axis->tickVectorLabels();
    if (!ticksOn || !axis->tickLabels() || ticks.isEmpty() || labels.isEmpty())
        return true;
    const int distance
        = qMax(0, qMax(ap->tickLengthOut, ap->subTickLengthOut)) + ap->tickLabelPadding;
    const double x = ar.left() - distance - ap->offset;
    const QRect viewport = plot->viewport();
    const qsizetype n = qMin(ticks.size(), labels.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString &text = labels.at(i);
        if (text.isEmpty())
            continue;
        const Label &label = labelOf(ap, text);
        const QPointF anchor(x, axis->coordToPixel(ticks.at(i)));
        // A label the widget's edge would cut is left out, as QCustomPlot leaves it out.
        if (anchor.y() + label.offset.y() + label.picture.height() > viewport.bottom()
            || anchor.y() + label.offset.y() < viewport.top())
            continue;
        const QPointF at = anchor + label.offset;
        if (clip.contains(QRectF(at, QSizeF(label.picture.size())).toAlignedRect())) {
            p->drawPixmap(at, label.picture);
        } else {
            p->save();
            p->setClipRect(clip, Qt::IntersectClip);
            p->drawPixmap(at, label.picture);
            p->restore();
        }
    }
    return true;
}

void LeftAxisPainter::add(
    const QRect &clip, QPair<int, int> xs, QPair<int, int> ys, const QColor &colour)
{
    if (!colour.isValid())
        return;
    const QRect r = QRect(QPoint(xs.first, ys.first), QPoint(xs.second, ys.second)) & clip;
    if (!r.isEmpty())
        lines_.push_back({ r, colour.rgba() });
}

// The lines as filled rectangles, in the order they are drawn, one call for each run of
// one colour: a fill of its own per tick costs the painter several times more.
void LeftAxisPainter::drawLines(QCPPainter *p)
{
    p->setPen(Qt::NoPen);
    for (std::size_t from = 0; from < lines_.size();) {
        std::size_t to = from + 1;
        while (to < lines_.size() && lines_[to].colour == lines_[from].colour)
            ++to;
        rects_.clear();
        for (std::size_t i = from; i < to; ++i)
            rects_.push_back(lines_[i].r);
        p->setBrush(QColor::fromRgba(lines_[from].colour));
        p->drawRects(rects_.data(), int(rects_.size()));
        from = to;
    }
}

bool LeftAxisPainter::drawable(QCPPainter *p, QCPAxis *axis, QCPAxisPainterPrivate *ap)
{
    QCustomPlot *plot = axis->parentPlot();
    const bool antialiased = !plot->notAntialiasedElements().testFlag(QCP::aeAxes)
        && (plot->antialiasedElements().testFlag(QCP::aeAxes) || axis->antialiased());
    if (axis->axisType() != QCPAxis::atLeft || axis->scaleType() != QCPAxis::stLinear
        || axis->selectedParts() != QCPAxis::spNone || antialiased || p->antialiasing()
        || p->modes() != QCPPainter::PainterModes()
        || p->compositionMode() != QPainter::CompositionMode_SourceOver || p->opacity() != 1.0
        || p->transform().type() > QTransform::TxTranslate || ap->type != QCPAxis::atLeft
        || ap->tickLabelSide != QCPAxis::lsOutside
        || ap->lowerEnding.style() != QCPLineEnding::esNone
        || ap->upperEnding.style() != QCPLineEnding::esNone
        || !plot->plottingHints().testFlag(QCP::phCacheLabels)
        || plot->bufferDevicePixelRatio() != 1.0 || plot->devicePixelRatioF() != 1.0)
        return false;
    // A tick of no length is a point to the painter, not a line.
    if (axis->ticks() && ap->tickLengthIn + ap->tickLengthOut == 0)
        return false;
    if (axis->ticks() && axis->subTicks() && ap->subTickLengthIn + ap->subTickLengthOut == 0)
        return false;
    if (!plainPen(axis->basePen(), &baseColour_, &baseCaps_)
        || !plainPen(axis->tickPen(), &tickColour_, &tickCaps_)
        || !plainPen(axis->subTickPen(), &subTickColour_, &subTickCaps_))
        return false;
    // The labels' font as the painter takes it (resolved against the widget's); kept
    // pictures of another look are dropped.
    p->setFont(axis->tickLabelFont());
    if (p->font() != font_ || axis->tickLabelColor() != labelColour_
        || ap->tickLabelRotation != rotation_ || ap->substituteExponent != exponent_
        || ap->numberMultiplyCross != cross_ || plot->locale() != locale_) {
        labels_.clear();
        font_ = p->font();
        labelColour_ = axis->tickLabelColor();
        rotation_ = ap->tickLabelRotation;
        exponent_ = ap->substituteExponent;
        cross_ = ap->numberMultiplyCross;
        locale_ = plot->locale();
    }
    return true;
}

// A label's picture as QCustomPlot's label cache holds it, and where it goes from its anchor.
const LeftAxisPainter::Label &LeftAxisPainter::labelOf(
    QCPAxisPainterPrivate *ap, const QString &text)
{
    auto known = labels_.constFind(text);
    if (known != labels_.constEnd())
        return *known;
    if (labels_.size() >= 256)
        labels_.clear();
    const AxisPainterAccess::LabelData data = AxisPainterAccess::data(ap, font_, text);
    Label label;
    label.offset = AxisPainterAccess::drawOffset(ap, data) + data.rotatedTotalBounds.topLeft();
    label.picture = QPixmap(data.rotatedTotalBounds.size());
    label.picture.fill(Qt::transparent);
    {
        QCPPainter painter(&label.picture);
        painter.setPen(QPen(labelColour_));
        AxisPainterAccess::draw(ap, &painter, -data.rotatedTotalBounds.topLeft().x(),
            -data.rotatedTotalBounds.topLeft().y(), data);
    }
    return *labels_.insert(text, label);
}

} // namespace panelsvc::paint
