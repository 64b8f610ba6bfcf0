// What the sensor holds against the panels, and the line monitor's lines, without a sensor:
// the monitor's decoding of each kind of event, its bounded history, pause and file; the count
// line and the markers on the panels offscreen.
#include "link/com232.h"
#include "params/params.h"
#include "platform/ctrlmarks.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "platform/toolwin.h"
#include "shell/shell.h"
#include "views/views.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds a 36-byte frame of 18 words. The three leading words are given by name, and data fills
// from word 3 on, so it may hold at most 15 words. Words not given stay 0, which is why the
// expected texts below end in runs of zeros.
std::vector<char> frameBytes(std::uint16_t w0, std::uint16_t w1, std::uint16_t w2,
    std::initializer_list<std::uint16_t> data = {})
{
    std::vector<char> b(36, 0);
    PutWord(b.data(), 0, w0);
    PutWord(b.data(), 1, w1);
    PutWord(b.data(), 2, w2);
    int i = 3;
    for (std::uint16_t d : data)
        PutWord(b.data(), i++, d);
    return b;
}

// --- the monitor's decoding --------------------------------------------------------------------

TEST(LineText, DecodesEachKindOfEventWithTheCommandNames)
{
    const std::vector<char> getRam = frameBytes(0x0055, CMD_GET_RAM, 1, { 500, 1, 1 });
    const std::vector<char> reply = frameBytes(0x00AA, CMD_GET_RAM, 0, { 40, 70 });
    const std::vector<char> raw = frameBytes(0x00AA, 8, 465, { 723, 723 });
    const std::vector<char> rec19 = frameBytes(0x00AA, 19, 512);
    const std::vector<char> badSync = frameBytes(0x0055, CMD_ECHO, 0);
    const std::vector<char> unknown = frameBytes(0x0055, 77, 3);
    const std::vector<char> noName = frameBytes(0x00AA, 300, 0);
    // The version text is 14 characters long and the rest of the 72 bytes are zero, apart from the
    // one high byte at index 20. Zero bytes and the high byte alike must come out as dots: 14
    // characters and 6 dots, then 52 more dots, make 72.
    std::vector<char> text(72, 0);
    std::snprintf(text.data(), 72, "T-VEX-MR V3.03");
    text[20] = '\xB5';
    // 128 bytes are 64 words. Only the first and the last are set, so a decoder that stops early
    // or starts late loses 1234 or 99.
    std::vector<char> block(128, 0);
    PutWord(block.data(), 0, 1234);
    PutWord(block.data(), 63, 99);
    const char stray[] = { '\x13', '\xFF', '\x00' };
    std::vector<char> many(60, '\x11');

    // One event as the tap reports it, and the line it must give. request is the command whose
    // answer is awaited, or -1 when there is none; it decides how the same kind of bytes is named.
    struct Case
    {
        const char *name;
        int what, kind, request;
        std::vector<char> bytes;
        std::string expected;
    };
    // Three data words spelled out plus these twelve make the 15 words after word 2. The raw and
    // recorder frames spell out four, because their data begins at word 2 itself, and so show 16.
    const std::string zeros12 = " 0 0 0 0 0 0 0 0 0 0 0 0";
    const Case cases[] = {
        { "request", COM_TAP_WRITTEN, LINE_READ_FRAME, -1, getRam,
            "-> CMD_GET_RAM  arg 1  data 500 1 1" + zeros12 },
        { "request of a code outside the table", COM_TAP_WRITTEN, LINE_READ_FRAME, -1, unknown,
            "-> command 77  arg 3  data 0 0 0" + zeros12 },
        { "dummy byte", COM_TAP_WRITTEN, LINE_READ_FRAME, -1, { '\0' }, "-> dummy byte 00" },
        { "normal reply: 15 words after word 2", COM_TAP_READ, LINE_READ_FRAME, CMD_GET_RAM, reply,
            "<- reply CMD_GET_RAM  data 40 70 0" + zeros12 },
        { "raw frame: 16 words from word 2", COM_TAP_READ, LINE_READ_FRAME, CMD_GETRAW, raw,
            "<- raw frame  data 465 723 723 0" + zeros12 },
        { "recorder frame with word 19", COM_TAP_READ, LINE_READ_FRAME, CMD_RECORD, rec19,
            "<- recorder frame (word 1 = 19)  data 512 0 0 0" + zeros12 },
        { "wrong sync word", COM_TAP_READ, LINE_READ_FRAME, CMD_ECHO, badSync,
            "<- reply CMD_ECHO (sync word 0x0055)  data 0 0 0" + zeros12 },
        { "reply word 1 without a name", COM_TAP_READ, LINE_READ_FRAME, CMD_GET_RAM, noName,
            "<- reply (word 1 = 300)  data 0 0 0" + zeros12 },
        { "stray bytes", COM_TAP_READ, LINE_READ_STRAY, CMD_GETRAW, { stray, stray + 3 },
            "<- stray 3 bytes: 13 FF 00" },
        { "dropped bytes", COM_TAP_FLUSHED, LINE_READ_FRAME, CMD_GETRAW, { '\xAA' },
            "xx dropped 1 byte: AA" },
        { "firmware text", COM_TAP_READ, LINE_READ_RAW, CMD_VERSION, text,
            "<- firmware text: \"T-VEX-MR V3.03......" + std::string(52, '.') + "\"" },
        { "data block", COM_TAP_READ, LINE_READ_RAW, CMD_DATA64, block,
            "<- data block: 1234" +
                [] {
                    std::string z;
                    for (int i = 1; i < 63; ++i)
                        z += " 0";
                    return z;
                }()
                + " 99" },
        { "a raw answer of the wrong length", COM_TAP_READ, LINE_READ_RAW, CMD_DATA64,
            { stray, stray + 3 }, "<- 3 bytes (answer to CMD_DATA64): 13 FF 00" },
        { "a long run is cut", COM_TAP_READ, LINE_READ_STRAY, -1, many,
            "<- stray 60 bytes:" +
                [] {
                    // 48 bytes are written out and the rest only counted: 60 - 48 = 12 more.
                    std::string h;
                    for (int i = 0; i < 48; ++i)
                        h += " 11";
                    return h;
                }()
                + " ... (12 more)" },
    };
    // Expectations rather than assertions, so one wrong line does not hide the cases after it; the
    // trace names the case that failed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            c.expected, LineText(c.what, c.kind, c.request, c.bytes.data(), int(c.bytes.size())));
    }
}

// The tap's lines without a window: the history, its cap, pause and the file.
class LineMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearLineMonitor(); }
    static void request(std::uint16_t command, std::uint16_t arg)
    {
        const std::vector<char> b = frameBytes(0x0055, command, arg);
        NoteLineEvent(COM_TAP_WRITTEN, b.data(), 36);
    }
};

TEST_F(LineMonitorTest, KeepsTheNewestLinesUpToItsCap)
{
    // The argument numbers the requests. With 700 more than the cap, arguments 0 to 699 must have
    // been dropped, so the oldest line left is 700 and the newest is the cap plus 699. The
    // argument is a 16-bit word, so the cap plus 699 must stay below 65536 for the numbers to
    // match.
    for (int i = 0; i < LINEMON_LINES + 700; ++i)
        request(CMD_DATA64, std::uint16_t(i));
    ASSERT_EQ(LINEMON_LINES, LineMonitorLineCount());
    // The two blanks after the number are part of the search: without them "arg 7000" would match
    // as well.
    EXPECT_NE(std::string::npos, LineMonitorLine(0).find("arg 700  "));
    EXPECT_NE(std::string::npos,
        LineMonitorLine(LINEMON_LINES - 1).find("arg " + std::to_string(LINEMON_LINES + 699)));
    // Times lead each line, in seconds.
    EXPECT_EQ("  ", LineMonitorLine(0).substr(10, 2));
}

TEST_F(LineMonitorTest, APauseRecordsNothingAndSaysWhatItMissed)
{
    request(CMD_ECHO, 0);
    PauseLineMonitor(1);
    request(CMD_ECHO, 1);
    request(CMD_ECHO, 2);
    PauseLineMonitor(0);
    request(CMD_ECHO, 3);
    // Four requests give three lines: the first, one note standing for the two made during the
    // pause, and the last. The note sits where the gap is, so a reader of the history sees that it
    // is not continuous.
    ASSERT_EQ(3, LineMonitorLineCount());
    EXPECT_NE(std::string::npos, LineMonitorLine(0).find("CMD_ECHO  arg 0"));
    EXPECT_NE(std::string::npos, LineMonitorLine(1).find(": 2 line events not recorded ---"));
    EXPECT_NE(std::string::npos, LineMonitorLine(2).find("CMD_ECHO  arg 3"));
}

TEST_F(LineMonitorTest, TheFileHoldsAHeaderAndEveryLineAndAFailedSaveSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    request(CMD_GET_RAM, 0);
    request(CMD_GET_RAM, 1);
    const std::string path = dir.filePath("line.txt").toStdString();
    std::string reason;
    ASSERT_EQ(1, WriteLineMonitorFile(path, &reason)) << reason;
    // Read as binary so that line ends are not translated: a carriage return before the line feed
    // would stay in the string and fail the comparisons with the history's lines.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(0u, lines[0].find("T-VEX-MR line monitor, saved "));
    EXPECT_EQ(LineMonitorLine(0), lines[1]);
    EXPECT_EQ(LineMonitorLine(1), lines[2]);
    // No temporary file may be left beside the finished one after a save that succeeded.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path + ".tmp")));

    // The directory "gone" is never created, so the file cannot be opened for writing. The call
    // must return 0 and give a reason.
    const std::string inMissingDir = dir.filePath("gone/line.txt").toStdString();
    EXPECT_EQ(0, WriteLineMonitorFile(inMissingDir, &reason));
    EXPECT_FALSE(reason.empty());
}

// --- the count line and the markers --------------------------------------------------------------

TEST(UnsentLine, CountsAndSaysWhatIsNotKnown)
{
    // How many changes there are, which of the two parameter frames have been read, and the line
    // to show. With nothing to count and a frame unread the line speaks of the sensor; with
    // changes to count, the unread frame is added after the number.
    struct Case
    {
        int changes;
        bool known0, known1;
        const char *text;
    };
    const Case cases[] = {
        { 0, true, true, "" },
        { 1, true, true, "1 change not sent" },
        { 3, true, true, "3 changes not sent" },
        { 0, false, false, "Sensor's parameters not read" },
        { 2, true, false, "2 changes not sent - para1 not read" },
        { 0, false, true, "Sensor's para0 not read" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, UnsentLineText(c.changes, c.known0, c.known1)) << c.text;
    EXPECT_EQ("1 change not sent to the sensor - close anyway ?", UnsentCloseQuestion(1));
    EXPECT_EQ("4 changes not sent to the sensor - close anyway ?", UnsentCloseQuestion(4));
}

// The panels without a sensor: the sensor's words are set as a read would set them.
class MarksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty port list keeps the panels from depending on the ports of the machine that runs
        // the test.
        SetComPorts({});
        ASSERT_EQ(0, LoadPanels());
        InitVars();
        InitSensorState();
        SetPanelValues();
        // What a read of both frames of a sensor that holds the panels' set leaves.
        for (std::uint16_t f = 0; f < 2; ++f) {
            CopyVarsToPP(f);
            NoteSensorFrame(f, pp);
        }
        UpdateUnsentMarks();
    }
    // GoogleTest calls this even when SetUp stopped at a failed assertion.
    void TearDown() override { DiscardPanels(); }

    // Whether the control carries a marker. The marker's tooltip goes to tip when one is given.
    static bool marked(int panel, int control, std::string *tip = nullptr)
    {
        int on = 0;
        GetCtrlMark(panel, control, &on, tip);
        return on != 0;
    }
    static std::string line()
    {
        std::string s;
        GetCtrlVal(pPA, PA_UNSENT, &s);
        return s;
    }
    // Finds a parameter row by its word number, so the tests do not depend on the order of the
    // table. An unknown word fails the test but still returns the first row, since a reference has
    // to refer to something.
    static const ParamRow &row(int word)
    {
        for (int i = 0; i < PARAM_ROWS; ++i)
            if (paramRows[i].word == word)
                return paramRows[i];
        ADD_FAILURE() << "no row for word " << word;
        return paramRows[0];
    }
};

TEST_F(MarksTest, AControlMarksWhileItDiffersFromTheSensorAndItsPageWithIt)
{
    EXPECT_EQ("", line());
    EXPECT_EQ(0, UnsentChangeCount());
    EXPECT_FALSE(marked(pPara1, PARA1_DROPevalmode));

    // Setting a control's value from code does not refresh the markers, so each change is followed
    // by UpdateUnsentMarks before anything is checked.
    SetCtrlVal(pPara1, PARA1_DROPevalmode, 3);
    UpdateUnsentMarks();
    std::string tip;
    EXPECT_TRUE(marked(pPara1, PARA1_DROPevalmode, &tip));
    EXPECT_EQ("sensor holds: RIGHT EDGE", tip);
    EXPECT_TRUE(marked(pPA, PA_TOGGBTN_Para1, &tip));
    EXPECT_EQ("1 change not sent on this page", tip);
    EXPECT_FALSE(marked(pPA, PA_TOGGBTN_Para2));
    EXPECT_EQ("1 change not sent", line());
    // The count line's tooltip names the change in full: the row, the value on the panel, and the
    // value the sensor holds.
    std::string lineTip;
    GetCtrlTooltip(pPA, PA_UNSENT, &lineTip);
    EXPECT_EQ("EVALUATION-MODE: CENTRE (L+R)/2 - sensor holds: RIGHT EDGE", lineTip);
    ASSERT_NE(nullptr, CtrlMarkWidget(pPara1, PARA1_DROPevalmode));

    SetCtrlVal(pCalib, CALIB_OFFSET, -27.0);
    UpdateUnsentMarks();
    EXPECT_TRUE(marked(pCalib, CALIB_OFFSET, &tip));
    EXPECT_EQ("sensor holds: 0.0", tip);
    EXPECT_EQ("2 changes not sent", line());

    // Only the evaluation mode goes back. The offset still differs, so the count falls from 2 to 1
    // and the Calib page's button keeps its marker while that of Para1 loses it.
    SetCtrlVal(pPara1, PARA1_DROPevalmode, 1); // back to what the sensor holds
    UpdateUnsentMarks();
    EXPECT_FALSE(marked(pPara1, PARA1_DROPevalmode, &tip));
    EXPECT_EQ("", tip);
    EXPECT_FALSE(marked(pPA, PA_TOGGBTN_Para1));
    EXPECT_TRUE(marked(pPA, PA_TOGGBTN_Calib));
    EXPECT_EQ("1 change not sent", line());
}

// A ring the model does without (hidden for a sensor without a model row) takes its marker
// with it, and the marker stays at its control's corner.
TEST_F(MarksTest, AMarkerFollowsItsControlsVisibilityAndPlace)
{
    // Makes the ring differ from the sensor, so that there is a marker to look at.
    SetCtrlVal(pPara1, PARA1_DROPhardware, 0);
    UpdateUnsentMarks();
    QWidget *mark = CtrlMarkWidget(pPara1, PARA1_DROPhardware);
    ASSERT_NE(nullptr, mark);
    // isHidden tells whether the widget itself was hidden, whatever its parents' state. isVisible
    // would be false here for as long as the panel is not on the screen.
    EXPECT_FALSE(mark->isHidden());
    QWidget *ring = CtrlWidget(pPara1, PARA1_DROPhardware);
    EXPECT_TRUE(mark->geometry().intersects(ring->geometry())) << "at the ring's corner";
    EXPECT_LT(mark->width(), ring->height());

    SetCtrlAttribute(pPara1, PARA1_DROPhardware, ATTR_VISIBLE, 0);
    EXPECT_TRUE(mark->isHidden());
    SetCtrlAttribute(pPara1, PARA1_DROPhardware, ATTR_VISIBLE, 1);
    EXPECT_FALSE(mark->isHidden());
    DisplayPanel(pPA);
    DisplayPanel(pPara1);
    SetCtrlAttribute(pPara1, PARA1_DROPhardware, ATTR_TOP, 40);
    EXPECT_TRUE(mark->geometry().intersects(ring->geometry())) << "moved with the ring";
}

// The slider serves two words, 18 in FIXED mode and 19 in AUTO. Switching the mode changes the
// word it is compared with but not the value it shows, so the marker appears only if the defaults
// of words 18 and 19 differ.
TEST_F(MarksTest, TheSliderMarksForTheThresholdWordItShows)
{
    // In FIXED mode the slider shows word 18; a word 19 that differs has no control of its own
    // but is still a change SEND would make.
    parameter[19] = std::uint16_t(sensorWords[19] + 5);
    UpdateUnsentMarks();
    EXPECT_FALSE(marked(pPara2, PARA2_SLIDEVideoThreshold));
    EXPECT_EQ("1 change not sent", line());
    SetCtrlVal(pPara2, PARA2_DROPvthdmode, 1); // AUTO: the slider now stands for word 19
    UpdateUnsentMarks();
    std::string tip;
    EXPECT_TRUE(marked(pPara2, PARA2_DROPvthdmode));
    EXPECT_TRUE(marked(pPara2, PARA2_SLIDEVideoThreshold, &tip)) << "it still shows word 18";
    EXPECT_EQ("sensor holds: " + std::to_string(sensorWords[19]), tip);
    EXPECT_EQ("2 changes not sent", line()) << "the mode, and word 19 as the slider shows it";
}

TEST_F(MarksTest, WordsWithoutAControlCountAndAForgottenSensorMarksNothing)
{
    // Three changes of different kinds: two words written straight into parameter, and one made on
    // a control. All must count, though only the last has a control to mark.
    parameter[4] = parameter[4] ? 0 : 1; // the flag: a file may change it, no control shows it
    parameter[25] = 7;
    SetCtrlVal(pPara1, PARA1_DROPtrigmode, 2);
    UpdateUnsentMarks();
    EXPECT_EQ(3, UnsentChangeCount());
    EXPECT_EQ("3 changes not sent", line());

    // With no sensor values there is nothing to compare with, so the count is 0, yet the line must
    // not be empty: that would read as "all sent".
    ForgetSensorValues();
    EXPECT_EQ(0, UnsentChangeCount());
    EXPECT_FALSE(marked(pPara1, PARA1_DROPtrigmode));
    EXPECT_FALSE(marked(pPA, PA_TOGGBTN_Para1));
    EXPECT_EQ("Sensor's parameters not read", line());

    // CopyVarsToPP takes the values from parameter, not from the controls, so word 4 now agrees
    // while the ring's trigger mode still differs. Word 25 belongs to the unread frame 1 and
    // cannot be counted, which leaves 1 of the 3.
    CopyVarsToPP(0);
    NoteSensorFrame(0, pp); // only frame 0 read (frame 1 timed out)
    UpdateUnsentMarks();
    EXPECT_EQ("1 change not sent - para1 not read", line()) << "the trigger mode";
}

TEST_F(MarksTest, ValuesAreShownAsTheirControlsShowThem)
{
    std::uint16_t words[34] = {};
    words[6] = 1;
    words[15] = 1;
    words[16] = 9; // no item of the ring
    words[18] = 40;
    // The slope is 32 bits wide and lies in words 30 and 31. 16297 / 1024 = 15.91504, shown with
    // four decimals as 15.9150.
    SetParamU32(30, 16297);
    words[30] = parameter[30];
    words[31] = parameter[31];
    // The offset is stored with 32767 added so that it can be negative: 32740 - 32767 = -27.
    words[32] = 32740;
    words[33] = 0;
    words[4] = 1;
    EXPECT_EQ("RIGHT EDGE", RowValueText(row(6), words));
    EXPECT_EQ("CCD-MODE 1", RowValueText(row(15), words));
    EXPECT_EQ("9", RowValueText(row(16), words));
    EXPECT_EQ("40", RowValueText(row(18), words));
    EXPECT_EQ("15.9150", RowValueText(row(30), words));
    EXPECT_EQ("-27.0", RowValueText(row(32), words));
    EXPECT_EQ("1", RowValueText(row(4), words));

    // A copy that differs in one word only, so RowDiffers must look at both words of a wide row
    // and must not report a row whose own word is equal.
    std::uint16_t other[34] = {};
    std::memcpy(other, words, sizeof other);
    other[31] = 1; // only the high word of the slope differs
    EXPECT_TRUE(RowDiffers(row(30), words, other));
    EXPECT_FALSE(RowDiffers(row(32), words, other));
    // The border between the two frames: word 17 is the last of frame 0 and word 18 the first of
    // frame 1.
    EXPECT_EQ(0, RowFrame(row(17)));
    EXPECT_EQ(1, RowFrame(row(18)));
}

} // namespace
