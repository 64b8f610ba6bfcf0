// RUN mode: one raw measurement frame after another until STOP or a time-out; STOP and RESET.
#include "link/com232.h"
#include "params/params.h"
#include "platform/operations.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "views/views.h"

int run_flag = 0;

void PushRUN()
{
    EndReplay();
    stop_flag = 0;
    graph_flag = 0;
    rx_flag = 0;
    run_flag = 1;
    EnterOperation(OP_RUN);
    bool timedOut = false;
    const bool wasOpen = IsComOpen(com);
    // The first request goes out before the panel is set up for RUN: none of that shows before
    // the wait for the answer, and the line need not wait for it.
    double t0 = Timer();
    SendGETRAW();

    SetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_SAMPLEGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_TOGGButtonRaw, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 1);
    SetCtrlAttribute(pPA, PA_TOGGButtonZoom, ATTR_VISIBLE, 1);

    SetCtrlAttribute(pPA, PA_BTNRun, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPA, PA_BTNVideo, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, 1);

    SetCtrlVal(pPA, PA_RBTRam, 1);
    target = RAM;
    SetCtrlVal(pPA, PA_RBTEeprom, 0);
    SetCtrlVal(pPA, PA_RBTFile, 0);

    ResetStats(&runStats);
    ShowStats();
    AwaitGETRAW();

    do {
        // Decode the answer in pp before pp is refilled for the next request, send that request
        // at once and draw while it travels: the drawing stays off the line's critical path.
        // Only a measurement frame is drawn: the reply of an exchange nested in the loop (GET)
        // is none, and its hand-back only asks for the next request.
        bool draw = false;
        if (graph_flag == 1) {
            graph_flag = 0;
            if (rx_flag == 8) {
                CopyPPtoRAW36();
                draw = true;
            }
        }
        if (rx_flag == 8) {
            FlushInQ(com);
            FlushOutQ(com);
            CopyVarsToPP(0);
            FillTxBuf(CMD_GETRAW, 0, pp);
            rx_flag = 0;
            t0 = Timer();
            nBytesW = ComWrt(com, szWriteBuf, 36);
        }
        if (draw) {
            ShowDisplaysLive();
            PlotVIDEOBarGraph();
            PlotRAWGraph();
        }
        if (Timer() - t0 > TIMEOUT) {
            ShowStatus("Timeout RS232-Line!");
            stop_flag = 1;
            timedOut = true;
            break;
        }
        // Sleeps until the answer, input or the time-out.
        ProcessSystemEventsUntil(t0 + TIMEOUT);
    } while (stop_flag == 0);

    run_flag = 0;
    // The last values are no measurement any more.
    if (timedOut || (wasOpen && !IsComOpen(com)))
        ShowDisplaysNotLive();
    PushSTOP();
    rx_flag = 0;
    graph_flag = 0;
    FlushInQ(com);
    FlushOutQ(com);
    LeaveOperation(OP_RUN);
}

void HandBackToRun()
{
    if (stop_flag != 0 || run_flag == 0)
        return;
    graph_flag = 0;
    rx_flag = 8;
    rx_handback = 1;
}

void PushSTOP()
{
    stop_flag = 1;
    SetCtrlAttribute(pPA, PA_BTNVideo, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPA, PA_BTNRun, ATTR_DIMMED, 0);
    SetCtrlAttribute(pPara2, PARA2_ButtonTeach, ATTR_DIMMED, 0);
    const int dim = parameter[17] == 0 ? 1 : 0;
    SetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, dim);
    SetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, dim);
}

int CC_BTNRun(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        PushRUN();
        break;
    case EV_LEFT_CLICK:
        WriteDummyByte(com);
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}

int CC_BTNStop(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        PushSTOP();
        break;
    case EV_LEFT_CLICK:
    case EV_KEYPRESS:
        stop_flag = 1; // the running loop ends before the commit arrives
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}

int CC_ButtonReset(int panel, int control, int event, void *, int, int)
{
    if (event == EV_RIGHT_CLICK) {
        ShowCtrlHelp(panel, control);
        return 0;
    }
    if (event != EV_COMMIT)
        return 0;

    FlushInQ(com);
    FlushOutQ(com);
    rx_flag = 0;
    parameter[1] = CMD_RESET_MAXMIN;
    FillTxBuf(parameter[1], 0, pp);
    nBytesW = ComWrt(com, szWriteBuf, 36);
    ShowStatus("Reset Max/Min values...");

    if (WaitForReply(REPLY_FOR_1)) {
        szStatus = "Reset of analog-output Max/Min OK!";
    } else {
        szStatus = "Timeout-RS-232...";
        stop_flag = 1;
    }
    ShowStatus();
    HandBackToRun();
    return 0;
}
