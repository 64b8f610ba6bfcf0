// tvex-razud: set up and diagnose a T-VEX-MR light-band sensor over RS-232.
#include "platform/rs232.h"
#include "shell/shell.h"
#include "tvex_version.h"
#if TVEX_DEMO
#include "sensorwindow.h"
#include "tvex_sim.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageWriter>

#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int EXIT_USAGE = 2;

// Usage and version need no display, so they also work over ssh and in scripts.
bool asksForHelpOrVersion(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char *o : { "-h", "--help", "--help-all", "-v", "--version" })
            if (!std::strcmp(argv[i], o))
                return true;
    return false;
}

// What --port names on the command line ("" when nothing), read before the application takes
// its own options off the line, so that the machine's ports are scanned while it comes up. None
// when the line asks for the virtual sensor: its device is not there yet.
std::optional<std::string> portOnCommandLine(int argc, char **argv)
{
    std::string device;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--demo"))
            return std::nullopt;
        if (!std::strcmp(argv[i], "--port") && i + 1 < argc)
            device = argv[++i];
        else if (!std::strncmp(argv[i], "--port=", 7))
            device = argv[i] + 7;
    }
    return device;
}

void printTo(std::FILE *f, const QString &text) { std::fputs(qPrintable(text), f); }

int usageError(const QCommandLineParser &parser, const QString &message)
{
    printTo(stderr, "tvex-razud: " + message + "\n\n" + parser.helpText());
    return EXIT_USAGE;
}

// Fills options from the command line. -1 to go on, else the exit code.
int parseCommandLine(const QStringList &args, StartOptions *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Set up and diagnose a T-VEX-MR laser light-band sensor over "
                                     "RS-232.");
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption port(
        "port", "Use DEVICE as COM port 1 (e.g. /dev/ttyUSB0).", "DEVICE");
#if TVEX_DEMO
    const QCommandLineOption demo(
        "demo", "Start the built-in virtual sensor and use it as COM port 1.");
#else
    const QCommandLineOption demo("demo", "(The virtual sensor is not built into this program.)");
#endif
    const QCommandLineOption live("live", "Start RUN or VIDEO once start-up is done.", "run|video");
    const QCommandLineOption screenshot("screenshot",
        "Save the main window to FILE once start-up is done (with --live, 2.5 s into the "
        "live view), then end.",
        "FILE");
    parser.addOptions({ port, demo, live, screenshot });

    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return usageError(parser,
                "unknown option " + QString(unknown.first().size() > 1 ? "--" : "-")
                    + unknown.first());
        return usageError(parser, parser.errorText());
    }
    if (parser.isSet(help) || parser.isSet("help-all")) {
        if (parser.isSet("help-all"))
            parser.showHelp(0); // with Qt's own options; does not return
        printTo(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("tvex-razud %s\n", TVEX_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(parser, "unexpected argument " + parser.positionalArguments().first());

    options->portDevice = parser.value(port).toLocal8Bit().toStdString();
    if (parser.isSet(port) && options->portDevice.empty())
        return usageError(parser, "--port: expected a device, got nothing");
    options->demo = parser.isSet(demo);
    if (parser.isSet(live)) {
        const QString view = parser.value(live);
        if (view != "run" && view != "video")
            return usageError(parser,
                "--live: expected run or video, got " + (view.isEmpty() ? "nothing" : view));
        options->liveView = view.toStdString();
    }
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        if (file.isEmpty())
            return usageError(parser, "--screenshot: expected a file, got nothing");
        const QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
        if (!QImageWriter::supportedImageFormats().contains(format))
            return usageError(
                parser, "--screenshot: " + file + ": no image format for the suffix ." + format);
        options->screenshot = file.toLocal8Bit().toStdString();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    const bool helpOrVersion = asksForHelpOrVersion(argc, argv);
    if (helpOrVersion && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const char *onLine = "selected on the command line";
    const std::optional<std::string> scanned
        = helpOrVersion ? std::nullopt : portOnCommandLine(argc, argv);
    if (scanned)
        ScanComPortsMeanwhile(*scanned, onLine);
    QApplication app(argc, argv); // takes Qt's own options (-platform, -style) off the line
    QApplication::setApplicationName("tvex-razud");
    QApplication::setApplicationVersion(TVEX_VERSION);
    QGuiApplication::setDesktopFileName("tvex-razud");

    StartOptions options;
    if (const int code = parseCommandLine(QApplication::arguments(), &options); code >= 0) {
        ComPorts(); // the scan ends before the program does
        return code;
    }
    // Reading the machine's font list takes a few ms: it is done meanwhile, while the panels are
    // built (they wait for it at their first text). Done before the application goes.
    auto fonts = std::async(std::launch::async, [] { QFontDatabase::families(); });

    std::string first = options.portDevice, firstDescription = onLine;
#if TVEX_DEMO
    std::unique_ptr<tvsim::VirtualSensor> sensor;
    std::unique_ptr<tvdemo::SensorWindow> sensorWindow; // goes before the sensor
    if (options.demo) {
        tvsim::SimConfig cfg;
        cfg.pace = true;
        cfg.paceRunBytes = 16; // as a UART's FIFO: its thread wakes 3 times an answer, not 36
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
        sensorWindow = tvdemo::OpenSensorWindow(*sensor);
    }
#else
    if (options.demo) {
        std::fprintf(stderr,
            "tvex-razud: --demo: the virtual sensor is not built into this "
            "program (configure with -DTVEX_DEMO=ON)\n");
        return EXIT_USAGE;
    }
#endif
    if (!scanned || *scanned != first)
        ScanComPortsMeanwhile(first, firstDescription);

    const int result = WinMain(options);
#if TVEX_DEMO
    if (sensor)
        sensor->stop();
#endif
    return result;
}
