// The application shell: start-up and shutdown, page switching, context help, info box.
#pragma once

#include "platform/callback.h"
#include "platform/panels.h"
#include "platform/progpanels.h" // the panel handles, UIR_FILE, ShowCtrlHelp, ShowLogo, ShowPage

#include <string>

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

// --- COM port ring (comring.cpp) ---
int CC_DropDCom(CTRL_CALLBACK_ARGS);
void FillComPortRing(); // the COM port ring from the port table, each port with its identity
// A lost port's adapter is back as foundPort: start-up runs on it as if the user had picked it.
void ComReturned(int lostPort, int foundPort);

// --- the window as the core's front end (frontend.cpp) ---
// The status sink onto PA_STATUS and the hooks through which the core's reads reach the panels.
void InstallWindowFrontEnd();

// --- page switching (pages.cpp) ---
int CC_TOGGBTN_Para1(CTRL_CALLBACK_ARGS);
int CC_TOGGBTN_Para2(CTRL_CALLBACK_ARGS);
int CC_TOGGBTN_Recorder(CTRL_CALLBACK_ARGS);
int CC_TOGGBTN_Calib(CTRL_CALLBACK_ARGS);

// --- context help (help.cpp) ---
int CC_HelpText1(CTRL_CALLBACK_ARGS);
int CC_HelpText2(CTRL_CALLBACK_ARGS);

// --- info box (infobox.cpp) ---
void ShowInfoText(
    int bgColour, int textColour, const std::string &text, int left, int top, int pointSize);
