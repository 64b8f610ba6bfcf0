// The parameter set and its defaults, the panel value exchange, the initial panel state and
// the parameter controls.
#pragma once

#include "platform/callback.h"

#include <cstdint>
#include <string>

// Words 0..2 header of the frame being built, 3..17 frame 0, 18..28 and 30..33 frame 1;
// 30/31 the slope and 32/33 the offset as 32-bit values, low word first.
extern std::uint16_t parameter[34];
// The words by name, for code that reads one word outside the parameter tables.
enum ParamIndex {
    PAR_SYNC = 0,       // sync word of the frame being built
    PAR_COMMAND = 1,    // its command code
    PAR_ARGUMENT = 2,   // its argument (frame number, sub-command)
    PAR_POWER = 3,      // light-source power
    PAR_EVALMODE = 6,   // evaluation mode
    PAR_EBEG = 7,       // evaluation begin E-BEG
    PAR_EEND = 8,       // evaluation end E-END
    PAR_SETPOINT = 9,   // setpoint (teach value)
    PAR_TOLUP = 10,     // upper tolerance
    PAR_TOLLOW = 11,    // lower tolerance
    PAR_ANAMODE = 14,   // analog-output mode
    PAR_HWMODE = 16,    // hardware operation mode
    PAR_VTHDMODE = 17,  // video-threshold mode
    PAR_VTHDFIXED = 18, // video threshold for FIXED mode
    PAR_VTHDAUTO = 19,  // video threshold for AUTO mode
    PAR_RS232MODE = 20, // RS-232 output mode
    PAR_SLOPE = 30,     // slope, 32-bit (30 and 31)
    PAR_OFFSET = 32,    // offset, 32-bit (32 and 33)
};
extern std::string szSoftVersion; // version line of the info box
extern std::string szSoftName;    // program-name line of the info box

// The 32-bit values held in two parameter words, low word first.
std::uint32_t ParamU32(int lowWord);
void SetParamU32(int lowWord, std::uint32_t value);

// --- the parameter set without panels (paramset.cpp) ---
// The defaults of the parameter set and the link's state, as a program starts with them.
void InitLinkDefaults();
// One parameter word (two words, low first, for the 32-bit slope and offset) by name.
struct ParamWord
{
    const char *name;
    const char *unit; // Windows-1252
    int word;
    bool wide;
};
extern const ParamWord paramWords[]; // the 28 parameters in frame order, as paramRows
extern const int PARAM_WORDS;

// --- defaults (initvars.cpp) ---
void InitVars(); // InitLinkDefaults, the info box and the panels' initial values

// --- panel value exchange (panelvalues.cpp) ---
void GetPanelValues();
// The words GetPanelValues would take from the panels, into `words` (34, a copy of parameter
// to start from: the words without a control and the other threshold word stay as they are).
void ReadPanelWords(std::uint16_t *words);
void SetPanelValues();
// The range corrections of a received parameter set, applied in place.
void CorrectParameterRanges(std::uint16_t *words, std::uint16_t virtPixel);

// --- the parameter transfer's controls (parapage.cpp) ---
int CC_BTNGet(CTRL_CALLBACK_ARGS);
int CC_BTNSend(CTRL_CALLBACK_ARGS);
int CC_RBTRam(CTRL_CALLBACK_ARGS);
int CC_RBTEeprom(CTRL_CALLBACK_ARGS);
int CC_RBTFile(CTRL_CALLBACK_ARGS);
// SEND with FILE: the save dialog, the overwrite question, then SendParaToFile. 1 when saved.
int SaveParaFile();
// The panels into the parameter set and both frames into file_name; 1 on success, else 0 and
// the reason on the status line.
int SendParaToFile();
// GET with FILE: the load dialog, then both frames from the chosen file into the parameter set.
// 1 when loaded; a failed read or a malformed file leaves the set unchanged and says why in
// szStatus.
int ReadParaFromFile();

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

// --- what the sensor holds (sensorstate.cpp) ---
extern std::uint16_t sensorWords[34]; // each parameter word as last read from or written to
                                      // the sensor (a GET, a verified SEND, TEACH, calibration)
extern bool sensorKnown[34];          // whether sensorWords holds that word yet

// One parameter as the program names it: the word it is (two words, low first, for the
// 32-bit slope and offset) and the control that shows it (none for the words without one).
struct ParamRow
{
    const char *name;
    const char *unit;
    int word;
    bool wide;
    int *panel; // nullptr: no control
    int control;
};
extern const ParamRow paramRows[];
extern const int PARAM_ROWS;
int RowFrame(const ParamRow &row); // the parameter frame that carries it
std::uint32_t RowValue(const ParamRow &row, const std::uint16_t *words);
bool RowDiffers(const ParamRow &row, const std::uint16_t *a, const std::uint16_t *b);
// The value as its control shows it (a ring's label, the slope in micrometres per pixel ...).
std::string RowValueText(const ParamRow &row, const std::uint16_t *words);

// After the panels are loaded: watches the parameter controls and forgets the sensor's words.
void InitSensorState();
// The 15 data words of a frame that the sensor holds, as read back or confirmed.
void NoteSensorFrame(std::uint16_t frame, const std::uint16_t *data);
// One word the sensor reported (the setpoint of a measurement frame, a calibration reply).
void NoteSensorWord(int word, std::uint16_t value);
void ForgetSensorValues(); // another port: nothing is known of that sensor yet
// The parameters whose panel value differs from what the sensor holds (known words only).
int UnsentChangeCount();
// Marks each control whose value is not what the sensor holds, the page toggles of the pages
// with such controls, and the count on PA_UNSENT.
void UpdateUnsentMarks();
// The count line: "3 changes not sent", "1 change not sent", with what is not known yet.
std::string UnsentLineText(int changes, bool frame0Known, bool frame1Known);
// The close question's text for that many unsent changes.
std::string UnsentCloseQuestion(int changes);

// --- compare window (compare.cpp) ---
extern int pCompare; // the compare window, 0 until it is first opened
// RAM, EEPROM, the file and the panels side by side; the row's text and whether it differs
// from the other memory of its pair (RAM with EEPROM, the file with the panels).
enum CompareColumn { CMP_NAME, CMP_UNIT, CMP_RAM, CMP_EEPROM, CMP_FILE, CMP_PANELS, CMP_COLUMNS };
// A link or loop at work: RUN, VIDEO, a recording, or an exchange in whose wait this runs.
bool SensorBusy();
void OpenCompare();                           // shows the window and reads the sensor
void CompareRead();                           // RAM and EEPROM read again
int ComparePickFile(const std::string &path); // a parameter file into the file column
int CompareCopyRamToEeprom();                 // 1 when the EEPROM read back as the RAM set
int CompareLoadFile();                        // 1 when the file went into the panels
void RefreshComparePanels(); // the panels' column follows an edit while the window is open
int CC_BTNCompare(CTRL_CALLBACK_ARGS);
