// Live views: RUN and VIDEO modes, the roll graph, the video graph with the value displays and
// the position bar graph, and the video threshold.
#pragma once

#include "platform/callback.h"

#include <cstdint>
#include <string>
#include <vector>

struct RecFileContent; // recorder/recorder.h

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
// 0 once the line was lost or a live view or recording ran into its time-out: the measurement
// displays and the tolerance state are greyed and claim no state, and nothing redraws them, until
// the next measurement frame arrives (ShowDisplaysLive).
extern int displays_live;
void ShowDisplaysNotLive();
void ShowDisplaysLive(); // a measurement frame from the sensor is about to be shown
// Background of PA_MVALUE and PA_MVALUE_MM: red out of tolerance, dark green inside.
void SetToleranceColour(int colour);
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
void DrawStoredThreshold(); // the bar graph and the video graph with the threshold curve of the
                            // mode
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

// --- exploring the measurement: pause, markers, statistics, take away, replay ---
extern int pStats;            // statistics window
extern int pReplay;           // replay window
extern int roll_pause;        // 1: the roll graph keeps its picture while RUN goes on
extern int video_pause;       // 1: the video graph keeps its picture while VIDEO goes on
extern double rollShown[600]; // the roll buffer as the roll graph shows it now
extern int replay_flag;       // 1 while a recorder file is replayed in the roll graph

// The roll graph from a buffer laid out as arrayNORM, with the zoomed y range for the toggle.
void PlotRollChart(const double *buffer, int ymin, int ymax);
void PlotLiveRollChart(); // the roll buffer as it is now, with the last frame's zoomed range
void RollShownRange(int *ymin, int *ymax); // the zoomed range of the picture shown
// The video curve of a VIDEO pass from the current signal, by mode and binarising switch.
void PlotVIDEOPass();
// At start-up: the graphs report the user's clicks and keys for the markers.
void InitExplore();
int CC_TOGGPauseRoll(CTRL_CALLBACK_ARGS);
int CC_TOGGPauseVideo(CTRL_CALLBACK_ARGS);
int CC_TOGGStats(CTRL_CALLBACK_ARGS);
int CC_BTNStatsReset(CTRL_CALLBACK_ARGS);
int CC_STATSPANEL(PANEL_CALLBACK_ARGS);

// Statistics of M-VALUE (stats.cpp): Welford's running mean and variance, so a long RUN keeps
// its precision, and the frames per M-VALUE for the histogram over any tolerance band.
struct MeasureStats
{
    std::uint64_t count = 0, inTol = 0, outTol = 0, noEdge = 0;
    double minPx = 0, maxPx = 0, meanPx = 0, m2Px = 0; // pixel
    double minMm = 0, maxMm = 0, meanMm = 0, m2Mm = 0; // mm
    std::uint32_t perValue[65536] = {};                // frames per M-VALUE
};
extern MeasureStats runStats; // since RUN started or since the statistics were reset
void ResetStats(MeasureStats *s);
void AddToStats(MeasureStats *s, std::uint16_t mvalue, double mm, bool outOfTol, bool noEdge);
// Sample standard deviation (n - 1) from the running sum of squares; 0 below two values.
double StatsStdDev(std::uint64_t count, double m2);
struct HistBin
{
    int first, last;     // the M-VALUEs counted, first to last
    std::uint64_t count; // frames
};
// Up to maxBins bins of (nearly) equal width over lower .. upper, each value in exactly one;
// the frames below and above the band go to *below and *above. Returns the number of bins.
int StatsHistogram(const MeasureStats &s, int lower, int upper, int maxBins, HistBin *bins,
    std::uint64_t *below, std::uint64_t *above);
// A RUN frame: into runStats, and the statistics window shows it soon when it is shown.
void StatsTakeFrame(int M, std::uint32_t um, int edges, int upper, int lower);
void ShowStats(); // the statistics window's displays from runStats

// Markers on the roll and video graphs (cursors.cpp).
void InstallMarkerInput(); // the roll and video graphs report clicks and keys from now on
void ClearGraphMarkers();
void RefreshMarkerReadouts(int graph); // after a graph changed: its readout follows, soon
// Readout texts, built from what a graph shows.
std::string RollReadout(const double *shown, int ia, int ib, std::uint32_t slope);
std::string VideoReadout(
    const std::vector<std::vector<double>> &curves, const std::vector<double> &x, int ia, int ib);

// Pictures and data to take away (takeaway.cpp).
// Text of a CSV file: a header line naming each column, then one row per index of the columns;
// numbers in the C locale, fields apart by `sep`, lines end "\r\n".
std::string CsvText(const std::vector<std::string> &header,
    const std::vector<std::vector<double>> &columns, char sep);
// The roll graph's and the video graph's data as the CSV columns (header and columns).
void RollCsvColumns(const double *shown, std::vector<std::string> *header,
    std::vector<std::vector<double>> *columns);
// The video graph's curves as plotted (x of the first; the signal, the threshold, a preview).
void VideoCsvColumns(const std::vector<double> &x, const std::vector<std::vector<double>> &curves,
    std::vector<std::string> *header, std::vector<std::vector<double>> *columns);
// A recording as CSV for analysis (UTF-8, comma, "\r\n"): the header's values as "# key: value"
// lines, then time_s,m_value_px,e_left_px,e_right_px,edges,m_value_um,m_value_mm and one line per
// sample. time_s is empty where the samples came at no set time.
std::string RecordingCsvText(const RecFileContent &f);
bool RecordingIsTimed(const RecFileContent &f);
double RecordingMillimetres(const RecFileContent &f, std::int32_t mvaluePx);
// Writes a file the user chose to take away; "<what> saved: name" or "name not saved: why".
void SaveBytes(const std::string &path, const std::string &bytes, const std::string &what);
// The title of a saved picture: the sensor's model and firmware, the date and the time.
std::string PictureTitle(const std::string &hwInfoFirstLine, const std::string &firmware,
    const std::string &date, const std::string &time);
int CC_BTNSavePicture(CTRL_CALLBACK_ARGS);
int CC_BTNSaveData(CTRL_CALLBACK_ARGS);

// Replay of a recorder file in the roll graph and the value displays (replay.cpp). Nothing of it
// goes to the sensor.
void EndReplay(); // a live view or a recording takes the graphs and displays
int CC_TOGGReplay(CTRL_CALLBACK_ARGS);
int CC_REPLAYPANEL(PANEL_CALLBACK_ARGS);
int CC_BTNReplayOpen(CTRL_CALLBACK_ARGS);
int CC_NUMReplaySample(CTRL_CALLBACK_ARGS);
int CC_BTNReplayFirst(CTRL_CALLBACK_ARGS);
int CC_BTNReplayBack(CTRL_CALLBACK_ARGS);
int CC_TOGGReplayPlay(CTRL_CALLBACK_ARGS);
int CC_BTNReplayNext(CTRL_CALLBACK_ARGS);
int CC_BTNReplayLast(CTRL_CALLBACK_ARGS);
int CC_BTNReplayClose(CTRL_CALLBACK_ARGS);
int CC_BTNReplayExport(CTRL_CALLBACK_ARGS); // the recording replayed, as CSV

// --- line monitor (linemon.cpp) ---
constexpr int LINEMON_LINES = 5000; // lines the monitor keeps; the oldest go first
extern int pLineMon;                // the monitor's window, 0 until it is first opened
// One event on the line as a monitor line without its time. what: COM_TAP_WRITTEN, _READ or
// _FLUSHED; readKind: a LineRead; lastRequest: the command of the last request written, which
// tells what a raw answer is.
std::string LineText(int what, int readKind, int lastRequest, const char *bytes, int n);
void OpenLineMonitor();            // shows the window and puts the tap on the line
void CloseLineMonitor();           // takes the tap off; what was seen stays
int LineMonitorOn();               // 1 while the tap is on the line
void PauseLineMonitor(int paused); // paused: nothing is recorded until resumed
void ClearLineMonitor();
// An event the tap saw on the program's port (the tap itself; public for tests).
void NoteLineEvent(int what, const char *bytes, int n);
int LineMonitorLineCount();
std::string LineMonitorLine(int index); // 0 the oldest kept
// The kept lines to a text file through a temporary file beside it; 1 when written.
int WriteLineMonitorFile(const std::string &path, std::string *reason);
int CC_BTNMonitor(CTRL_CALLBACK_ARGS);
