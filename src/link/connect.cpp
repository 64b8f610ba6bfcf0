// Connection start-up: the port, the dummy byte, the echo line check, the firmware text.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "views/views.h"

#include <cstring>
#include <string>

int com = 1;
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

void comLost(int port, const std::string &device, const std::string &)
{
    if (port != com)
        return;
    szStatus = "RS-232 line lost (" + device + ") - port closed!";
    ShowStatus();
    stop_flag = 1; // a running loop ends now instead of waiting for its time-out
}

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

void InitRS232(int port)
{
    SetComLostHandler(comLost);
    const int r = OpenComConfig(port, "", 19200, 0, 8, 1, 4096, 4096);
    if (r < 0) {
        // The text for the code, then which device and what the system said of it.
        szStatus = ComOpenFailureText(openErrorText(r), GetComOpenFailure(port), szStatus.capacity);
        ShowStatus();
        return;
    }
    SetComTime(port, TIMEOUT);
    FlushInQ(port);
    FlushOutQ(port);
    SetCTSMode(port, 0);
    InstallRxCallback();

    WriteDummyByte(port);
    Delay(0.1);
    if (CheckComLine(port) != 1) {
        ShowStatus();
        return;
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
    PushGET(RAM, 0);
    Delay(0.1);
    PushGET(RAM, 1);
    Delay(0.1);
    GetEEThreshold();
    const int n = GetVERSIONInfo();
    if (n != 72 || szStatus.str().empty())
        szStatus = firmwareError(n);
    if (!hwError.empty())
        szStatus = hwError;
    ShowStatus();
}

int WriteDummyByte(int port)
{
    FlushOutQ(port);
    FlushInQ(port);
    std::memset(szWriteBuf, 0, sizeof szWriteBuf);
    const int n = ComWrt(port, szWriteBuf, 1);
    ProcessSystemEvents();
    const int ok = n == 1 ? 1 : 0;
    szStatus = ok ? "Writing RS-232 dummy byte ok!" : "Error transmit dummy byte!";
    ShowStatus();
    return ok;
}

int CheckComLine(int port)
{
    parameter[1] = CMD_ECHO;
    parameter[2] = 0;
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
    RemoveRxCallback();
    FlushInQ(com);
    FlushOutQ(com);
    parameter[1] = CMD_VERSION;
    parameter[2] = 0;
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

namespace {
// An adapter plugged in after start-up is in the list the next time it opens.
void rescanComPortRing(int, int)
{
    RescanComPorts();
    FillComPortRing();
}
} // namespace

void FillComPortRing()
{
    InstallRingOpenCallback(pPA, PA_DropDCom, rescanComPortRing);
    ClearListCtrl(pPA, PA_DropDCom);
    const auto &ports = ComPorts();
    if (ports.empty()) {
        InsertListItem(pPA, PA_DropDCom, -1, "COM1 (no serial port found)", 1);
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        std::string label = "COM" + std::to_string(i + 1) + ": " + ports[i].device;
        if (!ports[i].description.empty())
            label += " (" + ports[i].description + ")";
        InsertListItem(pPA, PA_DropDCom, -1, label, int(i + 1));
    }
    SetCtrlVal(pPA, PA_DropDCom, com);
}

int CC_DropDCom(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        stop_flag = 1;
        Delay(0.1);
        CloseCom(com);
        Delay(0.1);
        GetCtrlVal(pPA, PA_DropDCom, &com);
        ForgetSensorValues(); // another port may lead to another sensor
        ShowStatus("Init COM-Port ...");
        InitRS232(com);
        InitGUI();
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}
