// One full X-FLASH transfer (2048 values) as a user runs it, measured against the serial line.
// The program itself (tvex-razud) runs as a child process on an X display against the paced
// virtual sensor at its default answer and erase times, which runs in this process. A person's
// real pointer and keys (XTest) type the service code as the recorder page's time increment,
// open the calibration page, click WRITE X-FLASH and type the linearisation file's path into
// the file dialog. The transfer is timed from that Return to the answer of its last block, on
// the sensor's clock; the sensor's pages are checked afterwards. The CPU time is the whole
// child process's. Prints the figures, the limit, the ratio and the target, as live_bench does.
//
//   xflash_bench
//
// Without DISPLAY it starts a private Xvfb (package xvfb); with neither it says so and measures
// nothing.
#include "benchkit.h"
#include "calib/calib.h"
#include "child.h"
#include "link/com232.h"
#include "platform/panels.h"
#include "recorder/recorder.h"
#include "shell/shell.h"
#include "tvex_sim.h"
#include "xdrive.h"

#include <QApplication>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace xd = bench::xdrive;

int value(int i) { return (i * 37) % 4001 - 2000; }

// The first page whose words differ from the file's values, or 0.
int wrongPage(const tvsim::VirtualSensor &sensor)
{
    for (int page = 2; page <= 9; ++page) {
        const auto words = sensor.xflashPage(page);
        for (int a = 0; a < 256; ++a)
            if (words[std::size_t(a)] != std::uint16_t(value((page - 2) * 256 + a) + 32767))
                return page;
    }
    return 0;
}

int countWrites(const std::vector<tvsim::LogEntry> &log, std::size_t from, double *last)
{
    int n = 0;
    for (std::size_t i = from; i < log.size(); ++i)
        if (!log[i].stray && log[i].command == CMD_XFLASH_WRITE) {
            ++n;
            *last = log[i].timeSec;
        }
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    // This process loads the panels offscreen only to learn where the controls lie.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string program = bench::thisProgramDir() + "/tvex-razud";
    if (access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "xflash_bench: %s is missing; build it first\n", program.c_str());
        return 1;
    }
    bench::Xvfb xvfb;
    std::string displayNote;
    const std::string display = bench::displayFor(xvfb, "xflash_bench", &displayNote);
    if (display.empty() || !xd::open(display)) {
        if (display.empty())
            std::printf("xflash_bench: skipped: no X display and no Xvfb for a real pointer\n");
        else
            std::printf(
                "xflash_bench: skipped: %s does not open or has no XTest\n", display.c_str());
        return 0;
    }

    QApplication app(argc, argv);
    xd::Point recorderPage, increment, calibPage, write, panel;
    {
        tvsim::SimConfig quick;
        quick.latencySec = 0.0;
        tvsim::VirtualSensor sensor(quick);
        if (!bench::startSensors({ &sensor }, "xflash_bench")
            || !bench::startProgram({ { sensor.slavePath(), "virtual sensor" } }, "xflash_bench"))
            return 1;
        recorderPage = xd::controlCentre(pPA, PA_TOGGBTN_Recorder);
        increment = xd::controlCentre(pRec, REC_NUMinctime);
        calibPage = xd::controlCentre(pPA, PA_TOGGBTN_Calib);
        write = xd::controlCentre(pCalib, CALIB_WriteXFLASH);
        panel = xd::panelSize();
        EndProgram();
        DiscardPanels();
        sensor.stop();
    }

    // Lower case and digits only: every character of the path is typed on the unshifted keys.
    const std::string folder = "/tmp/xflash-bench-" + std::to_string(getpid());
    const std::string path = folder + "/lin.dat";
    fs::create_directories(folder + "/runtime");
    fs::permissions(folder + "/runtime", fs::perms::owner_all);
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 2048; ++i)
            f << value(i) << "\r\n";
    }
    bench::Environment env;
    env.set("QT_QPA_PLATFORM", "xcb");
    env.set("DISPLAY", display);
    env.set("XDG_RUNTIME_DIR", folder + "/runtime");

    tvsim::SimConfig cfg;
    cfg.pace = true; // the default answer and erase times stay
    tvsim::VirtualSensor sensor(cfg);
    if (!bench::startSensors({ &sensor }, "xflash_bench"))
        return 1;
    bench::Child c = bench::start(program, { "--port", sensor.slavePath() }, env,
        folder + "/output.txt", -1, [&] { return sensor.clockNow(); });
    const auto fail = [&](const char *why) {
        bench::tellOutput(c, why, "xflash_bench");
        bench::stop(c);
        sensor.stop();
        xd::close();
        std::error_code ec;
        fs::remove_all(folder, ec);
        return 1;
    };
    const unsigned long window = xd::awaitWindow(c.pid, {}, 15.0);
    if (!window || !bench::awaitQuiet(sensor, c, 0.8, 15.0))
        return fail("the program did not start up");
    if (!xd::shows(window, panel.x, panel.y))
        return fail("the window is smaller than its panel: the clicks would miss");

    xd::focus(window);
    xd::click(window, recorderPage.x, recorderPage.y);
    bench::sleepFor(0.3);
    xd::click(window, increment.x, increment.y);
    xd::ctrlKey("a");
    xd::type("7351");
    xd::key("Return");
    bench::sleepFor(0.2);
    xd::click(window, calibPage.x, calibPage.y);
    bench::sleepFor(0.3);
    xd::click(window, write.x, write.y);
    const unsigned long dialog = xd::awaitWindow(c.pid, { window }, 10.0);
    if (!dialog)
        return fail("WRITE X-FLASH showed no file dialog");
    xd::focus(dialog);
    xd::type(path);

    const std::size_t before = sensor.requestLog().size();
    const double t0 = sensor.clockNow();
    const double c0 = bench::processCpuSeconds(c.pid);
    xd::key("Return");
    double last = 0.0;
    int writes = 0;
    while (writes < 256 && sensor.clockNow() - t0 < 60.0 && bench::running(c)) {
        bench::sleepFor(0.005);
        writes = countWrites(sensor.requestLog(), before, &last);
    }
    const double exchange = 72 * tvsim::kByteTimeSec + cfg.latencySec;
    bench::sleepFor(last + exchange - sensor.clockNow());
    const double t1 = sensor.clockNow();
    const double c1 = bench::processCpuSeconds(c.pid);
    bench::sleepFor(0.3);
    const bool alive = bench::running(c);
    if (writes < 256)
        return fail("the transfer did not write its 256 blocks");
    if (const int page = wrongPage(sensor))
        std::fprintf(stderr, "xflash_bench: page %d differs from the file\n", page);
    bench::stop(c);
    sensor.stop();
    if (!alive)
        std::fprintf(stderr, "xflash_bench: the program ended after the transfer\n");

    // 257 exchanges (the erase and 256 blocks) of a 36-byte request and a 36-byte answer, each
    // with the sensor's answer time, and the erase itself.
    const double took = last + exchange - t0;
    const double floor = 257 * exchange + cfg.xflashEraseSec;
    std::printf(
        "tvex-razud on %s; virtual sensor at 19200 baud, answer time %.1f ms, erase %.1f s\n",
        displayNote.c_str(), cfg.latencySec * 1000.0, cfg.xflashEraseSec);
    bench::report("X-FLASH transfer, 2048 values", took, "s", floor, floor / took, ">= 0.95");
    bench::note("CPU s per wall s during the transfer", (c1 - c0) / (t1 - t0), "s/s",
        "the whole process; no bound set");

    xd::close();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
