// The recorder against the virtual sensor, measured against the serial line: a real mode-0
// recording with increment 0 (a CMD_RECORD exchange back to back, every sample drawn and
// appended to the file) from a click on START to a click on STOP, with the recorder page
// shown. Prints one line per figure: measured value, limit, ratio and the target.
//
//   recorder_bench [seconds]   seconds of the paced recording (default 8)
//
// Offscreen by default; QT_QPA_PLATFORM=xcb under xvfb-run (or a desktop) draws on X.
#include "benchkit.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "recorder/recorder.h"
#include "shell/shell.h"
#include "tvex_sim.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int sampleCount()
{
    int n = 0;
    GetCtrlVal(pRec, REC_SAMPLECOUNT, &n);
    return n;
}

struct Window
{
    double wall0 = 0, wall1 = 0, cpu0 = 0, cpu1 = 0, sensor0 = 0, sensor1 = 0;
    int count0 = 0, count1 = 0;
    double rate() const { return wall1 > wall0 ? (count1 - count0) / (wall1 - wall0) : 0.0; }
    double cpu() const { return wall1 > wall0 ? (cpu1 - cpu0) / (wall1 - wall0) : 0.0; }
    double sensorCpu() const { return wall1 > wall0 ? (sensor1 - sensor0) / (wall1 - wall0) : 0.0; }
};

// A recording from a real click on START to a click on STOP after `seconds`; the figures are
// taken from `warmup` seconds on.
Window record(double seconds, double warmup)
{
    Window w;
    QTimer::singleShot(int(warmup * 1000), [&w] {
        w.cpu0 = bench::ownCpuSeconds(0);
        w.sensor0 = bench::sensorCpuSeconds(0);
        w.count0 = sampleCount();
        w.wall0 = Timer();
    });
    QTimer::singleShot(int(seconds * 1000), [&w] {
        w.cpu1 = bench::ownCpuSeconds(0);
        w.sensor1 = bench::sensorCpuSeconds(0);
        w.count1 = sampleCount();
        w.wall1 = Timer();
        QTest::mouseClick(CtrlWidget(pRec, REC_PICBTNStopRecord), Qt::LeftButton);
    });
    const double started = Timer();
    QTest::mouseClick(CtrlWidget(pRec, REC_CBTNStartRecord), Qt::LeftButton);
    std::string status;
    GetCtrlVal(pPA, PA_STATUS, &status);
    if (Timer() - started < seconds * 0.9 || status != "Data-Recorder stopped!")
        std::fprintf(stderr, "recorder_bench: the recording ended early: \"%s\"\n", status.c_str());
    // The answer STOP left outstanding comes in before the next recording uses the line.
    bench::pumpEvents(0.3);
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const double seconds = argc > 1 ? std::max(3.0, std::atof(argv[1])) : 8.0;
    QApplication app(argc, argv);

    // The paced sensor answers at its default answer time; the unpaced one at once.
    tvsim::SimConfig pacedCfg;
    pacedCfg.pace = true;
    tvsim::SimConfig fastCfg;
    fastCfg.latencySec = 0.0;
    tvsim::VirtualSensor paced(pacedCfg), fast(fastCfg);
    if (!bench::startSensors({ &paced, &fast }, "recorder_bench"))
        return 1;
    std::vector<ComPortEntry> ports(2);
    ports[0] = { paced.slavePath(), "paced virtual sensor" };
    ports[1] = { fast.slavePath(), "unpaced" };
    if (!bench::startProgram(ports, "recorder_bench"))
        return 1;
    PopupHooks hooks;
    hooks.confirm = [](const std::string &, const std::string &) { return 1; }; // overwrite
    SetPopupHooks(hooks);

    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("recorder_bench_" + std::to_string(getpid()));
    fs::create_directories(dir);
    rec_fname = (dir / "RECORD.DAT").string();

    // The recorder page as a user sets it: mode 0, increment 0, more samples than will come.
    QTest::mouseClick(CtrlWidget(pPA, PA_TOGGBTN_Recorder), Qt::LeftButton);
    SetCtrlVal(pRec, REC_DROPrs232mode, 0);
    qobject_cast<QDoubleSpinBox *>(CtrlWidget(pRec, REC_NUMinctime))->setValue(0.0);
    qobject_cast<QSpinBox *>(CtrlWidget(pRec, REC_NUMsample))->setValue(65535);

    // Paced: one exchange is 72 bytes on the line plus the sensor's answer time.
    const double lineLimit = 1.0 / (72 * tvsim::kByteTimeSec + pacedCfg.latencySec);
    const Window p = record(seconds, 1.0);

    // Unpaced: what the recorder itself sustains, file appends included.
    CloseCom(com);
    com = 2;
    InitRS232(com);
    const Window f = record(3.0, 0.5);
    long size = 0;
    GetFileInfo(rec_fname, &size);

    bench::report("samples/s, mode 0 (paced line)", p.rate(), "1/s", lineLimit,
        p.rate() / lineLimit, ">= 0.95");
    bench::report(
        "CPU s per wall s during recording", p.cpu(), "s/s", 0.05, p.cpu() / 0.05, "<= 1.00");
    bench::note("  sensor threads, same window", p.sensorCpu(), "s/s",
        "the in-process sensor's threads, not counted above");
    bench::report(
        "samples/s, unpaced, with appends", f.rate(), "1/s", 1000.0, f.rate() / 1000.0, ">= 1.00");
    if (size <= 0)
        std::fprintf(stderr, "recorder_bench: the recorder file is empty\n");

    EndProgram();
    DiscardPanels();
    paced.stop();
    fast.stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
