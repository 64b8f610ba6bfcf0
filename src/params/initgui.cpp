// The panels' working state once the parameter set and the link are up; again after every COM
// port change, which also puts the help boxes away and the recorder file back to its default.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "recorder/recorder.h"

// Brings dimming, visibility and the millimetre displays into line with what the controls and
// parameter words already hold, so both must be filled before it runs. Modes are read back from
// their controls and go through the same Apply functions as later edits, which keeps the two in
// agreement. The help boxes, the recorder file name and the focus are then reset.
void InitGUI()
{
    std::uint16_t v = 0;
    GetCtrlVal(pPara1, PARA1_DROPhardware, &v);
    ApplyHardwareMode(v);
    GetCtrlVal(pPara1, PARA1_DROPanaMode, &v);
    ApplyAnalogOutMode(v);

    GetCtrlVal(pPara2, PARA2_DROPvthdmode, &v);
    const int fixedDim = v == 0 ? 1 : 0;
    SetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, fixedDim);
    SetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, fixedDim);
    // Comes after the general dimming because it overrides it: in operation mode 1 the threshold
    // buttons stay dimmed even when the threshold ring is not 0.
    if (ccdtype > 100) {
        GetCtrlVal(pPara2, PARA2_BINSWopmode, &v);
        const int comparator = v == 1 ? 1 : 0;
        const int buttonsDim = comparator || parameter[17] == 0 ? 1 : 0;
        SetCtrlAttribute(pPara2, PARA2_CBTNSaveThreshold, ATTR_DIMMED, buttonsDim);
        SetCtrlAttribute(pPara2, PARA2_CBTNGetThreshold, ATTR_DIMMED, buttonsDim);
        SetCtrlAttribute(pPara2, PARA2_DROP_Filtertype, ATTR_DIMMED, comparator);
        SetCtrlAttribute(pPara2, PARA2_DROPvthdmode, ATTR_DIMMED, comparator);
    }

    GetCtrlVal(pRec, REC_DROPrs232mode, &v);
    ApplyRs232Mode(v);

    // These come from the words, not the inputs: slope word 1024 and 100 pixels give 1024 * 100 /
    // 1024000 = 0.1.
    SetCtrlVal(pPA, PA_TOLUP_MM, ToleranceMM(ParamU32(30), parameter[10]));
    SetCtrlVal(pPA, PA_TOLLO_MM, ToleranceMM(ParamU32(30), parameter[11]));
    SetCtrlAttribute(pPA, PA_MVALUE_MM, ATTR_PRECISION, 3);
    SetCtrlAttribute(pPA, PA_TOLUP_MM, ATTR_PRECISION, 1);
    SetCtrlAttribute(pPA, PA_TOLLO_MM, ATTR_PRECISION, 1);

    const struct
    {
        int box;
        const char *text;
    } boxes[] = { { PA_HELPTEXT1, "HELPTEXT1" }, { PA_HELPTEXT2, "HELPTEXT2" } };
    for (const auto &b : boxes) {
        // Both boxes get the same position and would cover each other if shown together.
        SetCtrlAttribute(pPA, b.box, ATTR_LEFT, 10);
        SetCtrlAttribute(pPA, b.box, ATTR_TOP, 110);
        SetCtrlAttribute(pPA, b.box, ATTR_VISIBLE, 0);
        SetCtrlVal(pPA, b.box, b.text);
    }

    rec_fname = "RECORD.DAT";
    rec_fname = MakePathname(proj_dir, rec_fname);
    ResetTextBox(pRec, REC_FILENAME, rec_fname);
    SetCtrlVal(pRec, REC_DATE, DateStr());

    SetActiveCtrl(pPA, PA_BTNStop);
    SetActivePanel(pPA);
}
