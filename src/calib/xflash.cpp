// The X-FLASH linearisation table: a hidden service function that erases the sensor's flash and
// writes the table into it, 32 blocks of 8 values per page, with the progress in PA_BARGRAPH.
// A flash left half written makes the sensor measure wrongly for good, so a block counts only
// when the sensor confirms its own address and page, and the end says what really arrived.
#include "calib/calib.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"

#include <string>

std::uint16_t linArray[2048];

namespace {

constexpr int GREEN = 0x00FF00;
constexpr int GREY = 0xA0A0A0;
constexpr int RED = 0xFF0000;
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

void ClearBar(double xMax)
{
    SetAxisScalingMode(pPA, PA_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, xMax);
    DeleteGraphPlot(pPA, PA_BARGRAPH, -1);
}

// A failed transfer ends with the whole bar red, where a complete one ends grey.
void FailedBar()
{
    DeleteGraphPlot(pPA, PA_BARGRAPH, -1);
    PlotRectangle(pPA, PA_BARGRAPH, 1.0, 0.0, double(ccdsubpixel), 1.0, RED, RED);
}

// The erase and every block; the outcome is on the status line.
void TransferXFLASH()
{
    if (!ClearXFLASH()) {
        // The flash may or may not be erased now; writing into an unerased flash would
        // corrupt what is there, so nothing is written.
        ClearBar(double(ccdvirtpixel));
        FailedBar();
        ShowStatus("X-FLASH erase not confirmed - nothing written! Repeat the transfer.");
        return;
    }
    ClearBar(double(ccdvirtpixel));

    const int lastPage = hwtype == 400 ? 5 : 9;
    const int blocks = (lastPage - FIRST_PAGE + 1) * BLOCKS_PER_PAGE;
    int confirmed = 0, timeoutsInARow = 0;
    xflashMissed = 0;
    for (int page = FIRST_PAGE; page <= lastPage && timeoutsInARow < TIMEOUTS_SENSOR_GONE; ++page) {
        for (int address = 0; address <= 248 && timeoutsInARow < TIMEOUTS_SENSOR_GONE;
             address += 8) {
            const int r = WriteXFLASH(std::uint16_t(address), std::uint16_t(page));
            confirmed += r == 1 ? 1 : 0;
            timeoutsInARow = r == 0 ? timeoutsInARow + 1 : 0;
        }
    }
    if (confirmed == blocks)
        return; // the last block has shown its own outcome
    FailedBar();
    ShowStatus("X-FLASH incomplete: " + std::to_string(blocks - confirmed) + " of "
        + std::to_string(blocks) + " blocks not confirmed - repeat transfer!");
}

} // namespace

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

int WriteXFLASH(std::uint16_t address, std::uint16_t page)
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
        SetCtrlVal(pPA, PA_ANAMAX, index);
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

    if (result == 1 && page == 9 && address == 248 && xflashMissed == 0) {
        PlotRectangle(pPA, PA_BARGRAPH, 1.0, 0.0, double(ccdsubpixel), 1.0, GREY, GREY);
        ShowStatus("X-FLASH Data successfully written!");
    } else {
        PlotRectangle(pPA, PA_BARGRAPH, 1.0, 0.0, double(index), 1.0, GREEN, GREEN);
        ShowStatus();
    }
    return result;
}

int CC_WriteXFLASH(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    // A second press while the transfer runs would start another one inside it.
    SetCtrlAttribute(pCalib, CALIB_WriteXFLASH, ATTR_DIMMED, 1);
    if (ReadLinDataFromFile() == 0)
        TransferXFLASH();
    SetCtrlAttribute(pCalib, CALIB_WriteXFLASH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pCalib, CALIB_SLOPE, ATTR_DIMMED, 1);
    return 0;
}

int CC_ReadXFLASH(int, int, int event, void *, int, int)
{
    if (event == EV_COMMIT)
        ClearBar(double(ccdsubpixel));
    return 0;
}
