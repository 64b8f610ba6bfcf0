// The recorder as a user runs it, measured against the serial line. The program itself
// (tvex-razud, a copy in a folder of its own, where its recorder file goes) runs as a child
// process on an X display against the paced virtual sensor at its default answer time, which
// runs in this process: its request log gives each sample's request on the clock the
// benchmark reads. A person's real pointer and keys (XTest) open the recorder page, set the
// time increment to 0 and the samples to 65535 in mode 0 (a CMD_RECORD exchange back to back,
// every sample drawn and appended to the file), click START and, `seconds` later, STOP. The CPU
// time is the whole child process's. Prints one line per figure: measured value, limit, ratio
// and the target.
//
//   recorder_bench [seconds]   seconds of the paced recording (default 8)
//
// Without DISPLAY it starts a private Xvfb (package xvfb); with neither it says so and measures
// nothing.
#include "benchkit.h"
#include "child.h"
#include "link/com232.h"
#include "platform/panels.h"
#include "shell/shell.h"
#include "tvex_sim.h"
#include "xdrive.h"

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace xd = bench::xdrive;

// Where the controls a user touches lie in the main window.
struct Layout
{
    xd::Point recorderPage, increment, samples, start, stop, panel;
};

struct Figures
{
    bool ok = false;
    double rate = 0.0;    // samples per second in the window
    double cpu = 0.0;     // CPU s per wall s of the whole program in the window
    long fileSize = 0;    // of the recorder file after STOP
    bool stopped = true;  // no sample was asked for after STOP had been taken
    bool through = false; // samples came until the end of the window (the count was not reached)
};

// A number typed into a numeric control: a click into it, its text selected, the digits, Return.
void enter(unsigned long window, xd::Point at, const char *digits)
{
    xd::click(window, at.x, at.y);
    xd::ctrlKey("a");
    xd::type(digits);
    xd::key("Return");
}

// The program in `folder` against a sensor of `cfg`: a recording of `seconds` from the click on
// START, the figures from `warmup` after its first sample on.
Figures record(const std::string &program, const std::string &folder, bench::Environment env,
    const Layout &at, const tvsim::SimConfig &cfg, double seconds, double warmup)
{
    Figures f;
    tvsim::VirtualSensor sensor(cfg);
    if (!bench::startSensors({ &sensor }, "recorder_bench"))
        return f;
    bench::Child c = bench::start(program, { "--port", sensor.slavePath() }, env,
        folder + "/output.txt", -1, [&] { return sensor.clockNow(); });
    const unsigned long window = xd::awaitWindow(c.pid, {}, 15.0);
    if (!window || !bench::awaitQuiet(sensor, c, 0.8, 15.0)) {
        bench::tellOutput(c, "the program did not start up", "recorder_bench");
        bench::stop(c);
        return f;
    }

    if (!xd::shows(window, at.panel.x, at.panel.y)) {
        bench::tellOutput(
            c, "the window is smaller than its panel: the clicks would miss", "recorder_bench");
        bench::stop(c);
        return f;
    }
    xd::focus(window);
    xd::click(window, at.recorderPage.x, at.recorderPage.y);
    bench::sleepFor(0.3);
    enter(window, at.increment, "0");
    enter(window, at.samples, "65535");
    bench::sleepFor(0.3);

    const std::size_t before = sensor.requestLog().size();
    xd::click(window, at.start.x, at.start.y);
    double first = -1.0;
    for (const double t0 = bench::steadyNow(); first < 0 && bench::steadyNow() - t0 < 5.0;) {
        const std::vector<tvsim::LogEntry> log = sensor.requestLog();
        for (std::size_t i = before; i < log.size() && first < 0; ++i)
            if (!log[i].stray && log[i].command == CMD_RECORD)
                first = log[i].timeSec;
        bench::sleepFor(0.005);
    }
    if (first < 0) {
        bench::tellOutput(c, "START did not start a recording", "recorder_bench");
        bench::stop(c);
        return f;
    }
    bench::sleepFor(first + warmup - sensor.clockNow());
    const double w0 = sensor.clockNow();
    const double c0 = bench::processCpuSeconds(c.pid);
    bench::sleepFor(first + seconds - sensor.clockNow());
    const double w1 = sensor.clockNow();
    const double c1 = bench::processCpuSeconds(c.pid);
    xd::click(window, at.stop.x, at.stop.y);
    const double stoppedAt = sensor.clockNow();
    bench::sleepFor(0.5);
    const std::vector<tvsim::LogEntry> log = sensor.requestLog();
    const bool alive = bench::running(c);
    bench::stop(c);
    sensor.stop();
    if (!alive) {
        bench::tellOutput(c, "the program ended while it was measured", "recorder_bench");
        return f;
    }

    f.ok = true;
    f.rate = bench::requestRate(log, before, CMD_RECORD, w0, w1);
    f.cpu = (c1 - c0) / (w1 - w0);
    // The click takes a moment to arrive: a sample asked for 0.2 s after it was not stopped.
    for (std::size_t i = before; i < log.size(); ++i)
        if (!log[i].stray && log[i].command == CMD_RECORD && log[i].timeSec > stoppedAt + 0.2)
            f.stopped = false;
        else if (!log[i].stray && log[i].command == CMD_RECORD && log[i].timeSec >= w1 - 0.2)
            f.through = true;
    std::error_code ec;
    f.fileSize = long(fs::file_size(folder + "/RECORD.DAT", ec));
    if (ec)
        f.fileSize = 0;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    // This process loads the panels offscreen only to learn where the controls lie.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const double seconds = argc > 1 ? std::max(3.0, std::atof(argv[1])) : 8.0;
    const std::string program = bench::thisProgramDir() + "/tvex-razud";
    if (access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "recorder_bench: %s is missing; build it first\n", program.c_str());
        return 1;
    }
    bench::Xvfb xvfb;
    std::string displayNote;
    const std::string display = bench::displayFor(xvfb, "recorder_bench", &displayNote);
    if (display.empty() || !xd::open(display)) {
        if (display.empty())
            std::printf("recorder_bench: skipped: no X display and no Xvfb for a real pointer\n");
        else
            std::printf(
                "recorder_bench: skipped: %s does not open or has no XTest\n", display.c_str());
        return 0;
    }

    QApplication app(argc, argv);
    Layout at;
    {
        tvsim::SimConfig quick;
        quick.latencySec = 0.0;
        tvsim::VirtualSensor sensor(quick);
        if (!bench::startSensors({ &sensor }, "recorder_bench")
            || !bench::startProgram({ { sensor.slavePath(), "virtual sensor" } }, "recorder_bench"))
            return 1;
        at = { xd::controlCentre(pPA, PA_TOGGBTN_Recorder), xd::controlCentre(pRec, REC_NUMinctime),
            xd::controlCentre(pRec, REC_NUMsample), xd::controlCentre(pRec, REC_CBTNStartRecord),
            xd::controlCentre(pRec, REC_PICBTNStopRecord), xd::panelSize() };
        EndProgram();
        DiscardPanels();
        sensor.stop();
    }

    const std::string folder = "/tmp/recorder-bench-" + std::to_string(getpid());
    bench::Environment env;
    env.set("QT_QPA_PLATFORM", "xcb");
    env.set("DISPLAY", display);
    env.set("XDG_RUNTIME_DIR", folder + "/runtime");
    fs::create_directories(folder + "/runtime");
    fs::permissions(folder + "/runtime", fs::perms::owner_all);
    if (!bench::copyProgram(program, folder + "/paced")
        || !bench::copyProgram(program, folder + "/unpaced")) {
        std::fprintf(
            stderr, "recorder_bench: the program cannot be copied to %s\n", folder.c_str());
        return 1;
    }

    // Paced: one exchange is 72 bytes on the line plus the sensor's answer time.
    tvsim::SimConfig pacedCfg;
    pacedCfg.pace = true;
    const double lineLimit = 1.0 / (72 * tvsim::kByteTimeSec + pacedCfg.latencySec);
    const Figures p
        = record(folder + "/paced/tvex-razud", folder + "/paced", env, at, pacedCfg, seconds, 1.0);
    // Unpaced: what the recorder itself sustains, file appends included.
    tvsim::SimConfig fastCfg;
    fastCfg.latencySec = 0.0;
    const Figures f
        = record(folder + "/unpaced/tvex-razud", folder + "/unpaced", env, at, fastCfg, 3.0, 0.5);

    std::printf("tvex-razud on %s; virtual sensor at 19200 baud, answer time %.1f ms\n",
        displayNote.c_str(), pacedCfg.latencySec * 1000.0);
    if (p.ok) {
        bench::report("samples/s, mode 0 (paced line)", p.rate, "1/s", lineLimit,
            p.rate / lineLimit, ">= 0.95");
        bench::report("CPU s per wall s during recording", p.cpu, "s/s", 0.05, p.cpu / 0.05,
            "<= 1.00, the whole process");
    }
    if (f.ok) {
        bench::report(
            "samples/s, unpaced, with appends", f.rate, "1/s", 1000.0, f.rate / 1000.0, ">= 1.00");
    }
    for (const Figures *r : { &p, &f }) {
        if (r->ok && r->fileSize <= 0)
            std::fprintf(stderr, "recorder_bench: the recorder file is empty\n");
        if (r->ok && !r->through)
            std::fprintf(stderr, "recorder_bench: the recording ended before STOP\n");
        if (r->ok && !r->stopped)
            std::fprintf(stderr, "recorder_bench: samples went on after STOP\n");
    }

    xd::close();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return p.ok && f.ok ? 0 : 1;
}
