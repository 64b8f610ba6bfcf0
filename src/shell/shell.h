// The application shell: start-up and shutdown, page switching, context help, info box.
#pragma once

#include "platform/callback.h"
#include "platform/panels.h"

#include <string>

extern int pPA;              // main panel
extern int pPara1;           // first parameter page
extern int pPara2;           // second parameter page
extern int pRec;             // recorder page
extern int pCalib;           // calibration page
extern std::string proj_dir; // the user's files: the program's directory when writable, else the
                             // documents folder; file dialogs start here
extern std::string res_dir;  // where the panel resource was found; the logo lies beside it

// The panel resource, looked up beside the program, then in ../share/tvex-razud.
inline constexpr const char *UIR_FILE = "T-VEX-MR-RazavI303.uir";

struct StartOptions
{
    std::string portDevice; // --port DEVICE: that device becomes COM port 1
    bool demo = false;      // --demo: the built-in virtual sensor becomes COM port 1
    std::string screenshot; // --screenshot FILE: save the main window after start-up and end
    std::string liveView;   // --live run|video: start that live view after start-up
};

// Brings the program up, runs the event loop, tears down. 0 after a normal end, -1 when the
// run-time or a panel does not come up (with one line on stderr), 1 when the --screenshot
// picture could not be written.
int WinMain(const StartOptions &options);
// The parts of WinMain, for tests that drive the program step by step.
int LoadPanels();    // 0, or -1 when a panel does not load
void StartProgram(); // project dir, defaults, link, panel state, pages shown
void DiscardPanels();

int CC_PANEL(PANEL_CALLBACK_ARGS);
// Ends the program as closing the main window does, without asking: a running loop stops, the
// port closes, the event loop returns.
void EndProgram();

// The callback table of the panel resource (callbacks.cpp); LoadPanels hands it to the panel
// services.
extern const CtrlCallbackEntry ctrlCallbackTable[];
extern const PanelCallbackEntry panelCallbackTable[];

// --- page switching (pages.cpp) ---
int CC_TOGGBTN_Para1(CTRL_CALLBACK_ARGS);
int CC_TOGGBTN_Para2(CTRL_CALLBACK_ARGS);
int CC_TOGGBTN_Recorder(CTRL_CALLBACK_ARGS);
int CC_TOGGBTN_Calib(CTRL_CALLBACK_ARGS);
void ShowPage(int pagePanel); // the page's toggle on, the others off, only that page shown

// --- context help (help.cpp) ---
int CC_HelpText1(CTRL_CALLBACK_ARGS);
int CC_HelpText2(CTRL_CALLBACK_ARGS);
// Toggles the help box of a control on right click; returns 1 when the control has help.
int ShowCtrlHelp(int panel, int control);

// --- info box (infobox.cpp) ---
void ShowLogo();
void ShowInfoText(
    int bgColour, int textColour, const std::string &text, int left, int top, int pointSize);
