// Live views: RUN and VIDEO modes, the roll graph, the video graph with the value displays and
// the position bar graph, and the video threshold.
#pragma once

#include "platform/callback.h"

#include <cstdint>

extern std::uint16_t thdArray[256];    // fixed threshold curve
extern std::uint16_t thdArrayDYN[256]; // threshold preview
extern double arrayNORM[600];          // roll buffer: 100 points of 6 traces, interleaved
extern int run_flag;                   // 1 while the RUN loop runs

// --- RUN mode (run.cpp) ---
void PushRUN();
void PushSTOP();
// For a handler that exchanged its own frame while RUN may be running (SEND, RESET, TEACH): call
// it after the exchange. When the RUN loop runs it sends its next request at once (rx_flag 8),
// and nothing that arrived during the handler is drawn as a measurement (graph_flag 0). VIDEO and
// the recorder wait for their own answers and are left alone.
void HandBackToRun();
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
// Background of PA_MVALUE and PA_MVALUE_MM: red out of tolerance, dark green inside.
void SetToleranceColour(int colour);
// A measurement value against the tolerance lines, by the rule of the colour: HIGH above the
// upper line, LOW below the lower one, IN on a line or between them.
enum ToleranceState { TOL_IN, TOL_HIGH, TOL_LOW };
int ToleranceStateOf(int M, int upper, int lower);
const char *ToleranceWord(int state); // "IN", "HIGH", "LOW"
// The state shown: the colour of the measurement displays and the word in PA_TOLSTATE, so the
// state does not rest on the colour alone.
void ShowToleranceState(int state);
// A numeric display, written only when its value changes.
void SetDisplayValue(int panel, int control, double value);
void PlotVIDEOCurve(const std::uint16_t *signal, const std::uint16_t *threshold, const double *x);
int CC_GRAPHVideo(CTRL_CALLBACK_ARGS);
int CC_GRAPHData(CTRL_CALLBACK_ARGS);

// --- video threshold (threshold.cpp) ---
// Reads the stored curve into thdArrayEE (all four blocks, or it keeps its previous values) and
// redraws; 1 when the whole curve arrived.
int GetEEThreshold();
// 1 when the sensor confirmed the save.
int ActivateAutoThdSave(std::uint16_t percent, std::uint16_t filter);
int CC_SLIDEVideoThreshold(CTRL_CALLBACK_ARGS);
int CC_DROPvthdmode(CTRL_CALLBACK_ARGS);
int CC_CBTNSaveThreshold(CTRL_CALLBACK_ARGS);
int CC_CBTNGetThreshold(CTRL_CALLBACK_ARGS);
int CC_TOGGButtonRaw(CTRL_CALLBACK_ARGS);

// --- graph arithmetic (pure; videograph.cpp, rollgraph.cpp, threshold.cpp) ---
struct BarSpan
{
    int x1, x2;
};
// Tolerance half-widths: the sensor's own in hardware modes 1 and 3, else the parameters.
void ToleranceHalfWidths(int hwMode, int frameTol, int upperPar, int lowerPar, int *U, int *L);
// Tolerance lines around the setpoint, clamped to 1 .. virtPixel - 1.
void ToleranceLines(int setpoint, int U, int L, int virtPixel, int *upper, int *lower);
bool OutOfTolerance(int M, int upper, int lower);
int AnalogOutValue(int anaMode, int M, int anaMax, int anaMin);
// Bar-graph position of the object by evaluation mode (before clamping).
int BarPosition(int evalMode, int ledge, int redge);
int ClampBarCursor(int P, int pixBeg, int pixEnd, int virtPixel);
// The red object bar by edge count; 0 when there is none.
int ObjectBar(
    int edgeCount, int mvStart, int mvEnd, int ledge, int redge, int pixEnd, BarSpan *bar);
// The green tolerance bars; returns how many (1 or 2, none in mode 2 without an edge).
int ToleranceBars(
    int evalMode, int edgeCount, int P, int setpoint, int U, int L, int virtPixel, BarSpan bars[2]);
// Roll-graph traces 5 and 6 by analog-output mode.
void AnalogTraces(
    int anaMode, int M, int anaMin, int anaMax, int virtPixel, int *trace5, int *trace6);
// Zoomed y range of the roll graph, clamped to 1 .. virtPixel - 1.
void ZoomRange(int setpoint, int U, int L, int M, int virtPixel, int *ymin, int *ymax);
// value * percent / 100 for every sample.
void ScaleCurve(std::uint16_t *dst, const std::uint16_t *src, int percent);
void FillCurve(std::uint16_t *dst, int value);
// In place: ADCMAX - 1 above the threshold, 0 at or below it.
void BinariseSignal(std::uint16_t *signal, const std::uint16_t *threshold, int adcMax);
