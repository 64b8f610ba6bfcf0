// The COM port ring: the ports listed with their identity, a pick that runs start-up on another
// port, and a lost adapter opened again when it comes back.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "shell/shell.h"

#include <string>

namespace {
// What a pick in the COM port ring does: a running loop ends, the old port is closed and
// start-up runs on the new one, followed by the initial panel state.
void changeComPort(int port)
{
    stop_flag = 1;
    Delay(0.1);
    CloseCom(com);
    Delay(0.1);
    com = port;
    SetCtrlVal(pPA, PA_DropDCom, com);
    ForgetSensorValues(); // another port, or the adapter back, may lead to another sensor
    ShowStatus("Init COM-Port ...");
    InitRS232(com);
    InitGUI();
}

// The lost adapter is there again (under its old device name or another one): it is opened as
// if the user had picked it, unless the user has picked a port since.
void comReturned(int lostPort, int foundPort)
{
    if (lostPort != com || IsComOpen(com) || pPA <= 0)
        return;
    const std::string device = ComPorts()[foundPort - 1].device;
    TellStderr(GetComIdentity(lostPort) + " is back as " + device + " (COM"
        + std::to_string(foundPort) + "); running the start-up again");
    FillComPortRing(); // lists it where it came back
    changeComPort(foundPort);
    if (!IsComOpen(com))
        return; // the open failed: its own text says why
    szStatus = ReconnectText(foundPort, device, szStatus.str());
    ShowStatus();
}

// An adapter plugged in after start-up is in the list the next time it opens.
void rescanComPortRing(int, int)
{
    RescanComPorts();
    FillComPortRing();
}
} // namespace

void ComReturned(int lostPort, int foundPort) { comReturned(lostPort, foundPort); }

void FillComPortRing()
{
    InstallRingOpenCallback(pPA, PA_DropDCom, rescanComPortRing);
    ClearListCtrl(pPA, PA_DropDCom);
    const auto &ports = ComPorts();
    if (ports.empty()) {
        InsertListItem(pPA, PA_DropDCom, -1, "COM1 (no serial port found)", 1);
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        std::string label = "COM" + std::to_string(i + 1) + ": " + ports[i].device;
        if (!ports[i].identity.empty() && ports[i].identity != ports[i].device)
            label += " [" + ports[i].identity + "]";
        if (!ports[i].description.empty())
            label += " (" + ports[i].description + ")";
        InsertListItem(pPA, PA_DropDCom, -1, label, int(i + 1));
    }
    SetCtrlVal(pPA, PA_DropDCom, com);
}

int CC_DropDCom(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT: {
        int picked = com;
        GetCtrlVal(pPA, PA_DropDCom, &picked);
        changeComPort(picked);
        break;
    }
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}
