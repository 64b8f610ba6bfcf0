// tvexctl as a station script runs it: the whole process, started and ended for each task,
// against the paced virtual sensor at its default answer time. Each figure is held against the
// line's floor for the same requests: their bytes and their answers' at 19200 baud, the sensor's
// answer time for each answered request, and the fixed pauses the exchanges keep (0.5 s in
// start-up, 0.2 s in a GET of both frames, 0.3 s in a SEND with its read-back). What gets no
// answer (the dummy byte, a SEND frame) travels during the pause that follows it, so only the
// pause counts.
//
//   cli_bench [runs]   runs of each task, the best one counted (default 3)
#include "benchkit.h"
#include "tvex_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double STARTUP_PAUSES = 0.5;

struct Task
{
    const char *what;
    QStringList args;
    double pauses; // besides start-up's
};

// One run of tvexctl: wall seconds from its start to its end, and the line floor of what it
// sent; false when it did not exit 0.
bool runOnce(tvsim::VirtualSensor &sensor, const Task &task, double *wall, double *floor)
{
    sensor.clearLog();
    QProcess p;
    QElapsedTimer clock;
    clock.start();
    p.start(QCoreApplication::applicationDirPath() + "/tvexctl",
        QStringList(task.args) << "--port" << QString::fromStdString(sensor.slavePath()));
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "cli_bench: tvexctl %s failed: %s\n",
            task.args.join(' ').toLocal8Bit().constData(), p.readAllStandardError().constData());
        return false;
    }
    *wall = clock.nsecsElapsed() / 1e9;
    const auto log = sensor.requestLog();
    double unanswered = 0.0;
    for (const auto &e : log)
        if (e.stray || bench::answerBytes(e.command) == 0)
            unanswered += (e.stray ? e.bytes.size() : 36) * tvsim::kByteTimeSec;
    *floor = bench::lineSeconds(log, 0, log.size()) - unanswered
        + bench::answeredRequests(log, 0, log.size()) * sensor.config().latencySec + STARTUP_PAUSES
        + task.pauses;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    tvsim::SimConfig cfg;
    cfg.pace = true;
    tvsim::VirtualSensor sensor(cfg);
    if (!bench::startSensors({ &sensor }, "cli_bench"))
        return 1;
    QTemporaryDir dir;
    const QString file = dir.filePath("set.cfg");

    const Task tasks[] = {
        { "identify", { "identify" }, 0.0 },
        { "get", { "get", "-o", file }, 0.2 },
        { "send", { "send", file }, 0.3 },
        { "get --eeprom", { "get", "--eeprom" }, 0.2 },
        { "send --eeprom", { "send", file, "--eeprom" }, 0.3 },
    };
    for (const Task &task : tasks) {
        double best = 1e300, floor = 0.0;
        for (int i = 0; i < runs; ++i) {
            double wall = 0.0, f = 0.0;
            if (!runOnce(sensor, task, &wall, &f))
                return 1;
            if (wall < best) {
                best = wall;
                floor = f;
            }
        }
        const std::string what = std::string("tvexctl ") + task.what + " (process)";
        if (task.args.first() == "identify") {
            // Its own cost is what lies beyond the line: 1.05 of the floor plus 50 ms at most.
            const double limit = floor * 1.05 + 0.050;
            bench::report(what.c_str(), best, "s", limit, limit / best,
                ">= 1 (at most 1.05 x floor + 50 ms)");
        } else {
            bench::report(
                what.c_str(), best, "s", floor, floor / best, ">= 0.95 of the line floor");
        }
    }
    sensor.stop();
    return 0;
}
