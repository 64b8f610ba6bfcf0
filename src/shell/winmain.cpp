// Start-up and shutdown.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/paths.h"
#include "platform/rs232.h"
#include "platform/toolwin.h"
#include "shell/shell.h"
#include "views/views.h"

#include <cstdio>
#include <filesystem>

namespace {

int screenshotResult = 0;    // 1 when the --screenshot picture could not be written
bool closeAsking = false;    // the close question is open
bool closeConfirmed = false; // the user said yes to it: it is not asked again

// One line on stderr: the program ends before it shows anything, so there is no status line.
void ResourceFailure(const std::string &what)
{
    std::fprintf(stderr, "tvex-razud: panel resource %s\n", what.c_str());
}

} // namespace

int LoadPanels()
{
    SetCallbackTables(ctrlCallbackTable, panelCallbackTable);
    InstallWindowFrontEnd();
    std::string programDir;
    GetProjectDir(&programDir);
    res_dir = FindResourceDir(programDir, UIR_FILE);
    if (res_dir.empty()) {
        ResourceFailure(std::string(UIR_FILE) + ": missing, neither beside the program in "
            + programDir + " nor in " + GetSharedResourceDir(programDir));
        return -1;
    }
    const std::string uir = MakePathname(res_dir, UIR_FILE);
    if (const std::string wrong = CheckReadableFile(uir); !wrong.empty()) {
        ResourceFailure(uir + ": " + wrong);
        return -1;
    }
    const struct
    {
        int *handle;
        int parent, resourceId;
    } order[] = { { &pPA, 0, PA }, { &pPara1, 1, PARA1 }, { &pPara2, 1, PARA2 }, { &pRec, 1, REC },
        { &pCalib, 1, CALIB }, { &pStats, 0, STATS }, { &pReplay, 0, REPLAY } };
    for (const auto &p : order) {
        *p.handle = LoadPanel(p.parent ? pPA : 0, uir, p.resourceId);
        if (*p.handle < 0)
            return -1; // the panel services said what is wrong; the loaded panels go with us
    }
    return 0;
}

void StartProgram()
{
    OpenLineAhead(START_COM); // the line settles while the defaults and the pages are set up
    GetProjectDir(&proj_dir);
    if (!IsDirWritable(proj_dir))
        proj_dir = GetDocumentsDir(); // installed under a system prefix: files go to the user
    InitVars();
    InitSensorState();
    FillComPortRing();
    InitRS232(com);
    InitGUI();
    InitExplore();
    SetPanelPos(pPara1, 105, 8);
    SetPanelPos(pPara2, 105, 8);
    SetPanelPos(pRec, 105, 8);
    SetPanelPos(pCalib, 105, 8);
    RunPauseWork(); // what no pause of the start-up took (a port that did not open)
    DisplayPanel(pPA);
    DisplayPanel(pPara1);
}

void DiscardPanels()
{
    DropPauseWork(); // it was for these panels
    CloseLineMonitor();
    DiscardToolWindows();
    pLineMon = 0;
    pCompare = 0;
    for (int *p : { &pStats, &pReplay, &pPara1, &pPara2, &pCalib, &pRec, &pPA }) {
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
        return -1;
    DoInNextPause(SetProgramIcon);
    StartProgram();
    screenshotResult = 0;
    if (!options.screenshot.empty()) {
        const std::string file = options.screenshot;
        PostDelayedCall(options.liveView.empty() ? 300 : 2500, [file]() {
            if (SavePanelImage(pPA, file) < 0) {
                std::string folder = std::filesystem::path(file).parent_path().string();
                std::fprintf(stderr,
                    "tvex-razud: --screenshot %s: the picture cannot be written%s\n", file.c_str(),
                    IsDirWritable(folder.empty() ? "." : folder)
                        ? ""
                        : ", its folder is missing or read-only");
                screenshotResult = 1;
            }
            EndProgram(); // a picture taken by a script asks nothing
        });
    }
    if (options.liveView == "run")
        PostDelayedCall(0, [] { CC_BTNRun(pPA, PA_BTNRun, EV_COMMIT, nullptr, 0, 0); });
    else if (options.liveView == "video")
        PostDelayedCall(0, [] { CC_BTNVideo(pPA, PA_BTNVideo, EV_COMMIT, nullptr, 0, 0); });
    RunUserInterface();
    CloseCom(com);
    DiscardPanels();
    return screenshotResult;
}

void EndProgram()
{
    stop_flag = 1;
    Delay(0.2);
    CloseCom(com);
    QuitUserInterface(0);
}

int CC_PANEL(int, int event, void *, int, int)
{
    if (event != EV_CLOSE)
        return 0;
    // Edits that never reached the sensor would be lost without a word: ask, once. A loop that
    // runs waits under the question and goes on after a no.
    if (closeAsking)
        return 0;
    if (!closeConfirmed) {
        const int changes = UnsentChangeCount();
        if (changes > 0) {
            closeAsking = true;
            const int yes = ConfirmPopup("ATTENTION!", UnsentCloseQuestion(changes));
            closeAsking = false;
            if (!yes)
                return 0;
        }
        closeConfirmed = true;
    }
    EndProgram();
    return 0;
}
