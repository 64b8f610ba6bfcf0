// The data recorder: timed recording of measurement samples into the recorder file.
#pragma once

#include "platform/callback.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern std::string rec_fname; // full path of the recorder file

// stop_flag of a recording that ended because the recorder file could not be written (next to
// 1 stopped, 2 completed, 3 reply time-out).
constexpr int REC_FILE_ERROR = 4;

// --- recording (recording.cpp) ---
int CC_CBTNStartRecord(CTRL_CALLBACK_ARGS);
int CC_PICBTNStopRecord(CTRL_CALLBACK_ARGS);
int CC_NUMsample(CTRL_CALLBACK_ARGS);
int CC_NUMinctime(CTRL_CALLBACK_ARGS);
// Shows a span of seconds in REC_DAYS, REC_HOURS, REC_MINUTES and REC_SECONDS.
void CalcRecTime(long long seconds);

// --- recorder file (recfile.cpp) ---
// Opens rec_fname for the recording (OpenRecFile) and appends lines 1 to 7 of the file for this
// RS-232 mode, one append per item. 1 when all of them are in the file; 0 at the first that is
// not, with the reason in *why.
int writeFileHeader(std::uint16_t mode, std::string *why = nullptr);
// Appends one sample line to the open file. 1 when the whole line is in the file, else 0 and
// the reason.
int AppendSampleLine(std::int32_t mvalue, std::int32_t ledge, std::int32_t redge,
    std::int32_t edges, std::int32_t um, std::string *why = nullptr);
int CC_PICBTNrecfile(CTRL_CALLBACK_ARGS);

// --- file services of the recorder (recfile.cpp; standard library only) ---
// Opens the recording's file for the recording's length: one descriptor, created when missing,
// appended to; what is no regular file (a folder, a FIFO, a device) is turned down without
// blocking. 1 on success, else 0 and the reason.
int OpenRecFile(const std::string &path, std::string *why);
// Appends to the open file. Every byte goes to the system at once, so a killed program leaves
// every counted line; first the path is checked to still name the opened file, so a file
// deleted, renamed or replaced is noticed at the next line. An append the system took only in
// part is cut off again, so the file keeps whole lines. 1 when every byte is in the file, else 0
// and the reason.
int AppendRecFile(std::string_view bytes, std::string *why);
// 1 while the path still names the opened file; else 0 and the reason.
int CheckRecFile(std::string *why);
void CloseRecFile();
// Deletes the file; 1 on success, else 0 and the system's reason.
int RemoveRecFile(const std::string &path, std::string *why);

// --- the file format (pure; recfile.cpp) ---
struct RecHeaderValues
{
    std::string date, time;       // DateStr, TimeStr
    double increment = 0.0;       // REC_NUMinctime as shown, whatever the mode uses
    std::uint16_t samples = 0;    // REC_NUMsample
    std::uint32_t slopeWord = 0;  // parameter words 30/31: µm per pixel times 1024
    std::uint32_t offsetWord = 0; // parameter words 32/33: µm plus YOFFSET
    std::uint16_t mode = 0;       // RS-232 output mode; selects the column header
};
// The header appends in file order (labels and values separate), Windows-1252, "\r\n".
std::vector<std::string> RecHeaderItems(const RecHeaderValues &v);
// The column header line by RS-232 mode.
const char *RecColumnHeader(std::uint16_t mode);
// One sample line: the five values, tab separated, "\r\n".
std::string RecSampleLine(std::int32_t mvalue, std::int32_t ledge, std::int32_t redge,
    std::int32_t edges, std::int32_t um);
// A plain decimal without exponent, as short as reads back to the same value.
std::string RecDecimal(double v);
std::string RecDecimal(float v);
// Texts of a failed write: the status line (at most 72 characters, the path shortened at its
// front when needed) and the status box (the file name only).
std::string RecWriteErrorStatus(const std::string &path, const std::string &why);
std::string RecWriteErrorBox(const std::string &path, const std::string &why);

// --- reading a recorder file back, for its replay (recfile.cpp; standard library only) ---
struct RecSample
{
    std::int32_t mvalue, ledge, redge, edges, um; // as the sample line holds them
    bool operator==(const RecSample &) const = default;
};
struct RecFileContent
{
    std::string date, time;       // as the header holds them
    double increment = 0.0;       // the page's time increment when the recording started
    std::uint32_t samples = 0;    // samples asked for (the file may hold fewer)
    std::int32_t offset = 0;      // µm
    double slope = 0.0;           // µm per pixel
    std::uint16_t headerMode = 0; // 2 or 3 for their column headers, 0 for the five columns
    std::vector<RecSample> rows;
};
constexpr std::size_t REC_MAX_REPLAY_SAMPLES = 1000000; // a file with more is not read
// The header and sample lines as writeFileHeader and AppendSampleLine write them (CR LF or LF
// line ends). 1 on success; 0 with the line and what is wrong in *reason.
int ParseRecFile(std::string_view text, RecFileContent *content, std::string *reason);
// Reads and parses the file; 0 with the system's or the parser's reason.
int ReadRecFile(const std::string &path, RecFileContent *content, std::string *reason);
