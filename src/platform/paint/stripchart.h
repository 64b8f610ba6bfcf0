// The plot area of a strip chart drawn by the program itself.
#pragma once

#include "platform/paint/shortcuts.h"

#include <QImage>
#include <QList>
#include <QPen>
#include <QPointer>

namespace panelsvc::paint {

// A strip chart redraws its whole plot area at every frame: its traces scroll and a zoom that
// follows the measurement moves its grid. The painter's line drawing costs some fifty
// instructions a pixel, so the area (background, dotted grid, traces) is drawn here into a kept
// picture with plain one-pixel lines and laid onto the chart in one copy. It lies first on the
// layer of the plots, so that cursors and markers still lie over it; the chart's own grids and
// traces only keep their settings and data and draw nothing.
class StripArea : public QCPLayerable, public StripDrawing
{
public:
    StripArea(QCustomPlot *plot, const QString &layer);
    void setTraces(const std::vector<QCPGraph *> &traces) override;

protected:
    void applyDefaultAntialiasingHint(QCPPainter *) const override { }
    QRect clipRect() const override;
    void draw(QCPPainter *painter) override;

private:
    QRgb background() const;
    QRgb *rowOf(int r) { return reinterpret_cast<QRgb *>(bits_ + r * stride_); }
    void vertical(double at, const QPen &pen);
    void horizontal(double at, const QPen &pen);
    void line(double x0, double y0, double x1, double y1, QRgb colour);
    void rasterize(int ax, int ay, int bx, int by, QRgb colour);

    QList<QPointer<QCPGraph>> traces_;
    QPen gridPen_[2];
    QImage picture_;
    uchar *bits_ = nullptr; // the picture's pixels while it is drawn
    qsizetype stride_ = 0;
};

} // namespace panelsvc::paint
