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
int CC_CheckStep1(CTRL_CALLBACK_ARGS);
int CC_CheckStep2(CTRL_CALLBACK_ARGS);
int CC_ButtonAcceptObject1(CTRL_CALLBACK_ARGS);
int CC_ButtonAcceptObject2(CTRL_CALLBACK_ARGS);
int CC_ButtonSaveCalValues(CTRL_CALLBACK_ARGS);
int CC_DiscardCalibration(CTRL_CALLBACK_ARGS);
void ActivateCalibration();

// --- linear fit (linfit.cpp) ---
int CC_ButtonDoFit(CTRL_CALLBACK_ARGS);
int LinFit(const double *x, const double *y, int n, double *fitted, double *slope,
    double *intercept, double *mse);

// --- X-FLASH table (xflash.cpp) ---
int CC_WriteXFLASH(CTRL_CALLBACK_ARGS);
int CC_ReadXFLASH(CTRL_CALLBACK_ARGS);
int ClearXFLASH(); // 1 when the sensor answered the erase, 0 on time-out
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
