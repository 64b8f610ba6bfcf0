// The recorder page's side of the recorder file: the header from the page's values, the sample
// lines into the chosen file, and the file's choice.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "recorder/recorder.h"

#include <string>

// ---------------------------------------------------------------------------------------------
// Writing the file

int writeFileHeader(std::uint16_t mode, std::string *why)
{
    RecHeaderValues v;
    v.date = DateStr();
    v.time = TimeStr();
    GetCtrlVal(pRec, REC_NUMinctime, &v.increment);
    GetCtrlVal(pRec, REC_NUMsample, &v.samples);
    v.slopeWord = ParamU32(30);
    v.offsetWord = ParamU32(32);
    v.mode = mode;
    if (!OpenRecFile(rec_fname, why))
        return 0;
    for (const std::string &item : RecHeaderItems(v))
        if (!AppendRecFile(item, why))
            return 0;
    return 1;
}

int AppendSampleLine(std::int32_t mvalue, std::int32_t ledge, std::int32_t redge,
    std::int32_t edges, std::int32_t um, std::string *why)
{
    return AppendRecFile(RecSampleLine(mvalue, ledge, redge, edges, um), why);
}

// ---------------------------------------------------------------------------------------------
// The file choice

int CC_PICBTNrecfile(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    const FileSelectRequest req
        = UserFileRequest("RECORD.DAT", "*.dat", "T-VEX-Series Recorder-File:", VAL_OK_BUTTON);
    std::string chosen;
    const int r = FileSelectPopup(req, &chosen);
    if (r == 0)
        return 0; // cancelled
    if (r == 1) {
        // Declined: the file shown stays the file a recording uses, so START never offers to
        // overwrite the file the user has just refused to overwrite.
        if (ConfirmPopup("ATTENTION!", "Output-File already exist! - Overwrite ?") != 1)
            return 0;
        RemoveRecFile(chosen, nullptr);
    }
    rec_fname = chosen;
    SetCtrlVal(pRec, REC_FILENAME, rec_fname);
    return 0;
}
