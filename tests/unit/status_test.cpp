// The core's status sink and the parameter names the command line prints.
#include "link/com232.h"
#include "params/params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the sink received, in order. keep is a free function with nowhere else to store it, so the
// list lives at file level and the test clears it before use.
std::vector<std::pair<std::string, int>> seen;
void keep(const std::string &text, int kind) { seen.push_back({ text, kind }); }

TEST(StatusSink, EveryTextReachesTheSinkWithItsKind)
{
    seen.clear();
    ShowStatus("nobody listens"); // no sink: nothing happens
    SetStatusSink(keep);
    ShowStatus("Waiting for parameter-frame ...");
    ShowStatus("Timeout RS232-Line!", STATUS_ERROR);
    // Without arguments ShowStatus shows the text in szStatus, and its kind is worked out from the
    // wording, here a success.
    szStatus = "Parameter-frames sent and verified! - Line Ok!";
    ShowStatus();
    // Takes the sink out again, so that texts shown by later tests do not end up in seen.
    SetStatusSink(nullptr);
    ShowStatus("gone again");
    const std::vector<std::pair<std::string, int>> want = {
        { "Waiting for parameter-frame ...", STATUS_PROGRESS },
        { "Timeout RS232-Line!", STATUS_ERROR },
        { "Parameter-frames sent and verified! - Line Ok!", STATUS_SUCCESS },
    };
    // Comparing the whole list also proves that the texts shown before the sink was set and after
    // it was removed were not kept.
    EXPECT_EQ(want, seen);
}

// The texts the core sets in szStatus and shows without saying their kind.
TEST(StatusSink, TheKindOfTheCoresOwnTexts)
{
    // The kind comes from the text alone, so rewording a message can change how it is shown. The
    // start of a text is not enough: "Echo Check" opens both an error and a success. The firmware
    // version tells of no outcome and counts as progress.
    const struct
    {
        const char *text;
        int kind;
    } cases[] = {
        { "Timeout-RS-232...", STATUS_ERROR },
        { "Timeout - reading firmware info!", STATUS_ERROR },
        { "read error - not sync byte 0xAA!", STATUS_ERROR },
        { "Echo Check failed - a reply of command 8!", STATUS_ERROR },
        { "Error reading HARDWARE-info!", STATUS_ERROR },
        { "Verify error - para0 did not read back as sent!", STATUS_ERROR },
        { "RS-232 line lost (/dev/ttyUSB0) - port closed!", STATUS_ERROR },
        { "Cannot open port /dev/ttyUSB0: Permission denied", STATUS_ERROR },
        { "X-FLASH-write not confirmed: PAGE2/8 answered as PAGE2/0", STATUS_ERROR },
        { "Echo Check - Line Ok!", STATUS_SUCCESS },
        { "Parameter-frame received! - Line Ok!", STATUS_SUCCESS },
        { "Data[64] block received!", STATUS_SUCCESS },
        { "Parameter-File saved: TVEXpara.cfg", STATUS_SUCCESS },
        { "Latency 16ms: echo 1 >.../ttyUSB0/latency_timer", STATUS_WARNING },
        { "Waiting for Data[64] Block 2 ...", STATUS_PROGRESS },
        { "T-VEX-MR-M2 Firmware-Version 3.03", STATUS_PROGRESS },
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.kind, StatusKindOf(c.text)) << c.text;
}

// The command line names the words as the compare window does.
TEST(ParamWords, NameEachWordAsTheParameterRowsDo)
{
    // An assertion, because the loop indexes both tables with the same counter and would run past
    // the end of a shorter paramWords. The rows must also be in the same order, as they are
    // compared by position.
    ASSERT_EQ(PARAM_ROWS, PARAM_WORDS);
    for (int i = 0; i < PARAM_ROWS; ++i) {
        SCOPED_TRACE(paramRows[i].name);
        EXPECT_STREQ(paramRows[i].name, paramWords[i].name);
        EXPECT_STREQ(paramRows[i].unit, paramWords[i].unit);
        EXPECT_EQ(paramRows[i].word, paramWords[i].word);
        EXPECT_EQ(paramRows[i].wide, paramWords[i].wide);
    }
}

} // namespace
