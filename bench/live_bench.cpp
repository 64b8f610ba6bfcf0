// RUN and VIDEO against the paced virtual sensor, measured against the serial line: the real
// loops run offscreen and the sensor's request log gives the exact request times. Prints one
// line per figure: measured value, limit, ratio and the target.
//
//   live_bench [seconds]   seconds of each paced live view (default 8)
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "shell/shell.h"
#include "tvex_sim.h"
#include "views/views.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// --- CPU time of the program's own threads (the in-process sensor's threads excluded) ---

std::set<int> threadIds()
{
    std::set<int> ids;
    if (DIR *d = opendir("/proc/self/task")) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                ids.insert(std::atoi(e->d_name));
        closedir(d);
    }
    return ids;
}

double threadCpuSeconds(int tid)
{
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(f, line);
    const auto close = line.rfind(')'); // the thread name may hold spaces
    if (close == std::string::npos)
        return 0.0;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::set<int> sensorThreads;

double programCpuSeconds()
{
    double sum = 0.0;
    for (int tid : threadIds())
        if (!sensorThreads.count(tid))
            sum += threadCpuSeconds(tid);
    return sum;
}

// --- the line ---

// Bytes on the wire for each request in the log: the request and the answer it gets.
int answerBytes(int command)
{
    switch (command) {
    case CMD_GET_RAM:
    case CMD_GET_EEPROM:
    case CMD_ECHO:
    case CMD_TEACH:
    case CMD_GETRAW:
    case CMD_HARDWARE:
    case CMD_RESET_MAXMIN:
    case CMD_CALIB:
    case CMD_SAVE_AUTOTHD:
    case CMD_RECORD:
        return 36;
    case CMD_VERSION:
        return 72;
    case CMD_DATA64:
        return 128;
    default:
        return 0;
    }
}

double lineSeconds(const std::vector<tvsim::LogEntry> &log, std::size_t from, std::size_t to)
{
    long bytes = 0;
    for (std::size_t i = from; i < to && i < log.size(); ++i)
        bytes += long(log[i].bytes.size()) + (log[i].stray ? 0 : answerBytes(log[i].command));
    return double(bytes) * tvsim::kByteTimeSec;
}

// Requests of one command per second, from the first to the last of them in the window.
double requestRate(const std::vector<tvsim::LogEntry> &log, std::size_t from, int command)
{
    double first = -1, last = -1;
    int n = 0;
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].stray || log[i].command != command)
            continue;
        if (first < 0)
            first = log[i].timeSec;
        last = log[i].timeSec;
        ++n;
    }
    return n > 1 && last > first ? (n - 1) / (last - first) : 0.0;
}

// Runs a live view from a real click until STOP is pressed after `seconds`; `during` runs
// once at `warmup` seconds and once just before STOP (CPU samples).
void runLiveView(int button, double seconds, double warmup, double *cpu0, double *wall0,
    double *cpu1, double *wall1)
{
    QTimer::singleShot(int(warmup * 1000), [=] {
        *cpu0 = programCpuSeconds();
        *wall0 = Timer();
    });
    QTimer::singleShot(int(seconds * 1000), [=] {
        *cpu1 = programCpuSeconds();
        *wall1 = Timer();
        QTest::mousePress(CtrlWidget(pPA, PA_BTNStop), Qt::LeftButton);
    });
    const double started = Timer();
    QTest::mouseClick(CtrlWidget(pPA, button), Qt::LeftButton);
    QTest::mouseRelease(CtrlWidget(pPA, PA_BTNStop), Qt::LeftButton);
    if (Timer() - started < seconds * 0.9) {
        std::string status;
        GetCtrlVal(pPA, PA_STATUS, &status);
        std::fprintf(stderr, "live_bench: the live view ended early: \"%s\"\n", status.c_str());
    }
    // As a user would: the answer to the request that STOP left outstanding comes in before
    // the next action uses the line.
    const double settle = Timer();
    while (Timer() - settle < 0.3)
        ProcessSystemEvents();
}

// Draws one frame as RUN does, then lets the event loop do the queued replots and repaint
// the graphs and displays that changed, as it does right after each frame.
void drawFrame()
{
    CopyPPtoRAW36();
    PlotVIDEOBarGraph();
    PlotRAWGraph();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void report(const char *what, double value, const char *unit, double limit, double ratio,
    const char *target)
{
    std::printf("%-34s %10.3f %-9s limit %10.3f   ratio %6.3f   (%s)\n", what, value, unit, limit,
        ratio, target);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const double seconds = argc > 1 ? std::max(3.0, std::atof(argv[1])) : 8.0;
    QApplication app(argc, argv);

    // The line alone sets the pace: no reply latency of the sensor's own.
    tvsim::SimConfig pacedCfg;
    pacedCfg.pace = true;
    pacedCfg.latencySec = 0.0;
    tvsim::SimConfig fastCfg = pacedCfg;
    fastCfg.pace = false;
    const std::set<int> before = threadIds();
    tvsim::VirtualSensor paced(pacedCfg), fast(fastCfg);
    std::string error;
    if (!paced.start(&error) || !fast.start(&error)) {
        std::fprintf(stderr, "live_bench: virtual sensor: %s\n", error.c_str());
        return 1;
    }
    for (int tid : threadIds())
        if (!before.count(tid))
            sensorThreads.insert(tid);

    SetComPorts({ { paced.slavePath(), "paced virtual sensor" }, { fast.slavePath(), "unpaced" } });
    if (LoadPanels() < 0) {
        std::fprintf(stderr, "live_bench: the panel resource does not load\n");
        return 1;
    }

    // Start-up to the firmware text: fixed pauses (five of 0.1 s) plus the bytes on the line.
    const double s0 = Timer();
    StartProgram();
    const double startup = Timer() - s0;
    std::string shown;
    GetCtrlVal(pPA, PA_STATUS, &shown);
    if (shown.find("Firmware-Version") == std::string::npos)
        std::fprintf(stderr, "live_bench: start-up ended with \"%s\"\n", shown.c_str());
    auto log = paced.requestLog();
    const double startupFloor = 0.5 + lineSeconds(log, 0, log.size());

    // RUN, paced.
    const double runLimit = 1.0 / (72 * tvsim::kByteTimeSec);
    std::size_t from = paced.requestLog().size();
    double cpu0 = 0, wall0 = 0, cpu1 = 0, wall1 = 0;
    runLiveView(PA_BTNRun, seconds, 1.0, &cpu0, &wall0, &cpu1, &wall1);
    const double runRate = requestRate(paced.requestLog(), from, CMD_GETRAW);
    const double cpuPerWall = wall1 > wall0 ? (cpu1 - cpu0) / (wall1 - wall0) : 0.0;

    // VIDEO, paced: one raw frame and four blocks per pass.
    const double videoLimit = 1.0 / ((72 + 4 * (36 + 128)) * tvsim::kByteTimeSec);
    from = paced.requestLog().size();
    double v0 = 0, vw0 = 0, v1 = 0, vw1 = 0;
    runLiveView(PA_BTNVideo, seconds, 1.0, &v0, &vw0, &v1, &vw1);
    const double videoRate = requestRate(paced.requestLog(), from, CMD_GETRAW);

    // Cost of decoding and drawing one RUN frame, the repaint included.
    SetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 1);
    std::vector<double> costs;
    const std::uint16_t base[16]
        = { 400, 620, 620, 15500, 0, 512, 100, 2, 10, 200, 500, 700, 300, 1, 250, 0 };
    for (int i = 0; i < 400; ++i) {
        std::copy(base, base + 16, pp);
        pp[1] = pp[2] = std::uint16_t(600 + i % 40); // moves inside the tolerance band
        pp[15] = std::uint16_t(i);
        const double t = Timer();
        drawFrame();
        costs.push_back(Timer() - t);
    }
    const double drawCost = median(std::vector<double>(costs.begin() + 50, costs.end()));

    // The unpaced ceiling: how fast the program itself could go.
    CloseCom(com);
    com = 2;
    InitRS232(com);
    from = fast.requestLog().size();
    double f0 = 0, fw0 = 0, f1 = 0, fw1 = 0;
    runLiveView(PA_BTNRun, 3.0, 0.5, &f0, &fw0, &f1, &fw1);
    const double ceiling = requestRate(fast.requestLog(), from, CMD_GETRAW);

    report("RUN frames/s (paced line)", runRate, "1/s", runLimit, runRate / runLimit, ">= 0.97");
    report("VIDEO passes/s (paced line)", videoRate, "1/s", videoLimit, videoRate / videoLimit,
        ">= 0.95");
    report("CPU s per wall s during RUN", cpuPerWall, "s/s", 0.05, cpuPerWall / 0.05, "<= 1.00");
    report("decode + draw + repaint, median", drawCost * 1000.0, "ms", 1.0, drawCost * 1000.0,
        "<= 1.00");
    report("RUN ceiling, unpaced", ceiling, "1/s", 1000.0, ceiling / 1000.0, ">= 1.00");
    report(
        "start-up to firmware text", startup, "s", startupFloor, startup / startupFloor, "<= 1.15");

    EndProgram();
    DiscardPanels();
    paced.stop();
    fast.stop();
    return 0;
}
