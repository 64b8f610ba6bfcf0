// Data blocks of 64 words (video signal, stored threshold curve) and the single raw frame.
#include "link/com232.h"
#include "params/params.h"
#include "platform/rs232.h"

#include <cstring>

int src_flag;
std::uint16_t adcbuf[256];
std::uint16_t thdArrayEE[256];

namespace {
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

namespace {
// How a block of a curve is read. The first block of a curve starts on an empty input queue; the
// others start on what the one before left (nothing, on a good line), so that a stray byte in
// front of or behind any block shifts the count of all that follow and shows at the end as a
// byte too many. Only the last block then waits a few byte times for such a byte: one such wait
// per curve instead of one per block.
enum BlockRead {
    BLOCK_ALONE, // flushed before, settled after: a block read by itself
    BLOCK_FIRST, // flushed before, taken as soon as it is there
    BLOCK_NEXT,  // on what the block before left, taken as soon as it is there
    BLOCK_LAST,  // on what the block before left, settled after
};

int readBlock(int offset, int source, BlockRead how)
{
    AwaitLateAnswer(); // a block is counted by its bytes: a late answer would be taken in
    parameter[PAR_COMMAND] = CMD_DATA64;
    FlushOutQ(com);
    if (how == BLOCK_ALONE || how == BLOCK_FIRST)
        FlushInQ(com);
    PutWord(szWriteBuf, 0, parameter[PAR_SYNC]);
    PutWord(szWriteBuf, 1, CMD_DATA64);
    PutWord(szWriteBuf, 2, std::uint16_t(offset));
    PutWord(szWriteBuf, 3, std::uint16_t(source));
    for (int w = 4; w < 17; ++w)
        PutWord(szWriteBuf, w, 0);
    nBytesW = ComWrt(com, szWriteBuf, 36);
    ShowStatus(blockWaitText(offset));

    // A port that goes away under the wait ends it at once; the loss has its own status text.
    bool lost = false;
    const bool settle = how == BLOCK_ALONE || how == BLOCK_LAST;
    const int n = WaitForInQLen(128, &lost, settle);
    const bool timedOut = n < 128 && !lost;
    if (timedOut)
        szStatus = "Timeout-RS-232 while reading 64 data-words!";
    ReadWaitingBytes(n);

    int result = 0;
    if (nBytesR == 128) {
        szStatus = "Data[64] block received!";
        std::uint16_t *dest = source == 0 ? adcbuf : thdArrayEE;
        for (int i = 0; i < 64 && offset + i < 256; ++i) {
            if (offset + i < 0)
                continue; // only elements of the curve are written
            dest[offset + i] = GetWord(szReadBuf, i);
        }
        result = 1;
    } else if (!timedOut && !lost) {
        szStatus = "More than 64 data-words !";
    }
    if (!lost)
        ShowStatus();
    return result;
}
} // namespace

int ReadData64(int offset, int source) { return readBlock(offset, source, BLOCK_ALONE); }

int ReadCurve(int source)
{
    std::uint16_t *dest = source == 0 ? adcbuf : thdArrayEE;
    std::uint16_t before[256];
    std::memcpy(before, dest, sizeof before);
    int ok = readBlock(0, source, BLOCK_FIRST);
    if (ok > 0)
        ok = readBlock(64, source, BLOCK_NEXT);
    if (ok > 0)
        ok = readBlock(128, source, BLOCK_NEXT);
    if (ok > 0)
        ok = readBlock(192, source, BLOCK_LAST);
    if (ok > 0)
        return 1;
    // Half a new curve would be drawn as the sensor's.
    std::memcpy(dest, before, sizeof before);
    return 0;
}

int ReadStoredThreshold()
{
    RemoveRxCallback();
    FlushInQ(com);
    FlushOutQ(com);
    src_flag = 1;
    const int whole = ReadCurve(1);
    InstallRxCallback();
    return whole;
}

void SendGETRAW()
{
    AwaitLateAnswer();
    FlushInQ(com);
    FlushOutQ(com);
    parameter[PAR_COMMAND] = CMD_GETRAW;
    parameter[PAR_ARGUMENT] = 0;
    FillTxBuf(CMD_GETRAW, 0, pp);
    graph_flag = 0;
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    if (nBytesW == 36)
        ShowStatus("Line Ok!");
}

int AwaitGETRAW()
{
    bool lost = false;
    if (WaitForReply(REPLY_FOR_8, &lost))
        return 8;
    if (!lost) // the loss handler has shown why
        ShowStatus("Timeout RS232-Line!");
    stop_flag = 1;
    return 0;
}

int PushGETRAW()
{
    SendGETRAW();
    return AwaitGETRAW();
}
