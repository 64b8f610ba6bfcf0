// WRITE X-FLASH and CLEAR BAR under a real X server: a person's click starts the transfer, a
// second click while it runs starts nothing, and CLEAR BAR empties the progress bar.
#include "calib/calib.h"
#include "onscreen_fixture.h"
#include "recorder/recorder.h"
#include "xinput.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

class XFlashInputTest : public OnScreenTest
{
protected:
    std::string path = ::testing::TempDir() + "xflash-ri-" + std::to_string(::getpid()) + ".dat";
    int fileChoices = 0;

    void TearDown() override
    {
        ProgramTest::TearDown();
        std::remove(path.c_str());
    }

    void startOnCalibPage()
    {
        startSim();
        startProgram();
        ShowPage(pCalib);
        ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pPA)));
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 2048; ++i)
            f << i - 1024 << "\n";
        f.close();
        SetPopupHooks({ nullptr, [this](const FileSelectRequest &, std::string *p) {
                           ++fileChoices;
                           *p = path;
                           return 1;
                       } });
    }

    // What the service code does on the recorder page (7351 as the time increment).
    static void enterServiceCode()
    {
        // The service code as the time increment of the recorder page.
        SetCtrlVal(pRec, REC_NUMinctime, 7351.0);
        CC_NUMinctime(pRec, REC_NUMinctime, EV_VAL_CHANGED, nullptr, 0, 0);
    }
};

TEST_F(XFlashInputTest, ClickRunsOneTransferAndASecondClickDuringItNothing)
{
    startOnCalibPage();
    enterServiceCode();
    // Once ten blocks have gone out, from inside the transfer's event processing, a person
    // clicks again.
    QTimer again;
    again.setInterval(2);
    QObject::connect(&again, &QTimer::timeout, [&] {
        if (countCommand(CMD_XFLASH_WRITE) < 10)
            return;
        again.stop();
        realinput::fastClick(widget(pCalib, CALIB_WriteXFLASH));
    });
    again.start();
    realinput::fastClick(widget(pCalib, CALIB_WriteXFLASH));
    ASSERT_TRUE(realinput::waitUntil([] { return !isVisible(pCalib, CALIB_WriteXFLASH); }, 20000));
    realinput::waitUntil([] { return false; }, 200); // the second click has long arrived

    EXPECT_FALSE(again.isActive()) << "the second click was made";
    EXPECT_EQ(1, fileChoices);
    EXPECT_EQ(1, countCommand(CMD_XFLASH_CLEAR));
    EXPECT_EQ(256, countCommand(CMD_XFLASH_WRITE));
    EXPECT_EQ("X-FLASH Data successfully written!", status());
    EXPECT_EQ(std::uint16_t(-1024 + 32767), sim->xflashPage(2)[0]);
    EXPECT_EQ(std::uint16_t(1023 + 32767), sim->xflashPage(9)[255]);
    EXPECT_TRUE(isDimmed(pCalib, CALIB_SLOPE));
}

TEST_F(XFlashInputTest, ClearBarEmptiesTheProgressBar)
{
    startOnCalibPage();
    PlotRectangle(pPA, PA_BARGRAPH, 1.0, 0.0, 500.0, 1.0, 0x00FF00, 0x00FF00);
    ASSERT_FALSE(GetGraphInfo(pPA, PA_BARGRAPH).plots.empty());
    sim->clearLog();
    realinput::slowClick(widget(pCalib, CALIB_ReadXFLASH));
    EXPECT_TRUE(realinput::waitUntil([] { return GetGraphInfo(pPA, PA_BARGRAPH).plots.empty(); }));
    EXPECT_TRUE(sim->requestLog().empty()) << "nothing asked of the sensor";
}

} // namespace
