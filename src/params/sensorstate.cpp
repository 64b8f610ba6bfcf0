// What the sensor holds: each parameter word as the sensor last reported it or confirmed it,
// against what the panels would send. A control whose value differs gets a marker and a
// tooltip with the sensor's value, its page toggle a marker too, and PA_UNSENT counts them.
// A parameter file loaded into the panels is not what the sensor holds, so it marks.
#include "link/com232.h"
#include "params/params.h"
#include "platform/ctrlmarks.h"
#include "platform/panels.h"
#include "platform/progpanels.h"

#include <cstring>

// Each row holds the address of a panel handle, not its value, so the handle is looked up when the
// row is used, and the same address tells which page a row belongs to. Words 18 and 19 name the
// same slider; rowShown decides which of them it stands for.
const ParamRow paramRows[] = {
    { "POWER", "", 3, false, &pPara2, PARA2_SLIDEpower },
    { "FLAG (no control)", "", 4, false, nullptr, 0 },
    { "POLARITY OUTx", "", 5, false, &pPara1, PARA1_DROPpolarity },
    { "EVALUATION-MODE", "", 6, false, &pPara1, PARA1_DROPevalmode },
    { "E-BEG", "pixel", 7, false, &pPA, PA_NEDITEdgeLeft },
    { "E-END", "pixel", 8, false, &pPA, PA_NEDITEdgeRight },
    { "TEACH-VALUE", "pixel", 9, false, &pPara2, PARA2_NEDITTeach },
    { "TOLERANCE-HIGH", "pixel", 10, false, &pPara1, PARA1_NEDITToleranceUP },
    { "TOLERANCE-LOW", "pixel", 11, false, &pPara1, PARA1_NEDITTolerance },
    { "AVERAGE", "scans", 12, false, &pPara1, PARA1_DROPaverage },
    { "TRIGGER-MODE", "", 13, false, &pPara1, PARA1_DROPtrigmode },
    { "ANALOG-OUT", "", 14, false, &pPara1, PARA1_DROPanaMode },
    { "CCD-OPERATION", "", 15, false, &pPara2, PARA2_BINSWopmode },
    { "HARDWARE-MODE", "", 16, false, &pPara1, PARA1_DROPhardware },
    { "V-THD-MODE", "", 17, false, &pPara2, PARA2_DROPvthdmode },
    { "V-THD FIXED", "%", 18, false, &pPara2, PARA2_SLIDEVideoThreshold },
    { "V-THD AUTO", "%", 19, false, &pPara2, PARA2_SLIDEVideoThreshold },
    { "RS-232 OUTPUT-MODE", "", 20, false, &pRec, REC_DROPrs232mode },
    { "DIGITAL-FILTER", "", 21, false, &pPara2, PARA2_DROP_Filtertype },
    { "RESERVED 1", "", 22, false, nullptr, 0 },
    { "RESERVED 2", "", 23, false, nullptr, 0 },
    { "RESERVED 3", "", 24, false, nullptr, 0 },
    { "RESERVED 4", "", 25, false, nullptr, 0 },
    { "RESERVED 5", "", 26, false, nullptr, 0 },
    { "RESERVED 6", "", 27, false, nullptr, 0 },
    { "RESERVED 7", "", 28, false, nullptr, 0 },
    { "SLOPE", "\xB5m/pixel", 30, true, &pCalib, CALIB_SLOPE },
    { "OFFSET", "\xB5m", 32, true, &pCalib, CALIB_OFFSET },
};
const int PARAM_ROWS = int(sizeof paramRows / sizeof paramRows[0]);

namespace {

struct PageToggle
{
    int *page;
    int toggle;
};
// The loops over this table and the perPage counters use a fixed size of 4, so a further page
// needs those changed too. The main panel has no entry, as it has no toggle.
const PageToggle pageToggles[] = {
    { &pPara1, PA_TOGGBTN_Para1 },
    { &pPara2, PA_TOGGBTN_Para2 },
    { &pRec, PA_TOGGBTN_Recorder },
    { &pCalib, PA_TOGGBTN_Calib },
};

// A 32-bit value counts as known only when both of its words are; one half alone would give a
// meaningless number.
bool rowKnown(const ParamRow &r)
{
    return sensorKnown[r.word] && (!r.wide || sensorKnown[r.word + 1]);
}

// The slider shows the threshold word of the mode the ring shows; the other word has no
// control of its own while it is not shown.
bool rowShown(const ParamRow &r, const std::uint16_t *panelWords)
{
    // The mode is taken from the panels, not from the sensor. With mode 0 the slider stands for
    // word 18, with any other mode for word 19. Without this choice the two rows would overwrite
    // each other's mark on the one slider.
    if (!r.panel)
        return false;
    if (r.word == 18)
        return panelWords[17] == 0;
    if (r.word == 19)
        return panelWords[17] != 0;
    return true;
}

std::string plural(int n, const char *one, const char *many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

// One pass over the rows: the count, and (when `show`) the markers, toggles and the line.
int compareWithSensor(bool show)
{
    // Without a loaded main panel there is nothing to compare, so the count is 0.
    if (pPA <= 0)
        return 0;
    std::uint16_t panelWords[34];
    // ReadPanelWords leaves words without a control and the threshold word not on show untouched,
    // so the buffer must start as a copy of the parameter set; otherwise those words would be
    // uninitialised.
    std::memcpy(panelWords, parameter, sizeof panelWords);
    ReadPanelWords(panelWords);

    int changes = 0;
    int perPage[4] = { 0, 0, 0, 0 };
    std::string list;
    for (int i = 0; i < PARAM_ROWS; ++i) {
        const ParamRow &r = paramRows[i];
        const bool known = rowKnown(r);
        // Words not yet heard from the sensor are zero in sensorWords, so without the known test
        // nearly every parameter would show as changed after ForgetSensorValues.
        const bool differs = known && RowDiffers(r, panelWords, sensorWords);
        if (differs) {
            ++changes;
            // Rows on the main panel, such as E-BEG and E-END, match no toggle: they count in the
            // total but on no page.
            for (int p = 0; p < 4; ++p)
                if (r.panel == pageToggles[p].page)
                    ++perPage[p];
            if (show)
                list += std::string(list.empty() ? "" : "\n") + r.name + ": "
                    + RowValueText(r, panelWords)
                    + " - sensor holds: " + RowValueText(r, sensorWords);
        }
        // Rows that do not differ are passed on as well, with mark 0 and an empty text, so that a
        // mark set by an earlier pass goes away.
        if (show && rowShown(r, panelWords))
            SetCtrlMark(*r.panel, r.control, differs ? 1 : 0,
                differs ? "sensor holds: " + RowValueText(r, sensorWords) : std::string());
    }
    if (!show)
        return changes;

    for (int p = 0; p < 4; ++p)
        SetCtrlMark(pPA, pageToggles[p].toggle, perPage[p] > 0 ? 1 : 0,
            plural(perPage[p], " change", " changes") + " not sent on this page");
    bool known0 = true, known1 = true;
    // A frame counts as read only when all 15 of its words are known. A single word noted by
    // NoteSensorWord, such as the setpoint, is not enough.
    for (int i = 0; i < 15; ++i) {
        known0 = known0 && sensorKnown[FrameWord(0, i)];
        known1 = known1 && sensorKnown[FrameWord(1, i)];
    }
    SetCtrlVal(pPA, PA_UNSENT, UnsentLineText(changes, known0, known1));
    SetCtrlTooltip(pPA, PA_UNSENT,
        list.empty() ? "Parameters whose panel value is not what the sensor last reported; SEND "
                       "puts them into the sensor"
                     : list);
    return changes;
}

// Any edit redoes the whole comparison rather than one control, since a change of the threshold
// mode also changes which word the slider stands for.
void edited(int, int) { UpdateUnsentMarks(); }

} // namespace

// Word 17 is the last one of frame 0; the wide rows at 30 and 32 therefore belong to frame 1.
int RowFrame(const ParamRow &row) { return row.word <= 17 ? 0 : 1; }

std::uint32_t RowValue(const ParamRow &row, const std::uint16_t *words)
{
    if (!row.wide)
        return words[row.word];
    // Low word first: words 0 and 1 give 65536, words 1024 and 0 give 1024.
    return std::uint32_t(words[row.word]) | (std::uint32_t(words[row.word + 1]) << 16);
}

bool RowDiffers(const ParamRow &row, const std::uint16_t *a, const std::uint16_t *b)
{
    return RowValue(row, a) != RowValue(row, b);
}

std::string RowValueText(const ParamRow &row, const std::uint16_t *words)
{
    const std::uint32_t v = RowValue(row, words);
    // The slope is held times 1024, so 1024 shows as 1.0. The offset is held with YOFFSET added;
    // it is taken off in double, because an unsigned subtraction would wrap for offsets below
    // zero.
    double shown = double(v);
    if (row.word == 30)
        shown = double(v) / 1024.0;
    else if (row.word == 32)
        shown = double(v) - double(YOFFSET);
    std::string text;
    if (row.panel && GetCtrlValueText(*row.panel, row.control, shown, &text) == 0)
        return text;
    // Without a control, or when the control gives no text, the unscaled stored number is returned
    // instead.
    return std::to_string(v);
}

void InitSensorState()
{
    // The old words are dropped before the watches are set, so the first edit is compared with
    // nothing until the sensor has reported its values.
    ForgetSensorValues();
    for (int i = 0; i < PARAM_ROWS; ++i) {
        const ParamRow &r = paramRows[i];
        // The slider has two rows; one watch serves both.
        if (r.panel && r.word != 19)
            WatchCtrlEdits(*r.panel, r.control, edited);
    }
}

int UnsentChangeCount() { return compareWithSensor(false); }

void UpdateUnsentMarks()
{
    compareWithSensor(true);
    RefreshComparePanels();
}

std::string UnsentLineText(int changes, bool frame0Known, bool frame1Known)
{
    // As long as neither frame is complete, the line says only that and leaves out the count, even
    // if changes is above 0.
    if (!frame0Known && !frame1Known)
        return "Sensor's parameters not read";
    std::string text;
    if (changes > 0)
        text = plural(changes, " change", " changes") + " not sent";
    // With 3 changes and only frame 0 known this gives "3 changes not sent - para1 not read"; with
    // 0 changes, "Sensor's para1 not read". With both frames known and no change the line stays
    // empty.
    if (frame0Known != frame1Known) {
        const char *missing = frame0Known ? "para1 not read" : "para0 not read";
        text += text.empty() ? std::string("Sensor's ") + missing : std::string(" - ") + missing;
    }
    return text;
}

std::string UnsentCloseQuestion(int changes)
{
    return plural(changes, " change", " changes") + " not sent to the sensor - close anyway ?";
}
