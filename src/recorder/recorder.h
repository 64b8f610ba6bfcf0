// The data recorder: timed recording of measurement samples into the recorder file.
#pragma once

#include "platform/callback.h"

#include <cstdint>
#include <string>

extern std::string rec_fname; // full path of the recorder file

// --- recording (recording.cpp) ---
int CC_CBTNStartRecord(CTRL_CALLBACK_ARGS);
int CC_PICBTNStopRecord(CTRL_CALLBACK_ARGS);
int CC_NUMsample(CTRL_CALLBACK_ARGS);
int CC_NUMinctime(CTRL_CALLBACK_ARGS);
void CalcRecTime(int seconds);

// --- recorder file (recfile.cpp) ---
void writeFileHeader(std::uint16_t mode);
int CC_PICBTNrecfile(CTRL_CALLBACK_ARGS);
