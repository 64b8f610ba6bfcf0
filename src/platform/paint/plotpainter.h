// A graph repainted straight onto its widget from kept pictures, only where it changed.
#pragma once

#include "platform/paint/shortcuts.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>

namespace panelsvc::paint {

// When only the y axis moved (a zoom that follows the measurement) and the layout holds, the
// axis rect and the tick labels left of it are repainted: the left axis, the grid and the plots
// over a kept picture of the background, with a kept picture of the x axis laid over them. When the
// axes moved otherwise, everything is drawn. When only the plots changed, the places where they
// drew and draw now are repainted from two kept pictures, what lies under the plots (background,
// grid) and what lies over them (the axes), with the plots and the user's markers drawn between
// them; the pictures are taken at the first such repaint after the axes moved, so a graph whose
// axes move at every frame takes none. A graph with a background picture keeps QCustomPlot's own
// buffered repaint.
class PlotPainter : public QObject, public GraphRepaint
{
public:
    PlotPainter(QCustomPlot *plot, QCPLayer *plots);

    bool direct() const override;
    void wholeChanged() override { whole_ = true; }
    bool yMoved() override;
    // What a move of the y axis repaints: the axis rect, and left of it the tick labels as they
    // were and are now, those at its ends reaching over and under it.
    QRect yMovedRect() const override;
    // The plots are clipped to the axis rect (moved up a pixel).
    QRect plotsRect() const override;

protected:
    bool eventFilter(QObject *, QEvent *ev) override;

private:
    bool layoutHolds();
    int labelRoom() const;
    QPair<int, int> labelRows() const;
    void drawYMoved(QCPPainter &p, const QRegion &region, qreal dpr);
    void keepY(qreal dpr);
    void keep(qreal dpr);

    QPointer<QCustomPlot> plot_;
    QCPLayer *plots_;
    bool whole_ = true, kept_ = false, yMoved_ = false, keptY_ = false, plainBase_ = false;
    QImage under_, over_, base_, xAxis_, yLabel_;
    QRegion overTiles_, xTiles_, yLabelTiles_;
    int bareMargin_ = 0; // the left margin without the y axis's label, when the pictures were kept
    QHash<QString, int> bareMargins_;       // that margin for the tick labels seen since
    QPair<int, int> shownRows_, movedRows_; // the tick labels' rows: last drawn, and repainted
};

} // namespace panelsvc::paint
