// The drawing shortcuts: where the graph and display services draw less than QCustomPlot and
// QLineEdit would, to the same pixels. This is the one place the services attach them; each one
// can be left out, so that the program draws with stock QCustomPlot and QLineEdit alone.
//   built with -DTVEX_DRAW_SHORTCUTS=OFF: none of them is built in;
//   TVEX_STOCK_DRAWING=1 (or "all") in the environment: none is used;
//   TVEX_STOCK_DRAWING=repaint,displays : those named are not used (the names below).
#pragma once

#include <qcustomplot.h>

#include <QLineEdit>
#include <QRect>
#include <QString>

namespace panelsvc::paint {

enum class Shortcut {
    Repaint,  // "repaint": a graph repainted straight onto its widget from kept pictures
    Displays, // "displays": a value display painted from a kept picture of its look
};
constexpr int kShortcutCount = 2;

const char *ShortcutName(Shortcut s);
// Whether the shortcut is built in and not switched off. Read when a graph or display is set
// up: a change holds for the graphs and displays set up after it.
bool ShortcutOn(Shortcut s);
// Switches the shortcuts as the environment variable's value would ("" or nullptr: all on);
// the program reads the variable itself on first use. False for a value it does not know.
bool SetStockDrawing(const char *value);
bool ShortcutsBuiltIn();

// What the graph services ask of a graph's repaint from kept pictures.
class GraphRepaint
{
public:
    virtual ~GraphRepaint() = default;
    // The repaint is the program's (false: QCustomPlot's own buffered one, replot()).
    virtual bool direct() const = 0;
    // The next repaint draws everything: the axes, the layout or the overlay changed.
    virtual void wholeChanged() = 0;
    // Only the y axis's range changed since the last repaint: true when a repaint of
    // yMovedRect() shows the move.
    virtual bool yMoved() = 0;
    virtual QRect yMovedRect() const = 0;
    // Where the plots draw.
    virtual QRect plotsRect() const = 0;
};

// A read-only line edit that shows values, painted from a kept picture of its look. It holds
// the text and style sheet shown until the line edit needs them.
class DisplayRepaint
{
public:
    virtual ~DisplayRepaint() = default;
    virtual QString text() const = 0;
    // A number with the digits it is shown with; false for a text set elsewhere.
    virtual bool showsNumber(double v, int precision) const = 0;
    virtual void setNumber(double v, int precision, const QString &text) = 0;
    virtual void textSetElsewhere() = 0;
    virtual void setStyleSheet(const QString &sheet) = 0;
};

// Each returns nullptr where its shortcut is off: the caller draws with QCustomPlot's own.
// The objects belong to the plot or line edit.
GraphRepaint *AttachGraphRepaint(QCustomPlot *plot, QCPLayer *plots);
DisplayRepaint *AttachDisplayRepaint(QLineEdit *le);
// A control other than a display changed its look or place: it may lie under a display.
void NoteLookChange();

} // namespace panelsvc::paint
