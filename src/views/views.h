// Live views: RUN and VIDEO modes, the roll graph, the video graph with the value displays and
// the position bar graph, and the video threshold.
#pragma once

#include "shell/callback.h"

#include <cstdint>

extern std::uint16_t thdArray[256];    // fixed threshold curve
extern std::uint16_t thdArrayDYN[256]; // threshold preview
extern double arrayNORM[600];          // roll buffer: 100 points of 6 traces, interleaved

// --- RUN mode (run.cpp) ---
void PushRUN();
void PushSTOP();
int CC_BTNRun(CTRL_CALLBACK_ARGS);
int CC_BTNStop(CTRL_CALLBACK_ARGS);
int CC_ButtonReset(CTRL_CALLBACK_ARGS);

// --- roll graph (rollgraph.cpp) ---
void PlotRAWGraph();
int CC_TOGGButtonZoom(CTRL_CALLBACK_ARGS);
int CC_GRAPHRaw(CTRL_CALLBACK_ARGS);

// --- VIDEO mode (video.cpp) ---
void PushVIDEO();
int CC_BTNVideo(CTRL_CALLBACK_ARGS);

// --- video graph (videograph.cpp) ---
void PlotVIDEOBarGraph();
void PlotVIDEOCurve(const std::uint16_t *signal, const std::uint16_t *threshold, const double *x);
int CC_GRAPHVideo(CTRL_CALLBACK_ARGS);
int CC_GRAPHData(CTRL_CALLBACK_ARGS);

// --- video threshold (threshold.cpp) ---
int GetEEThreshold();
int ActivateAutoThdSave(std::uint16_t percent, std::uint16_t filter);
int CC_SLIDEVideoThreshold(CTRL_CALLBACK_ARGS);
int CC_DROPvthdmode(CTRL_CALLBACK_ARGS);
int CC_CBTNSaveThreshold(CTRL_CALLBACK_ARGS);
int CC_CBTNGetThreshold(CTRL_CALLBACK_ARGS);
int CC_TOGGButtonRaw(CTRL_CALLBACK_ARGS);
