// Teach: the sensor takes the position it measures now as its new setpoint.
#include "calib/calib.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "views/views.h"

namespace {

// The teach request carries what the pages show, an edited setpoint included; it may run nested
// in a RUN loop, whose own request it displaces.
void TeachExchange()
{
    GetPanelValues();
    PushTEACH();
}

} // namespace

int CC_ButtonTeach(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        TeachExchange();
        // After a reply this is the setpoint the sensor now holds, else the one from the page.
        SetGraphCursor(pPA, PA_BARGRAPH, 1, parameter[9], 0.75);
        // A running RUN loop sends its next request at once instead of running into its own
        // time-out, and does not draw the read-back as a measurement.
        HandBackToRun();
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}

int CC_NEDITTeach(int panel, int control, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    // Only kept within the line; the value reaches the sensor with the next teach or transfer.
    std::uint16_t v = 0;
    GetCtrlVal(panel, control, &v);
    if (v > ccdvirtpixel)
        v = std::uint16_t(ccdvirtpixel - 1);
    if (v < 1)
        v = 1;
    SetCtrlVal(panel, control, v);
    return 0;
}
