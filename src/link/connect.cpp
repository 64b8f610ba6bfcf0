// Connection start-up: the port, the dummy byte, the echo line check, the firmware text. Also
// what follows a lost port: the same adapter opened again when it comes back.
#include "link/com232.h"
#include "params/params.h"
#include "platform/rs232.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

int com = 1;
const char *stderrName = "tvex-razud";
BoundedText<72> szStatus("InitVars");
std::string szVersion;

namespace {
const char *openErrorText(int code)
{
    switch (code) {
    case -1:
        return "Unknown system error";
    case -2:
        return "Invalid port number";
    case -3:
        return "Port is not open";
    case -4:
        return "Unknown I/0 error";
    case -6:
        return "No serial port found";
    case -7:
        return "Cannot open port";
    case -13:
        return "Invalid parameter";
    case -99:
        return "Timeout";
    default:
        return "RS-232 error!";
    }
}

int latencyLeft = -1;    // the adapter's latency timer (ms) when start-up could not lower it
std::string latencyFile; // and where it is set

// `text` with the first of the additions that still fits the status line.
std::string withFirstThatFits(std::string text, std::initializer_list<std::string> additions)
{
    for (const std::string &a : additions) {
        if (!a.empty() && text.size() + a.size() <= szStatus.capacity)
            return text + a;
    }
    return text;
}

// A port that goes away or misbehaves right after its adapter was plugged in: the services
// known to take new serial ports are named after the status text, and what to do on stderr.
void addGrabberHint(int port)
{
    std::string detail;
    const std::string hint = PortGrabberHint(GetComPluggedSec(port), &detail);
    if (hint.empty())
        return;
    szStatus = withFirstThatFits(szStatus.str(), { " - " + hint });
    TellStderr("COM" + std::to_string(port) + ": " + detail);
}

void comLost(int port, const std::string &device, const std::string &reason)
{
    if (port != com)
        return;
    const std::string identity = GetComIdentity(port);
    std::string detail;
    const std::string hint = PortGrabberHint(GetComPluggedSec(port), &detail);
    const auto lost
        = [](const std::string &dev) { return "RS-232 line lost (" + dev + ") - port closed!"; };
    const std::size_t slash = device.rfind('/');
    const std::string fileName = slash == std::string::npos ? device : device.substr(slash + 1);
    // What brings the line back: an adapter the program knows is opened again as soon as it is
    // plugged in; any other port is picked again in the COM port ring.
    const std::string why = !hint.empty() ? " " + hint
        : !identity.empty()               ? std::string(" Plug the adapter in again")
                                          : std::string(" Pick the port in the ring");
    szStatus = lost(device);
    for (const std::string &text : { lost(device) + why, lost(fileName) + why,
             identity.empty() ? std::string() : lost(device) + " Waiting..." }) {
        if (!text.empty() && text.size() <= szStatus.capacity) {
            szStatus = text;
            break;
        }
    }
    ShowStatus();
    TellStderr("COM" + std::to_string(port) + " " + device + " lost"
        + (reason.empty() ? "" : " (" + reason + ")")
        + (identity.empty() ? "" : "; opened again when " + identity + " comes back")
        + (detail.empty() ? "" : "; " + detail));
    stop_flag = 1; // a running loop ends now instead of waiting for its time-out
    if (FrontEnd().lineLost)
        FrontEnd().lineLost();
    if (!identity.empty() && FrontEnd().comReturned)
        WatchComReturn(port, identity, FrontEnd().comReturned);
}

// An adapter with a latency timer holds each short answer until the timer runs out (16 ms by
// default), which costs RUN a quarter of its frames: the driver's low-latency mode sets it to
// 1 ms. Where the driver does not, start-up ends saying how to set it.
void lowerAdapterLatency(int port)
{
    latencyLeft = -1;
    const int ms = GetComLatencyTimer(port);
    if (ms <= 1)
        return;
    SetComLowLatency(port);
    const int after = GetComLatencyTimer(port);
    const std::string file = GetComLatencyTimerFile(port);
    if (after >= 0 && after <= 1) {
        TellStderr("COM" + std::to_string(port) + ": the USB adapter's latency timer was "
            + std::to_string(ms) + " ms, the driver's low-latency mode made it 1 ms");
        return;
    }
    latencyLeft = after > 1 ? after : ms;
    latencyFile = file;
    TellStderr("COM" + std::to_string(port) + ": the USB adapter holds every answer up to "
        + std::to_string(latencyLeft)
        + " ms (its latency timer) and the driver's low-latency mode did not lower it, so RUN "
          "runs slower than the line allows; set the timer to 1 ms as root: echo 1 > "
        + file
        + " (until the adapter is plugged in again; a udev rule makes it last, see the "
          "README)");
}

// The port opened and set up for start-up, up to the dummy byte; nothing is shown. 0, or the
// open's error code.
int openLine(int port)
{
    SetComLostHandler(comLost);
    ForgetLateAnswer();
    latencyLeft = -1;
    const int r = OpenComConfig(port, "", 19200, 0, 8, 1, 4096, 4096);
    if (r < 0)
        return r;
    SetComTime(port, TIMEOUT);
    FlushInQ(port);
    FlushOutQ(port);
    SetCTSMode(port, 0);
    InstallRxCallback();
    lowerAdapterLatency(port);
    return 0;
}

// The one zero byte; 1 when it went out.
int sendDummyByte(int port)
{
    FlushOutQ(port);
    FlushInQ(port);
    std::memset(szWriteBuf, 0, sizeof szWriteBuf);
    return ComWrt(port, szWriteBuf, 1) == 1 ? 1 : 0;
}

void showDummyByte(int ok)
{
    szStatus = ok ? "Writing RS-232 dummy byte ok!" : "Error transmit dummy byte!";
    ShowStatus();
}

// A line that OpenLineAhead opened: the dummy byte went out at `dummyAt`, nothing was shown yet.
struct LineAhead
{
    int port = 0;
    int dummyOk = 0;
    double dummyAt = 0.0; // RealTimer()
};
std::optional<LineAhead> lineAhead;

} // namespace

std::string ReconnectText(int port, const std::string &device, const std::string &outcome)
{
    std::string prefix = "Reconnected COM" + std::to_string(port) + " (" + device + "): ";
    if (prefix.size() + outcome.size() > szStatus.capacity) {
        const std::size_t slash = device.rfind('/');
        prefix = "Reconnected COM" + std::to_string(port) + " ("
            + (slash == std::string::npos ? device : device.substr(slash + 1)) + "): ";
    }
    if (latencyLeft > 1
        && outcome == LatencyStatusText(latencyLeft, latencyFile, szStatus.capacity))
        return prefix
            + LatencyStatusText(latencyLeft, latencyFile, szStatus.capacity - prefix.size());
    return (prefix + outcome).substr(0, szStatus.capacity);
}

namespace {
// Start-up's last word when the firmware text did not come as 72 bytes of text.
std::string firmwareError(int n)
{
    if (n <= 0)
        return "Error reading firmware-info!";
    if (n < 72)
        return "Error reading firmware-info - only " + std::to_string(n) + " of 72 bytes!";
    if (n > 72)
        return "Error reading firmware-info - " + std::to_string(n) + " bytes instead of 72!";
    return "Error reading firmware-info - no text!";
}
} // namespace

// What the status line has no room for goes to stderr, whole.
void TellStderr(const std::string &text)
{
    std::fprintf(stderr, "%s: %s\n", stderrName, text.c_str());
}

std::string FirmwareText(const char *bytes, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        auto c = std::uint8_t(bytes[i]);
        if (c == 0)
            break;
        text.push_back(c < 0x20 || c == 0x7F ? '?' : char(c));
    }
    return text;
}

std::string LatencyStatusText(int ms, const std::string &file, std::size_t maxLen)
{
    const std::string head = "Latency " + std::to_string(ms) + "ms: ";
    std::string path = file;
    if (head.size() + 8 + path.size() > maxLen) {
        // Its last two parts say which adapter (ttyUSB0/latency_timer).
        const std::size_t last = path.rfind('/');
        const std::size_t dir = last == std::string::npos ? last : path.rfind('/', last - 1);
        if (dir != std::string::npos)
            path = "..." + path.substr(dir);
    }
    if (!file.empty() && head.size() + 8 + path.size() <= maxLen)
        return head + "echo 1 >" + path;
    const std::string text = head + "set its latency_timer to 1";
    return text.substr(0, maxLen);
}

void OpenLineAhead(int port)
{
    lineAhead.reset();
    com = port; // the receive notification goes on com
    if (openLine(port) < 0)
        return; // InitRS232 opens it again and says why
    const int ok = sendDummyByte(port);
    lineAhead = LineAhead { port, ok, RealTimer() };
}

int InitRS232(int port)
{
    const std::optional<LineAhead> ahead = std::exchange(lineAhead, std::nullopt);
    double settle = 0.1; // the line settles this long after the dummy byte
    if (ahead && ahead->port == port && com == port && IsComOpen(port)) {
        showDummyByte(ahead->dummyOk);
        settle -= RealTimer() - ahead->dummyAt;
    } else {
        if (const int r = openLine(port); r < 0) {
            // The text for the code, then which device, what the system said of it and what to
            // do.
            const ComOpenFailure failure = GetComOpenFailure(port);
            szStatus = ComOpenFailureText(openErrorText(r), failure, szStatus.capacity);
            ShowStatus();
            TellStderr("COM" + std::to_string(port) + ": "
                + ComOpenFailureText(openErrorText(r), failure, std::string::npos)
                + (failure.detail.empty() ? "" : " (" + failure.detail + ")"));
            return 0;
        }
        WriteDummyByte(port);
    }
    Delay(std::max(0.0, settle));
    if (CheckComLine(port) != 1) {
        addGrabberHint(port);
        ShowStatus();
        return 0;
    }
    Delay(0.1);
    // A sensor we could not identify is driven with the wrong geometry: that stays the last word.
    std::string hwError;
    if (GetHARDWAREInfo() == 0) {
        std::string what;
        LastReplyFault(&what);
        hwError = what.empty() ? std::string("Error reading HARDWARE-info!")
                               : "Error reading HARDWARE-info - " + what + "!";
        szStatus = hwError;
        ShowStatus();
    }
    Delay(0.1);
    // Parameters that did not come whole are not the sensor's: that stays the last word too.
    const std::string paraError = PushGETFrames(RAM) ? std::string() : szStatus.str();
    Delay(0.1);
    const int curve = ReadStoredThreshold();
    if (FrontEnd().thresholdRead)
        FrontEnd().thresholdRead();
    const int n = GetVERSIONInfo();
    const bool good = n == 72 && !szStatus.str().empty() && hwError.empty() && paraError.empty();
    if (n != 72 || szStatus.str().empty())
        szStatus = firmwareError(n);
    if (!paraError.empty())
        szStatus = paraError;
    if (!hwError.empty())
        szStatus = hwError;
    if (!good)
        addGrabberHint(port);
    else if (latencyLeft > 1) // the firmware text was shown; how to lower the latency stays
        szStatus = LatencyStatusText(latencyLeft, latencyFile, szStatus.capacity);
    ShowStatus();
    return good && curve ? 1 : 0;
}

int WriteDummyByte(int port)
{
    const int ok = sendDummyByte(port);
    showDummyByte(ok);
    return ok;
}

int CheckComLine(int port)
{
    parameter[PAR_COMMAND] = CMD_ECHO;
    parameter[PAR_ARGUMENT] = 0;
    CopyVarsToPP(0);
    FillTxBuf(CMD_ECHO, 0, pp);
    FlushOutQ(port);
    FlushInQ(port);
    rx_flag = 0;
    nBytesW = ComWrt(port, szWriteBuf, 36);
    int result = 0;
    const bool came = WaitForReply(REPLY_ANY);
    if (came && !IsAnswerTo(CMD_ECHO, szReadBuf))
        TurnAwayReply(); // a raw, recorder or other frame is no echo
    if (came && rx_flag == 1) {
        pp[0] = GetWord(szReadBuf, 0);
        if (pp[0] == SYNC_REPLY) {
            szStatus = "Echo Check - Line Ok!";
            result = 1;
        } else {
            szStatus = "read error - not sync byte 0xAA!";
        }
    } else {
        std::string what;
        switch (LastReplyFault(&what)) {
        case FAULT_NOTHING:
            szStatus = "Timeout-RS-232...";
            break;
        case FAULT_NO_SYNC:
            szStatus = "read error - not sync byte 0xAA!";
            break;
        default: // a frame of another kind or command, or a broken one
            szStatus = "Echo Check failed - " + what + "!";
            break;
        }
    }
    ShowStatus();
    return result;
}

int GetVERSIONInfo()
{
    AwaitLateAnswer(); // the text is counted by its bytes: a late answer would be taken in
    RemoveRxCallback();
    FlushInQ(com);
    FlushOutQ(com);
    parameter[PAR_COMMAND] = CMD_VERSION;
    parameter[PAR_ARGUMENT] = 0;
    FillTxBuf(CMD_VERSION, 0, pp);
    nBytesW = ComWrt(com, szWriteBuf, 36);
    ShowStatus("Waiting for firmware info ...");

    const int n = WaitForInQLen(72);
    if (n < 72)
        szStatus = "Timeout - reading firmware info!";
    szVersion.clear();
    // More than 72 bytes: something besides the text came, so none of it is taken.
    if (ReadWaitingBytes(n) == 72 && n == 72) {
        if (pcbtype == 0) {
            char chars[36];
            for (int i = 0; i < 36; ++i)
                chars[i] = szReadBuf[2 * i + 1];
            szVersion = FirmwareText(chars, 36);
            szStatus = szVersion;
        } else {
            szStatus = FirmwareText(szReadBuf, 72);
        }
    }
    InstallRxCallback();
    FlushInQ(com);
    FlushOutQ(com);
    rx_flag = 0;
    ShowStatus();
    return n;
}
