// Teach, two-object calibration with its linear fit, and the X-FLASH linearisation table.
#pragma once

#include "platform/callback.h"

#include <cstdint>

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
int ClearXFLASH();
void WriteXFLASH(std::uint16_t address, std::uint16_t page);
int ReadLinDataFromFile();
