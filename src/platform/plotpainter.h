// The repaint of a graph straight onto its widget from kept pictures; graphs.cpp only.
#pragma once

#include "platform/panelstate.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace panelsvc::paint {

// What QCustomPlot keeps for its subclasses: its background, its layout and the drawing of its
// layers, which the repaint below uses without QCustomPlot's layer buffers.
struct PlotAccess : QCustomPlot
{
    static const QBrush &backgroundBrush(const QCustomPlot *p)
    {
        return p->*(&PlotAccess::mBackgroundBrush);
    }
    static void drawAll(QCustomPlot *p, QCPPainter *painter) { (p->*(&PlotAccess::draw))(painter); }
    static void layout(QCustomPlot *p) { (p->*(&PlotAccess::updateLayout))(); }
};

struct LayerAccess : QCPLayer
{
    static void drawLayer(QCPLayer *l, QCPPainter *p) { (l->*(&LayerAccess::draw))(p); }
};

inline bool anyVisible(const QCPLayer *layer)
{
    const auto children = layer->children();
    return std::any_of(
        children.begin(), children.end(), [](const QCPLayerable *l) { return l->visible(); });
}

} // namespace panelsvc::paint

// Repaints a graph by drawing it straight onto the widget, only where it changed. When the axes
// moved, everything is drawn. When only the plots changed, the places where they drew and draw
// now are repainted from two kept pictures, what lies under the plots (background, grid) and
// what lies over them (the axes), with the plots and the user's markers drawn between them; the
// pictures are taken at the first such repaint after the axes moved, so a graph whose axes move
// at every frame takes none. A graph with a background picture keeps QCustomPlot's own buffered
// repaint.
class panelsvc::PlotPainter : public QObject
{
public:
    PlotPainter(QCustomPlot *plot, QCPLayer *plots)
        : QObject(plot)
        , plot_(plot)
        , plots_(plots)
    {
        plot->installEventFilter(this);
    }

    bool direct() const
    {
        const QBrush &b = paint::PlotAccess::backgroundBrush(plot_);
        return plot_->background().isNull() && b.style() == Qt::SolidPattern && b.isOpaque();
    }

    // The next repaint draws everything: the axes, the layout or the overlay changed.
    void wholeChanged() { whole_ = true; }

    // Where the plots draw: they are clipped to the axis rect (moved up a pixel).
    QRect plotsRect() const { return plot_->axisRect()->rect().adjusted(-1, -2, 1, 1); }

protected:
    bool eventFilter(QObject *, QEvent *ev) override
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
        if (whole_ || !plotsRect().contains(region.boundingRect())) {
            whole_ = false;
            p.fillRect(region.boundingRect(), paint::PlotAccess::backgroundBrush(plot_));
            paint::PlotAccess::drawAll(plot_, &p);
            return true;
        }
        if (!kept_)
            keep(dpr);
        // Rectangle by rectangle: a copy clipped to one rectangle takes the painter's fast path.
        for (const QRect &r : region)
            p.drawImage(r, under_, QRectF(r.topLeft() * dpr, r.size() * dpr));
        paint::LayerAccess::drawLayer(plots_, &p);
        // Tile by tile: a blend clipped to one rectangle takes the painter's fast path.
        for (const QRect &r : region.intersected(overTiles_))
            p.drawImage(r, over_, QRectF(r.topLeft() * dpr, r.size() * dpr));
        if (QCPLayer *overlay = plot_->layer("overlay"); overlay && paint::anyVisible(overlay))
            paint::LayerAccess::drawLayer(overlay, &p);
        return true;
    }

private:
    // The pictures under and over the plots, the overlay left out: it is drawn at each repaint.
    void keep(qreal dpr)
    {
        paint::PlotAccess::layout(plot_);
        under_ = QImage(plot_->size() * dpr, QImage::Format_RGB32);
        under_.setDevicePixelRatio(dpr);
        over_ = QImage(plot_->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        over_.setDevicePixelRatio(dpr);
        over_.fill(Qt::transparent);
        {
            QCPPainter below(&under_), above(&over_);
            below.fillRect(
                QRect(QPoint(0, 0), plot_->size()), paint::PlotAccess::backgroundBrush(plot_));
            QCPPainter *to = &below;
            for (int i = 0; i < plot_->layerCount(); ++i) {
                QCPLayer *layer = plot_->layer(i);
                if (layer == plots_)
                    to = &above;
                else if (layer->name() != "overlay")
                    paint::LayerAccess::drawLayer(layer, to);
            }
        }
        overTiles_ = tilesOf(over_);
        kept_ = true;
    }

    // The squares of the picture that hold anything, so that only those are laid over.
    static QRegion tilesOf(const QImage &img)
    {
        constexpr int T = 16;
        const qreal dpr = img.devicePixelRatio();
        QRegion tiles;
        for (int ty = 0; ty < img.height(); ty += T) {
            const int th = std::min(T, img.height() - ty);
            int runStart = -1;
            for (int tx = 0; tx < img.width() + T; tx += T) {
                bool any = false;
                for (int y = ty; tx < img.width() && y < ty + th && !any; ++y) {
                    const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
                    for (int x = tx; x < std::min(tx + T, img.width()) && !any; ++x)
                        any = qAlpha(line[x]) != 0;
                }
                if (any && runStart < 0)
                    runStart = tx;
                if (!any && runStart >= 0) {
                    const int end = std::min(tx, img.width());
                    tiles += QRectF(runStart / dpr, ty / dpr, (end - runStart) / dpr, th / dpr)
                                 .toAlignedRect();
                    runStart = -1;
                }
            }
        }
        return tiles;
    }

    QPointer<QCustomPlot> plot_;
    QCPLayer *plots_;
    bool whole_ = true, kept_ = false;
    QImage under_, over_;
    QRegion overTiles_;
};
