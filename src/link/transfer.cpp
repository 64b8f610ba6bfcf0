// Parameter transfer: the two parameter frames between the parameter set and the sensor's RAM
// or EEPROM.
#include "link/com232.h"
#include "params/params.h"
#include "platform/rs232.h"

#include <cstring>
#include <string>

int target = RAM;

namespace {

const char *frameNames(bool para0, bool para1)
{
    return para0 && para1 ? "para0 and para1" : para0 ? "para0" : "para1";
}

} // namespace

// A SEND gets no reply, so only reading both frames back tells whether the sensor holds them.
int VerifySEND(int memory)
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
    const int verified = VerifyFrames(memory, sent[0], sent[1]);
    if (rawRead)
        RemoveRxCallback();
    ShowStatus();
    return verified;
}

namespace {

// The status line after a parameter read that did not come whole: which frame did not.
std::string framesTimeoutText(int frame)
{
    return std::string("Timeout-RS-232... para") + (frame == 0 ? "0" : "1")
        + " did not come - no frame taken!";
}

} // namespace

int PushGET(int source, std::uint16_t frame)
{
    int received = source == DATFILE ? 1 : 0;
    // The parameter file was read by the caller; only the refresh below is left to do.
    if (source != DATFILE) {
        AwaitLateAnswer(); // a late answer to an earlier GET would be taken for this frame
        parameter[PAR_COMMAND] = source == EEPROM ? CMD_GET_EEPROM : CMD_GET_RAM;
        CopyVarsToPP(frame);
        FlushInQ(com);
        FlushOutQ(com);
        FillTxBuf(parameter[PAR_COMMAND], frame, pp);
        rx_flag = 0;
        nBytesW = ComWrt(com, szWriteBuf, 36);
        if (nBytesW == 36)
            ShowStatus("Waiting for parameter-frame ...");
        if (WaitForReply(REPLY_FOR_1)) {
            NoteSensorFrame(frame, pp);
            CopyPPtoVars(frame);
            received = 1;
            szStatus = "Parameter-frame received! - Line Ok!";
        } else {
            szStatus = "Timeout-RS-232...";
        }
    }
    ShowStatus();
    // The pages are refreshed once per read, after the second frame, even when it timed out.
    if (frame == 1 && FrontEnd().parametersRead)
        FrontEnd().parametersRead();
    return received;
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
    if (FrontEnd().parametersRead)
        FrontEnd().parametersRead();
    return missing < 0 ? 1 : 0;
}

int ReadFrameWords(int memory, std::uint16_t frame, std::uint16_t *words, bool showWaiting)
{
    // The request PushGET makes: it carries the program's own words of the frame.
    AwaitLateAnswer();
    parameter[PAR_COMMAND] = memory == EEPROM ? CMD_GET_EEPROM : CMD_GET_RAM;
    CopyVarsToPP(frame);
    FlushInQ(com);
    FlushOutQ(com);
    FillTxBuf(parameter[PAR_COMMAND], frame, pp);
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
    parameter[PAR_SYNC] = 85;
    parameter[PAR_ARGUMENT] = frame;
    parameter[PAR_COMMAND] = memory == EEPROM ? CMD_SEND_EEPROM : CMD_SEND_RAM;
    FillTxBuf(parameter[PAR_COMMAND], frame, words);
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
    parameter[PAR_SYNC] = 85;
    parameter[PAR_ARGUMENT] = frame;
    parameter[PAR_COMMAND] = memory == EEPROM ? CMD_SEND_EEPROM : CMD_SEND_RAM;
    CopyVarsToPP(frame);
    FillTxBuf(parameter[PAR_COMMAND], frame, pp);
    FlushInQ(com);
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    if (nBytesW == 36)
        ShowStatus(frame == 0 ? "Transmit para0 - Line Ok!" : "Transmit para1 - Line Ok!");
    // No reply is awaited; one that comes is taken in by the receive callback.
    ProcessSystemEvents();
}
