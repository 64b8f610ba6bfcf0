// The X-FLASH linearisation table: a hidden service function that erases the sensor's flash and
// writes the table into it, 32 blocks of 8 values per page. A flash left half written makes the
// sensor measure wrongly for good, so a block counts only when the sensor confirms its own
// address and page, and the end says what really arrived.
#include "link/xflash.h"
#include "link/com232.h"
#include "link/status.h"
#include "params/params.h"
#include "platform/rs232.h"

#include <string>

std::uint16_t linArray[2048];

namespace {

constexpr int FIRST_PAGE = 2;           // the table starts at page 2
constexpr int BLOCKS_PER_PAGE = 32;     // of 8 values, at addresses 0, 8 ... 248
constexpr int TIMEOUTS_SENSOR_GONE = 3; // block time-outs in a row that end a transfer

// Blocks of the running transfer that the sensor has not confirmed so far.
int xflashMissed = 0;

// The sensor's normal reply to the request just written: 1 in time, 0 after TIMEOUT.
int WaitXFLASHReply() { return WaitForReply(REPLY_FOR_1); }

// The erase's answer comes when the flash is erased, which takes seconds: it is awaited for
// XFLASH_ERASE_TIMEOUT, not for the TIMEOUT of an ordinary answer. Other replies are not it.
// 1 when it came; 0 after the time-out (once the line has been quiet) or when the line is lost.
int WaitEraseReply()
{
    const bool wasOpen = IsComOpen(com);
    const double start = Timer();
    for (bool first = true;; first = false) {
        if (!first)
            ProcessSystemEventsUntil(start + XFLASH_ERASE_TIMEOUT);
        if (rx_flag != 0) {
            if (rx_flag == 1 && IsAnswerTo(CMD_XFLASH_CLEAR, szReadBuf))
                return 1;
            rx_flag = 0;
        }
        if (wasOpen && !IsComOpen(com))
            return 0;
        if (Timer() - start > XFLASH_ERASE_TIMEOUT) {
            AwaitQuietLine();
            rx_flag = 0;
            return 0;
        }
    }
}

int TableIndex(std::uint16_t address, std::uint16_t page)
{
    return (page - FIRST_PAGE) * 256 + address;
}

} // namespace

XFlashOutcome TransferXFLASH(const XFlashDisplay &display)
{
    XFlashOutcome out;
    const int lastPage = hwtype == 400 ? 5 : 9;
    out.blocks = (lastPage - FIRST_PAGE + 1) * BLOCKS_PER_PAGE;
    out.erased = ClearXFLASH() != 0;
    if (display.started)
        display.started();
    if (!out.erased) {
        // The flash may or may not be erased now; writing into an unerased flash would
        // corrupt what is there, so nothing is written.
        if (display.failed)
            display.failed();
        ShowStatus(
            "X-FLASH erase not confirmed - nothing written! Repeat the transfer.", STATUS_ERROR);
        return out;
    }

    int timeoutsInARow = 0;
    xflashMissed = 0;
    for (int page = FIRST_PAGE; page <= lastPage && timeoutsInARow < TIMEOUTS_SENSOR_GONE; ++page) {
        for (int address = 0; address <= 248 && timeoutsInARow < TIMEOUTS_SENSOR_GONE;
             address += 8) {
            const int r = WriteXFLASH(std::uint16_t(address), std::uint16_t(page), display);
            out.confirmed += r == 1 ? 1 : 0;
            if (r != 1)
                out.missed.push_back({ page, address });
            timeoutsInARow = r == 0 ? timeoutsInARow + 1 : 0;
        }
    }
    out.sensorGone = timeoutsInARow >= TIMEOUTS_SENSOR_GONE;
    if (out.confirmed == out.blocks)
        return out; // the last block has shown its own outcome
    if (display.failed)
        display.failed();
    ShowStatus("X-FLASH incomplete: " + std::to_string(out.blocks - out.confirmed) + " of "
            + std::to_string(out.blocks) + " blocks not confirmed - repeat transfer!",
        STATUS_ERROR);
    return out;
}

void FillXFLASHClearBuf()
{
    PutWord(szWriteBuf, 0, SYNC_REQUEST);
    PutWord(szWriteBuf, 1, CMD_XFLASH_CLEAR);
    PutWord(szWriteBuf, 2, 0);
    for (int w = 3; w < 18; ++w)
        PutWord(szWriteBuf, w, XFLASH_ERASE_PATTERN);
}

void FillXFLASHWriteBuf(std::uint16_t address, std::uint16_t page)
{
    const int index = TableIndex(address, page);
    PutWord(szWriteBuf, 0, SYNC_REQUEST);
    PutWord(szWriteBuf, 1, CMD_XFLASH_WRITE);
    PutWord(szWriteBuf, 2, address);
    PutWord(szWriteBuf, 3, page);
    for (int k = 0; k < 8; ++k) {
        const int i = index + k;
        PutWord(szWriteBuf, 4 + k, i >= 0 && i < 2048 ? linArray[i] : 0xFFFF);
    }
}

int ClearXFLASH()
{
    FlushInQ(com);
    FlushOutQ(com);
    rx_flag = 0;
    parameter[1] = CMD_XFLASH_CLEAR;
    parameter[2] = 0;
    FillXFLASHClearBuf();
    nBytesW = ComWrt(com, szWriteBuf, 36);
    ShowStatus("clearing X-FLASH...");
    const int answered = WaitEraseReply();
    szStatus = answered ? "X-FLASH-cleared!" : "Timeout-RS-232...";
    ShowStatus();
    return answered;
}

int WriteXFLASH(std::uint16_t address, std::uint16_t page, const XFlashDisplay &display)
{
    FlushInQ(com);
    FlushOutQ(com);
    rx_flag = 0;
    parameter[1] = CMD_XFLASH_WRITE;
    FillXFLASHWriteBuf(address, page);
    nBytesW = ComWrt(com, szWriteBuf, 36);
    const int index = TableIndex(address, page);

    int result = 0;
    if (WaitXFLASHReply()) {
        const std::uint16_t gotAddress = pp[0], gotPage = pp[1];
        if (gotAddress == address && gotPage == page) {
            result = 1;
            if (gotPage >= 2 && gotPage <= 9)
                szStatus = "X-FLASH-write OK: PAGE" + std::to_string(gotPage) + " ...";
        } else {
            result = -1;
            szStatus = "X-FLASH-write not confirmed: PAGE" + std::to_string(page) + "/"
                + std::to_string(address) + " answered as PAGE" + std::to_string(gotPage) + "/"
                + std::to_string(gotAddress);
        }
    } else {
        szStatus = "Timeout-RS-232...";
    }
    if (result != 1)
        ++xflashMissed;

    const bool complete = result == 1 && page == 9 && address == 248 && xflashMissed == 0;
    if (display.block)
        display.block(index, result, complete);
    if (complete)
        ShowStatus("X-FLASH Data successfully written!", STATUS_SUCCESS);
    else
        ShowStatus();
    return result;
}
