// One full X-FLASH transfer (2048 values) against the paced virtual sensor at its default answer
// time, measured against the serial line: the real button press runs the real transfer
// offscreen, and the sensor's pages are checked afterwards. Prints the figure, the limit, the
// ratio and the target, as live_bench does.
//
//   xflash_bench
#include "benchkit.h"
#include "calib/calib.h"
#include "link/com232.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "recorder/recorder.h"
#include "shell/shell.h"
#include "tvex_sim.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    tvsim::SimConfig cfg;
    cfg.pace = true; // the default answer time stays
    tvsim::VirtualSensor sensor(cfg);
    if (!bench::startSensors({ &sensor }, "xflash_bench")
        || !bench::startProgram({ { sensor.slavePath(), "paced virtual sensor" } }, "xflash_bench"))
        return 1;

    const std::string path = "/tmp/xflash-bench-" + std::to_string(::getpid()) + ".dat";
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 2048; ++i)
            f << (i * 37) % 4001 - 2000 << "\r\n";
    }
    SetPopupHooks({ nullptr, [&](const FileSelectRequest &, std::string *p) {
                       *p = path;
                       return 1;
                   } });

    // The service code as the time increment of the recorder page, then the calibration page.
    SetCtrlVal(pRec, REC_NUMinctime, 7351.0);
    CC_NUMinctime(pRec, REC_NUMinctime, EV_VAL_CHANGED, nullptr, 0, 0);
    ShowPage(pCalib);
    const double t0 = Timer();
    QTest::mouseClick(CtrlWidget(pCalib, CALIB_WriteXFLASH), Qt::LeftButton);
    const double took = Timer() - t0;
    std::remove(path.c_str());

    std::string shown;
    GetCtrlVal(pPA, PA_STATUS, &shown);
    if (shown != "X-FLASH Data successfully written!")
        std::fprintf(stderr, "xflash_bench: the transfer ended with \"%s\"\n", shown.c_str());
    for (int page = 2; page <= 9; ++page) {
        const auto words = sensor.xflashPage(page);
        for (int a = 0; a < 256; ++a) {
            const int i = (page - 2) * 256 + a;
            if (words[std::size_t(a)] != std::uint16_t((i * 37) % 4001 - 2000 + 32767)) {
                std::fprintf(stderr, "xflash_bench: page %d address %d differs\n", page, a);
                page = 10;
                break;
            }
        }
    }

    // 257 exchanges (the erase and 256 blocks) of a 36-byte request and a 36-byte answer, each
    // with the sensor's answer time.
    const double floor = 257 * (72 * tvsim::kByteTimeSec + cfg.latencySec);
    bench::report("X-FLASH transfer, 2048 values", took, "s", floor, floor / took, ">= 0.95");

    EndProgram();
    DiscardPanels();
    sensor.stop();
    return 0;
}
