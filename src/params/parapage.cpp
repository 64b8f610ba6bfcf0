// The parameter pages' side of the parameter transfer: the GET and SEND buttons, the memory
// selection and the parameter file's dialogs.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/textfile.h"
#include "views/views.h"

#include <string>

namespace {

FileSelectRequest paraFileRequest(const char *title, int button)
{
    return UserFileRequest(PARAFILE_DEFAULT, PARAFILE_TYPES, title, button);
}

} // namespace

int SendParaToFile()
{
    // The panels are read into the parameter set first, so the file gets the values on screen,
    // including edits not yet sent to the sensor.
    GetPanelValues();
    return SaveParaSet(file_name);
}

int SaveParaFile()
{
    std::string path;
    if (FileSelectPopup(paraFileRequest("T-VEX-MR-Series Parameter File", VAL_OK_BUTTON), &path)
            == 0
        || path.empty())
        return 0;
    // SendParaToFile writes to file_name, so the chosen path has to be stored before it runs. A
    // cancelled dialog or an empty path returns above and leaves file_name as it was.
    file_name = path;
    if (GetFileInfo(file_name, nullptr) == 1
        && !ConfirmPopup("ATTENTION!", "Parameter-File already exists - overwrite ?"))
        return 0;
    return SendParaToFile();
}

int ReadParaFromFile()
{
    // Unlike saving, loading keeps the chosen path local and does not change file_name.
    std::string path;
    if (FileSelectPopup(paraFileRequest("T-VEX-MR-Series-Parameter-File", VAL_LOAD_BUTTON), &path)
            == 0
        || path.empty())
        return 0;
    return LoadParaSet(path);
}

int CC_BTNGet(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        if (target == DATFILE)
            ReadParaFromFile();
        PushGETFrames(target);
        Delay(0.1);
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}

int CC_BTNSend(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        ShowStatus("Transmit...");
        // With FILE selected nothing goes to the sensor: the save dialog takes over and the case
        // ends before the frames, the verification and the marks.
        if (target == DATFILE) {
            SaveParaFile();
            break;
        }
        // The order matters: the panel values must be in the parameter set before frames 0 and 1
        // are sent, and the marks are redone only after VerifySEND, because they compare the
        // panels with what the sensor is known to hold.
        GetPanelValues();
        PushSEND(target, 0);
        Delay(0.1);
        PushSEND(target, 1);
        VerifySEND(target);
        UpdateUnsentMarks();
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

namespace {

struct MemoryButton
{
    int control;
    int memory;
};

// The position in this table is the index that the three callbacks below pass to memoryRadio, so
// both must change together.
const MemoryButton memoryButtons[] = {
    { PA_RBTRam, RAM },
    { PA_RBTEeprom, EEPROM },
    { PA_RBTFile, DATFILE },
};

// Exactly one memory stays selected: clicking the lit button falls back to RAM.
int memoryRadio(int index, int event)
{
    if (event != EV_VAL_CHANGED)
        return 0;
    // The button has already changed when the event arrives. With EEPROM lit, a click on FILE
    // reads on = 1, sets target to DATFILE and clears the other two; a click on EEPROM itself
    // reads 0 and selects RAM.
    int on = 0;
    GetCtrlVal(pPA, memoryButtons[index].control, &on);
    if (on) {
        SetCtrlVal(pPA, memoryButtons[index].control, 1);
        target = memoryButtons[index].memory;
        for (int i = 0; i < 3; ++i)
            if (i != index)
                SetCtrlVal(pPA, memoryButtons[i].control, 0);
    } else {
        target = RAM;
        SetCtrlVal(pPA, PA_RBTRam, 1);
    }
    return 0;
}

} // namespace

int CC_RBTRam(int, int, int event, void *, int, int) { return memoryRadio(0, event); }
int CC_RBTEeprom(int, int, int event, void *, int, int) { return memoryRadio(1, event); }
int CC_RBTFile(int, int, int event, void *, int, int) { return memoryRadio(2, event); }
