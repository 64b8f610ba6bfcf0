// The exchange between the parameter set and the controls that show it.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "views/views.h"

#include <cmath>

namespace {

// The grey bar of the last read: each read replaces it, so reads without a live view in
// between leave one bar and not one more per read.
int readBar = 0;

// Word 18 times ADCMAX over 100, multiplied first so that the integer division loses less than one
// step.
std::uint16_t thresholdLevel() { return std::uint16_t(ADCMAX * parameter[18] / 100); }

// Gives all 256 points of the threshold curve the same level. Call it again whenever word 18 may
// have changed, and before thdArray is plotted.
void fillFixedThreshold()
{
    const std::uint16_t level = thresholdLevel();
    for (int i = 0; i < 256; ++i)
        thdArray[i] = level;
}

void setDimmed(int panel, int control, bool dimmed)
{
    SetCtrlAttribute(panel, control, ATTR_DIMMED, dimmed ? 1 : 0);
}

// The offset control's resource range keeps the sum above zero; a value that gets past it
// must still not wrap into a huge offset word.
std::uint32_t offsetWord(float offset)
{
    double sum = double(YOFFSET) + double(offset);
    // Converting a negative double to an unsigned type is undefined, so the limit has to stand
    // before the cast. The cast then drops any fraction.
    if (sum < 0.0)
        sum = 0.0;
    return std::uint32_t(sum);
}

// CALIB_SLOPE shows four decimals, coarser than the 1/1024 steps of the slope word, so the
// value it shows for a word may lie just below it and truncating would take one off. A value
// within half a shown digit (and the float's own rounding) of a step reads back as that step;
// anything else is truncated.
std::uint32_t slopeWord(float slope)
{
    const double scaled = double(slope) * 1024.0;
    const double nearest = std::floor(scaled + 0.5);
    // Word 1027 is 1.00293 and shows as 1.0029, which scales to 1026.97; it lies within the
    // tolerance of 1027 and reads back as 1027. A typed 1.0025 scales to 1026.56, is too far from
    // that step and is truncated to 1026.
    if (std::fabs(double(slope) - nearest / 1024.0) <= 0.5e-4 + 4e-6)
        return std::uint32_t(nearest);
    return std::uint32_t(scaled);
}

} // namespace

// Overwrites only the words that have a control, so the caller must pass a full set of 34 words
// that already holds the others. GetPanelValues passes the shared set, the compare window a copy.
void ReadPanelWords(std::uint16_t *words)
{
    GetCtrlVal(pPA, PA_NEDITEdgeLeft, &words[7]);
    GetCtrlVal(pPA, PA_NEDITEdgeRight, &words[8]);

    GetCtrlVal(pPara1, PARA1_DROPanaMode, &words[14]);
    GetCtrlVal(pPara1, PARA1_DROPpolarity, &words[5]);
    GetCtrlVal(pPara1, PARA1_DROPevalmode, &words[6]);
    GetCtrlVal(pPara1, PARA1_NEDITToleranceUP, &words[10]);
    GetCtrlVal(pPara1, PARA1_NEDITTolerance, &words[11]);
    GetCtrlVal(pPara1, PARA1_DROPhardware, &words[16]);
    GetCtrlVal(pPara1, PARA1_DROPtrigmode, &words[13]);
    GetCtrlVal(pPara1, PARA1_DROPaverage, &words[12]);

    GetCtrlVal(pPara2, PARA2_SLIDEpower, &words[3]);
    GetCtrlVal(pPara2, PARA2_BINSWopmode, &words[15]);
    // Has to be read before the threshold slider below, because word 17 decides whether the
    // slider's value goes to word 18 or 19.
    GetCtrlVal(pPara2, PARA2_DROPvthdmode, &words[17]);
    GetCtrlVal(pPara2, PARA2_NEDITTeach, &words[9]);
    GetCtrlVal(pPara2, PARA2_DROP_Filtertype, &words[21]);

    GetCtrlVal(pRec, REC_DROPrs232mode, &words[20]);

    // One slider serves both threshold modes; the other mode's word keeps its value.
    GetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, &words[words[17] == 0 ? 18 : 19]);

    float offset = 0.0f;
    float slope = 0.0f;
    GetCtrlVal(pCalib, CALIB_OFFSET, &offset);
    GetCtrlVal(pCalib, CALIB_SLOPE, &slope);
    const std::uint32_t s = slopeWord(slope);
    const std::uint32_t o = offsetWord(offset);
    // Both calibration values are stored low half first: 70000 becomes 4464 in word 30 and 1 in
    // word 31, as 65536 + 4464.
    words[30] = std::uint16_t(s & 0xFFFF);
    words[31] = std::uint16_t(s >> 16);
    words[32] = std::uint16_t(o & 0xFFFF);
    words[33] = std::uint16_t(o >> 16);
}

void GetPanelValues()
{
    ReadPanelWords(parameter);
    // Word 18 may just have changed, so the fixed curve is rebuilt to match it.
    fillFixedThreshold();
}

// Works on the set it is given, in place. A value out of range is not simply limited: word 3 at
// 1200 becomes 500, word 14 at 9 becomes 0, but word 18 at 1200 becomes 950.
void CorrectParameterRanges(std::uint16_t *words, std::uint16_t virtPixel)
{
    struct Rule
    {
        int word;
        enum { ABOVE, BELOW, EQUAL } test;
        int limit;    // -1: virtPixel
        int newValue; // -1: virtPixel
    };
    // The order matters where one word has two rules.
    static const Rule rules[] = {
        { 3, Rule::ABOVE, 1000, 500 },
        { 14, Rule::ABOVE, 7, 0 },
        { 5, Rule::ABOVE, 1, 1 },
        { 6, Rule::ABOVE, 3, 4 },
        { 10, Rule::ABOVE, -1, -1 },
        { 10, Rule::BELOW, 1, 1 },
        { 11, Rule::BELOW, 1, 1 },
        { 17, Rule::ABOVE, 1, 0 },
        { 7, Rule::ABOVE, -1, 1 },
        { 8, Rule::ABOVE, -1, -1 },
        { 8, Rule::EQUAL, 0, 256 },
        { 13, Rule::ABOVE, 2, 0 },
        { 16, Rule::ABOVE, 3, 3 },
        { 12, Rule::ABOVE, 256, 256 },
        { 4, Rule::ABOVE, 1, 1 },
        { 20, Rule::ABOVE, 4, 0 },
        { 18, Rule::ABOVE, 950, 950 },
        { 18, Rule::BELOW, 10, 10 },
        { 19, Rule::ABOVE, 950, 950 },
        { 19, Rule::BELOW, 10, 10 },
    };
    for (const Rule &r : rules) {
        // A negative limit stands for the line length; 0 is a real limit, used by the rule for
        // word 8.
        const int limit = r.limit < 0 ? virtPixel : r.limit;
        // Read afresh for each rule, so a later rule for the same word sees what an earlier one
        // has put there.
        const int v = words[r.word];
        const bool hit = r.test == Rule::ABOVE ? v > limit
            : r.test == Rule::BELOW            ? v < limit
                                               : v == limit;
        if (hit)
            words[r.word] = std::uint16_t(r.newValue < 0 ? virtPixel : r.newValue);
    }
}

void SetPanelValues()
{
    // Comes first, so that the controls, curves and cursors below get corrected values; the shared
    // set itself is changed.
    CorrectParameterRanges(parameter, ccdvirtpixel);

    const std::uint32_t slopeWord = ParamU32(30);
    const float slope = float(double(slopeWord) / 1024.0);
    // The reverse of offsetWord: a stored YOFFSET + 5 shows as 5. The subtraction is done in
    // double, so a word below YOFFSET gives a negative offset and does not wrap.
    const float offset = float(double(ParamU32(32)) - double(YOFFSET));

    SetCtrlVal(pPA, PA_NEDITEdgeLeft, parameter[7]);
    SetCtrlVal(pPA, PA_NEDITEdgeRight, parameter[8]);
    SetCtrlVal(pPara1, PARA1_DROPevalmode, parameter[6]);
    SetCtrlVal(pPara1, PARA1_NEDITTolerance, parameter[11]);
    SetCtrlVal(pPara1, PARA1_DROPtrigmode, parameter[13]);
    SetCtrlVal(pPara1, PARA1_DROPhardware, parameter[16]);
    SetCtrlVal(pPara1, PARA1_DROPpolarity, parameter[5]);
    SetCtrlVal(pPara1, PARA1_DROPaverage, parameter[12]);
    SetCtrlVal(pPara1, PARA1_DROPanaMode, parameter[14]);
    SetCtrlVal(pPara1, PARA1_NEDITToleranceUP, parameter[10]);
    SetCtrlVal(pPara2, PARA2_SLIDEpower, parameter[3]);
    // Holds only for fixed mode; the branch on word 17 below puts word 19 into the same slider
    // otherwise.
    SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[18]);
    SetCtrlVal(pPara2, PARA2_DROPvthdmode, parameter[17]);
    SetCtrlVal(pPara2, PARA2_DROP_Filtertype, parameter[21]);
    SetCtrlVal(pPara2, PARA2_NEDITTeach, parameter[9]);
    SetCtrlVal(pPara2, PARA2_BINSWopmode, parameter[15]);
    SetCtrlVal(pRec, REC_DROPrs232mode, parameter[20]);
    SetCtrlVal(pCalib, CALIB_SLOPE, double(slope));
    SetCtrlVal(pCalib, CALIB_OFFSET, double(offset));

    if (parameter[17] == 0) {
        SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[18]);
        setDimmed(pPara2, PARA2_CBTNSaveThreshold, true);
        setDimmed(pPara2, PARA2_CBTNGetThreshold, true);
        // The curve must be rebuilt before it is plotted, or the plot would show the level of the
        // previous set.
        fillFixedThreshold();
        PlotVIDEOCurve(adcbuf, thdArray, xArray);
    } else {
        SetCtrlVal(pPara2, PARA2_SLIDEVideoThreshold, parameter[19]);
        setDimmed(pPara2, PARA2_CBTNSaveThreshold, false);
        setDimmed(pPara2, PARA2_CBTNGetThreshold, false);
        PlotVIDEOCurve(adcbuf, thdArrayEE, xArray);
    }

    // Runs after the branch above because it overrides its dimming. With word 15 at 1 the
    // threshold buttons and both rings are dimmed whatever word 17 says; otherwise the buttons
    // follow word 17 again. CC_BINSWopmode applies the same states on an edit.
    if (ccdtype > 100) {
        if (parameter[15] == 1) {
            setDimmed(pPara2, PARA2_CBTNSaveThreshold, true);
            setDimmed(pPara2, PARA2_CBTNGetThreshold, true);
            setDimmed(pPara2, PARA2_DROP_Filtertype, true);
            setDimmed(pPara2, PARA2_DROPvthdmode, true);
        } else {
            setDimmed(pPara2, PARA2_CBTNSaveThreshold, parameter[17] == 0);
            setDimmed(pPara2, PARA2_CBTNGetThreshold, parameter[17] == 0);
            setDimmed(pPara2, PARA2_DROP_Filtertype, false);
            setDimmed(pPara2, PARA2_DROPvthdmode, false);
        }
    }

    // The same conditions as in ApplyHardwareMode, ApplyAnalogOutMode and ApplyRs232Mode, which
    // act on an edit; a change to one has to be made in both places.
    const bool sensorTolerance = parameter[16] == 1 || parameter[16] == 3;
    setDimmed(pPara1, PARA1_NEDITToleranceUP, sensorTolerance);
    setDimmed(pPara1, PARA1_NEDITTolerance, sensorTolerance);

    const int anaVisible = parameter[14] > 1 ? 1 : 0;
    for (int control : { PA_ANAOUT, PA_ANAMAX, PA_ANAMIN, PA_ButtonReset, PA_ANAGROUP })
        SetCtrlAttribute(pPA, control, ATTR_VISIBLE, anaVisible);

    setDimmed(pRec, REC_NUMinctime, parameter[20] != 0);

    // In the other threshold mode nothing above has filled thdArray, so it gets the fixed level
    // here, after the plot of thdArrayEE.
    fillFixedThreshold();

    SetAxisScalingMode(pPA, PA_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 1.0, double(ccdvirtpixel));
    if (displays_live) {
        // The same formula as ToleranceMM: a slope word of 2048 and 100 pixels give 204800 /
        // 1024000 = 0.2 mm. Displays that are not live are left untouched.
        SetCtrlVal(pPA, PA_TOLUP_MM, double(slopeWord) * parameter[10] / 1024000.0);
        SetCtrlVal(pPA, PA_TOLLO_MM, double(slopeWord) * parameter[11] / 1024000.0);
    }
    SetGraphCursor(pPA, PA_BARGRAPH, 2, parameter[7], 0.75);
    SetGraphCursor(pPA, PA_BARGRAPH, 3, parameter[8], 0.75);
    // The old bar must go before its handle is overwritten below, since nothing else keeps that
    // handle.
    DeleteGraphPlot(pPA, PA_BARGRAPH, readBar);
    readBar
        = PlotRectangle(pPA, PA_BARGRAPH, 0.0, 0.0, double(ccdvirtpixel), 1.0, 0xA0A0A0, 0xA0A0A0);
    // Comes last, when the controls already show the corrected set.
    UpdateUnsentMarks();
}
