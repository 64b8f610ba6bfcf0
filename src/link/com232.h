// The serial link to the sensor: frames, the receive handshake, connection start-up,
// identification, packet mapping, parameter transfer, data blocks and the parameter file.
#pragma once

#include "link/status.h"
#include "platform/boundedtext.h"
#include "platform/callback.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// --- constants ---
constexpr double TIMEOUT = 1.5; // reply time-out of every exchange and the port time-out
constexpr int RAM = 1;          // memory selectors of the parameter transfer
constexpr int EEPROM = 2;
constexpr int DATFILE = 3;     // the parameter file
constexpr int YOFFSET = 32767; // zero point of the sensor's offset word
constexpr std::uint16_t SYNC_REQUEST = 0x0055;
constexpr std::uint16_t SYNC_REPLY = 0x00AA;
constexpr std::uint16_t XFLASH_ERASE_PATTERN = 0x5AA5; // all 15 data words of an erase request

enum SensorCommand : std::uint16_t {
    CMD_SEND_RAM = 1,
    CMD_GET_RAM = 2,
    CMD_SEND_EEPROM = 3,
    CMD_GET_EEPROM = 4,
    CMD_ECHO = 5,
    CMD_TEACH = 6,
    CMD_VERSION = 7,
    CMD_GETRAW = 8,
    CMD_DATA64 = 9,
    CMD_HARDWARE = 10,
    CMD_RESET_MAXMIN = 11,
    CMD_CALIB = 12,
    CMD_SAVE_AUTOTHD = 13,
    CMD_RECORD = 18,
    CMD_XFLASH_CLEAR = 101,
    CMD_XFLASH_WRITE = 102,
};

// Wait conditions of the reply wait.
enum WaitCondition {
    REPLY_FOR_1, // until a normal reply (rx_flag 1) that IsAnswerTo the request
    REPLY_ANY,   // until any reply; the sender then requires its kind (TurnAwayReply if not)
    REPLY_FOR_8, // until a raw measurement frame (rx_flag 8) that IsAnswerTo the request
};

// --- frames and the receive handshake ---
extern char szWriteBuf[4096]; // transmit buffer; a request occupies bytes 0..35
extern char szReadBuf[4096];  // receive buffer; the last reply or raw answer starts at 0
extern std::uint16_t pp[16];  // the packet between frames and program variables
extern int rx_flag;           // 0 nothing yet, 1 normal reply, 8 raw frame, 18 recorder frame
extern int graph_flag;        // set by every received frame; the RUN loop clears it
extern int stop_flag;         // 0 while a loop runs; 1 idle/stop; recorder: 2 done, 3 time-out
extern int nBytesW;           // bytes written by the last request
extern int nBytesR;           // bytes read by the last raw read
extern int eventMask;         // mask of the receive notification
extern int rx_handback;       // set by a hand-back to RUN: ends RUN's wait for its raw frame

// --- connection ---
extern int com;                  // COM port number in use
extern const char *stderrName;   // the program's name before what it tells on stderr
extern BoundedText<72> szStatus; // status text, shown on PA_STATUS
extern std::string szVersion;    // firmware text (at most 36 characters)

// --- identification (hardware reply words) ---
extern std::uint16_t ccdtype;       // sensor model code
extern std::uint16_t ccdmaxpixel;   // pixels of the CCD line (stored only)
extern std::uint16_t ccdresolution; // resolution code (stored only)
extern std::uint16_t pcbtype;       // board type; 0 reads the firmware text word by word
extern std::uint16_t ccdvirtpixel;  // (sub)pixel coordinate range of edges, setpoint, graphs
extern std::uint16_t ccdsubpixel;   // sub-pixel count; x range of the X-FLASH progress
extern std::uint16_t ccdpixB;       // first pixel of the line (stored only)
extern std::uint16_t ccdpixE;       // last pixel of the line (stored only)
extern std::uint16_t softversion;   // firmware version number
extern std::uint16_t hwtype;        // hardware type code
extern std::uint16_t adcmax;        // video full scale as reported
extern std::uint16_t pixB;          // lowest allowed E-BEG/E-END
extern std::uint16_t pixE;          // highest allowed E-BEG/E-END
extern std::uint16_t ADCMAX;        // video full scale used by graphs and percentages
extern std::uint16_t HWTYPE;        // 1 or 3 once a model row has been applied
extern double xArray[256];          // x position of each video sample on the pixel axis

// --- measurement values decoded from raw and recorder frames ---
extern std::uint16_t Ledge, Redge; // edge positions
extern std::uint16_t Mvalue;       // measurement value in pixel
extern std::uint32_t umValue;      // measurement value in µm
extern std::uint16_t tol;          // tolerance reported by the sensor
extern std::uint16_t edcnt;        // number of edges found
extern std::uint16_t mvstart, mvend;
extern std::uint16_t dynpow, anaMax, anaMin, instate, videoMax, helpvar;

// --- parameter transfer and data blocks ---
extern int target;                    // selected memory: RAM, EEPROM or DATFILE
extern int src_flag;                  // data block source: 0 video signal, 1 EEPROM threshold
extern std::uint16_t adcbuf[256];     // video signal
extern std::uint16_t thdArrayEE[256]; // threshold curve as stored in the sensor's EEPROM
extern std::string file_name;         // path chosen last (parameter or linearisation file)

// --- frames (frames.cpp) ---
// Word i of a frame or raw answer, high byte first.
inline std::uint16_t GetWord(const char *buf, int word)
{
    return std::uint16_t((std::uint8_t(buf[2 * word]) << 8) | std::uint8_t(buf[2 * word + 1]));
}
inline void PutWord(char *buf, int word, std::uint16_t v)
{
    buf[2 * word] = char(v >> 8);
    buf[2 * word + 1] = char(v & 0xFF);
}

void FillTxBuf(std::uint16_t command, std::uint16_t argument, const std::uint16_t *values);
int GetRxBuf36();
// Reply kind told by a reply's command word: 8 raw frame, 18 recorder frame (18 or 19), else 1.
int ReplyKind(std::uint16_t commandWord);
void RX_Receive_Function(int port, int mask, void *callbackData);
void InstallRxCallback(); // the standard receive notification on com
void RemoveRxCallback();
bool RxCallbackInstalled(); // off while a raw answer is read
// Whether the reply frame can be the answer to a request with this command code (the one rule
// every reply wait applies; what it assumes is told at its definition).
bool IsAnswerTo(std::uint16_t command, const char *frame);
// The reply wait. Clear rx_flag, write the request from szWriteBuf, then call it: the request's
// command word (word 1 of szWriteBuf when the wait starts) says which replies can answer it.
// Polls rx_flag against TIMEOUT while processing events and returns 1 once the condition is met;
// pp then holds the reply's data words, szReadBuf the frame and rx_flag its kind. For "for 1" and
// "for 8" other replies are turned away (rx_flag back to 0, pp as before) and the wait goes on.
// On a time-out it returns 0 only once the line has been quiet (AwaitQuietLine), with rx_flag 0
// and pp as it was; the answer may still come later (see AwaitLateAnswer).
// With `lost`, a port that goes away under the wait ends it at once and sets *lost (the loss has
// its own status text); without it the wait runs into its time-out as with an absent sensor.
int WaitForReply(WaitCondition condition, bool *lost = nullptr);
// Raw answers: polls the input queue until count bytes wait or TIMEOUT has passed, and returns
// the number waiting (fewer than count: timed out or lost). Once count bytes are there it waits
// a few byte times more (unless settle is false), so more than count means bytes came that are
// not the answer. After a time-out it returns once the line has been quiet. `lost` as for
// WaitForReply.
int WaitForInQLen(int count, bool *lost = nullptr, bool settle = true);
// For a sender whose "any" wait brought a reply it cannot take: rx_flag back to 0, pp as it was
// before the wait, and LastReplyFault names the reply.
void TurnAwayReply();
// Waits until the line has been quiet for 0.2 s (at most TIMEOUT), throwing away what arrives:
// the rest of an answer that is on its way goes by.
void AwaitQuietLine();
// After a time-out the sensor may still answer the request given up on, seconds late. A sender
// whose request such an answer could be taken for (the same command, or a raw answer counted by
// its bytes) calls this before it flushes and writes: within 3.5 s of the request given up on it
// throws away what arrives until then, or, once something came, until the line has been quiet
// for 0.2 s. Later, or after no time-out, it returns at once.
void AwaitLateAnswer();
void ForgetLateAnswer(); // a port opened anew: nothing late can come on it
// What came instead of the answer during the last wait that failed (or was turned away).
enum ReplyFault {
    FAULT_NOTHING,     // not a byte
    FAULT_NO_SYNC,     // bytes, but no reply sync word
    FAULT_INCOMPLETE,  // a frame began but never became whole
    FAULT_OTHER_REPLY, // a frame that is not the answer
};
// `text` gets a few words for a status line ("" for FAULT_NOTHING).
ReplyFault LastReplyFault(std::string *text = nullptr);
// Reads the n waiting bytes into szReadBuf, at most its size; the count read goes to nBytesR.
int ReadWaitingBytes(int n);

// --- connection start-up (connect.cpp) ---
constexpr int START_COM = 1; // the port start-up opens
// A head start for the InitRS232 that follows: the port is opened and set up and the dummy byte
// written, with nothing shown or said but the adapter's latency lines on stderr, so that the
// line settles while the rest of start-up is set up. Sets com to the port.
void OpenLineAhead(int port);
// The next call on that port goes on from the dummy byte (its status shown now, the pause after
// it counted from when it went out); a port that did not open is opened again and reported here.
// 1 when the line, the identification, both RAM frames, the stored threshold curve and the
// firmware text all came; else 0 with the status line saying what failed.
int InitRS232(int port);
int WriteDummyByte(int port);
int CheckComLine(int port);
int GetVERSIONInfo();
// The status line after a reconnect: what start-up ended with (outcome), after the port it came
// back on.
std::string ReconnectText(int port, const std::string &device, const std::string &outcome);
// What start-up tells on stderr besides the status line, prefixed with the program's name.
void TellStderr(const std::string &text);
// The status line for an adapter latency timer that start-up could not lower: how to set it,
// within maxLen characters (the file's path shortened first).
std::string LatencyStatusText(int ms, const std::string &file, std::size_t maxLen);
// A firmware text from the wire: up to the first NUL, never past count bytes, control bytes
// shown as '?'.
std::string FirmwareText(const char *bytes, int count);

// --- identification (ident.cpp) ---
int GetHARDWAREInfo();
// The known model of the ccdtype the sensor reported, nullptr for an unknown one.
const SensorModel *IdentifiedModel();
// Its name as its first text line has it ("T-VEX-MR-M1"), "unknown" for nullptr.
std::string ModelName(const SensorModel *model);

// --- packet mapping (packets.cpp) ---
int FrameWord(std::uint16_t frame, int i); // the parameter word that data word i of a frame is
void CopyVarsToPP(std::uint16_t frame);
void CopyPPtoVars(std::uint16_t frame);
void CopyPPtoRAW36();
void CopyPPtoRAW18();

// --- parameter transfer (transfer.cpp) ---
// 1 when the frame came (always for DATFILE, whose file the caller has read).
int PushGET(int source, std::uint16_t frame);
void PushSEND(int memory, std::uint16_t frame);
// After a SEND of both frames: reads them back from that memory and compares them with the
// parameter set's words; szStatus and the status line get the outcome. 1 when both read back
// as sent.
int VerifySEND(int memory);
// Both parameter frames (RAM or EEPROM) as one exchange, as the GET button, start-up and the
// teach read-back read them: frame 1 is asked only once frame 0 came, and the set takes them only
// when both came; otherwise nothing of either is taken and the status line names the frame that
// did not come. The pages are refreshed after it either way. DATFILE: the two PushGET calls of a
// file read. 1 when both frames came.
int PushGETFrames(int source);
// The GET exchange of one frame without taking it into the parameter set: its 15 data words
// into `words`; 1 when the sensor answered. showWaiting: the waiting text of PushGET.
int ReadFrameWords(int memory, std::uint16_t frame, std::uint16_t *words, bool showWaiting = false);
// The SEND exchange of one frame with these 15 data words; 1 when all 36 bytes were written.
int WriteFrameWords(int memory, std::uint16_t frame, const std::uint16_t *words);
// Reads both frames back from the memory they were sent to and compares them with the words
// sent; szStatus gets the outcome. Frame 1 is read only once frame 0 came, and what came is noted
// as the sensor's only when both did. 1 when both read back as sent.
int VerifyFrames(int memory, const std::uint16_t *sent0, const std::uint16_t *sent1);

// --- teach (teach.cpp) ---
// The teach request with the parameter set's frame 0 (its setpoint, word 9), the reply, then
// both frames read back from RAM. 1 when the sensor answered and both frames came.
int PushTEACH();

// --- data blocks (datablock.cpp) ---
int ReadData64(int offset, int source);
// The four blocks of one curve (source as for ReadData64), each asked only while the one before
// arrived; 1 when all four did. A curve that does not arrive whole keeps all its previous values.
// The caller removes the receive notification before and installs it again after.
int ReadCurve(int source);
// The threshold curve stored in the sensor's EEPROM into thdArrayEE, with the receive
// notification off meanwhile; 1 when all four blocks arrived.
int ReadStoredThreshold();
// One raw measurement frame: the request (SendGETRAW), then the wait for its answer in pp
// (AwaitGETRAW: 8 when it came, else 0 with stop_flag set and the status line saying why).
// PushGETRAW is the two in a row; VIDEO draws between them.
void SendGETRAW();
int AwaitGETRAW();
int PushGETRAW();

// --- parameter file (parafile.cpp) ---
constexpr int PARAFILE_NUMBERS = 30; // frame 0 data words 0..14, then frame 1 data words 0..14
#ifdef _WIN32
constexpr const char *PARAFILE_EOL = "\r\n"; // line end written; both ends read back
#else
constexpr const char *PARAFILE_EOL = "\n";
#endif
constexpr const char *PARAFILE_DEFAULT = "TVEXpara.cfg";
constexpr const char *PARAFILE_TYPES = "*.cfg";
// Both frames of the parameter set into the file at path (it becomes file_name); 1 on success,
// else 0 and the reason in szStatus and on the status line.
int SaveParaSet(const std::string &path);
// Both frames from the file at path (it becomes file_name) into the parameter set. 1 when
// loaded; a failed read or a malformed file leaves the set unchanged and says why in szStatus.
int LoadParaSet(const std::string &path);
// The file's text for 30 numbers: each in a field 6 characters wide, one per line.
std::string ParaFileText(const std::uint16_t *numbers);
// The 30 numbers of a file's text, low 16 bits each; 0 and the reason when it is malformed.
int ParseParaFile(const std::string &text, std::uint16_t *numbers, std::string *reason);
// Writes safely (WriteWholeFile): the old file stays whole until the new one replaces it. 1 on
// success, else 0 and the reason; *folder names a folder that takes no new file.
int WriteParaFile(const std::string &path, const std::uint16_t *numbers, std::string *reason,
    std::string *folder = nullptr);
// Only a regular file is read; 0 and the reason for anything else or a failed read.
int ReadParaFile(const std::string &path, std::uint16_t *numbers, std::string *reason);

// --- tolerance band (tolerance.cpp) ---
// Tolerance half-widths: the sensor's own in hardware modes 1 and 3, else the parameters.
void ToleranceHalfWidths(int hwMode, int frameTol, int upperPar, int lowerPar, int *U, int *L);
// Tolerance lines around the setpoint, clamped to 1 .. virtPixel - 1.
void ToleranceLines(int setpoint, int U, int L, int virtPixel, int *upper, int *lower);
bool OutOfTolerance(int M, int upper, int lower);
// A measurement value against the tolerance lines, by the rule of the colour: HIGH above the
// upper line, LOW below the lower one, IN on a line or between them.
enum ToleranceState { TOL_IN, TOL_HIGH, TOL_LOW };
int ToleranceStateOf(int M, int upper, int lower);
const char *ToleranceWord(int state); // "IN", "HIGH", "LOW"

// --- line monitor's view of the link ---
// What the link's next read takes, for the monitor: the link sets it before each of its reads.
enum LineRead { LINE_READ_FRAME, LINE_READ_STRAY, LINE_READ_RAW };
extern int lineReadKind; // a LineRead
// The name of a code of the command table ("CMD_GET_RAM"), nullptr for any other code.
const char *CommandName(std::uint16_t code);
