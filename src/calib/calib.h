// Teach, two-object calibration with its linear fit, and the X-FLASH linearisation table.
#pragma once

#include "link/xflash.h"
#include "platform/callback.h"

#include <cstdint>
#include <string>
#include <string_view>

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

// --- X-FLASH table (xflash.cpp): the window's side of link/xflash.h ---
int CC_WriteXFLASH(CTRL_CALLBACK_ARGS);
int CC_ReadXFLASH(CTRL_CALLBACK_ARGS);

// --- linearisation file (linfile.cpp) ---
// The file dialog and the table into linArray (value + 32767, wrapping): 0 read, 1 cancelled,
// negative a LIN_ result (shown on the status line; linArray unchanged).
int ReadLinDataFromFile();
