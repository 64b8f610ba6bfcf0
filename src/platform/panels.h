// Panel services: panels from the panel resource (panels.cpp) and their input events routed to
// the callbacks (events.cpp), controls addressed by panel handle and control id with their
// values, attributes, rings and text boxes (ctrlvalues.cpp), graphs and the strip chart
// (graphs.cpp), popups, files and dates (popups.cpp). The platform layer is the only code that
// includes Qt headers; everything above it works with handles, ids, 0xRRGGBB colours and
// Windows-1252 strings.
#pragma once

#include "platform/callback.h"
#include "platform/ctrlids.h"
#include "platform/eventloop.h"
#include "platform/textfile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;

// The tables through which the callback names in the resource are bound; each ends with an
// entry whose name is nullptr.
struct CtrlCallbackEntry
{
    const char *name;
    CtrlCallbackPtr fn;
};
struct PanelCallbackEntry
{
    const char *name;
    PanelCallbackPtr fn;
};
// The program hands its tables over before it loads panels; a callback name that is not in
// them fails the load.
void SetCallbackTables(const CtrlCallbackEntry *ctrlTable, const PanelCallbackEntry *panelTable);

// Control and panel attributes.
enum CtrlAttr {
    ATTR_DIMMED,
    ATTR_VISIBLE,
    ATTR_LEFT,
    ATTR_TOP,
    ATTR_WIDTH,
    ATTR_HEIGHT,
    ATTR_TEXT_COLOR,
    ATTR_TEXT_BGCOLOR,
    ATTR_TEXT_BOLD,
    ATTR_TEXT_FONT, // string
    ATTR_TEXT_POINT_SIZE,
    ATTR_PRECISION, // digits after the point of a numeric display
    ATTR_FRAME_COLOR,
    ATTR_ON_TEXT,           // string, binary switch
    ATTR_OFF_TEXT,          // string, binary switch
    ATTR_POINTS_PER_SCREEN, // strip chart
    ATTR_NUM_TRACES,        // strip chart
    ATTR_XREVERSE,          // graph, strip chart
    ATTR_TRACE_COLOR,       // strip chart trace (SetTraceAttribute)
};

enum { VAL_XAXIS = 0, VAL_LEFT_YAXIS = 1 };
enum { VAL_MANUAL = 0, VAL_AUTOSCALE = 1 };
enum { VAL_THIN_LINE = 0, VAL_THICK_LINE = 1 };
enum { VAL_OK_BUTTON = 0, VAL_SAVE_BUTTON = 1, VAL_LOAD_BUTTON = 2 };
enum { CTRL_TEXT_MSG = 1 };

// Panel services results: 0 or a handle on success, negative on failure.
enum { UIE_BAD_HANDLE = -4, UIE_NO_FILE = -12, UIE_BAD_RESOURCE = -13, UIE_WRITE_FAILED = -14 };

// --- panels (the event loop: eventloop.h) ---
int LoadPanel(int parentPanel, const std::string &fileName, int resourceId);
int DiscardPanel(int panel);
int DisplayPanel(int panel);
int HidePanel(int panel);
int SetPanelPos(int panel, int top, int left);
int GetPanelAttribute(int panel, int attr, int *value);
int SetPanelAttribute(int panel, int attr, int value);
int SetActivePanel(int panel);
int SetActiveCtrl(int panel, int control);
// Saves what the panel shows to an image file (the format from the name's extension).
int SavePanelImage(int panel, const std::string &fileName);

// --- values ---
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, unsigned value);
int SetCtrlVal(int panel, int control, std::uint16_t value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const std::string &value);
int SetCtrlVal(int panel, int control, const char *value);
int GetCtrlVal(int panel, int control, std::uint16_t *value);
int GetCtrlVal(int panel, int control, int *value);
int GetCtrlVal(int panel, int control, float *value);
int GetCtrlVal(int panel, int control, double *value);
int GetCtrlVal(int panel, int control, std::string *value);

// --- attributes ---
int SetCtrlAttribute(int panel, int control, int attr, int value);
int SetCtrlAttribute(int panel, int control, int attr, const std::string &value);
int GetCtrlAttribute(int panel, int control, int attr, int *value);
// A hold keeps a control dimmed whatever SetCtrlAttribute(ATTR_DIMMED) says meanwhile, until it
// is taken away again; holds count (hold 1 adds one, 0 takes one away). ATTR_DIMMED reads what
// the user sees. The operations table (operations.h) holds what may not run during what.
int HoldCtrlDimmed(int panel, int control, int hold);
int GetCtrlDimHolds(int panel, int control); // holds on the control now
int GetCtrlBoundingRect(int panel, int control, int *top, int *left, int *height, int *width);

// --- rings and text boxes ---
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const std::string &label, int value);
int ReplaceListItem(int panel, int control, int index, const std::string &label, int value);
int GetNumListItems(int panel, int control, int *count);
int GetListItemLabel(int panel, int control, int index, std::string *label);
// Calls hook(panel, control) each time the ring's list is about to open, so the program can
// fill it afresh (nullptr removes it).
int InstallRingOpenCallback(int panel, int control, void (*hook)(int panel, int control));
int ResetTextBox(int panel, int control, const std::string &text);
int ReplaceTextBoxLine(int panel, int control, int line, const std::string &text);
int GetTextBoxLine(int panel, int control, int line, std::string *text);

// --- dynamic controls and pictures ---
int NewCtrl(int panel, int style, const std::string &label, int top, int left);
int DisplayImageFile(int panel, int control, const std::string &fileName);

// --- graphs ---
int DeleteGraphPlot(int panel, int control, int plotHandle); // -1 deletes all plots
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int PlotRectangle(
    int panel, int control, double x1, double y1, double x2, double y2, int colour, int fillColour);
int PlotXY(
    int panel, int control, const double *x, const double *y, int n, int lineStyle, int colour);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int PlotStripChart(int panel, int control, const double *values, int count, int start, int skip);
int ClearStripChart(int panel, int control);
int SetTraceAttribute(int panel, int control, int trace, int attr, int value);

// What a graph shows, for tests and diagnostics.
struct PlotRecord
{
    enum Kind { XY, RECT } kind;
    int handle;
    int colour;
    int fillColour;           // RECT only
    int lineStyle;            // XY only
    std::vector<double> x, y; // XY: the points; RECT: {x1, x2}, {y1, y2}
};
struct GraphInfo
{
    std::vector<PlotRecord> plots;
    double cursorX[3] = { 0, 0, 0 };
    double cursorY[3] = { 0, 0, 0 };
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool xReversed = false;
    int pointsPerScreen = 0, numTraces = 0;
    std::vector<std::vector<double>> traces; // strip chart: the points on screen, per trace
    std::vector<std::vector<double>> traceX; // strip chart: their x positions, per trace
    std::vector<int> traceColours;
    // The user's two markers (1 and 2) and the readout text over the plot.
    bool markerVisible[2] = { false, false };
    double markerX[2] = { 0, 0 };
    std::string readout;
};
GraphInfo GetGraphInfo(int panel, int control);

// --- what the user points at on a graph: markers, a readout, the picture ---
// Input on a graph: a left click inside the plot area (with Shift or not), the Left and Right
// arrow keys while the graph has the focus, and Escape. The panel services report it; what
// it means is the program's.
struct GraphPointerInput
{
    enum Kind { CLICK, STEP, CLEAR } kind = CLICK;
    double x = 0; // CLICK: the x coordinate under the pointer
    int step = 0; // STEP: +1 or -1 along the x axis (a reversed axis turns the arrow)
    bool shift = false;
};
using GraphInputCallback = void (*)(int panel, int control, const GraphPointerInput &input);
// The graph takes the keyboard focus from then on; nullptr stops the reports.
int InstallGraphInputCallback(int panel, int control, GraphInputCallback callback);
// A vertical marker line at x with its label at the top; marker 1 or 2, visible 0 hides it.
int SetGraphMarker(
    int panel, int control, int marker, int visible, double x, const std::string &label);
// Text in the top right corner of the plot area, Windows-1252 with line ends; "" hides it.
int SetGraphReadout(int panel, int control, const std::string &text);
// The graph as it is drawn now, as a PNG image.
int GetGraphImagePNG(int panel, int control, std::string *bytes);

// --- popups (one seam: tests install answers instead of modal dialogs) ---
struct FileSelectRequest
{
    std::string defaultDir, defaultFile, filter, title;
    int buttonLabel = VAL_OK_BUTTON;
    bool restrictDir = false, restrictExt = false, allowCancel = true, allowMakeDir = true;
    // With several file types in `filter` (apart by ";;"): the one offered first on the way
    // in, the one the user picked on the way out (0 is the first). nullptr: not asked.
    int *selectedFilter = nullptr;
};
struct PopupHooks
{
    std::function<int(const std::string &title, const std::string &message)> confirm;
    // returns 0 cancelled, 1 existing file, 2 new file; fills the path
    std::function<int(const FileSelectRequest &req, std::string *path)> fileSelect;
};
void SetPopupHooks(PopupHooks hooks); // empty hooks: the native dialogs
// A dialog for one of the user's files: it starts in proj_dir with `file` and keeps to `filter`.
FileSelectRequest UserFileRequest(
    const std::string &file, const std::string &filter, const std::string &title, int buttonLabel);
int ConfirmPopup(const std::string &title, const std::string &message);
int FileSelectPopup(const FileSelectRequest &req, std::string *path);
// The save dialog without holding up a loop that runs (RUN goes on while the user chooses):
// returns at once and calls `done` from the event loop with the result of FileSelectPopup and
// the path; 1 is an existing file the user has agreed to replace. `defaultSuffix` is added to a
// name typed without one. With popup hooks installed, `done` runs before this returns.
void FileSelectPopupLater(const FileSelectRequest &req, const std::string &defaultSuffix,
    std::function<void(int result, const std::string &path, int filter)> done);

// --- dates, directories (array and text files: textfile.h) ---
int GetProjectDir(std::string *dir);
void SetProjectDir(const std::string &dir); // where the program's files are looked up
std::string DateStr();                      // MM-DD-YYYY
std::string TimeStr();                      // HH:MM:SS

// A ring, numeric or slider takes the mouse wheel only while it has the keyboard focus (from a
// click or Tab); otherwise the wheel goes on to the window, which scrolls. Every control the
// panels make has it; a window of the program's own with such controls calls it for each.
void GuardWheel(QWidget *w);

// --- access for tests (QTest events on the real widgets) ---
QWidget *PanelWidget(int panel);
QWidget *CtrlWidget(int panel, int control);
// Name of the callback bound to a control, "" when none.
std::string CtrlCallbackName(int panel, int control);
// Sees every event on its way to a control or panel callback (control 0: the panel's own).
using EventObserver = std::function<void(int panel, int control, int event)>;
void SetEventObserver(EventObserver observer);
