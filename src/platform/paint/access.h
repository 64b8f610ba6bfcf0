// Every reach of the drawing shortcuts into a library's protected or private parts, in one
// place. The shortcuts draw the same pixels as QCustomPlot and QLineEdit only as long as these
// parts are what they were when the shortcuts were written: a library of another version stops
// the build here. Review this file and the painters beside it against the new version (the pixel
// comparisons of painters_test show what changed), then move the pins; or build with
// -DTVEX_DRAW_SHORTCUTS=OFF, which leaves stock drawing alone and compiles none of this.
// Only the painters' sources include this header.
#pragma once

#include <qcustomplot.h>

#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QtGlobal>

static_assert(QCUSTOMPLOT_VERSION == 0x020100,
    "src/platform/paint/access.h: the drawing shortcuts are pinned to QCustomPlot 2.1.0; review "
    "that file for this version, or configure with -DTVEX_DRAW_SHORTCUTS=OFF");
static_assert(QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QT_VERSION < QT_VERSION_CHECK(6, 5, 0),
    "src/platform/paint/access.h: the displays' painter copies QLineEdit's layout of Qt 6.4; "
    "review that file for this Qt, or configure with -DTVEX_DRAW_SHORTCUTS=OFF");

namespace panelsvc::paint {

// --- QCustomPlot: protected members reached from outside their class --------------------------

// Its background, its layout and the drawing of all its layers, which a repaint straight onto
// the widget uses without QCustomPlot's layer buffers.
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

// One item of a layer drawn as its layer draws it: clipped (the layer moves the clip up a
// pixel) and with its antialiasing.
struct LayerableAccess : QCPLayerable
{
    static void drawOne(QCPLayerable *l, QCPPainter *p)
    {
        p->save();
        p->setClipRect((l->*(&LayerableAccess::clipRect))().translated(0, -1));
        (l->*(&LayerableAccess::applyDefaultAntialiasingHint))(p);
        (l->*(&LayerableAccess::draw))(p);
        p->restore();
    }
};

struct AxisAccess : QCPAxis
{
    static void setupTicks(QCPAxis *a) { (a->*(&AxisAccess::setupTickVectors))(); }
};

struct AxisRectAccess : QCPAxisRect
{
    static int autoMargin(QCPAxisRect *r, QCP::MarginSide side)
    {
        return (r->*(&AxisRectAccess::calculateAutoMargin))(side);
    }
};

// --- QLineEdit ---------------------------------------------------------------------------------

// Its own style option for its frame, which it keeps for its subclasses.
struct LineEditAccess : QLineEdit
{
    static void styleOption(const QLineEdit *le, QStyleOptionFrame *opt)
    {
        (le->*(&LineEditAccess::initStyleOption))(opt);
    }
};

// The margins QLineEdit keeps inside its contents rectangle (private to its implementation):
// the text line lies this far in from the sides, and from the top or bottom when aligned there.
// Its cursor takes one pixel past the text.
constexpr int kLineEditHorizontalMargin = 2;
constexpr int kLineEditVerticalMargin = 1;
constexpr int kLineEditCursorWidth = 1;

} // namespace panelsvc::paint
