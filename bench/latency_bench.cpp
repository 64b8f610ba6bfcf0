// RUN through a USB serial adapter with a 16 ms latency timer (an FTDI chip as it comes), before
// and after the program's low-latency request, against the paced virtual sensor at its default
// answer time. The adapter holds each 36-byte answer until its timer runs out; the request
// goes to a stand-in for the adapter's driver that sets the timer to 1 ms, as the FTDI driver
// does, in the latency_timer file both the program and the adapter read. Prints one line per
// figure, as live_bench does: measured value, limit, ratio and the target.
//
//   latency_bench [seconds]   seconds of each RUN (default 8)
#include "link/com232.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "shell/shell.h"
#include "tvex_sim.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

// RUN requests per second, from the first to the last of them in the log from `from` on.
double runRate(const std::vector<tvsim::LogEntry> &log, std::size_t from)
{
    double first = -1, last = -1;
    int n = 0;
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].stray || log[i].command != CMD_GETRAW)
            continue;
        if (first < 0)
            first = log[i].timeSec;
        last = log[i].timeSec;
        ++n;
    }
    return n > 1 && last > first ? (n - 1) / (last - first) : 0.0;
}

// RUN from a real click until STOP is pressed `seconds` later; its frames per second.
double measureRun(tvsim::VirtualSensor &sensor, double seconds)
{
    const std::size_t from = sensor.requestLog().size();
    QTimer::singleShot(int(seconds * 1000),
        [] { QTest::mousePress(CtrlWidget(pPA, PA_BTNStop), Qt::LeftButton); });
    const double started = Timer();
    QTest::mouseClick(CtrlWidget(pPA, PA_BTNRun), Qt::LeftButton);
    QTest::mouseRelease(CtrlWidget(pPA, PA_BTNStop), Qt::LeftButton);
    if (Timer() - started < seconds * 0.9) {
        std::string status;
        GetCtrlVal(pPA, PA_STATUS, &status);
        std::fprintf(stderr, "latency_bench: RUN ended early: \"%s\"\n", status.c_str());
    }
    const double settle = Timer();
    while (Timer() - settle < 0.3)
        ProcessSystemEvents();
    return runRate(sensor.requestLog(), from);
}

void report(const char *what, double value, const char *unit, double limit, double ratio,
    const char *target)
{
    std::printf("%-34s %10.3f %-9s limit %10.3f   ratio %6.3f   (%s)\n", what, value, unit, limit,
        ratio, target);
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
    std::string error;
    if (!sensor.start(&error)) {
        std::fprintf(stderr, "latency_bench: virtual sensor: %s\n", error.c_str());
        return 1;
    }
    timerFile = sensor.latencyTimerFile();

    SetComPorts({ { sensor.slavePath(), "paced virtual sensor behind a USB adapter" } });
    if (LoadPanels() < 0) {
        std::fprintf(stderr, "latency_bench: the panel resource does not load\n");
        return 1;
    }
    // A pseudo-terminal has no serial driver, so the request is not taken: the timer stays.
    StartProgram();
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
    report("RUN frames/s, 16 ms adapter", before, "1/s", limit, before / limit,
        "<= 0.80: each answer waits for the timer");
    report("RUN frames/s, after low latency", after, "1/s", limit, after / limit, ">= 0.95");

    EndProgram();
    DiscardPanels();
    SetComLowLatencyDriver(nullptr);
    SetSerialSystemRoot("");
    sensor.stop();
    return 0;
}
