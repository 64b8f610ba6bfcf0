// The X-FLASH transfer and the linearisation file it takes, with no panel: the window draws the
// progress through an XFlashDisplay, the command line prints it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern std::uint16_t linArray[2048]; // linearisation table as sent to the X-FLASH

// A real sensor erases the 16 pages of its flash before it answers the erase request, which takes
// some seconds; the erase waits this long for that answer (every block waits TIMEOUT).
constexpr double XFLASH_ERASE_TIMEOUT = 10.0;

// The time increment on the recorder page that shows the transfer's hidden button; the command
// line asks for it as well, so that nobody flashes by accident.
constexpr int XFLASH_SERVICE_CODE = 7351;

// What a front end shows of a transfer as it goes; any member may be nullptr.
struct XFlashDisplay
{
    // The erase has ended (answered or not): the progress starts from nothing.
    void (*started)() = nullptr;
    // A block's outcome (1 confirmed, 0 time-out, -1 another block confirmed) at its table
    // index; complete: the last block of a full table, every block confirmed.
    void (*block)(int index, int result, bool complete) = nullptr;
    // The transfer has failed: the erase unanswered or blocks not confirmed.
    void (*failed)() = nullptr;
};

struct XFlashBlockId
{
    int page;
    int address;
};

// How a transfer ended; its status texts have been shown.
struct XFlashOutcome
{
    bool erased = false; // the sensor answered the erase (else nothing was written)
    int blocks = 0;      // blocks of the table for this hardware type
    int confirmed = 0;   // blocks the sensor confirmed with their own address and page
    std::vector<XFlashBlockId> missed; // blocks sent but not confirmed
    bool sensorGone = false;           // ended early on block time-outs in a row
    bool ok() const { return erased && confirmed == blocks; }
};

// The erase and every block of linArray for the identified hardware type.
XFlashOutcome TransferXFLASH(const XFlashDisplay &display);
int ClearXFLASH(); // 1 when the sensor answered the erase, 0 after XFLASH_ERASE_TIMEOUT
// Sends one block of linArray; 1 confirmed with this address and page, 0 time-out, -1 the
// answer confirmed another block.
int WriteXFLASH(std::uint16_t address, std::uint16_t page, const XFlashDisplay &display = {});
// The request frames in szWriteBuf: the erase (words 3..17 the erase pattern), and a block
// (page, then the 8 values from table index (page - 2) * 256 + address; words 12..17 untouched).
void FillXFLASHClearBuf();
void FillXFLASHWriteBuf(std::uint16_t address, std::uint16_t page);

// --- linearisation file ---
// Results of the table reader other than 0.
enum {
    LIN_NO_FILE = -1,      // the file cannot be opened or read
    LIN_TOO_FEW = -2,      // fewer values than the sensor takes
    LIN_TOO_MANY = -3,     // more values than the sensor takes (a table for another type)
    LIN_BAD_TOKEN = -4,    // something that is not an integer
    LIN_OUT_OF_RANGE = -5, // an integer outside -32768..65535
};
// The number of table values the identified hardware type takes.
int LinTableSize();
// Reads exactly n integers separated by white space, commas, tabs or line ends (LF or CRLF);
// -32768..-1 are taken as their 16-bit two's complement. 0 with values[0..n-1] filled, or a
// LIN_ result with `why` saying what is wrong and where; values is then left unchanged.
int ParseLinTable(std::string_view text, int n, std::uint16_t *values, std::string *why);
int ReadLinTable(const std::string &path, int n, std::uint16_t *values, std::string *why);
// The status text of a refused file: its name and why, within the status line's 72 characters.
std::string LinFileStatus(const std::string &path, const std::string &why);
// The file's table for the identified hardware type into linArray (value + 32767, wrapping):
// 0, or a LIN_ result with *why saying what is wrong (linArray unchanged).
int LoadLinTable(const std::string &path, std::string *why);
