// VIDEO mode: a raw frame and the 256 video samples per pass, drawn with the threshold.
#include "link/com232.h"
#include "params/params.h"
#include "platform/operations.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "views/views.h"

void PlotVIDEOPass()
{
    int mode = 0, raw = 0;
    GetCtrlVal(pPara2, PARA2_DROPvthdmode, &mode);
    GetCtrlVal(pPA, PA_TOGGButtonRaw, &raw);
    if (mode == 0)
        PlotVIDEOCurve(adcbuf, thdArray, xArray);
    else
        PlotVIDEOCurve(adcbuf, raw == 1 ? thdArrayDYN : thdArrayEE, xArray);
}

void PushVIDEO()
{
    EndReplay();
    EnterOperation(OP_VIDEO);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_SAMPLEGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_TOGGButtonZoom, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_TOGGButtonRaw, ATTR_VISIBLE, 1);
    SetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, 1);

    SetCtrlAttribute(pPA, PA_BTNRun, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPA, PA_BTNVideo, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPara2, PARA2_ButtonTeach, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, 1);

    stop_flag = 0;
    SendGETRAW();
    do {
        if (AwaitGETRAW() != 8) {
            stop_flag = 1;
            ShowDisplaysNotLive(); // time-out or a lost line: the last values are no measurement
        } else {
            CopyPPtoRAW36();
            ShowDisplaysLive();
            RemoveRxCallback();
            FlushInQ(com);
            FlushOutQ(com);
            const int ok = ReadCurve(src_flag);
            InstallRxCallback();
            // A line lost during the pass ends VIDEO once its loss has been told.
            if (!IsComOpen(com))
                ProcessSystemEventsUntil(Timer());
            // The next pass's raw frame travels while this pass is drawn; a STOP seen during
            // this pass ends VIDEO with it.
            if (stop_flag == 0)
                SendGETRAW();

            // A pass with a missing block keeps the last picture.
            if (ok > 0) {
                SetAxisScalingMode(pPA, PA_VIDEOGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, ccdvirtpixel);
                PlotVIDEOBarGraph();
                int mode = 0;
                GetCtrlVal(pPara2, PARA2_DROPvthdmode, &mode);
                SetAxisScalingMode(pPA, PA_VIDEOGRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 1.0, ADCMAX);
                int raw = 0;
                GetCtrlVal(pPA, PA_TOGGButtonRaw, &raw);
                if (raw == 1)
                    BinariseSignal(adcbuf, mode == 0 ? thdArray : thdArrayEE, ADCMAX);
                if (video_pause == 0)
                    PlotVIDEOPass();
            }
        }
    } while (stop_flag == 0);

    PushSTOP();
    InstallRxCallback();
    FlushOutQ(com);
    FlushInQ(com);
    LeaveOperation(OP_VIDEO);
}

int CC_BTNVideo(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        SetCtrlVal(pPA, PA_RBTRam, 1);
        target = RAM;
        SetCtrlVal(pPA, PA_RBTEeprom, 0);
        SetCtrlVal(pPA, PA_RBTFile, 0);
        src_flag = 0;
        PushVIDEO();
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
