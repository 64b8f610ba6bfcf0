// Parameter transfer: the two parameter frames between the parameter set and the sensor's RAM
// or EEPROM, the GET and SEND buttons and the memory selection.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "views/views.h"

#include <cstring>
#include <string>

int target = RAM;

namespace {

const char *frameNames(bool para0, bool para1)
{
    return para0 && para1 ? "para0 and para1" : para0 ? "para0" : "para1";
}

// A SEND gets no reply, so only reading both frames back tells whether the sensor holds them.
void verifySEND(int memory)
{
    Delay(0.1);
    ShowStatus("Verifying parameter-frames ...");
    // Pressed while VIDEO reads a data block: let the rest of the block go by before frames
    // are looked for, then give the line back to the block reader as it was.
    const bool rawRead = !RxCallbackInstalled();
    if (rawRead) {
        AwaitQuietLine();
        InstallRxCallback();
    }
    std::uint16_t sent[2][15];
    for (std::uint16_t frame = 0; frame < 2; ++frame) {
        CopyVarsToPP(frame);
        std::memcpy(sent[frame], pp, sizeof sent[frame]);
    }
    VerifyFrames(memory, sent[0], sent[1]);
    if (rawRead)
        RemoveRxCallback();
    ShowStatus();
    UpdateUnsentMarks();
}

// The status line after a parameter read that did not come whole: which frame did not.
std::string framesTimeoutText(int frame)
{
    return std::string("Timeout-RS-232... para") + (frame == 0 ? "0" : "1")
        + " did not come - no frame taken!";
}

} // namespace

void PushGET(int source, std::uint16_t frame)
{
    // The parameter file was read by the caller; only the refresh below is left to do.
    if (source != DATFILE) {
        AwaitLateAnswer(); // a late answer to an earlier GET would be taken for this frame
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
            NoteSensorFrame(frame, pp);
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

int PushGETFrames(int source)
{
    if (source == DATFILE) {
        PushGET(DATFILE, 0);
        Delay(0.1);
        PushGET(DATFILE, 1);
        return 1;
    }
    // The words of both frames are held back until both came: a frame that did not come may
    // still be on its way, and half a parameter set from the sensor would be shown, sent back
    // and saved as if it were the sensor's.
    std::uint16_t before[16];
    std::memcpy(before, pp, sizeof before);
    std::uint16_t got[2][15];
    int missing = -1;
    for (std::uint16_t frame = 0; frame < 2 && missing < 0; ++frame) {
        if (frame == 1)
            Delay(0.1);
        if (!ReadFrameWords(source, frame, got[frame], true)) {
            missing = frame;
            break;
        }
        ShowStatus("Parameter-frame received! - Line Ok!");
    }
    if (missing < 0) {
        for (std::uint16_t frame = 0; frame < 2; ++frame) {
            std::memcpy(pp, got[frame], sizeof got[frame]);
            NoteSensorFrame(frame, pp);
            CopyPPtoVars(frame);
        }
        szStatus = "Parameter-frame received! - Line Ok!";
    } else {
        std::memcpy(pp, before, sizeof before);
        szStatus = framesTimeoutText(missing);
    }
    ShowStatus();
    // The pages are refreshed after the read, even when it failed: they show the set as it is.
    SetPanelValues();
    return missing < 0 ? 1 : 0;
}

int ReadFrameWords(int memory, std::uint16_t frame, std::uint16_t *words, bool showWaiting)
{
    // The request PushGET makes: it carries the program's own words of the frame.
    AwaitLateAnswer();
    parameter[1] = memory == EEPROM ? CMD_GET_EEPROM : CMD_GET_RAM;
    CopyVarsToPP(frame);
    FlushInQ(com);
    FlushOutQ(com);
    FillTxBuf(parameter[1], frame, pp);
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    if (showWaiting && nBytesW == 36)
        ShowStatus("Waiting for parameter-frame ...");
    if (!WaitForReply(REPLY_FOR_1))
        return 0;
    std::memcpy(words, pp, 15 * sizeof words[0]);
    return 1;
}

int WriteFrameWords(int memory, std::uint16_t frame, const std::uint16_t *words)
{
    parameter[0] = 85;
    parameter[2] = frame;
    parameter[1] = memory == EEPROM ? CMD_SEND_EEPROM : CMD_SEND_RAM;
    FillTxBuf(parameter[1], frame, words);
    FlushInQ(com);
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    ProcessSystemEvents();
    return nBytesW == 36 ? 1 : 0;
}

int VerifyFrames(int memory, const std::uint16_t *sent0, const std::uint16_t *sent1)
{
    // Frame 1 is asked only once frame 0 came, and what came is taken as the sensor's only once
    // both did: an answer that did not come may still arrive, late, in place of the next one.
    const std::uint16_t *sent[2] = { sent0, sent1 };
    std::uint16_t got[2][15];
    for (std::uint16_t frame = 0; frame < 2; ++frame) {
        if (frame == 1)
            Delay(0.1);
        if (!ReadFrameWords(memory, frame, got[frame])) {
            szStatus = std::string("Verify error - no valid answer to the read-back of ")
                + frameNames(frame == 0, frame == 1) + "!";
            return 0;
        }
    }
    bool differs[2];
    for (std::uint16_t frame = 0; frame < 2; ++frame) {
        NoteSensorFrame(frame, got[frame]);
        differs[frame] = std::memcmp(got[frame], sent[frame], sizeof got[frame]) != 0;
    }
    if (!differs[0] && !differs[1]) {
        szStatus = "Parameter-frames sent and verified! - Line Ok!";
        return 1;
    }
    szStatus = std::string("Verify error - ") + frameNames(differs[0], differs[1])
        + " did not read back as sent!";
    return 0;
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
        PushGETFrames(target);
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
        if (target == DATFILE) {
            SaveParaFile();
            break;
        }
        GetPanelValues();
        PushSEND(target, 0);
        Delay(0.1);
        PushSEND(target, 1);
        verifySEND(target);
        HandBackToRun();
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
