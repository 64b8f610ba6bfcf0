// The operations table: the code's table and the one in docs/operations.md say the same, and
// holds of nested operations add up and come off again.
#include "platform/operations.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> cellsOf(const std::string &line)
{
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    std::getline(in, cell, '|'); // before the first bar
    while (std::getline(in, cell, '|')) {
        const auto b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
        cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
    }
    if (!cells.empty() && cells.back().empty())
        cells.pop_back();
    return cells;
}

// Regression guard: a table in the docs that the code does not follow is worse than none.
TEST(OperationsTable, TheDocsHoldTheCodesTable)
{
    std::ifstream f(TVEX_OPERATIONS_DOC);
    ASSERT_TRUE(f) << TVEX_OPERATIONS_DOC;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> header;
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("| operation | RUN |", 0) == 0)
            header = cellsOf(line);
        else if (!header.empty() && rows.size() < OP_COUNT && line.rfind("| ", 0) == 0
            && line.rfind("|---", 0) != 0)
            rows.push_back(cellsOf(line));
        else if (!header.empty() && !rows.empty() && line.empty())
            break;
    }
    ASSERT_EQ(std::size_t(OperationControlCount() + 1), header.size());
    for (int i = 0; i < OperationControlCount(); ++i)
        EXPECT_EQ(OperationControlAt(i).name, header[std::size_t(i) + 1]);
    ASSERT_EQ(std::size_t(OP_COUNT), rows.size());
    for (int op = 0; op < OP_COUNT; ++op) {
        SCOPED_TRACE(OperationName(op));
        ASSERT_EQ(header.size(), rows[std::size_t(op)].size());
        EXPECT_EQ(OperationName(op), rows[std::size_t(op)][0]);
        for (int i = 0; i < OperationControlCount(); ++i) {
            const int rule = OperationRuleFor(op, i);
            const char *letter = rule == OPR_DIMMED ? "d" : rule == OPR_OWN ? "o" : "a";
            EXPECT_EQ(letter, rows[std::size_t(op)][std::size_t(i) + 1])
                << OperationControlAt(i).name;
        }
    }
}

TEST(OperationsTable, WhatRunIsBuiltToNestStaysAllowed)
{
    const auto index = [](int control) {
        for (int i = 0; i < OperationControlCount(); ++i)
            if (OperationControlAt(i).control == control)
                return i;
        return -1;
    };
    // Inside RUN: RESET, GET, SEND and TEACH hand the line back; STOP always stops.
    for (int control : { PA_ButtonReset, PA_BTNGet, PA_BTNSend, PARA2_ButtonTeach, PA_BTNStop })
        EXPECT_EQ(OPR_ALLOWED, OperationRuleFor(OP_RUN, index(control))) << control;
    for (int op = 0; op < OP_COUNT; ++op) {
        EXPECT_EQ(OPR_ALLOWED, OperationRuleFor(op, index(PA_BTNStop)));
        EXPECT_EQ(OPR_ALLOWED, OperationRuleFor(op, index(REC_PICBTNStopRecord)));
    }
    // Every live and exchange button is held for the whole flash transfer.
    for (int control : { PA_BTNRun, PA_BTNVideo, PA_ButtonReset, PA_BTNGet, PA_BTNSend, PA_DropDCom,
             PA_BTNCompare, PARA2_ButtonTeach, REC_CBTNStartRecord, REC_PICBTNrecfile,
             CALIB_CheckStep1, CALIB_ButtonSaveCalValues, CALIB_DiscardCalibration })
        EXPECT_NE(OPR_ALLOWED, OperationRuleFor(OP_XFLASH, index(control))) << control;
    // The recorder file never changes under a running recording, nor START's state.
    for (int op : { OP_RECORD_POLLED, OP_RECORD_TRIGGER, OP_RECORD_STREAM }) {
        EXPECT_NE(OPR_ALLOWED, OperationRuleFor(op, index(REC_PICBTNrecfile)));
        EXPECT_NE(OPR_ALLOWED, OperationRuleFor(op, index(REC_CBTNStartRecord)));
    }
}

TEST(OperationsTable, NestedOperationsHoldAndReleaseTheirOwnControls)
{
    ASSERT_EQ(0, LoadPanels());
    StartProgram();
    const auto holds = [](int panel, int control) { return GetCtrlDimHolds(panel, control); };
    EnterOperation(OP_RUN);
    EXPECT_EQ(0, holds(pPA, PA_BTNGet));
    EXPECT_EQ(1, holds(pPA, PA_BTNRun));
    {
        OperationScope teach(OP_TEACH); // TEACH inside RUN
        EXPECT_EQ(1, holds(pPA, PA_BTNGet));
        EXPECT_EQ(2, holds(pPA, PA_BTNRun));
        EXPECT_EQ(1, OperationRunning(OP_TEACH));
        // What the program sets meanwhile does not undim a held control.
        SetCtrlAttribute(pPA, PA_BTNGet, ATTR_DIMMED, 0);
        int dimmed = 0;
        GetCtrlAttribute(pPA, PA_BTNGet, ATTR_DIMMED, &dimmed);
        EXPECT_EQ(1, dimmed);
    }
    EXPECT_EQ(0, holds(pPA, PA_BTNGet));
    int dimmed = 1;
    GetCtrlAttribute(pPA, PA_BTNGet, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(0, dimmed);
    // A control the program dimmed stays dimmed when the hold comes off.
    SetCtrlAttribute(pPA, PA_BTNVideo, ATTR_DIMMED, 1);
    LeaveOperation(OP_RUN);
    LeaveOperation(OP_RUN); // once too often: nothing
    EXPECT_EQ(0, holds(pPA, PA_BTNRun));
    GetCtrlAttribute(pPA, PA_BTNVideo, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(1, dimmed);
    EXPECT_EQ(0, OperationRunning(OP_RUN));
    DiscardPanels();
}

} // namespace
