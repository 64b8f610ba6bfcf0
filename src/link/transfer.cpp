// Parameter transfer: the two parameter frames between the parameter set and the sensor's RAM
// or EEPROM.
#include "link/com232.h"
#include "params/params.h"
#include "platform/rs232.h"

#include <cstring>
#include <string>

int target = RAM;

namespace {

enum ReadBack { READ_AS_SENT, READ_DIFFERENT, READ_NO_ANSWER };

// Reads one frame back from the memory it was just written to and compares it with the words
// sent; the parameter set is left alone. What came back is what the sensor holds.
ReadBack readBack(int memory, std::uint16_t frame, const std::uint16_t *sent)
{
    std::uint16_t got[15];
    if (!ReadFrameWords(memory, frame, got))
        return READ_NO_ANSWER;
    NoteSensorFrame(frame, got);
    return std::memcmp(got, sent, sizeof got) == 0 ? READ_AS_SENT : READ_DIFFERENT;
}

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

int PushGET(int source, std::uint16_t frame)
{
    int received = source == DATFILE ? 1 : 0;
    // The parameter file was read by the caller; only the refresh below is left to do.
    if (source != DATFILE) {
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

int ReadFrameWords(int memory, std::uint16_t frame, std::uint16_t *words)
{
    // The request PushGET makes: it carries the program's own words of the frame.
    parameter[PAR_COMMAND] = memory == EEPROM ? CMD_GET_EEPROM : CMD_GET_RAM;
    CopyVarsToPP(frame);
    FlushInQ(com);
    FlushOutQ(com);
    FillTxBuf(parameter[PAR_COMMAND], frame, pp);
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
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
    const ReadBack r0 = readBack(memory, 0, sent0);
    Delay(0.1);
    const ReadBack r1 = readBack(memory, 1, sent1);
    if (r0 == READ_AS_SENT && r1 == READ_AS_SENT) {
        szStatus = "Parameter-frames sent and verified! - Line Ok!";
        return 1;
    }
    if (r0 == READ_DIFFERENT || r1 == READ_DIFFERENT)
        szStatus = std::string("Verify error - ")
            + frameNames(r0 == READ_DIFFERENT, r1 == READ_DIFFERENT)
            + " did not read back as sent!";
    else
        szStatus = std::string("Verify error - no valid answer to the read-back of ")
            + frameNames(r0 == READ_NO_ANSWER, r1 == READ_NO_ANSWER) + "!";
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
