// Start-up and shutdown.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "shell/shell.h"
#include "views/views.h"

int LoadPanels()
{
    SetCallbackTables(ctrlCallbackTable, panelCallbackTable);
    if ((pPA = LoadPanel(0, UIR_FILE, PA)) < 0)
        return -1;
    if ((pPara1 = LoadPanel(pPA, UIR_FILE, PARA1)) < 0)
        return -1;
    if ((pPara2 = LoadPanel(pPA, UIR_FILE, PARA2)) < 0)
        return -1;
    if ((pRec = LoadPanel(pPA, UIR_FILE, REC)) < 0)
        return -1;
    if ((pCalib = LoadPanel(pPA, UIR_FILE, CALIB)) < 0)
        return -1;
    return 0;
}

void StartProgram()
{
    GetProjectDir(&proj_dir);
    InitVars();
    FillComPortRing();
    InitRS232(com);
    InitGUI();
    SetPanelPos(pPara1, 105, 8);
    SetPanelPos(pPara2, 105, 8);
    SetPanelPos(pRec, 105, 8);
    SetPanelPos(pCalib, 105, 8);
    DisplayPanel(pPA);
    DisplayPanel(pPara1);
}

void DiscardPanels()
{
    for (int *p : { &pPara1, &pPara2, &pCalib, &pRec, &pPA }) {
        if (*p > 0)
            DiscardPanel(*p);
        *p = 0;
    }
}

int WinMain(const StartOptions &options)
{
    if (!UserInterfaceReady())
        return -1;
    if (LoadPanels() < 0)
        return -1; // the panels already loaded go with the process
    StartProgram();
    if (!options.screenshot.empty()) {
        const std::string file = options.screenshot;
        PostDelayedCall(options.liveView.empty() ? 300 : 2500, [file]() {
            SavePanelImage(pPA, file);
            CC_PANEL(pPA, EV_CLOSE, nullptr, 0, 0);
        });
    }
    if (options.liveView == "run")
        PostDelayedCall(0, [] { CC_BTNRun(pPA, PA_BTNRun, EV_COMMIT, nullptr, 0, 0); });
    else if (options.liveView == "video")
        PostDelayedCall(0, [] { CC_BTNVideo(pPA, PA_BTNVideo, EV_COMMIT, nullptr, 0, 0); });
    RunUserInterface();
    CloseCom(com);
    DiscardPanels();
    return 0;
}

int CC_PANEL(int, int event, void *, int, int)
{
    if (event != EV_CLOSE)
        return 0;
    stop_flag = 1;
    Delay(0.2);
    CloseCom(com);
    QuitUserInterface(0);
    return 0;
}
