#include "platform/paint/plotpainter.h"

#include "platform/paint/access.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace panelsvc::paint {

namespace {

// An axis drawn or measured as if it had no label, its label kept.
class WithoutLabel
{
public:
    explicit WithoutLabel(QCPAxis *axis)
        : axis_(axis)
        , label_(axis->label())
    {
        axis->setLabel(QString());
    }
    ~WithoutLabel() { axis_->setLabel(label_); }
    WithoutLabel(const WithoutLabel &) = delete;
    WithoutLabel &operator=(const WithoutLabel &) = delete;

private:
    QCPAxis *axis_;
    QString label_;
};

// Whether a layer draws anything: QCustomPlot's selection rect stays visible on the overlay,
// but draws only while the user drags it.
bool anyVisible(const QCPLayer *layer)
{
    const auto children = layer->children();
    return std::any_of(children.begin(), children.end(), [](const QCPLayerable *l) {
        const auto *selection = qobject_cast<const QCPSelectionRect *>(l);
        return l->visible() && (!selection || selection->isActive());
    });
}

int bareMarginOf(QCPAxisRect *ar, QCPAxis *y)
{
    const WithoutLabel bare(y);
    return AxisRectAccess::autoMargin(ar, QCP::msLeft);
}

// A background layer that draws nothing but axis rects without a background of their own.
bool plainBackground(const QCPLayer *layer)
{
    const auto children = layer->children();
    return std::all_of(children.begin(), children.end(), [](QCPLayerable *l) {
        const auto *r = qobject_cast<QCPAxisRect *>(l);
        return !l->visible()
            || (r && r->background().isNull() && r->backgroundBrush().style() == Qt::NoBrush);
    });
}

// Rectangle by rectangle: a copy clipped to one rectangle takes the painter's fast path.
void copyFrom(QCPPainter &p, const QRegion &region, const QImage &img, qreal dpr)
{
    for (const QRect &r : region)
        p.drawImage(r, img, QRectF(r.topLeft() * dpr, r.size() * dpr));
}

// Tile by tile: a blend clipped to one rectangle takes the painter's fast path.
void layOver(
    QCPPainter &p, const QRegion &region, const QImage &img, const QRegion &tiles, qreal dpr)
{
    for (const QRect &r : region.intersected(tiles))
        p.drawImage(r, img, QRectF(r.topLeft() * dpr, r.size() * dpr));
}

// The squares of the picture that hold anything, so that only those are laid over. Runs of
// them along a row less than a few hundred pixels apart make one: each blend costs a few
// thousand instructions of its own, the transparent pixels between a few each.
QRegion tilesOf(const QImage &img)
{
    constexpr int T = 16, GAP = 16; // the gap in tiles
    const qreal dpr = img.devicePixelRatio();
    QRegion tiles;
    for (int ty = 0; ty < img.height(); ty += T) {
        const int th = std::min(T, img.height() - ty);
        int runStart = -1, runEnd = 0; // the run's last tile with anything, and its end
        for (int tx = 0; tx < img.width(); tx += T) {
            bool any = false;
            for (int y = ty; tx < img.width() && y < ty + th && !any; ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
                for (int x = tx; x < std::min(tx + T, img.width()) && !any; ++x)
                    any = qAlpha(line[x]) != 0;
            }
            if (any) {
                if (runStart < 0)
                    runStart = tx;
                runEnd = std::min(tx + T, img.width());
            }
            const bool last = tx + T >= img.width();
            if (runStart >= 0 && (last || tx + T - runEnd >= GAP * T)) {
                tiles += QRectF(runStart / dpr, ty / dpr, (runEnd - runStart) / dpr, th / dpr)
                             .toAlignedRect();
                runStart = -1;
            }
        }
    }
    return tiles;
}

} // namespace

PlotPainter::PlotPainter(QCustomPlot *plot, QCPLayer *plots)
    : QObject(plot)
    , plot_(plot)
    , plots_(plots)
{
    plot->installEventFilter(this);
}

bool PlotPainter::direct() const
{
    const QBrush &b = PlotAccess::backgroundBrush(plot_);
    return plot_->background().isNull() && b.style() == Qt::SolidPattern && b.isOpaque();
}

// Only the y axis's range changed since the last repaint: true when the layout holds, so
// that a repaint of yMovedRect() shows the move; false when everything is to be drawn.
bool PlotPainter::yMoved()
{
    if (!layoutHolds())
        return false;
    yMoved_ = true;
    const QPair<int, int> now = labelRows();
    movedRows_ = { std::min(now.first, shownRows_.first), std::max(now.second, shownRows_.second) };
    shownRows_ = now;
    return true;
}

// What a move of the y axis repaints: the axis rect, and left of it the tick labels as they
// were and are now, those at its ends reaching over and under it. While the margin holds,
// the ticks and their labels lie within the margin the axis takes without its label; the
// label stays where it was. One rectangle: the painter's fast paths take a clip of one.
QRect PlotPainter::yMovedRect() const
{
    const QRect ar = plot_->xAxis->axisRect()->rect();
    const bool bareKnown = keptY_ && plot_->xAxis->axisRect()->autoMargins().testFlag(QCP::msLeft);
    const int left = bareKnown ? std::max(0, std::min(ar.left() - bareMargin_, ar.left() - 1)) : 0;
    int top = 0, bottom = ar.bottom() + 1 + labelRoom();
    if (keptY_) { // the labels on the screen are those of the last move
        top = std::min(ar.top() - 2, movedRows_.first);
        bottom = std::max(ar.bottom() + 1, movedRows_.second);
    }
    return QRect(QPoint(left, top), QPoint(ar.right() + 1, bottom)).intersected(plot_->rect());
}

// Where the plots draw: they are clipped to the axis rect (moved up a pixel). The axis rect
// is taken from an axis: QCustomPlot's own lookup walks its layout.
QRect PlotPainter::plotsRect() const
{
    return plot_->xAxis->axisRect()->rect().adjusted(-1, -2, 1, 1);
}

bool PlotPainter::eventFilter(QObject *, QEvent *ev)
{
    switch (ev->type()) {
    case QEvent::Paint:
        break;
    case QEvent::Resize:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        whole_ = true;
        return false;
    default:
        return false;
    }
    if (!direct())
        return false;
    QCPPainter p(plot_);
    if (!p.isActive())
        return false;
    const QRegion region = static_cast<QPaintEvent *>(ev)->region();
    const qreal dpr = plot_->devicePixelRatioF();
    if (whole_ || (kept_ && under_.devicePixelRatio() != dpr))
        kept_ = false;
    if (whole_ || (keptY_ && base_.devicePixelRatio() != dpr))
        keptY_ = false;
    const bool yMoved = yMoved_ && !whole_;
    yMoved_ = false;
    if (yMoved && yMovedRect().contains(region.boundingRect())) {
        drawYMoved(p, region, dpr);
        kept_ = false; // the grid and the left axis moved
        return true;
    }
    if (whole_ || yMoved || !plotsRect().contains(region.boundingRect())) {
        whole_ = false;
        kept_ = keptY_ = false;
        p.fillRect(region.boundingRect(), PlotAccess::backgroundBrush(plot_));
        PlotAccess::drawAll(plot_, &p);
        return true;
    }
    if (!kept_)
        keep(dpr);
    copyFrom(p, region, under_, dpr);
    LayerAccess::drawLayer(plots_, &p);
    layOver(p, region, over_, overTiles_, dpr);
    if (QCPLayer *overlay = plot_->layer("overlay"); overlay && anyVisible(overlay))
        LayerAccess::drawLayer(overlay, &p);
    return true;
}

// The y axis's new ticks; false when they need a margin other than the one laid out. The
// margin is found without the axis's label, which adds the same to it whatever the ticks,
// and kept for each set of tick labels seen since the pictures were taken.
bool PlotPainter::layoutHolds()
{
    QCPAxisRect *ar = plot_->xAxis->axisRect();
    QCPAxis *y = plot_->yAxis;
    AxisAccess::setupTicks(y);
    if (!ar->autoMargins().testFlag(QCP::msLeft))
        return true;
    const QString labels = y->tickVectorLabels().join(QLatin1Char('\n'));
    if (keptY_) {
        auto known = bareMargins_.constFind(labels);
        if (known == bareMargins_.constEnd()) {
            if (bareMargins_.size() >= 256)
                bareMargins_.clear();
            known = bareMargins_.insert(labels, bareMarginOf(ar, y));
        }
        return *known == bareMargin_;
    }
    const int bare = bareMarginOf(ar, y);
    const int margin = y->label().isEmpty() ? bare : AxisRectAccess::autoMargin(ar, QCP::msLeft);
    bareMargin_ = bare;
    bareMargins_.clear();
    bareMargins_.insert(labels, bare);
    return std::max(margin, ar->minimumMargins().left()) == ar->margins().left();
}

// How far a tick label reaches over and under its tick.
int PlotPainter::labelRoom() const
{
    return QFontMetrics(plot_->yAxis->tickLabelFont()).height() / 2 + 3;
}

// The rows the y axis's tick labels may take: the ends' labels reach past the axis rect.
QPair<int, int> PlotPainter::labelRows() const
{
    const QRect ar = plot_->xAxis->axisRect()->rect();
    const QList<double> &ticks = plot_->yAxis->tickVector();
    int top = ar.top(), bottom = ar.bottom();
    if (!ticks.isEmpty()) {
        const int room = labelRoom();
        for (const double t : { ticks.front(), ticks.back() }) {
            const double row = plot_->yAxis->coordToPixel(t);
            top = std::min(top, int(std::floor(row)) - room);
            bottom = std::max(bottom, int(std::ceil(row)) + room);
        }
    }
    return { top, bottom };
}

void PlotPainter::drawYMoved(QCPPainter &p, const QRegion &region, qreal dpr)
{
    if (!keptY_)
        keepY(dpr);
    if (plainBase_) {
        for (const QRect &r : region)
            p.fillRect(r, PlotAccess::backgroundBrush(plot_));
    } else {
        copyFrom(p, region, base_, dpr);
    }
    QCPAxis *y = plot_->yAxis;
    for (int i = 0; i < plot_->layerCount(); ++i) {
        QCPLayer *layer = plot_->layer(i);
        if (layer->name() == "background" || layer->name() == "overlay")
            continue;
        for (QCPLayerable *child : layer->children()) {
            if (child == plot_->xAxis) {
                layOver(p, region, xAxis_, xTiles_, dpr);
            } else if (child == y && y->realVisibility()) {
                // The axis's label stays where it was: a margin that holds keeps it there.
                {
                    const WithoutLabel bare(y);
                    LayerableAccess::drawOne(y, &p);
                }
                if (!yLabel_.isNull())
                    layOver(p, region, yLabel_, yLabelTiles_, dpr);
            } else if (child->realVisibility()) {
                LayerableAccess::drawOne(child, &p);
            }
        }
    }
    if (QCPLayer *overlay = plot_->layer("overlay"); overlay && anyVisible(overlay))
        LayerAccess::drawLayer(overlay, &p);
}

// The pictures of what a move of the y axis leaves: the background, the x axis and the y
// axis's label (what the axis draws with its label less what it draws without).
void PlotPainter::keepY(qreal dpr)
{
    const QSize size = plot_->size() * dpr;
    base_ = QImage(size, QImage::Format_RGB32);
    base_.setDevicePixelRatio(dpr);
    xAxis_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    xAxis_.setDevicePixelRatio(dpr);
    xAxis_.fill(Qt::transparent);
    QCPLayer *background = plot_->layer("background");
    plainBase_ = !background || plainBackground(background);
    {
        QCPPainter below(&base_), axis(&xAxis_);
        below.fillRect(QRect(QPoint(0, 0), plot_->size()), PlotAccess::backgroundBrush(plot_));
        if (background)
            LayerAccess::drawLayer(background, &below);
        if (plot_->xAxis->realVisibility())
            LayerableAccess::drawOne(plot_->xAxis, &axis);
    }
    xTiles_ = tilesOf(xAxis_);
    yLabel_ = QImage();
    yLabelTiles_ = QRegion();
    QCPAxis *y = plot_->yAxis;
    if (y->realVisibility() && !y->label().isEmpty()) {
        QImage with(size, QImage::Format_ARGB32_Premultiplied), without = with;
        with.fill(Qt::transparent);
        without.fill(Qt::transparent);
        with.setDevicePixelRatio(dpr);
        without.setDevicePixelRatio(dpr);
        {
            QCPPainter a(&with);
            LayerableAccess::drawOne(y, &a);
        }
        {
            const WithoutLabel bare(y);
            QCPPainter b(&without);
            LayerableAccess::drawOne(y, &b);
        }
        for (int row = 0; row < with.height(); ++row) {
            auto *w = reinterpret_cast<QRgb *>(with.scanLine(row));
            const auto *o = reinterpret_cast<const QRgb *>(without.constScanLine(row));
            for (int col = 0; col < with.width(); ++col)
                if (w[col] == o[col])
                    w[col] = 0;
        }
        yLabel_ = with;
        yLabelTiles_ = tilesOf(yLabel_);
    }
    keptY_ = true;
}

// The pictures under and over the plots, the overlay left out: it is drawn at each repaint.
void PlotPainter::keep(qreal dpr)
{
    PlotAccess::layout(plot_);
    under_ = QImage(plot_->size() * dpr, QImage::Format_RGB32);
    under_.setDevicePixelRatio(dpr);
    over_ = QImage(plot_->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    over_.setDevicePixelRatio(dpr);
    over_.fill(Qt::transparent);
    {
        QCPPainter below(&under_), above(&over_);
        below.fillRect(QRect(QPoint(0, 0), plot_->size()), PlotAccess::backgroundBrush(plot_));
        QCPPainter *to = &below;
        for (int i = 0; i < plot_->layerCount(); ++i) {
            QCPLayer *layer = plot_->layer(i);
            if (layer == plots_)
                to = &above;
            else if (layer->name() != "overlay")
                LayerAccess::drawLayer(layer, to);
        }
    }
    overTiles_ = tilesOf(over_);
    kept_ = true;
}

} // namespace panelsvc::paint
