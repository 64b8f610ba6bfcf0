// The program's fixture under a real X server: a test needs a display with XTest, and the main
// window is shown and exposed before a person's input can reach it.
#pragma once

#include "program_fixture.h"
#include "xinput.h"

class OnScreenTest : public ProgramTest
{
protected:
    void SetUp() override { ASSERT_TRUE(realinput::available()) << "no X display with XTest"; }

    // Starts the virtual sensor (unless the test started one already), the program on it, and
    // shows the main window on screen.
    void startOnScreen()
    {
        if (!sim)
            startSim();
        startProgram();
        ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pPA)));
    }
};
