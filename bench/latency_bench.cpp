// RUN through a USB serial adapter with a 16 ms latency timer (an FTDI chip as it comes), before
// and after the program's low-latency request, against the paced virtual sensor at its default
// answer time. The adapter holds each 36-byte answer until its timer runs out; the request
// goes to a stand-in for the adapter's driver that sets the timer to 1 ms, as the FTDI driver
// does, in the latency_timer file both the program and the adapter read. Prints one line per
// figure, as live_bench does: measured value, limit, ratio and the target.
//
//   latency_bench [seconds]   seconds of each RUN (default 8)
#include "benchkit.h"
#include "link/com232.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "shell/shell.h"
#include "tvex_sim.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string timerFile;

// The FTDI driver's answer to the low-latency flag: the chip's timer goes to 1 ms.
int ftdiDriver(const std::string &, long long)
{
    std::ofstream(timerFile) << "1\n";
    return 0;
}

// RUN from a real click until STOP is pressed `seconds` later; its frames per second.
double measureRun(tvsim::VirtualSensor &sensor, double seconds)
{
    const std::size_t from = sensor.requestLog().size();
    bench::clickLiveView(PA_BTNRun, seconds, "latency_bench");
    return bench::requestRate(sensor.requestLog(), from, CMD_GETRAW);
}

std::string status()
{
    std::string s;
    GetCtrlVal(pPA, PA_STATUS, &s);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const double seconds = argc > 1 ? std::max(3.0, std::atof(argv[1])) : 8.0;
    QApplication app(argc, argv);

    // The adapter shows itself, as on a real machine, under a root of its own.
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "latency_bench: no temporary folder\n");
        return 1;
    }
    SetSerialSystemRoot(root.path().toStdString());
    tvsim::SimConfig cfg;
    cfg.pace = true; // the default answer time stays, and is counted into the limit
    cfg.usb.root = root.path().toStdString();
    cfg.usb.latencyTimer = true;
    cfg.usb.latencyMs = 16;
    tvsim::VirtualSensor sensor(cfg);
    if (!bench::startSensors({ &sensor }, "latency_bench"))
        return 1;
    timerFile = sensor.latencyTimerFile();

    // A pseudo-terminal has no serial driver, so the request is not taken: the timer stays.
    if (!bench::startProgram(
            { { sensor.slavePath(), "paced virtual sensor behind a USB adapter" } },
            "latency_bench"))
        return 1;
    const int timerBefore = GetComLatencyTimer(com);
    if (timerBefore != 16)
        std::fprintf(stderr, "latency_bench: the adapter's timer is %d ms, not 16\n", timerBefore);
    std::fprintf(stderr, "latency_bench: start-up ended with \"%s\"\n", status().c_str());
    const double before = measureRun(sensor, seconds);

    // The same port picked again, now with a driver that honours the request.
    SetComLowLatencyDriver(ftdiDriver);
    CC_DropDCom(pPA, PA_DropDCom, EV_COMMIT, nullptr, 0, 0);
    const int timerAfter = GetComLatencyTimer(com);
    if (timerAfter != 1)
        std::fprintf(stderr, "latency_bench: after the request the timer is %d ms\n", timerAfter);
    const double after = measureRun(sensor, seconds);

    // The line: 72 bytes per frame at 19200 baud and the sensor's answer time.
    const double limit = 1.0 / (72 * tvsim::kByteTimeSec + cfg.latencySec);
    bench::report("RUN frames/s, 16 ms adapter", before, "1/s", limit, before / limit,
        "<= 0.80: each answer waits for the timer");
    bench::report("RUN frames/s, after low latency", after, "1/s", limit, after / limit, ">= 0.95");

    EndProgram();
    DiscardPanels();
    SetComLowLatencyDriver(nullptr);
    SetSerialSystemRoot("");
    sensor.stop();
    return 0;
}
