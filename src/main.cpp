// tvex-razud: set up and diagnose a T-VEX-MR light-band sensor over RS-232.
#include "platform/rs232.h"
#include "shell/shell.h"
#include "tvex_sim.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {
void usage()
{
    std::printf("usage: tvex-razud [--port DEVICE] [--demo] [--screenshot FILE]\n"
                "  --port DEVICE   use DEVICE as COM port 1 (e.g. /dev/ttyUSB0)\n"
                "  --demo          start the built-in virtual sensor and use it as COM port 1\n"
                "  --live run|video  start RUN or VIDEO once start-up is done\n"
                "  --screenshot F  save the main window to F after start-up and end\n");
}
} // namespace

int main(int argc, char **argv)
{
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc) {
            options.portDevice = argv[++i];
        } else if (!std::strcmp(argv[i], "--demo")) {
            options.demo = true;
        } else if (!std::strcmp(argv[i], "--live") && i + 1 < argc
            && (!std::strcmp(argv[i + 1], "run") || !std::strcmp(argv[i + 1], "video"))) {
            options.liveView = argv[++i];
        } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
            options.screenshot = argv[++i];
        } else if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "tvex-razud: unknown option %s\n", argv[i]);
            usage();
            return 2;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("tvex-razud");

    std::unique_ptr<tvsim::VirtualSensor> sensor;
    std::string first = options.portDevice, firstDescription = "selected on the command line";
    if (options.demo) {
        tvsim::SimConfig cfg;
        cfg.pace = true;
        cfg.drift = true;
        cfg.noise = 2.0;
        sensor = std::make_unique<tvsim::VirtualSensor>(cfg);
        std::string error;
        if (!sensor->start(&error)) {
            std::fprintf(stderr, "tvex-razud: virtual sensor: %s\n", error.c_str());
            return 1;
        }
        first = sensor->slavePath();
        firstDescription = "virtual T-VEX-MR sensor";
    }
    SetComPorts(ScanComPorts(first, firstDescription));

    const int result = WinMain(options);
    if (sensor)
        sensor->stop();
    return result;
}
