// The one table that binds the callback names of the panel resource to functions.
#include "calib/calib.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/operations.h"
#include "platform/panels.h"
#include "recorder/recorder.h"
#include "shell/shell.h"
#include "views/views.h"

// One token gives both the string and the function pointer, so the two cannot drift apart, and
// renaming a function also changes the name it is bound under: TVEX_CB(CC_BTNRun) becomes {
// "CC_BTNRun", CC_BTNRun }. Wrapped entries are spelled out because the commas in their template
// argument list would split them into several macro arguments.
#define TVEX_CB(name)                                                                              \
    {                                                                                              \
#name, name                                                                                \
    }

namespace {

// A callback whose event starts one of the operations of the table (operations.cpp): the
// operation lasts as long as the callback runs on that event.
template <CtrlCallbackPtr fn, int startEvent, int op> int InOperation(CTRL_CALLBACK_ARGS)
{
    // Other events of the same control reach the callback without an operation: for CC_BTNGet only
    // EV_COMMIT starts OP_GET.
    if (event != startEvent)
        return fn(panel, control, event, callbackData, eventData1, eventData2);
    // The scope needs a name: an unnamed temporary would be gone before fn is called. As a local
    // it outlives the call, whichever return fn takes.
    OperationScope running(op);
    return fn(panel, control, event, callbackData, eventData1, eventData2);
}

} // namespace

// In a wrapped entry the string is typed by hand and must match the bound name exactly. The start
// event differs by control: CC_SLIDEVideoThreshold starts OP_THD_READ on EV_LEFT_CLICK,
// CC_CBTNGetThreshold starts the same operation on EV_COMMIT. CC_CBTNStartRecord stays unwrapped
// because it opens its own scope, after the overwrite question and with an operation picked by the
// RS-232 mode. The null pair marks the end, so new entries go above it.
const CtrlCallbackEntry ctrlCallbackTable[] = {
    TVEX_CB(CC_BTNRun),
    TVEX_CB(CC_BTNStop),
    TVEX_CB(CC_BTNVideo),
    TVEX_CB(CC_ButtonReset),
    { "CC_BTNGet", InOperation<CC_BTNGet, EV_COMMIT, OP_GET> },
    { "CC_BTNSend", InOperation<CC_BTNSend, EV_COMMIT, OP_SEND> },
    TVEX_CB(CC_RBTRam),
    TVEX_CB(CC_RBTEeprom),
    TVEX_CB(CC_RBTFile),
    TVEX_CB(CC_DropDCom),
    TVEX_CB(CC_TOGGBTN_Para1),
    TVEX_CB(CC_TOGGBTN_Para2),
    TVEX_CB(CC_TOGGBTN_Recorder),
    TVEX_CB(CC_TOGGBTN_Calib),
    TVEX_CB(CC_NEDITEdgeLeft),
    TVEX_CB(CC_NEDITEdgeRight),
    TVEX_CB(CC_HelpText1),
    TVEX_CB(CC_HelpText2),
    TVEX_CB(CC_GRAPHVideo),
    TVEX_CB(CC_GRAPHData),
    TVEX_CB(CC_GRAPHRaw),
    TVEX_CB(CC_TOGGButtonZoom),
    TVEX_CB(CC_TOGGButtonRaw),
    TVEX_CB(CC_DROPevalmode),
    TVEX_CB(CC_DROPtrigmode),
    TVEX_CB(CC_DROPhardware),
    TVEX_CB(CC_DROPpolarity),
    TVEX_CB(CC_DROPaverage),
    TVEX_CB(CC_DROPanaMode),
    TVEX_CB(CC_NEDITToleranceUP),
    TVEX_CB(CC_NEDITTolerance),
    TVEX_CB(CC_SLIDEpower),
    TVEX_CB(CC_DROP_Filtertype),
    TVEX_CB(CC_BINSWopmode),
    { "CC_SLIDEVideoThreshold", InOperation<CC_SLIDEVideoThreshold, EV_LEFT_CLICK, OP_THD_READ> },
    TVEX_CB(CC_DROPvthdmode),
    { "CC_CBTNGetThreshold", InOperation<CC_CBTNGetThreshold, EV_COMMIT, OP_THD_READ> },
    { "CC_CBTNSaveThreshold", InOperation<CC_CBTNSaveThreshold, EV_COMMIT, OP_THD_SAVE> },
    TVEX_CB(CC_NEDITTeach),
    { "CC_ButtonTeach", InOperation<CC_ButtonTeach, EV_COMMIT, OP_TEACH> },
    TVEX_CB(CC_NUMsample),
    TVEX_CB(CC_NUMinctime),
    TVEX_CB(CC_DROPrs232mode),
    TVEX_CB(CC_CBTNStartRecord),
    TVEX_CB(CC_PICBTNStopRecord),
    TVEX_CB(CC_PICBTNrecfile),
    TVEX_CB(CC_CheckStep1),
    TVEX_CB(CC_CheckStep2),
    TVEX_CB(CC_ButtonAcceptObject1),
    TVEX_CB(CC_ButtonAcceptObject2),
    TVEX_CB(CC_ButtonDoFit),
    { "CC_ButtonSaveCalValues", InOperation<CC_ButtonSaveCalValues, EV_COMMIT, OP_CALIB_SAVE> },
    { "CC_DiscardCalibration", InOperation<CC_DiscardCalibration, EV_COMMIT, OP_CALIB_DISCARD> },
    { "CC_WriteXFLASH", InOperation<CC_WriteXFLASH, EV_COMMIT, OP_XFLASH> },
    TVEX_CB(CC_ReadXFLASH),
    TVEX_CB(CC_BTNCompare),
    TVEX_CB(CC_BTNMonitor),
    TVEX_CB(CC_TOGGPauseRoll),
    TVEX_CB(CC_TOGGPauseVideo),
    TVEX_CB(CC_BTNSavePicture),
    TVEX_CB(CC_BTNSaveData),
    TVEX_CB(CC_TOGGStats),
    TVEX_CB(CC_BTNStatsReset),
    TVEX_CB(CC_TOGGReplay),
    TVEX_CB(CC_BTNReplayOpen),
    TVEX_CB(CC_NUMReplaySample),
    TVEX_CB(CC_BTNReplayFirst),
    TVEX_CB(CC_BTNReplayBack),
    TVEX_CB(CC_TOGGReplayPlay),
    TVEX_CB(CC_BTNReplayNext),
    TVEX_CB(CC_BTNReplayLast),
    TVEX_CB(CC_BTNReplayClose),
    TVEX_CB(CC_BTNReplayExport),
    { nullptr, nullptr },
};

// Panel callbacks have their own entry type and so their own table, closed by a null pair as well.
const PanelCallbackEntry panelCallbackTable[] = {
    TVEX_CB(CC_PANEL),
    TVEX_CB(CC_STATSPANEL),
    TVEX_CB(CC_REPLAYPANEL),
    { nullptr, nullptr },
};
