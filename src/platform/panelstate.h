// Shared state of the panel services: the panels, their controls and graphs, and the helpers
// the service files share. Only the files of src/platform/ include this header.
#pragma once

#include "platform/cp1252.h"
#include "platform/paint/shortcuts.h"
#include "platform/panels.h"

#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <qcustomplot.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace panelsvc {

// Windows-1252 at the widget boundary.
inline QString fromCp1252(const std::string &s)
{
    return QString::fromStdU16String(Cp1252ToUtf16(s));
}
inline std::string toCp1252(const QString &s) { return Utf16ToCp1252(s.toStdU16String()); }

inline QColor colourOf(int rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Every ring of the panels: it tells the program before its list opens.
class RingBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> beforeOpen;
    void showPopup() override
    {
        // A copy: the hook may install itself again while it runs.
        if (const std::function<void()> hook = beforeOpen)
            hook();
        QComboBox::showPopup();
    }
};

// One plot of a graph and the item that draws it. A deleted plot leaves its item as a spare,
// hidden, for the next plot of its kind: a live view that deletes and plots again every frame
// moves the same few items instead of building new ones.
struct PlotSlot
{
    PlotRecord rec {};   // what the program plotted
    bool active = false; // a plot now; false: a spare
    PlotRecord shown {}; // what the item draws
    bool shownValid = false;
    QCPItemRect *rect = nullptr; // RECT
    QCPGraph *graph = nullptr;   // XY
};

struct GraphState
{
    QCustomPlot *plot = nullptr;
    int panel = 0, control = 0;
    bool strip = false;
    std::vector<PlotSlot> plotSlots; // in drawing order: a later plot lies over an earlier one
    QCPItemStraightLine *cursor[3] = { nullptr, nullptr, nullptr };
    double cursorX[3] = { 0, 0, 0 }, cursorY[3] = { 0, 0, 0 };
    bool cursorOn[3] = { false, false, false };
    int pointsPerScreen = 101;
    std::vector<std::deque<double>> stripData;
    std::vector<QCPGraph *> stripGraphs;
    std::vector<int> traceColours;
    bool stripDirty = false; // stripData not yet in the trace graphs
    // The plots, cursors and traces on a layer of their own, redrawn alone while the axes stay
    // as last drawn; the background, grid and axes keep their picture.
    QCPLayer *plotLayer = nullptr;
    paint::GraphRepaint *painter = nullptr; // the repaint from kept pictures; none: replot()
    QCPRange drawnX, drawnY;
    bool drawnReversed = false, fullDrawn = false;
    // What waits for the one redraw queued for the next pass of the event loop.
    bool flushQueued = false, fullNeeded = false, plotsDirty = false, overlayDirty = false;
    QRegion damage; // where the plots drew and draw now, in the widget, while the axes stay
    // The user's markers and the readout over the plot, made on first use; the input report.
    QCPItemStraightLine *marker[2] = { nullptr, nullptr };
    QCPItemText *markerLabel[2] = { nullptr, nullptr };
    QCPItemText *readout = nullptr;
    std::string readoutText;
    GraphInputCallback input = nullptr;
};

struct CtrlState
{
    QPointer<QWidget> w;
    QPointer<QWidget> label;  // lbl_<name>: follows the control's visibility and position
    QPointer<QLabel> readout; // a slider's value, shown beside it
    int panel = 0;
    int id = 0;
    QString kind;
    CtrlCallbackPtr cb = nullptr;
    std::string cbName;
    int precision = 0;
    double numValue = 0.0;
    // The value the program set in a real-number input, kept whole: the box itself rounds it
    // to the digits it shows. A user edit replaces it.
    double exactValue = 0.0;
    bool exactValid = false;
    QString onText, offText;
    int textColour = -1, bgColour = -1, frameColour = -1;
    bool bold = false;
    bool front = false; // comes to the front when shown (the help boxes over the pages)
    // Dimmed as the program set it, and the holds of the operations that keep it dimmed on top
    // of that: the control is usable only when neither dims it.
    bool dimmed = false;
    int dimHolds = 0;
    paint::DisplayRepaint *display = nullptr; // a display's repaint with its look kept
    std::unique_ptr<GraphState> graph;
};

struct PanelState
{
    QPointer<QWidget> w;
    // A top-level panel lives in a window of its own that scrolls when it is made smaller than
    // the panel; the panel keeps its size and coordinates.
    QPointer<QWidget> window;
    int resId = 0;
    int parent = 0;
    PanelCallbackPtr cb = nullptr;
    std::map<int, std::unique_ptr<CtrlState>> ctrls;
    int nextDynamicId = CTRL_COUNT + 1;
};

extern std::map<int, PanelState> panels; // the loaded panels by handle
extern EventObserver eventObserver;      // sees every event on its way to a callback

PanelState *findPanel(int panel);
QWidget *frameOf(PanelState &p); // what shows and hides the panel: its window or itself
CtrlState *findCtrl(int panel, int control);
// The control's widget when it is of that kind (a ring, a text box, a picture), else nullptr.
template <class W> W *widgetOf(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    return c ? qobject_cast<W *>(c->w.data()) : nullptr;
}
// The graph services' own, for the file of markers and the readout.
GraphState *findGraph(int panel, int control);
QCPLayer *graphOverlay(QCustomPlot *plot); // the layer of markers and readouts
void scheduleGraph(GraphState &g);         // one repaint in the next pass of the event loop
void applyGraph(GraphState &g);            // the items brought to what the program asked for
// --- input (events.cpp) ---
// Hands an event to the control's callback (and to the observer first).
void dispatch(int panel, int control, int event, int d1 = 0, int d2 = 0);
// The input of a widget (and of its children) goes to this control's callbacks; control 0 is
// the panel itself (its close).
void routeInput(QWidget *w, int panel, int control, bool withChildren);
void unrouteInput(int panel); // the panel is going: its widgets route nothing any more

// --- controls (ctrlvalues.cpp) ---
void updateSwitchText(CtrlState &c); // a binary switch shows its on or off text
void applyDimmed(CtrlState &c);      // the widget usable as `dimmed` and the holds say
void raiseFrontCtrls(PanelState &p); // the panel's visible front controls over everything else

// --- graphs (graphs.cpp) ---
void setupGraph(CtrlState &c); // a graph or strip chart control as the resource describes it
// Points per screen, number of traces, reversed x axis.
int setGraphAttribute(CtrlState &c, int attr, int value);
int getGraphAttribute(const CtrlState &c, int attr, int *value);

// --- files (popups.cpp) ---
QString projectDirQ();                        // where the program's files are looked up
QString resolvePath(const std::string &file); // a relative name lies in the project dir

} // namespace panelsvc
