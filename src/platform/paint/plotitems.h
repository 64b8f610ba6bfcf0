// A graph's bars and cursors, drawn with fills where QCustomPlot strokes.
#pragma once

#include <qcustomplot.h>

namespace panelsvc::paint {

// A plotted rectangle. One outlined in its own fill colour (a bar) is filled over the pixels
// its outline would take, the same pixels for any rectangle a pixel or more across at a device
// pixel ratio of 1: the painter's outline costs some fifty instructions a pixel.
class PlotRect : public QCPItemRect
{
public:
    using QCPItemRect::QCPItemRect;

protected:
    void draw(QCPPainter *painter) override;
};

// A cursor: a vertical line over the whole axis rect. A solid one two pixels wide takes the two
// columns either side of its rounded place, cut by the clip: a fill of them spares the
// painter's stroking of a wide line.
class CursorLine : public QCPItemStraightLine
{
public:
    using QCPItemStraightLine::QCPItemStraightLine;

protected:
    void draw(QCPPainter *painter) override;
};

} // namespace panelsvc::paint
