// Request and reply frames, the receive notification and the reply wait.
#include "link/com232.h"
#include "link/rs232.h"
#include "shell/panels.h"
#include "shell/shell.h"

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

namespace {
inline void putWord(char *buf, int word, std::uint16_t v)
{
    buf[2 * word] = char(v >> 8);
    buf[2 * word + 1] = char(v & 0xFF);
}

inline std::uint16_t getWord(const char *buf, int word)
{
    return std::uint16_t((std::uint8_t(buf[2 * word]) << 8) | std::uint8_t(buf[2 * word + 1]));
}
} // namespace

void FillTxBuf(std::uint16_t command, std::uint16_t argument, const std::uint16_t *values)
{
    putWord(szWriteBuf, 0, SYNC_REQUEST);
    putWord(szWriteBuf, 1, command);
    putWord(szWriteBuf, 2, argument);
    for (int i = 0; i < 15; ++i)
        putWord(szWriteBuf, 3 + i, values[i]);
}

int GetRxBuf36()
{
    const auto kind = std::int16_t(getWord(szReadBuf, 1));
    if (kind == 18 || kind == 19 || kind == 8) {
        for (int i = 0; i < 16; ++i)
            pp[i] = getWord(szReadBuf, 2 + i);
        return kind == 8 ? 8 : 18;
    }
    // A normal reply: word 2 is not data, and pp[15] keeps its value.
    for (int i = 0; i < 15; ++i)
        pp[i] = getWord(szReadBuf, 3 + i);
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

int WaitForReply(WaitCondition condition)
{
    const double start = Timer();
    for (;;) {
        ProcessSystemEvents();
        const bool arrived = condition == REPLY_FOR_1 ? rx_flag == 1
                             : condition == REPLY_FOR_8 ? rx_flag == 8
                                                       : rx_flag != 0;
        if (arrived)
            return 1;
        if (Timer() - start > TIMEOUT)
            return 0;
    }
}

void ShowStatus(const std::string &text) { SetCtrlVal(pPA, PA_STATUS, text); }
void ShowStatus() { ShowStatus(szStatus.str()); }
