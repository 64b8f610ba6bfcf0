// The parameter set and the defaults of the shared state.
#include "calib/calib.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "tvex_version.h"
#include "views/views.h"

#include <cstring>

// Brings the program to its starting state: link defaults, version texts and logo, then the
// parameter set from the controls, and finally the bar graph and curves drawn from that set.
std::string szSoftVersion;
std::string szSoftName;

void InitVars()
{
    InitLinkDefaults();

    szStatus = "InitVars";
    ShowStatus();
    szSoftVersion = "Version " TVEX_VERSION;
    szSoftName = "T-VEX-MR-Razud";
    ShowLogo();

    // Has to come before the drawing below, which takes words 7 to 11 and 18 from the set filled
    // here.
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
