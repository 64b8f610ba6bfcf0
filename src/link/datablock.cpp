// Data blocks of 64 words (video signal, stored threshold curve) and the single raw frame.
#include "link/com232.h"
#include "link/rs232.h"
#include "params/params.h"

int src_flag;
std::uint16_t adcbuf[256];
std::uint16_t thdArrayEE[256];

namespace {
inline void putWord(char *buf, int word, std::uint16_t v)
{
    buf[2 * word] = char(v >> 8);
    buf[2 * word + 1] = char(v & 0xFF);
}

const char *blockWaitText(int offset)
{
    switch (offset) {
    case 0:
        return "Waiting for Data[64] Block 0 ...";
    case 64:
        return "Waiting for Data[64] Block 1 ...";
    case 128:
        return "Waiting for Data[64] Block 2 ...";
    case 192:
        return "Waiting for Data[64] Block 3 ...";
    default:
        return "Waiting for Data[64] Block x ...";
    }
}
} // namespace

int ReadData64(int offset, int source)
{
    parameter[1] = CMD_DATA64;
    FlushOutQ(com);
    FlushInQ(com);
    putWord(szWriteBuf, 0, parameter[0]);
    putWord(szWriteBuf, 1, CMD_DATA64);
    putWord(szWriteBuf, 2, std::uint16_t(offset));
    putWord(szWriteBuf, 3, std::uint16_t(source));
    for (int w = 4; w < 17; ++w)
        putWord(szWriteBuf, w, 0);
    nBytesW = ComWrt(com, szWriteBuf, 36);
    ShowStatus(blockWaitText(offset));

    // A port that goes away under the wait ends it at once; the loss has its own status text.
    const bool wasOpen = IsComOpen(com);
    const double start = Timer();
    int n = 0;
    bool lost = false, timedOut = false;
    for (;;) {
        ProcessSystemEvents();
        n = GetInQLen(com);
        if (n >= 128)
            break;
        if (wasOpen && !IsComOpen(com)) {
            lost = true;
            break;
        }
        if (Timer() - start > TIMEOUT) {
            szStatus = "Timeout-RS-232 while reading 64 data-words!";
            timedOut = true;
            break;
        }
    }
    const int toRead = n < int(sizeof szReadBuf) ? n : int(sizeof szReadBuf);
    nBytesR = toRead > 0 ? ComRd(com, szReadBuf, toRead) : 0;

    int result = 0;
    if (nBytesR == 128) {
        szStatus = "Data[64] block received!";
        std::uint16_t *dest = source == 0 ? adcbuf : thdArrayEE;
        for (int i = 0; i < 64 && offset + i < 256; ++i) {
            if (offset + i < 0)
                continue; // only elements of the curve are written
            dest[offset + i] = std::uint16_t((std::uint8_t(szReadBuf[2 * i]) << 8) |
                                             std::uint8_t(szReadBuf[2 * i + 1]));
        }
        result = 1;
    } else if (!timedOut && !lost) {
        szStatus = "More than 64 data-words !";
    }
    if (!lost)
        ShowStatus();
    return result;
}

int PushGETRAW()
{
    FlushInQ(com);
    FlushOutQ(com);
    parameter[1] = CMD_GETRAW;
    parameter[2] = 0;
    FillTxBuf(CMD_GETRAW, 0, pp);
    graph_flag = 0;
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    if (nBytesW == 36)
        ShowStatus("Line Ok!");

    const bool wasOpen = IsComOpen(com);
    const double start = Timer();
    for (;;) {
        ProcessSystemEvents();
        if (rx_flag == 8)
            return 8;
        if (wasOpen && !IsComOpen(com)) {
            stop_flag = 1; // the loss handler shows why
            return 0;
        }
        if (Timer() - start > TIMEOUT)
            break;
    }
    ShowStatus("Timeout RS232-Line!");
    stop_flag = 1;
    return 0;
}
