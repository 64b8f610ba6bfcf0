// The program's panels as every layer addresses them: the five panel handles, the program's
// directory and the panel resource. Also the few services of the shell that the callbacks of
// the layers below it call (context help, info box, page switching); the shell defines them.
#pragma once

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

// --- the shell's services (shell/) ---
// Toggles the help box of a control on right click; returns 1 when the control has help.
int ShowCtrlHelp(int panel, int control);
void ShowLogo();              // the info box in the top strip of the main panel
void ShowPage(int pagePanel); // the page's toggle on, the others off, only that page shown
