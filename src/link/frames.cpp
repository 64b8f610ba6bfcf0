// Request and reply frames, the receive notification and the reply wait.
#include "link/com232.h"
#include "platform/rs232.h"

#include <algorithm>
#include <cstring>
#include <utility>

char szWriteBuf[4096];
char szReadBuf[4096];
std::uint16_t pp[16];
int rx_flag = 0;
int graph_flag = 0;
int stop_flag = 1;
int nBytesW = 0;
int nBytesR = 0;
int eventMask = RS_RECEIVE_COUNT_EVENT;
int rx_handback = 0;
int lineReadKind = LINE_READ_FRAME;

namespace {

constexpr double QUIET_SEC = 0.2;        // a line with no byte for this long has said everything
constexpr double RAW_SETTLE_SEC = 0.002; // about four byte times: the end of a raw answer
// How long after a time-out an answer may still come: a sensor that is slow to answer is late by
// seconds, not milliseconds. Answers up to 3.5 s after their request are swallowed this way.
constexpr double LATE_ANSWER_SEC = 2.0;

bool rxInstalled = false; // the standard receive notification is on
// Until when (Timer()) the answer to a request given up on may still come; -1: none may.
double lateAnswerUntil = -1.0;

// What came during the current wait instead of its answer, for the status texts.
int strayBytes = 0;             // skipped while looking for the reply sync word
int partialBytes = 0;           // a frame that began with the sync word but never became whole
int otherWord = -1;             // command word of the last frame that was not the answer
std::uint16_t ppBeforeWait[16]; // pp as the last wait found it

void clearFaults()
{
    strayBytes = 0;
    partialBytes = 0;
    otherWord = -1;
}

// Offset of the first reply sync word in the n bytes, -1 when there is none.
int findSync(const char *bytes, int n)
{
    for (int i = 0; i + 1 < n; ++i)
        if (bytes[i] == 0 && std::uint8_t(bytes[i + 1]) == 0xAA)
            return i;
    return -1;
}

// Sorts the bytes a failed wait leaves behind into a broken frame and stray bytes.
void noteLeftovers()
{
    char look[4096];
    const int n = ComPeek(com, look, int(sizeof look));
    if (n <= 0)
        return;
    const int sync = findSync(look, n);
    if (sync < 0) {
        strayBytes += n;
    } else {
        strayBytes += sync;
        partialBytes = n - sync;
    }
}

bool kindMeets(WaitCondition condition, int kind)
{
    return condition == REPLY_FOR_8 ? kind == 8 : kind == 1;
}

// The input queue after a raw answer's expected count has arrived: a few byte times more, so
// that a stray byte in front of or behind the answer shows up in the count.
int settledInQLen(int n)
{
    const double start = Timer();
    double last = start;
    while (Timer() - last < RAW_SETTLE_SEC && Timer() - start < 0.05) {
        ProcessSystemEventsUntil(std::min(last + RAW_SETTLE_SEC, start + 0.05));
        const int now = GetInQLen(com);
        if (now > n) {
            n = now;
            last = Timer();
        }
        if (!IsComOpen(com))
            break;
    }
    return n;
}

} // namespace

void FillTxBuf(std::uint16_t command, std::uint16_t argument, const std::uint16_t *values)
{
    PutWord(szWriteBuf, 0, SYNC_REQUEST);
    PutWord(szWriteBuf, 1, command);
    PutWord(szWriteBuf, 2, argument);
    for (int i = 0; i < 15; ++i)
        PutWord(szWriteBuf, 3 + i, values[i]);
}

const char *CommandName(std::uint16_t code)
{
    switch (code) {
    case CMD_SEND_RAM:
        return "CMD_SEND_RAM";
    case CMD_GET_RAM:
        return "CMD_GET_RAM";
    case CMD_SEND_EEPROM:
        return "CMD_SEND_EEPROM";
    case CMD_GET_EEPROM:
        return "CMD_GET_EEPROM";
    case CMD_ECHO:
        return "CMD_ECHO";
    case CMD_TEACH:
        return "CMD_TEACH";
    case CMD_VERSION:
        return "CMD_VERSION";
    case CMD_GETRAW:
        return "CMD_GETRAW";
    case CMD_DATA64:
        return "CMD_DATA64";
    case CMD_HARDWARE:
        return "CMD_HARDWARE";
    case CMD_RESET_MAXMIN:
        return "CMD_RESET_MAXMIN";
    case CMD_CALIB:
        return "CMD_CALIB";
    case CMD_SAVE_AUTOTHD:
        return "CMD_SAVE_AUTOTHD";
    case CMD_RECORD:
        return "CMD_RECORD";
    case CMD_XFLASH_CLEAR:
        return "CMD_XFLASH_CLEAR";
    case CMD_XFLASH_WRITE:
        return "CMD_XFLASH_WRITE";
    default:
        return nullptr;
    }
}

int ReplyKind(std::uint16_t commandWord)
{
    const auto k = std::int16_t(commandWord);
    if (k == 8)
        return 8;
    return k == 18 || k == 19 ? 18 : 1;
}

int GetRxBuf36()
{
    const int kind = ReplyKind(GetWord(szReadBuf, 1));
    if (kind != 1) {
        for (int i = 0; i < 16; ++i)
            pp[i] = GetWord(szReadBuf, 2 + i);
        return kind;
    }
    // A normal reply: word 2 is not data, and pp[15] keeps its value.
    for (int i = 0; i < 15; ++i)
        pp[i] = GetWord(szReadBuf, 3 + i);
    return 1;
}

// Whether 36 bytes that start with the reply sync word are taken as a frame while `request` is
// the last request sent. Raw measurement and recorder frames say what they are in word 1 and may
// come unasked (a RUN loop's frame behind a nested exchange, a sensor in a sending output mode),
// so they are taken whole and the waits decide about them. A normal reply carries the command
// of the request it answers; one that carries another word is no answer to this request, and its
// sync word may be a false one in front of the real answer (00 AA before 00 AA 00 02 ...).
bool frameFits(std::uint16_t word1, std::uint16_t request)
{
    return ReplyKind(word1) != 1 || word1 == request;
}

// Takes one frame, and only one that starts with the reply sync word and fits the last request:
// bytes in front of it are skipped, so a stray byte costs at most the frame it broke, and a
// sync word whose frame does not fit is skipped too, so the search goes on from the next one.
// Frames queued behind stay queued; the notification comes again for them.
void RX_Receive_Function(int port, int mask, void *)
{
    if (!(mask & RS_RECEIVE_COUNT_EVENT))
        return;
    char look[4096];
    const int n = ComPeek(port, look, int(sizeof look));
    const std::uint16_t request = GetWord(szWriteBuf, 1);
    int sync = findSync(look, n);
    while (sync >= 0 && n - sync >= 36 && !frameFits(GetWord(look + sync, 1), request)) {
        otherWord = GetWord(look + sync, 1);
        const int next = findSync(look + sync + 2, n - sync - 2);
        sync = next < 0 ? -1 : sync + 2 + next;
    }
    // Without a sync word a last 0x00 may still be the first half of one.
    const int skip = sync >= 0 ? sync : (n > 0 && look[n - 1] == 0 ? n - 1 : n);
    if (skip > 0) {
        lineReadKind = LINE_READ_STRAY;
        ComRd(port, look, skip);
        strayBytes += skip;
    }
    if (sync < 0 || n - skip < 36)
        return; // the frame is not all here yet
    lineReadKind = LINE_READ_FRAME;
    if (ComRd(port, szReadBuf, 36) < 36)
        return; // the port went away under the read
    rx_flag = GetRxBuf36();
    graph_flag = 1;
}

void InstallRxCallback()
{
    InstallComCallback(com, eventMask, 36, 0x55, RX_Receive_Function, nullptr);
    rxInstalled = true;
}

void RemoveRxCallback()
{
    InstallComCallback(com, 0, 36, 0x55, nullptr, nullptr);
    rxInstalled = false;
}

bool RxCallbackInstalled() { return rxInstalled; }

// Whether a reply can be the sensor's answer to a request with this command code. Every reply
// starts with the sync word 0x00AA and tells its kind in word 1 (8 raw measurement frame, 18 or
// 19 recorder frame, anything else a normal reply), and a normal reply carries the request's own
// command code in word 1 (the hardware reply's 10 among them). So a normal reply is taken only
// with the request's code: any other word there answers some other request, or is the second
// half of a false sync word in front of the real answer. Raw and recorder frames carry no
// request's code: they are taken by their kind alone, and only by a raw or recorder request.
// Word 2 is never looked at: a sensor may leave it 0. A late answer to a request of the same
// code cannot be told apart here; AwaitLateAnswer before the next request keeps it away.
bool IsAnswerTo(std::uint16_t command, const char *frame)
{
    if (GetWord(frame, 0) != SYNC_REPLY)
        return false;
    const std::uint16_t word1 = GetWord(frame, 1);
    switch (command) {
    case CMD_GETRAW:
        return ReplyKind(word1) == 8;
    case CMD_RECORD:
        return ReplyKind(word1) == 18;
    default:
        return ReplyKind(word1) == 1 && word1 == command;
    }
}

void AwaitQuietLine()
{
    if (!IsComOpen(com))
        return;
    const double start = Timer();
    double last = start;
    FlushInQ(com);
    rx_flag = 0;
    while (Timer() - last < QUIET_SEC && Timer() - start < TIMEOUT) {
        ProcessSystemEventsUntil(std::min(last + QUIET_SEC, start + TIMEOUT));
        if (!IsComOpen(com))
            return;
        // The notification may have taken a whole frame in the meantime.
        if (GetInQLen(com) > 0 || rx_flag != 0) {
            FlushInQ(com);
            rx_flag = 0;
            last = Timer();
        }
    }
}

void ForgetLateAnswer() { lateAnswerUntil = -1.0; }

void AwaitLateAnswer()
{
    if (lateAnswerUntil < 0.0)
        return;
    const double until = std::exchange(lateAnswerUntil, -1.0);
    if (!IsComOpen(com) || Timer() >= until)
        return;
    const double start = Timer();
    double end = until;
    FlushInQ(com);
    rx_flag = 0;
    while (Timer() < end) {
        ProcessSystemEventsUntil(end);
        if (!IsComOpen(com))
            return;
        // The notification may have taken a whole frame in the meantime.
        if (GetInQLen(com) > 0 || rx_flag != 0) {
            FlushInQ(com);
            rx_flag = 0;
            // The late answer is coming or has come: once the line is quiet it is over. A line
            // that never falls quiet is given up on after as long again.
            end = std::min(Timer() + QUIET_SEC, start + 2.0 * (until - start));
        }
    }
}

int WaitForReply(WaitCondition condition, bool *lost)
{
    const std::uint16_t request = GetWord(szWriteBuf, 1);
    std::uint16_t before[16];
    std::memcpy(before, pp, sizeof pp);
    auto turnAway = [&before]() {
        otherWord = GetWord(szReadBuf, 1);
        rx_flag = 0;
        std::memcpy(pp, before, sizeof pp);
    };
    clearFaults();
    rx_handback = 0;
    const bool wasOpen = IsComOpen(com);
    const double start = Timer();
    for (bool first = true;; first = false) {
        // The answer may have come while the sender processed events after its write.
        if (!first)
            ProcessSystemEventsUntil(start + TIMEOUT);
        // RUN's wait for its first raw frame: a nested exchange took the line and handed back.
        if (rx_handback && condition == REPLY_FOR_8 && request == CMD_GETRAW)
            return 1;
        if (rx_flag != 0) {
            // "any": the sender looks at what came (and may turn it away itself).
            if (condition == REPLY_ANY) {
                std::memcpy(ppBeforeWait, before, sizeof before);
                return 1;
            }
            if (kindMeets(condition, rx_flag) && IsAnswerTo(request, szReadBuf))
                return 1;
            turnAway(); // not ours: wait on for the answer
        }
        if (lost && wasOpen && !IsComOpen(com)) {
            *lost = true;
            std::memcpy(pp, before, sizeof pp);
            return 0;
        }
        if (Timer() - start > TIMEOUT) {
            noteLeftovers();
            AwaitQuietLine();
            lateAnswerUntil = start + TIMEOUT + LATE_ANSWER_SEC;
            rx_flag = 0;
            std::memcpy(pp, before, sizeof pp);
            return 0;
        }
    }
}

int WaitForInQLen(int count, bool *lost, bool settle)
{
    clearFaults();
    const bool wasOpen = IsComOpen(com);
    const double start = Timer();
    // The pump sleeps through the answer's bytes instead of waking for each one.
    struct Awaited
    {
        explicit Awaited(int count)
            : outer(std::max(0, SetComAwaitedCount(com, count)))
        {
        }
        ~Awaited() { SetComAwaitedCount(com, outer); }
        int outer; // of a wait this one runs inside
    } awaited(count);
    for (;;) {
        ProcessSystemEventsUntil(start + TIMEOUT);
        const int n = GetInQLen(com);
        if (n >= count)
            return settle ? settledInQLen(n) : n;
        if (lost && wasOpen && !IsComOpen(com)) {
            *lost = true;
            return n;
        }
        if (Timer() - start > TIMEOUT) {
            partialBytes = n;
            AwaitQuietLine();
            lateAnswerUntil = start + TIMEOUT + LATE_ANSWER_SEC;
            return n;
        }
    }
}

void TurnAwayReply()
{
    otherWord = GetWord(szReadBuf, 1);
    rx_flag = 0;
    std::memcpy(pp, ppBeforeWait, sizeof pp);
}

ReplyFault LastReplyFault(std::string *text)
{
    ReplyFault fault = FAULT_NOTHING;
    std::string t;
    if (otherWord >= 0) {
        fault = FAULT_OTHER_REPLY;
        t = "answer with command word " + std::to_string(otherWord);
    } else if (partialBytes > 0) {
        fault = FAULT_INCOMPLETE;
        t = "incomplete answer (" + std::to_string(partialBytes) + " bytes)";
    } else if (strayBytes > 0) {
        fault = FAULT_NO_SYNC;
        t = "no sync byte 0xAA";
    }
    if (text)
        *text = t;
    return fault;
}

int ReadWaitingBytes(int n)
{
    int toRead = n < int(sizeof szReadBuf) ? n : int(sizeof szReadBuf);
    // After a time-out the quiet line has thrown the bytes away; do not wait for them.
    const int waiting = GetInQLen(com);
    if (toRead > waiting)
        toRead = waiting;
    lineReadKind = LINE_READ_RAW;
    nBytesR = toRead > 0 ? ComRd(com, szReadBuf, toRead) : 0;
    return nBytesR;
}
