// The window as the core's front end: the status texts on PA_STATUS, and the panels following
// what the core has read from the sensor.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "shell/shell.h"
#include "views/views.h"

#include <string>

namespace {

void showOnStatusLine(const std::string &text, int) { SetCtrlVal(pPA, PA_STATUS, text); }

// The model's texts and the controls that depend on the hardware.
void showIdentity(const SensorModel *row, bool applied, std::uint16_t virtPixel)
{
    // Both axes are set before the row is looked at, so an unknown sensor gets its pixel range
    // too.
    SetAxisScalingMode(pPA, PA_VIDEOGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, double(virtPixel));
    SetAxisScalingMode(pPA, PA_SAMPLEGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, 256.0);
    if (!row) {
        ReplaceTextBoxLine(pCalib, CALIB_HWINFO, 0, "No information avialable!");
        for (int i = 1; i < 4; ++i)
            ReplaceTextBoxLine(pCalib, CALIB_HWINFO, i, std::string(25, ' '));
        ReplaceListItem(pPara1, PARA1_DROPanaMode, 1, "DIRECT 5V/SET", 1);
        SetCtrlAttribute(pPara1, PARA1_DROPhardware, ATTR_VISIBLE, 0);
        return;
    }
    // When not applied, the texts and dimming stay as they are; only the send button step below
    // still runs.
    if (applied) {
        for (int i = 0; i < 4; ++i)
            ReplaceTextBoxLine(pCalib, CALIB_HWINFO, i, row->lines[i]);
        // A null onText keeps the present switch texts. offText is not tested itself, so a row
        // with onText needs both.
        if (row->onText) {
            SetCtrlAttribute(pPara2, PARA2_BINSWopmode, ATTR_ON_TEXT, std::string(row->onText));
            SetCtrlAttribute(pPara2, PARA2_BINSWopmode, ATTR_OFF_TEXT, std::string(row->offText));
        }
        SetCtrlAttribute(pPara2, PARA2_BINSWopmode, ATTR_DIMMED, row->opmodeDimmed);
        SetCtrlAttribute(pPara1, PARA1_DROPhardware, ATTR_DIMMED, row->hardwareDimmed);
    }
    // This only enables the button; for other types its state is left alone.
    if (row->ccdtype == 1 || row->ccdtype == 4)
        SetCtrlAttribute(pPA, PA_BTNSend, ATTR_DIMMED, 0);
}

} // namespace

void InstallWindowFrontEnd()
{
    SetStatusSink(showOnStatusLine);
    // The hooks are gathered in a local and handed over in one call. ShowDisplaysNotLive is also
    // called by the recorder after a lost line, so it has to bear repeated calls.
    FrontEndHooks hooks;
    hooks.parametersRead = SetPanelValues;
    hooks.sensorChanged = UpdateUnsentMarks;
    hooks.identified = showIdentity;
    hooks.thresholdRead = DrawStoredThreshold;
    hooks.lineLost = ShowDisplaysNotLive;
    hooks.comReturned = ComReturned;
    SetFrontEndHooks(hooks);
}
