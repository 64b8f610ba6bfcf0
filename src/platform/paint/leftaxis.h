// A graph's left axis drawn by the program while only its range moves; the plot painter's.
#pragma once

#include <qcustomplot.h>

#include <QHash>
#include <QPixmap>

#include <vector>

namespace panelsvc::paint {

// Draws a left axis without its label: the line, the ticks, the sub-ticks and the tick labels,
// to the pixel as QCustomPlot draws them. QCustomPlot's own drawing works the hash of the label
// look out, takes each label out of its cache and puts it back, and strokes each tick through
// the painter's line drawing, twice the work of this one. The lines are solid one-pixel lines
// along the pixel grid, so each is a filled rectangle, all in one call; each label is kept as
// the picture QCustomPlot's own label drawing makes, laid where QCustomPlot lays it. Whatever
// else (another side, a log scale, line endings, a selected or antialiased axis, wide or
// translucent pens, labels drawn inside, a device pixel ratio other than 1) is left to
// QCustomPlot: draw() says false.
class LeftAxisPainter
{
public:
    // The painter's pen, brush and font are as they were after it.
    bool draw(QCPPainter *p, QCPAxis *axis);

private:
    struct Line
    {
        QRect r;
        QRgb colour; // opaque
    };
    struct Label
    {
        QPixmap picture;
        QPointF offset;
    };

    bool drawAxis(QCPPainter *p, QCPAxis *axis);
    void add(const QRect &clip, QPair<int, int> xs, QPair<int, int> ys, const QColor &colour);
    void drawLines(QCPPainter *p);
    bool drawable(QCPPainter *p, QCPAxis *axis, QCPAxisPainterPrivate *ap);
    const Label &labelOf(QCPAxisPainterPrivate *ap, const QString &text);

    std::vector<Line> lines_;
    std::vector<QRect> rects_;
    QColor baseColour_, tickColour_, subTickColour_;
    bool baseCaps_ = true, tickCaps_ = true, subTickCaps_ = true;
    QHash<QString, Label> labels_;
    QFont font_;
    QColor labelColour_;
    double rotation_ = 0.0;
    bool exponent_ = false, cross_ = false;
    QLocale locale_;
};

} // namespace panelsvc::paint
