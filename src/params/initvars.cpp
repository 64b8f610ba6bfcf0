// The parameter set and the defaults of the shared state.
#include "calib/calib.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "tvex_version.h"
#include "views/views.h"

#include <cstring>

std::uint16_t parameter[34];
std::string szSoftVersion;
std::string szSoftName;

std::uint32_t ParamU32(int lowWord)
{
    return std::uint32_t(parameter[lowWord]) | (std::uint32_t(parameter[lowWord + 1]) << 16);
}

void SetParamU32(int lowWord, std::uint32_t value)
{
    parameter[lowWord] = std::uint16_t(value & 0xFFFF);
    parameter[lowWord + 1] = std::uint16_t(value >> 16);
}

void InitVars()
{
    static const std::uint16_t defaults[] = {
        500,  // 3 light-source power
        1,    // 4 flag without a control
        1,    // 5 polarity
        1,    // 6 evaluation mode
        1,    // 7 E-BEG
        1024, // 8 E-END
        512,  // 9 setpoint
        100,  // 10 upper tolerance
        100,  // 11 lower tolerance
        1,    // 12 average
        0,    // 13 trigger mode
        0,    // 14 analog-output mode
        0,    // 15 CCD operation mode
        1,    // 16 hardware operation mode
        0,    // 17 video-threshold mode
        40,   // 18 FIXED threshold
        70,   // 19 AUTO threshold
    };
    std::memcpy(&parameter[3], defaults, sizeof defaults);
    SetParamU32(30, 1024);
    SetParamU32(32, YOFFSET);

    com = START_COM;
    parameter[0] = 85;
    parameter[1] = 1;
    parameter[2] = 0;

    target = RAM;
    rx_flag = 0;
    graph_flag = 0;
    stop_flag = 1;
    pixB = 1;
    pixE = 1024;
    ccdvirtpixel = 4096;
    pcbtype = 101;
    hwtype = 80;
    ADCMAX = 255;
    HWTYPE = 0;

    szStatus = "InitVars";
    ShowStatus();
    szSoftVersion = "Version " TVEX_VERSION;
    szSoftName = "T-VEX-MR-Razud";
    ShowLogo();

    GetPanelValues();

    DeleteGraphPlot(pPA, PA_BARGRAPH, -1);
    SetGraphCursor(pPA, PA_BARGRAPH, 1, parameter[9], 1.0);
    SetGraphCursor(pPA, PA_BARGRAPH, 2, parameter[7], 1.0);
    SetGraphCursor(pPA, PA_BARGRAPH, 3, parameter[8], 1.0);
    PlotRectangle(pPA, PA_BARGRAPH, double(int(parameter[9]) - int(parameter[11])), 0.0,
        double(int(parameter[9]) + int(parameter[10])), 0.25, 0x00FF00, 0x00FF00);

    for (int i = 0; i < 256; ++i) {
        xArray[i] = 4.0 * i;
        thdArray[i] = std::uint16_t(ADCMAX * parameter[18] / 100);
        thdArrayEE[i] = thdArray[i];
    }
    std::memset(linArray, 0, sizeof linArray);
}
