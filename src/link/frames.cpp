// Request and reply frames, the receive notification and the reply wait.
#include "link/com232.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"

#include <cstring>

char szWriteBuf[4096];
char szReadBuf[4096];
std::uint16_t pp[16];
int rx_flag = 0;
int graph_flag = 0;
int stop_flag = 1;
int nBytesW = 0;
int nBytesR = 0;
int eventMask = RS_RECEIVE_COUNT_EVENT;

void FillTxBuf(std::uint16_t command, std::uint16_t argument, const std::uint16_t *values)
{
    PutWord(szWriteBuf, 0, SYNC_REQUEST);
    PutWord(szWriteBuf, 1, command);
    PutWord(szWriteBuf, 2, argument);
    for (int i = 0; i < 15; ++i)
        PutWord(szWriteBuf, 3 + i, values[i]);
}

int GetRxBuf36()
{
    const auto kind = std::int16_t(GetWord(szReadBuf, 1));
    if (kind == 18 || kind == 19 || kind == 8) {
        for (int i = 0; i < 16; ++i)
            pp[i] = GetWord(szReadBuf, 2 + i);
        return kind == 8 ? 8 : 18;
    }
    // A normal reply: word 2 is not data, and pp[15] keeps its value.
    for (int i = 0; i < 15; ++i)
        pp[i] = GetWord(szReadBuf, 3 + i);
    return 1;
}

void RX_Receive_Function(int port, int mask, void *)
{
    if (!(mask & RS_RECEIVE_COUNT_EVENT))
        return;
    const int n = ComRd(port, szReadBuf, 36);
    if (n < 36)
        return; // the port went away under the read
    rx_flag = GetRxBuf36();
    graph_flag = 1;
    FlushInQ(port);
}

void InstallRxCallback()
{
    InstallComCallback(com, eventMask, 36, 0x55, RX_Receive_Function, nullptr);
}

void RemoveRxCallback() { InstallComCallback(com, 0, 36, 0x55, nullptr, nullptr); }

int WaitForReply(WaitCondition condition, bool *lost)
{
    const bool wasOpen = IsComOpen(com);
    const double start = Timer();
    for (;;) {
        ProcessSystemEvents();
        const bool arrived = condition == REPLY_FOR_1 ? rx_flag == 1
            : condition == REPLY_FOR_8                ? rx_flag == 8
                                                      : rx_flag != 0;
        if (arrived)
            return 1;
        if (lost && wasOpen && !IsComOpen(com)) {
            *lost = true;
            return 0;
        }
        if (Timer() - start > TIMEOUT)
            return 0;
    }
}

int WaitForInQLen(int count, bool *lost)
{
    const bool wasOpen = IsComOpen(com);
    const double start = Timer();
    for (;;) {
        ProcessSystemEvents();
        const int n = GetInQLen(com);
        if (n >= count)
            return n;
        if (lost && wasOpen && !IsComOpen(com)) {
            *lost = true;
            return n;
        }
        if (Timer() - start > TIMEOUT)
            return n;
    }
}

int ReadWaitingBytes(int n)
{
    const int toRead = n < int(sizeof szReadBuf) ? n : int(sizeof szReadBuf);
    nBytesR = toRead > 0 ? ComRd(com, szReadBuf, toRead) : 0;
    return nBytesR;
}

void ShowStatus(const std::string &text) { SetCtrlVal(pPA, PA_STATUS, text); }
void ShowStatus() { ShowStatus(szStatus.str()); }
