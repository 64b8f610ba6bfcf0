// The program's real code offscreen against the virtual sensor over a real pseudo-terminal.
#pragma once

#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "requests.h"
#include "shell/shell.h"
#include "tvex_sim.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Runs a step from inside the event processing of a running loop: `step` is called every
// millisecond until it returns true.
class Watch
{
public:
    explicit Watch(std::function<bool()> step)
        : step_(std::move(step))
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (step_())
                timer_.stop();
        });
        timer_.start();
    }
    bool finished() const { return !timer_.isActive(); }

private:
    std::function<bool()> step_;
    QTimer timer_;
};

class ProgramTest : public ::testing::Test
{
protected:
    std::unique_ptr<tvsim::VirtualSensor> sim;

    // Starts a virtual sensor (unpaced unless cfg says otherwise).
    tvsim::VirtualSensor &startSim(tvsim::SimConfig cfg = {}, tvsim::Faults faults = {})
    {
        sim = std::make_unique<tvsim::VirtualSensor>(cfg);
        sim->setFaults(faults);
        std::string error;
        EXPECT_TRUE(sim->start(&error)) << error;
        return *sim;
    }

    // Loads the panels and runs the program's start-up with these ports (default: the sensor).
    void startProgram(std::vector<ComPortEntry> ports = {})
    {
        if (ports.empty() && sim)
            ports.push_back({ sim->slavePath(), "virtual sensor" });
        SetComPorts(ports);
        SetPopupHooks({});
        ASSERT_EQ(0, LoadPanels());
        StartProgram();
    }

    void TearDown() override
    {
        if (pPA > 0)
            EndProgram(); // the close question is a test of its own
        DiscardPanels();
        if (sim)
            sim->stop();
    }

    static std::string status()
    {
        std::string s;
        GetCtrlVal(pPA, PA_STATUS, &s);
        return s;
    }

    static QWidget *widget(int panel, int control) { return CtrlWidget(panel, control); }

    // Commands of the framed requests in the sensor's log, in order (stray runs as -1).
    std::vector<int> loggedCommands() const
    {
        std::vector<int> cmds;
        for (const auto &e : sim->requestLog())
            cmds.push_back(e.stray ? -1 : int(e.command));
        return cmds;
    }

    // How often the program sent command `cmd` (from index `from` of the log; with `arg` >= 0
    // only with that argument), and how many raw frames RUN asked for.
    int countCommand(int cmd, std::size_t from = 0, int arg = -1) const
    {
        return testreq::countCommand(*sim, cmd, from, arg);
    }
    int rawRequests() const { return testreq::rawRequests(*sim); }

    static bool isVisible(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, ATTR_VISIBLE, &v);
        return v != 0;
    }
    static bool isDimmed(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, ATTR_DIMMED, &v);
        return v != 0;
    }
};

// The parameter controls with the frame and data word each carries (the slider carries word 18
// in FIXED mode).
struct Carried
{
    int *panel;
    int control;
    int frame, word;
};
inline const Carried carried[] = {
    { &pPara2, PARA2_SLIDEpower, 0, 0 },
    { &pPara1, PARA1_DROPpolarity, 0, 2 },
    { &pPara1, PARA1_DROPevalmode, 0, 3 },
    { &pPA, PA_NEDITEdgeLeft, 0, 4 },
    { &pPA, PA_NEDITEdgeRight, 0, 5 },
    { &pPara2, PARA2_NEDITTeach, 0, 6 },
    { &pPara1, PARA1_NEDITToleranceUP, 0, 7 },
    { &pPara1, PARA1_NEDITTolerance, 0, 8 },
    { &pPara1, PARA1_DROPaverage, 0, 9 },
    { &pPara1, PARA1_DROPtrigmode, 0, 10 },
    { &pPara1, PARA1_DROPanaMode, 0, 11 },
    { &pPara2, PARA2_BINSWopmode, 0, 12 },
    { &pPara1, PARA1_DROPhardware, 0, 13 },
    { &pPara2, PARA2_DROPvthdmode, 0, 14 },
    { &pPara2, PARA2_SLIDEVideoThreshold, 1, 0 },
    { &pRec, REC_DROPrs232mode, 1, 2 },
    { &pPara2, PARA2_DROP_Filtertype, 1, 3 },
};
