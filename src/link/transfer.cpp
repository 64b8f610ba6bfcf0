// Parameter transfer: the two parameter frames between the parameter set and the sensor's RAM
// or EEPROM, the GET and SEND buttons and the memory selection.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"

int target = RAM;

void PushGET(int source, std::uint16_t frame)
{
    // The parameter file was read by the caller; only the refresh below is left to do.
    if (source != DATFILE) {
        parameter[1] = source == EEPROM ? CMD_GET_EEPROM : CMD_GET_RAM;
        CopyVarsToPP(frame);
        FlushInQ(com);
        FlushOutQ(com);
        FillTxBuf(parameter[1], frame, pp);
        rx_flag = 0;
        nBytesW = ComWrt(com, szWriteBuf, 36);
        if (nBytesW == 36)
            ShowStatus("Waiting for parameter-frame ...");
        if (WaitForReply(REPLY_FOR_1)) {
            CopyPPtoVars(frame);
            szStatus = "Parameter-frame received! - Line Ok!";
        } else {
            szStatus = "Timeout-RS-232...";
        }
    }
    ShowStatus();
    // The pages are refreshed once per read, after the second frame, even when it timed out.
    if (frame == 1)
        SetPanelValues();
}

void PushSEND(int memory, std::uint16_t frame)
{
    parameter[0] = 85;
    parameter[2] = frame;
    parameter[1] = memory == EEPROM ? CMD_SEND_EEPROM : CMD_SEND_RAM;
    CopyVarsToPP(frame);
    FillTxBuf(parameter[1], frame, pp);
    FlushInQ(com);
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    if (nBytesW == 36)
        ShowStatus(frame == 0 ? "Transmit para0 - Line Ok!" : "Transmit para1 - Line Ok!");
    // No reply is awaited; one that comes is taken in by the receive callback.
    ProcessSystemEvents();
}

int CC_BTNGet(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        if (target == DATFILE)
            ReadParaFromFile();
        PushGET(target, 0);
        Delay(0.1);
        PushGET(target, 1);
        Delay(0.1);
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}

int CC_BTNSend(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        ShowStatus("Transmit...");
        if (target == DATFILE)
            break; // saving to the parameter file is not built yet
        GetPanelValues();
        PushSEND(target, 0);
        Delay(0.1);
        PushSEND(target, 1);
        // A running RUN loop sends its next request at once.
        if (stop_flag == 0)
            rx_flag = 8;
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}

namespace {

struct MemoryButton
{
    int control;
    int memory;
};

const MemoryButton memoryButtons[] = {
    { PA_RBTRam, RAM },
    { PA_RBTEeprom, EEPROM },
    { PA_RBTFile, DATFILE },
};

// Exactly one memory stays selected: clicking the lit button falls back to RAM.
int memoryRadio(int index, int event)
{
    if (event != EV_VAL_CHANGED)
        return 0;
    int on = 0;
    GetCtrlVal(pPA, memoryButtons[index].control, &on);
    if (on) {
        SetCtrlVal(pPA, memoryButtons[index].control, 1);
        target = memoryButtons[index].memory;
        for (int i = 0; i < 3; ++i)
            if (i != index)
                SetCtrlVal(pPA, memoryButtons[i].control, 0);
    } else {
        target = RAM;
        SetCtrlVal(pPA, PA_RBTRam, 1);
    }
    return 0;
}

} // namespace

int CC_RBTRam(int, int, int event, void *, int, int) { return memoryRadio(0, event); }
int CC_RBTEeprom(int, int, int event, void *, int, int) { return memoryRadio(1, event); }
int CC_RBTFile(int, int, int event, void *, int, int) { return memoryRadio(2, event); }
