// The X-FLASH transfer's window side: its hidden button, and the progress as a growing bar in
// PA_BARGRAPH (the transfer itself is link/xflash.cpp).
#include "calib/calib.h"
#include "link/com232.h"
#include "link/status.h"
#include "platform/panels.h"
#include "platform/progpanels.h"

#include <string>

// The linearisation file's choice for the transfer; the reader is link/linfile.cpp.
int ReadLinDataFromFile()
{
    const FileSelectRequest req = UserFileRequest(
        "XF-LINEAR.DAT", "*.dat", "T-VEX-KS-Series-Linearisation-File", VAL_LOAD_BUTTON);
    std::string path;
    if (FileSelectPopup(req, &path) <= 0)
        return 1;
    file_name = path;

    std::string why;
    const int rc = LoadLinTable(path, &why);
    if (rc != 0)
        ShowStatus(LinFileStatus(path, why));
    return rc;
}

namespace {

constexpr int GREEN = 0x00FF00;
constexpr int GREY = 0xA0A0A0;
constexpr int RED = 0xFF0000;

void ClearBar(double xMax)
{
    SetAxisScalingMode(pPA, PA_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, xMax);
    DeleteGraphPlot(pPA, PA_BARGRAPH, -1);
}

void StartedBar() { ClearBar(double(ccdvirtpixel)); }

// The bar grows green block by block; a complete table ends grey.
void BlockBar(int index, int result, bool complete)
{
    if (result != 0)
        SetCtrlVal(pPA, PA_ANAMAX, index);
    if (complete)
        PlotRectangle(pPA, PA_BARGRAPH, 1.0, 0.0, double(ccdsubpixel), 1.0, GREY, GREY);
    else
        PlotRectangle(pPA, PA_BARGRAPH, 1.0, 0.0, double(index), 1.0, GREEN, GREEN);
}

// A failed transfer ends with the whole bar red.
void FailedBar()
{
    DeleteGraphPlot(pPA, PA_BARGRAPH, -1);
    PlotRectangle(pPA, PA_BARGRAPH, 1.0, 0.0, double(ccdsubpixel), 1.0, RED, RED);
}

} // namespace

int CC_WriteXFLASH(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    // A second press while the transfer runs would start another one inside it.
    SetCtrlAttribute(pCalib, CALIB_WriteXFLASH, ATTR_DIMMED, 1);
    if (ReadLinDataFromFile() == 0) {
        XFlashDisplay bar;
        bar.started = StartedBar;
        bar.block = BlockBar;
        bar.failed = FailedBar;
        TransferXFLASH(bar);
    }
    SetCtrlAttribute(pCalib, CALIB_WriteXFLASH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pCalib, CALIB_SLOPE, ATTR_DIMMED, 1);
    return 0;
}

int CC_ReadXFLASH(int, int, int event, void *, int, int)
{
    if (event == EV_COMMIT)
        ClearBar(double(ccdsubpixel));
    return 0;
}
