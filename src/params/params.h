// The parameter set and its defaults, the panel value exchange, the initial panel state and
// the parameter controls.
#pragma once

#include "platform/callback.h"

#include <cstdint>
#include <string>

// Words 0..2 header of the frame being built, 3..17 frame 0, 18..28 and 30..33 frame 1;
// 30/31 the slope and 32/33 the offset as 32-bit values, low word first.
extern std::uint16_t parameter[34];
extern std::string szSoftVersion; // version line of the info box
extern std::string szSoftName;    // program-name line of the info box

// The 32-bit values held in two parameter words, low word first.
std::uint32_t ParamU32(int lowWord);
void SetParamU32(int lowWord, std::uint32_t value);

// --- defaults (initvars.cpp) ---
void InitVars();

// --- panel value exchange (panelvalues.cpp) ---
void GetPanelValues();
void SetPanelValues();
// The range corrections of a received parameter set, applied in place.
void CorrectParameterRanges(std::uint16_t *words, std::uint16_t virtPixel);

// --- initial panel state (initgui.cpp) ---
void InitGUI();

// --- parameter controls (controls.cpp) ---
// The tolerance a control may take around the setpoint, never below 0 nor beyond the line.
std::uint16_t CorrectToleranceUp(int value, int setpoint, int virtPixel);
std::uint16_t CorrectToleranceLow(int value, int setpoint, int virtPixel);
// The evaluation window's limits; *corrected tells whether the value had to be moved.
std::uint16_t CorrectEdgeLeft(int value, int pixBeg, int pixEnd, bool *corrected);
std::uint16_t CorrectEdgeRight(int value, int pixBeg, int pixEnd, bool *corrected);
// A tolerance in pixels as millimetres with the slope word (micrometres per pixel x 1024).
double ToleranceMM(std::uint32_t slope, int pixels);
// Dimming and visibility that follow a mode, shared by the controls and the initial state.
void ApplyHardwareMode(int mode);  // modes 1 and 3 dim both tolerance inputs
void ApplyAnalogOutMode(int mode); // above 1 shows the max/min group and RESET
void ApplyRs232Mode(int mode);     // the time increment only counts while the PC polls (0)
int CC_DROPevalmode(CTRL_CALLBACK_ARGS);
int CC_DROPhardware(CTRL_CALLBACK_ARGS);
int CC_DROPtrigmode(CTRL_CALLBACK_ARGS);
int CC_DROPpolarity(CTRL_CALLBACK_ARGS);
int CC_DROPaverage(CTRL_CALLBACK_ARGS);
int CC_DROPanaMode(CTRL_CALLBACK_ARGS);
int CC_NEDITToleranceUP(CTRL_CALLBACK_ARGS);
int CC_NEDITTolerance(CTRL_CALLBACK_ARGS);
int CC_SLIDEpower(CTRL_CALLBACK_ARGS);
int CC_BINSWopmode(CTRL_CALLBACK_ARGS);
int CC_DROP_Filtertype(CTRL_CALLBACK_ARGS);
int CC_NEDITEdgeLeft(CTRL_CALLBACK_ARGS);
int CC_NEDITEdgeRight(CTRL_CALLBACK_ARGS);
int CC_DROPrs232mode(CTRL_CALLBACK_ARGS);
