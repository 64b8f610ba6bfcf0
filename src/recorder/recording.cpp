// Recording: a preset number of samples from the sensor into the recorder file, polled with
// CMD_RECORD in RS-232 mode 0 and taken as the sensor sends them in the other modes. The whole
// recording is one loop inside the START callback; STOP and the receive notification run
// inside its event processing.
#include "link/com232.h"
#include "link/xflash.h"
#include "params/params.h"
#include "platform/operations.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "recorder/recorder.h"
#include "views/views.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int WHITE = 0xFFFFFF;
constexpr int DARK_GREEN = 0x008000;
constexpr int RED = 0xFF0000;
constexpr int LIGHT_GREY = 0xE0E0E0;
constexpr int BLUE = 0x0000FF;

// Written only when it changes: in the streaming modes the text stays from sample to sample.
void SetRecStatus(const std::string &text)
{
    std::string now;
    if (GetCtrlVal(pRec, REC_STATUSBOX, &now) != 0 || now != text)
        ResetTextBox(pRec, REC_STATUSBOX, text);
}

void DimLiveButtons(int dim)
{
    SetCtrlAttribute(pPA, PA_BTNRun, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPA, PA_BTNVideo, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPara2, PARA2_ButtonTeach, ATTR_DIMMED, dim);
    SetCtrlAttribute(pRec, REC_CBTNStartRecord, ATTR_DIMMED, dim);
}

// One CMD_RECORD exchange with the frame-0 words, then the wait for a reply of any kind.
// 0 when none came within TIMEOUT, or when the line went away under the wait (*lost).
int RecordRequest(bool *lost)
{
    FlushInQ(com);
    FlushOutQ(com);
    CopyVarsToPP(0);
    parameter[1] = CMD_RECORD;
    FillTxBuf(parameter[1], 0, pp);
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    return WaitForReply(REPLY_ANY, lost);
}

// Elapsed or expected seconds as the displays take them; a product beyond int stays whole.
long long WholeSeconds(double s) { return s >= double(LLONG_MAX) ? LLONG_MAX : (long long)s; }

} // namespace

void CalcRecTime(long long s)
{
    const long long days = s / 86400;
    s -= days * 86400;
    const long long hours = s / 3600;
    s -= hours * 3600;
    const long long minutes = s / 60;
    const long long seconds = s - minutes * 60;
    // Written only when they change: the recording loop calls this on every pass.
    SetDisplayValue(pRec, REC_DAYS, std::uint16_t(days));
    SetDisplayValue(pRec, REC_HOURS, std::uint16_t(hours));
    SetDisplayValue(pRec, REC_MINUTES, std::uint16_t(minutes));
    SetDisplayValue(pRec, REC_SECONDS, std::uint16_t(seconds));
}

int CC_CBTNStartRecord(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;

    std::string why;
    bool fileOk = true;
    if (GetFileInfo(rec_fname, nullptr) == 1) {
        // The question names the file it is about: the one REC_FILENAME shows.
        if (ConfirmPopup("ATTENTION !", "File already exist - overwrite ?\n\n" + rec_fname) != 1)
            return 0;
        // A file that stays would take the new header and samples after its old content.
        fileOk = RemoveRecFile(rec_fname, &why) == 1;
    }

    // The recording's row of the operations table, by the mode it runs in: START stays dimmed,
    // and the recorder file cannot change, until the loop below has really ended.
    std::uint16_t mode = 0;
    GetCtrlVal(pRec, REC_DROPrs232mode, &mode);
    OperationScope running(mode == 0 ? OP_RECORD_POLLED
            : mode == 1              ? OP_RECORD_TRIGGER
                                     : OP_RECORD_STREAM);

    EndReplay(); // the samples take the value displays
    DimLiveButtons(1);
    SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_BGCOLOR, DARK_GREEN);
    SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_COLOR, WHITE);
    SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_BOLD, 1);
    for (int ctrl :
        { REC_DATE, REC_TIME, REC_SAMPLECOUNT, REC_DAYS, REC_HOURS, REC_MINUTES, REC_SECONDS })
        SetCtrlAttribute(pRec, ctrl, ATTR_DIMMED, 0);
    SetCtrlVal(pRec, REC_DATE, DateStr());
    SetCtrlVal(pRec, REC_TIME, TimeStr());
    SetCtrlVal(pRec, REC_SAMPLECOUNT, 0);

    GetCtrlVal(pRec, REC_DROPrs232mode, &mode);
    if (fileOk)
        fileOk = writeFileHeader(mode, &why) == 1;
    FlushInQ(com);
    FlushOutQ(com);

    double increment = 0.1;
    if (mode == 0)
        GetCtrlVal(pRec, REC_NUMinctime, &increment);
    std::uint16_t target = 0;
    GetCtrlVal(pRec, REC_NUMsample, &target);

    const double start = Timer();
    double lastTick = start;
    stop_flag = 0;
    graph_flag = 0;
    rx_flag = 0;
    int count = 0;
    const bool wasOpen = IsComOpen(com);

    if (!fileOk) {
        stop_flag = REC_FILE_ERROR; // not one sample into a file that cannot be written
        CalcRecTime(0);
    }
    while (stop_flag == 0) {
        // A late sample is not caught up: the next one is due one increment after this pass.
        // None is taken past the target, so a target of 0 leaves the header alone.
        if (count < target && Timer() - lastTick >= increment) {
            lastTick = Timer();
            if (mode == 0)
                SetRecStatus("DATA-RECORDER: RS-232-BUSY ...");
            else if (mode == 1)
                SetRecStatus("WAITING FOR EXT.-TRIGGER ...");
            if (mode == 0) {
                bool lost = false;
                if (!RecordRequest(&lost)) {
                    if (lost) {
                        stop_flag = 1; // the loss handler says why
                    } else {
                        ShowStatus("Timeout RS232-Line!");
                        stop_flag = 3;
                    }
                }
            }
            if (rx_flag == 18) {
                CopyPPtoRAW18();
                ShowDisplaysLive();
                PlotVIDEOBarGraph();
                SetRecStatus("APPEND TO DATA-FILE...");
                if (!AppendSampleLine(std::int32_t(Mvalue), std::int32_t(Ledge),
                        std::int32_t(Redge), std::int32_t(edcnt), std::int32_t(umValue), &why)) {
                    stop_flag = REC_FILE_ERROR;
                    break; // the count keeps to the lines that are in the file
                }
                ++count;
                SetCtrlVal(pRec, REC_SAMPLECOUNT, count);
                szStatus = "Data-Recorder active!   Sample: " + std::to_string(count);
                ShowStatus();
                rx_flag = 0;
                graph_flag = 0;
                FlushOutQ(com);
            }
        }
        CalcRecTime(WholeSeconds(Timer() - start));
        if (count >= target)
            stop_flag = 2;
        // Sleeps until the next sample is due, the time display's next second or an event.
        const double nextSecond = start + double(WholeSeconds(Timer() - start) + 1);
        ProcessSystemEventsUntil(std::min(lastTick + increment, nextSecond));
    }
    // What ended the loop; a STOP in the event processing below does not change it. A file
    // deleted, renamed or replaced after its last line makes no completed recording either.
    int endState = stop_flag;
    if (endState == 2 && fileOk && !CheckRecFile(&why))
        endState = REC_FILE_ERROR;
    CloseRecFile();

    rx_flag = 0;
    graph_flag = 0;
    FlushInQ(com);
    FlushOutQ(com);
    InstallRxCallback();
    ProcessSystemEvents();
    DimLiveButtons(0);

    const bool lineLost = wasOpen && !IsComOpen(com);
    if (endState == 3 || lineLost)
        ShowDisplaysNotLive();
    switch (endState) {
    case 2:
        SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_BGCOLOR, LIGHT_GREY);
        SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_COLOR, BLUE);
        SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_BOLD, 0);
        SetRecStatus("DATA-RECORDER COMPLETED!");
        ShowStatus("Data-Recorder completed successfully!");
        break;
    case 3:
        SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_BGCOLOR, RED);
        SetRecStatus("DATA-REC. ERROR - TIMEOUT!");
        ShowStatus("Data-Recorder error - rs232 timeout!");
        break;
    case REC_FILE_ERROR:
        SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_BGCOLOR, RED);
        SetRecStatus(RecWriteErrorBox(rec_fname, why));
        szStatus = RecWriteErrorStatus(rec_fname, why);
        ShowStatus();
        break;
    default:
        SetCtrlAttribute(pRec, REC_STATUSBOX, ATTR_TEXT_BGCOLOR, RED);
        if (lineLost) {
            // The status line keeps the loss text of the link.
            SetRecStatus("DATA-RECORDER STOPPED! - RS-232 LINE LOST");
        } else {
            SetRecStatus("DATA-RECORDER STOPPED!");
            ShowStatus("Data-Recorder stopped!");
        }
        break;
    }
    return 0;
}

int CC_PICBTNStopRecord(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    stop_flag = 1;
    SetCtrlAttribute(pPA, PA_BTNVideo, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPA, PA_BTNRun, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPara2, PARA2_ButtonTeach, ATTR_DIMMED, 0);
    SetCtrlAttribute(pRec, REC_CBTNStartRecord, ATTR_DIMMED, 0);
    return 0;
}

int CC_NUMsample(int, int, int event, void *, int, int)
{
    if (event != EV_VAL_CHANGED)
        return 0;
    std::uint16_t target = 0;
    double increment = 0.0;
    GetCtrlVal(pRec, REC_NUMsample, &target);
    GetCtrlVal(pRec, REC_NUMinctime, &increment);
    if (target < 32000)
        CalcRecTime(WholeSeconds(target * increment));
    return 0;
}

int CC_NUMinctime(int, int, int event, void *, int, int)
{
    if (event != EV_VAL_CHANGED)
        return 0;
    std::uint16_t target = 0;
    double increment = 0.0;
    GetCtrlVal(pRec, REC_NUMsample, &target);
    GetCtrlVal(pRec, REC_NUMinctime, &increment);
    if (increment < 3600)
        CalcRecTime(WholeSeconds(target * increment));
    if (increment == double(XFLASH_SERVICE_CODE)) {
        SetCtrlAttribute(pCalib, CALIB_WriteXFLASH, ATTR_VISIBLE, 1);
        SetCtrlAttribute(pCalib, CALIB_WriteXFLASH, ATTR_DIMMED, 0);
        SetCtrlAttribute(pCalib, CALIB_SLOPE, ATTR_DIMMED, 0);
    }
    return 0;
}
