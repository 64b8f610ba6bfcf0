// Context help: a right click on a main control of the main panel or of the two parameter
// pages shows its text in a box beside it, the next right click hides the box again, and a
// click on either box puts both away. Two boxes serve all controls, so a box toggles per box,
// not per control: with the RUN help showing, a right click on STOP hides the box and loads
// the STOP text, and the next one shows it.
#include "link/com232.h"
#include "platform/panels.h"
#include "shell/shell.h"

namespace {

// Where a box opens, in pixels of the main panel.
enum Origin {
    // Used for controls that sit directly on the main panel, where the rectangle already has the
    // coordinates of the boxes.
    OWN,  // beside the control's own rectangle R
    // The boxes belong to the main panel, but a control on a page is measured from the corner of
    // its page, so the page's position has to be added.
    PAGE, // R moved by the page's position P inside the main panel
    // All three graphs open their help at the same spot, whatever their own size and place.
    ROLL, // by the roll graph's rectangle G, whichever of the graphs was clicked
};

// One row per control that has help: which box it uses, where that box opens and what it says.
// ShowCtrlHelp reads the rows and never changes them, so adding help for a control on these panels
// takes only a new row.
struct HelpRow
{
    // The key of the row. It is compared without its panel, so no two rows may have the same
    // number, even if their controls are on different panels.
    int control;
    int box;
    Origin origin;
    // With 1 the box starts at the right edge of the control, with 0 at its left edge, and with -1
    // one width before it.
    int widthSign; // left = left of R (or G) + widthSign x its width + dx
    // Fixed distances in pixels; a negative dy lifts the box above the top of the control.
    int dx, dy;    // top = top of R (or G) + dy
    const char *text;
    // Stays null in rows whose text fits every firmware, and null means that the normal text is
    // used.
    const char *oldFirmwareText = nullptr; // firmware 3.02 and older
};

// Compared with softversion inclusively: 302 still gets the old text, 303 the new one.
constexpr int OLD_FIRMWARE = 302; // its one tolerance value stands for both limits

// Shared by the rows of the video graph and the bar graph, so an edit here changes the help of
// both.
const char *const VIDEO_GRAPH_TEXT = "VIDEO-GRAPH-WINDOW:\n"
                                     "Visualizes the actual video signal\n"
                                     "of the CCD-sensor. The video signal\n"
                                     "represents the analog-value of each pixel.\n"
                                     "Because of the limited baudrate of the\n"
                                     "serial RS232 interface, the graph is\n"
                                     "refreshed slowly.\n";

// The order has no meaning as long as each control appears once. Most boxes open to the right of
// their control. The one for PA_NEDITEdgeRight opens to the left: with its left edge at 600 and a
// width of 50, the box starts at 600 - 50 - 100 = 450. Only PARA1_NEDITTolerance carries a second
// text for old firmware.
const HelpRow helpRows[] = {
    { PA_BTNRun, PA_HELPTEXT1, OWN, 1, 10, -10,
        "RUN-BUTTON:\n"
        "Start the continuosly serial RS232-data-\n"
        "transfer between PC and T-VEX sensor...\n"
        "A frame of 16 meas.-values is transferred!" },
    { PA_BTNStop, PA_HELPTEXT1, OWN, 1, 10, -10,
        "STOP-BUTTON:\n"
        "Stops the serial RS232-data-transfer\n"
        "between PC and T-VEX sensor." },
    { PA_BTNVideo, PA_HELPTEXT1, OWN, 1, 10, -10,
        "VIDEO-BUTTON:\n"
        "Transfer video-signal (pixel information)\n"
        "= intensity profile at CCD-line, via\n"
        "serial communication interface to PC." },
    { PA_ButtonReset, PA_HELPTEXT1, OWN, 1, 10, -10,
        "RESET-BUTTON:\n"
        "Reset the actual maxima und minima\n"
        "values at the T-VEX-hardware.\n"
        "No software/hardware reset is done !" },
    { PA_TOGGButtonZoom, PA_HELPTEXT1, OWN, 1, 10, -10,
        "ZOOM-TOGGLE-BUTTON:\n"
        "Activate / Deactivate automatic\n"
        "zoom function for y-axis of \n"
        "measurement-values. RUN-mode" },
    { PA_DropDCom, PA_HELPTEXT2, OWN, 1, 20, -90,
        "DROP-DOWN-CONNECT:\n"
        "Select the port-number of the serial RS232 comunication interface of the PC.\n"
        "\n"
        "The port-number can be found under:\n"
        "<Start>/System-Settings/Hardware/..." },
    { PA_BTNSend, PA_HELPTEXT1, OWN, 1, 20, -20,
        "SEND-BUTTON:\n"
        "Send parameter-frame to EEPROM- or\n"
        "RAM-memory of the T-VEX-sensor!" },
    { PA_BTNGet, PA_HELPTEXT1, OWN, 1, 20, -20,
        "GET-BUTTON:\n"
        "Get parameter-frame of T-VEX sensor\n"
        "from EEPROM- or RAM-memory ..." },
    { PA_BTNCompare, PA_HELPTEXT1, OWN, 1, 10, -20,
        "COMPARE-BUTTON:\n"
        "Reads the parameter-frames from RAM and\n"
        "EEPROM of the T-VEX-sensor and shows them\n"
        "beside a parameter-file and the panels.\n"
        "Differences are highlighted." },
    { PA_BTNMonitor, PA_HELPTEXT1, OWN, 1, 10, -90,
        "LINE-MONITOR-BUTTON:\n"
        "Shows every frame sent to and received\n"
        "from the T-VEX-sensor with its time and\n"
        "command, and every stray byte on the\n"
        "serial RS232-line." },
    { PA_NEDITEdgeLeft, PA_HELPTEXT1, OWN, 1, 10, -20,
        "E-BEG:\n"
        "Set evaluation begin at the T-VEX sensor\n"
        "Evaluation starts with this pixel ..." },
    { PA_NEDITEdgeRight, PA_HELPTEXT1, OWN, -1, -100, -20,
        "E-END:\n"
        "Set evaluation end at the T-VEX sensor\n"
        "Evaluation ends with this pixel ..." },
    { PA_ROLLGRAPH, PA_HELPTEXT2, ROLL, 0, 80, 40,
        "ROLL-GRAPH-WINDOW:\n"
        "Visualizes the actual measurement value\n"
        "in pixel. The Graph is displayed in a\n"
        "'roll-mode', the latest value is rolling from\n"
        "the left (index=100) to the right.\n"
        "The baudrate of the serial rs232-interface\n"
        "limits the update-rate of this graph." },
    { PA_VIDEOGRAPH, PA_HELPTEXT2, ROLL, 0, 80, 40, VIDEO_GRAPH_TEXT },
    { PA_BARGRAPH, PA_HELPTEXT2, ROLL, 0, 80, 40, VIDEO_GRAPH_TEXT },
    { PARA1_DROPevalmode, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "EVALUATION-MODE:\n"
        "Drop-down element to select an\n"
        "evaluation mode at the T-VEX-sensor." },
    { PARA1_DROPhardware, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "HARDWARE OPERATION-MODE:\n"
        "Drop-down element to enable or disable \n"
        "harware components e.g. the button or\n"
        "potentiometer at the T-VEX-housing." },
    { PARA1_DROPtrigmode, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "TRIGGER-MODE:\n"
        "Select a trigger-mode at the T-VEX-sensor.\n"
        "For external-modes use <pin3/green>\n"
        "of 8-pole. fem. connector.\n"
        "Apply active HIGH-voltage at <pin3/green>." },
    { PARA1_DROPpolarity, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "POLARITY:\n"
        "Drop-down element to change the polarity\n"
        "(0V,+24VDC) of the digital outputs OUTx,\n"
        "of the T-VEX-sensor." },
    { PARA1_DROPaverage, PA_HELPTEXT2, PAGE, 1, 20, -10,
        "AVERAGE:\n"
        "Number of CCD-scans which are stored\n"
        "in a ring-buffer. On each main-loop-cycle\n"
        "a mean-value is calculated out of the\n"
        "the ring-buffer.\n"
        "The switching frequency is not reduced!\n"
        "Averaging affects the analog output\n"
        "voltage (lowpass-behaviour)." },
    { PARA1_DROPanaMode, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "ANALOG-OUT:\n"
        "Drop-down element to preset the mode\n"
        "of the analog output. The analog-output\n"
        "is connected to /pin8/red/8-pole socket." },
    { PARA1_NEDITToleranceUP, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "TOLERANCE-HIGH:\n"
        "Numerical input field to preset the upper\n"
        "tolerance limit in [pixel] at the hardware." },
    { PARA1_NEDITTolerance, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "TOLERANCE-LOW:\n"
        "Numerical input field to preset the lower\n"
        "tolerance limit in [pixel] at the hardware.",
        "TOLERANCE-VALUE:\n"
        "Numerical input field to preset the lower\n"
        "and upper tolerance limit in [pixel] \n"
        "at the hardware." },
    { PARA2_SLIDEpower, PA_HELPTEXT1, PAGE, 1, 160, -10,
        "POWER:\n"
        "With this slider, the power of the light-\n"
        "source at the T-VEX-sensor can be set." },
    { PARA2_SLIDEVideoThreshold, PA_HELPTEXT1, PAGE, 1, 35, -10,
        "V-THD:\n"
        "With this slider, the video-threshold for\n"
        "the calculation of the edges can be set.\n"
        "It is displayed by the green horiz. line!" },
    { PARA2_BINSWopmode, PA_HELPTEXT1, PAGE, 1, 65, -10,
        "CCD-OPERATION-MODE:\n"
        "With this binary-switch the operation mode for\n"
        "the ccd-cmos receiver is set." },
    { PARA2_DROP_Filtertype, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "DIGITAL-FILTER:\n"
        "Activate/Deactivate digital filtering of the\n"
        "video-signal.\n"
        "A moving average of 3rd, 5th or 7th order \n"
        "is applied to the video-data." },
    { PARA2_DROPvthdmode, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "VIDEO-THD-MODE:\n"
        "FIXED: Horizontal video-threshold is used. \n"
        "AUTO:  Video-threshold is calculated from\n"
        "the intensity profile." },
    { PARA2_CBTNSaveThreshold, PA_HELPTEXT1, PAGE, 1, 165, -10,
        "SAVE V-THD:\n"
        "With this button the actual video-threshold\n"
        "is stored to the EEPROM of the sensor.\n"
        "ATTENTION: LIGHT-MEASURING \n"
        "SECTION MUST BE FREE !" },
    { PARA2_CBTNGetThreshold, PA_HELPTEXT1, PAGE, 1, 20, -10,
        "GET V-THD:\n"
        "With this button the actual video-threshold\n"
        "is read from the EEPROM of the sensor and \n"
        "displayed as a green graph in the \n"
        "graphical user interface." },
    { PARA2_ButtonTeach, PA_HELPTEXT1, PAGE, 0, 100, -10,
        "TEACH-BUTTON:\n"
        "Start teach procedure at T-VEX-sensor.\n"
        "The actual pixel-position == teach value" },
};

// Returns a pointer into the static table, so it stays valid and must not be freed; null means
// that the control has no help.
const HelpRow *findRow(int control)
{
    // A plain search from the top is enough for a table of this size that is read once per click.
    // The first match wins, so a second row for the same control would never be shown.
    for (const HelpRow &row : helpRows)
        if (row.control == control)
            return &row;
    return nullptr;
}

// Hides both boxes without asking which one is showing. The next ShowCtrlHelp then finds its box
// hidden and shows it, so after this a single right click is enough.
void hideBoth()
{
    SetCtrlAttribute(pPA, PA_HELPTEXT1, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_HELPTEXT2, ATTR_VISIBLE, 0);
}

// Common handler of the two boxes. It does not need to know which box was clicked, because a click
// on one puts both away.
int helpBox(int event)
{
    if (event == EV_LEFT_CLICK || event == EV_RIGHT_CLICK)
        hideBoth();
    // Returned for every event, including those that are ignored here.
    return 0;
}

} // namespace

// Returns 1 when the control has a row, even if the click only hid the box, and 0 when it has
// none, so the caller can tell whether the click was used. Only the row's own box is touched: help
// in PA_HELPTEXT1 stays open when a control that uses PA_HELPTEXT2 is clicked.
int ShowCtrlHelp(int panel, int control)
{
    // Looked up before anything is moved, so a click on a control without help leaves an open box
    // as it is.
    const HelpRow *row = findRow(control);
    if (!row)
        return 0;
    // Start at zero so the sums below are defined even if a query stores nothing.
    int top = 0, left = 0, height = 0, width = 0;
    // For a graph row the clicked control is left out of the calculation; the rectangle comes from
    // the roll graph on the main panel.
    if (row->origin == ROLL)
        GetCtrlBoundingRect(pPA, PA_ROLLGRAPH, &top, &left, &height, &width);
    else
        GetCtrlBoundingRect(panel, control, &top, &left, &height, &width);
    // A page at left 200 and top 60, with a control at left 30, top 40 and width 80, gives 230 and
    // 100. With a widthSign of 1, a dx of 20 and a dy of -10, the box opens at left 330 and top
    // 90.
    if (row->origin == PAGE) {
        int pageLeft = 0, pageTop = 0;
        GetPanelAttribute(panel, ATTR_LEFT, &pageLeft);
        GetPanelAttribute(panel, ATTR_TOP, &pageTop);
        left += pageLeft;
        top += pageTop;
    }
    // Position and text are set on every call, also on the one that hides the box.
    SetCtrlAttribute(pPA, row->box, ATTR_LEFT, left + row->widthSign * width + row->dx);
    SetCtrlAttribute(pPA, row->box, ATTR_TOP, top + row->dy);
    int visible = 0;
    // The state is read back from the control and not kept in a variable, so it also holds after
    // hideBoth has run in between.
    GetCtrlAttribute(pPA, row->box, ATTR_VISIBLE, &visible);
    SetCtrlAttribute(pPA, row->box, ATTR_VISIBLE, visible ? 0 : 1);
    // Both conditions are needed: without a second text in the row, old firmware gets the normal
    // one and no null pointer reaches SetCtrlVal.
    const bool old = row->oldFirmwareText && softversion <= OLD_FIRMWARE;
    SetCtrlVal(pPA, row->box, old ? row->oldFirmwareText : row->text);
    return 1;
}

// Two entry points with the same body, because the callback table binds a separate name for each
// box.
int CC_HelpText1(int, int, int event, void *, int, int) { return helpBox(event); }
int CC_HelpText2(int, int, int event, void *, int, int) { return helpBox(event); }
