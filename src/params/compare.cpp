// The compare window: the sensor's RAM and EEPROM, a parameter file and the panels side by side,
// one row per parameter, the differences of each pair (RAM with EEPROM, the file with the
// panels) highlighted; copy RAM to EEPROM and load the file into the panels. It reads and
// writes with the exchanges GET and SEND use, and not while a live view or a recording runs.
#include "link/com232.h"
#include "params/params.h"
#include "platform/operations.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/toolwin.h"

#include <cstring>

// Holds the parameter words of up to four sources and compares them in pairs. The sensor's RAM,
// its EEPROM and the picked file stay in ram, eeprom and paraFile between calls, while the panels
// are read anew on each fill. The read, pick, copy and load actions update these images and then
// hand the text of fillTable to show. CompareRead and CompareCopyRamToEeprom ask SensorBusy first
// and give up while something else runs. pCompare stays 0 until makeWindow succeeds, and closing
// only hides the window, so the images outlive it.
int pCompare = 0;

namespace {

// The values 0 to 4 follow the order of the AddToolButton calls in makeWindow, which pass no
// number of their own, so a new button has to take the same place in both.
enum { BTN_READ, BTN_FILE, BTN_COPY, BTN_LOAD, BTN_CLOSE };

// The words are indexed by word number, as in parameter; a word counts only while the flag of its
// parameter frame is set.
struct MemoryImage
{
    std::uint16_t words[34] = {};
    bool frame[2] = { false, false }; // which frames arrived (or were read from the file)
};

MemoryImage ram, eeprom, paraFile;
std::string compareFile; // the file of the file column, "" while none is picked

const char *const BUSY_TEXT = "Not while RUN, VIDEO, a recording or another exchange runs!";

void show(const std::string &text)
{
    if (pCompare > 0)
        SetToolWindowText(pCompare, text);
}

std::string cellText(const ParamRow &r, const MemoryImage &m)
{
    // A frame that did not arrive shows as a dash, so old or zero words are not taken for values.
    return m.frame[RowFrame(r)] ? RowValueText(r, m.words) : std::string("-");
}

bool pairDiffers(const ParamRow &r, const MemoryImage &a, const MemoryImage &b)
{
    // Both sides must have the row's frame; a missing one gives no highlight and adds nothing to
    // the counts in fillTable.
    const int f = RowFrame(r);
    return a.frame[f] && b.frame[f] && RowDiffers(r, a.words, b.words);
}

MemoryImage panelImage()
{
    MemoryImage m;
    // ReadPanelWords leaves words without a control alone, such as 0 to 2 and 4, so they come from
    // the shared set first. Working on a copy keeps parameter itself unchanged.
    std::memcpy(m.words, parameter, sizeof m.words);
    ReadPanelWords(m.words);
    m.frame[0] = m.frame[1] = true;
    return m;
}

// Fills every row and says what differs; the panels' column is read afresh.
std::string fillTable()
{
    if (pCompare <= 0)
        return {};
    const MemoryImage panels = panelImage();
    SetTableRowCount(pCompare, PARAM_ROWS);
    int memDiffs = 0, fileDiffs = 0, unsent = 0;
    for (int i = 0; i < PARAM_ROWS; ++i) {
        const ParamRow &r = paramRows[i];
        const bool mem = pairDiffers(r, ram, eeprom);
        const bool file = pairDiffers(r, paraFile, panels);
        // A panel value the RAM does not hold: a SEND to RAM would change it.
        const bool notSent = pairDiffers(r, panels, ram);
        memDiffs += mem ? 1 : 0;
        fileDiffs += file ? 1 : 0;
        unsent += notSent ? 1 : 0;
        SetTableCell(pCompare, i, CMP_NAME, r.name, 0);
        SetTableCell(pCompare, i, CMP_UNIT, r.unit, 0);
        SetTableCell(pCompare, i, CMP_RAM, cellText(r, ram), mem);
        SetTableCell(pCompare, i, CMP_EEPROM, cellText(r, eeprom), mem);
        SetTableCell(pCompare, i, CMP_FILE, cellText(r, paraFile), file);
        // One cell can carry two findings: a difference from the file (1) wins over a value not
        // yet sent (2), and the tooltip below still tells of the second.
        SetTableCell(pCompare, i, CMP_PANELS, cellText(r, panels), file ? 1 : notSent ? 2 : 0);
        SetTableCellTooltip(pCompare, i, CMP_PANELS,
            notSent ? "not in the sensor's RAM, which holds " + cellText(r, ram) : std::string());
        SetTableCellTooltip(pCompare, i, CMP_NAME,
            "word " + std::to_string(r.word) + (r.wide ? " and " + std::to_string(r.word + 1) : "")
                + " of the parameter set, in parameter frame " + std::to_string(RowFrame(r)));
    }
    // Copying needs the whole set, so the button is offered only when both RAM frames arrived.
    const bool ramWhole = ram.frame[0] && ram.frame[1];
    SetToolButtonDimmed(pCompare, BTN_COPY, ramWhole ? 0 : 1);
    SetToolButtonDimmed(pCompare, BTN_LOAD, compareFile.empty() ? 1 : 0);

    std::string text;
    if (!ramWhole || !(eeprom.frame[0] && eeprom.frame[1])) {
        text = "Not all read:";
        // With RAM frame 1 and EEPROM frame 0 missing, the text becomes "Not all read: RAM para1
        // EEPROM para0 (no answer). ".
        const struct
        {
            const MemoryImage *m;
            const char *name;
        } mems[] = { { &ram, "RAM" }, { &eeprom, "EEPROM" } };
        for (const auto &mm : mems)
            for (int f = 0; f < 2; ++f)
                if (!mm.m->frame[f])
                    text += std::string(" ") + mm.name + " para" + std::to_string(f);
        text += " (no answer). ";
    }
    if (memDiffs == 0)
        text += "RAM and EEPROM agree";
    else
        text += "RAM and EEPROM differ in " + std::to_string(memDiffs)
            + (memDiffs == 1 ? " parameter" : " parameters");
    if (unsent > 0)
        text += "; the panels differ from RAM in " + std::to_string(unsent) + " (not sent)";
    if (!compareFile.empty())
        text += fileDiffs == 0
            ? "; the file agrees with the panels"
            : "; the file differs from the panels in " + std::to_string(fileDiffs);
    return text + ".";
}

void readMemory(int memory, MemoryImage *m)
{
    for (std::uint16_t f = 0; f < 2; ++f) {
        // Cleared before the read, so a failed one leaves the old words behind but marks them as
        // not valid.
        m->frame[f] = false;
        std::uint16_t got[15];
        if (ReadFrameWords(memory, f, got)) {
            for (int i = 0; i < 15; ++i)
                m->words[FrameWord(f, i)] = got[i];
            m->frame[f] = true;
        }
        Delay(0.1);
    }
}

void onButton(int, int button)
{
    switch (button) {
    case BTN_READ:
        CompareRead();
        break;
    case BTN_FILE: {
        const FileSelectRequest req = UserFileRequest(
            "TVEXpara.cfg", "*.cfg", "T-VEX-MR-Series-Parameter-File", VAL_LOAD_BUTTON);
        std::string path;
        // A cancelled popup or an empty path leaves the file column as it was.
        if (FileSelectPopup(req, &path) != 0 && !path.empty())
            ComparePickFile(path);
        break;
    }
    case BTN_COPY:
        CompareCopyRamToEeprom();
        break;
    case BTN_LOAD:
        CompareLoadFile();
        break;
    case BTN_CLOSE:
        HideToolWindow(pCompare);
        break;
    default:
        break;
    }
}

void makeWindow()
{
    pCompare = NewTableWindow(pPA, "T-VEX-MR parameters: RAM, EEPROM, file and panels",
        { "PARAMETER", "UNIT", "RAM", "EEPROM", "FILE", "PANELS" });
    if (pCompare <= 0) {
        // Any failure value becomes 0, so the next OpenCompare tries to create the window again.
        pCompare = 0;
        return;
    }
    AddToolButton(pCompare, "&Read sensor",
        "Reads both parameter frames from the sensor's RAM and from its EEPROM again", onButton);
    AddToolButton(pCompare, "Pick &file...",
        "Chooses a parameter file for the FILE column; nothing is loaded yet", onButton);
    AddToolButton(pCompare, "&Copy RAM to EEPROM",
        "Sends the set the sensor's RAM holds to its EEPROM and reads the EEPROM back to verify",
        onButton);
    AddToolButton(pCompare, "&Load file into panels",
        "Loads the FILE column into the panels, as GET with FILE does; SEND then puts it into "
        "the sensor",
        onButton);
    AddToolButton(pCompare, "Close", "Closes this window (Esc)", onButton);
}

} // namespace

bool SensorBusy()
{
    // A loop runs (stop_flag 0), or this was called from the event processing of a wait.
    return stop_flag == 0 || ProcessingSystemEvents() > 0;
}

void OpenCompare()
{
    if (pCompare <= 0)
        makeWindow();
    if (pCompare <= 0)
        return;
    // Shown before the read, so that the progress text of CompareRead appears in a visible window.
    ShowToolWindow(pCompare);
    CompareRead();
}

void CompareRead()
{
    if (SensorBusy()) {
        show(BUSY_TEXT);
        return;
    }
    OperationScope running(OP_COMPARE_READ);
    show("Reading the sensor's RAM and EEPROM ...");
    // Lets the text above be drawn before the reads start; a click handled in here is turned away
    // by SensorBusy.
    ProcessSystemEvents();
    readMemory(RAM, &ram);
    readMemory(EEPROM, &eeprom);
    const bool whole = ram.frame[0] && ram.frame[1] && eeprom.frame[0] && eeprom.frame[1];
    // One missing frame of the four is enough for the timeout status; the frames that did arrive
    // are still shown.
    szStatus = whole ? "Compare: RAM and EEPROM read - Line Ok!" : "Compare: Timeout-RS-232...";
    ShowStatus();
    show(fillTable());
}

int ComparePickFile(const std::string &path)
{
    // Filled locally and taken over only after a good read, so an unreadable file leaves the
    // previous column and its name in place.
    MemoryImage m;
    std::uint16_t numbers[PARAFILE_NUMBERS];
    std::string reason;
    if (!ReadParaFile(path, numbers, &reason)) {
        show(path + " not read: " + reason);
        return 0;
    }
    for (int i = 0; i < 15; ++i) {
        // Numbers 0 to 14 of the file belong to frame 0 and 15 to 29 to frame 1; numbers[18], for
        // instance, goes to FrameWord(1, 3).
        m.words[FrameWord(0, i)] = numbers[i];
        m.words[FrameWord(1, i)] = numbers[15 + i];
    }
    m.frame[0] = m.frame[1] = true;
    paraFile = m;
    compareFile = path;
    file_name = path;
    show(fillTable());
    return 1;
}

// Gives the result of VerifyFrames, or 0 when the sensor is busy, its RAM did not answer in full
// or the user declines.
int CompareCopyRamToEeprom()
{
    if (SensorBusy()) {
        show(BUSY_TEXT);
        return 0;
    }
    OperationScope running(OP_COMPARE_COPY);
    // The set as the RAM holds it now, not as it was when the table was filled.
    readMemory(RAM, &ram);
    if (!(ram.frame[0] && ram.frame[1])) {
        show("Nothing copied: the sensor's RAM did not answer. " + fillTable());
        return 0;
    }
    if (!ConfirmPopup("ATTENTION!", "Copy the sensor's RAM to its EEPROM ?"))
        return 0;
    std::uint16_t frames[2][15];
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 15; ++i)
            frames[f][i] = ram.words[FrameWord(std::uint16_t(f), i)];
    ShowStatus("Transmit...");
    WriteFrameWords(EEPROM, 0, frames[0]);
    Delay(0.1);
    WriteFrameWords(EEPROM, 1, frames[1]);
    Delay(0.1);
    ShowStatus("Verifying parameter-frames ...");
    // Success is judged by comparing the EEPROM with the frames just sent, not by the writes
    // themselves.
    const int ok = VerifyFrames(EEPROM, frames[0], frames[1]);
    ShowStatus();
    UpdateUnsentMarks();
    // Read even after a failed verification, so the column shows what the EEPROM holds now.
    readMemory(EEPROM, &eeprom);
    show(std::string(ok ? "EEPROM holds the RAM set - verified. " : szStatus.str() + " ")
        + fillTable());
    return ok;
}

int CompareLoadFile()
{
    if (compareFile.empty())
        return 0;
    // The file as it is now: it may have been edited since it was picked.
    if (!ComparePickFile(compareFile))
        return 0;
    for (int f = 0; f < 2; ++f) {
        // One shared buffer serves both frames, so CopyPPtoVars has to take frame 0 out of it
        // before the loop fills in frame 1.
        for (int i = 0; i < 15; ++i)
            pp[i] = paraFile.words[FrameWord(std::uint16_t(f), i)];
        CopyPPtoVars(std::uint16_t(f));
    }
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept; "sets/a.cfg" becomes "a.cfg".
    szStatus = "Parameter-File loaded: " + compareFile.substr(compareFile.find_last_of("/\\") + 1);
    // As GET with FILE: the status, then the pages refreshed from the set.
    PushGET(DATFILE, 0);
    PushGET(DATFILE, 1);
    // The table is filled after both PushGET calls, so its panels column shows the refreshed
    // controls.
    show("Loaded into the panels; SEND puts it into the sensor. " + fillTable());
    return 1;
}

void RefreshComparePanels()
{
    // Only the panels are read here; the sensor's columns stay as last read. A hidden window is
    // skipped, since opening it reads and fills everything again.
    if (pCompare > 0 && ToolWindowVisible(pCompare))
        show(fillTable());
}

int CC_BTNCompare(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        if (SensorBusy()) {
            // The window may not exist yet, and show would then drop the text, so the refusal goes
            // to the status line.
            ShowStatus(std::string("Compare: ") + BUSY_TEXT);
            break;
        }
        OpenCompare();
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}
