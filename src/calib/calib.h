// Teach, two-object calibration with its linear fit, and the X-FLASH linearisation table.
#pragma once

#include "platform/callback.h"

#include <cstdint>
#include <string>
#include <string_view>

extern std::uint16_t linArray[2048]; // linearisation table as sent to the X-FLASH

// --- teach (teach.cpp) ---
int CC_ButtonTeach(CTRL_CALLBACK_ARGS);
int CC_NEDITTeach(CTRL_CALLBACK_ARGS);

// --- two-object calibration (calibration.cpp) ---
extern std::int16_t flagstep1; // 1 once object 1 has been accepted
extern std::int16_t flagstep2; // 1 once object 2 has been accepted
extern int calib_flag;         // 0: the next step box change (re)starts the calibration
extern std::uint16_t oldemode; // evaluation mode (word 6) saved at a calibration's first start
extern double pixel[2];        // accepted pixel positions of object 1 and object 2
extern double umeter[2];       // sizes of object 1 and object 2 in micrometres

int CC_CheckStep1(CTRL_CALLBACK_ARGS);
int CC_CheckStep2(CTRL_CALLBACK_ARGS);
int CC_ButtonAcceptObject1(CTRL_CALLBACK_ARGS);
int CC_ButtonAcceptObject2(CTRL_CALLBACK_ARGS);
int CC_ButtonSaveCalValues(CTRL_CALLBACK_ARGS);
int CC_DiscardCalibration(CTRL_CALLBACK_ARGS);
void ActivateCalibration();
// 1 when a slope (micrometres per pixel) and an offset (micrometres) fit the sensor's slope and
// offset words; otherwise 0, and *why (when given) says what is out of range and what the
// sensor can hold, as a status text.
int CheckCalValues(double slope, double offset, std::string *why);

// --- linear fit (linfit.cpp) ---
extern double slopeval;  // fitted slope in micrometres per pixel
extern double interval;  // fitted offset (intercept) in micrometres
extern double mse;       // mean squared error of the fit in square micrometres
extern double zarray[2]; // fitted sizes at the two accepted pixel positions

int CC_ButtonDoFit(CTRL_CALLBACK_ARGS);
// Least-squares line y = slope * x + intercept through n points, the fitted value at each x and
// the mean squared error. 0 on success; -20006 when n < 2, and then nothing is written.
int LinFit(const double *x, const double *y, int n, double *fitted, double *slope,
    double *intercept, double *mse);

// --- X-FLASH table (xflash.cpp) ---
int CC_WriteXFLASH(CTRL_CALLBACK_ARGS);
int CC_ReadXFLASH(CTRL_CALLBACK_ARGS);
// A real sensor erases the 16 pages of its flash before it answers the erase request, which takes
// some seconds; the erase waits this long for that answer (every block waits TIMEOUT).
constexpr double XFLASH_ERASE_TIMEOUT = 10.0;
int ClearXFLASH(); // 1 when the sensor answered the erase, 0 after XFLASH_ERASE_TIMEOUT
// Sends one block of linArray; 1 confirmed with this address and page, 0 time-out, -1 the
// answer confirmed another block.
int WriteXFLASH(std::uint16_t address, std::uint16_t page);
// The request frames in szWriteBuf: the erase (words 3..17 the erase pattern), and a block
// (page, then the 8 values from table index (page - 2) * 256 + address; words 12..17 untouched).
void FillXFLASHClearBuf();
void FillXFLASHWriteBuf(std::uint16_t address, std::uint16_t page);

// --- linearisation file (linfile.cpp) ---
// Results of the table reader other than 0.
enum {
    LIN_NO_FILE = -1,      // the file cannot be opened or read
    LIN_TOO_FEW = -2,      // fewer values than the sensor takes
    LIN_TOO_MANY = -3,     // more values than the sensor takes (a table for another type)
    LIN_BAD_TOKEN = -4,    // something that is not an integer
    LIN_OUT_OF_RANGE = -5, // an integer outside -32768..65535
};
// Reads exactly n integers separated by white space, commas, tabs or line ends (LF or CRLF);
// -32768..-1 are taken as their 16-bit two's complement. 0 with values[0..n-1] filled, or a
// LIN_ result with `why` saying what is wrong and where; values is then left unchanged.
int ParseLinTable(std::string_view text, int n, std::uint16_t *values, std::string *why);
int ReadLinTable(const std::string &path, int n, std::uint16_t *values, std::string *why);
// The status text of a refused file: its name and why, within the status line's 72 characters.
std::string LinFileStatus(const std::string &path, const std::string &why);
// The file dialog and the table into linArray (value + 32767, wrapping): 0 read, 1 cancelled,
// negative a LIN_ result (shown on the status line; linArray unchanged).
int ReadLinDataFromFile();
