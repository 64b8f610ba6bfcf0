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
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int EXIT_USAGE = 2;

// Qt's own options: the application object takes them off the line; our parser is never shown
// them. Those that take a value, then those that stand alone.
const char *const qtValueOptions[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display",
    "geometry", "title", "name", "qmljsdebugger" };
const char *const qtFlagOptions[] = { "reverse", "widgetcount", "nograb", "dograb", "sync" };

// "platform" for "-platform", "--platform" and "-platform=x"; "" for anything else.
std::string qtOptionName(const char *arg, bool *valueAttached)
{
    if (arg[0] != '-')
        return {};
    std::string name = arg + (arg[1] == '-' ? 2 : 1);
    const std::size_t eq = name.find('=');
    *valueAttached = eq != std::string::npos;
    if (*valueAttached)
        name.resize(eq);
    for (const char *o : qtValueOptions)
        if (name == o)
            return name;
    if (!*valueAttached)
        for (const char *o : qtFlagOptions)
            if (name == o)
                return name;
    return {};
}

bool takesValue(const std::string &qtOption)
{
    for (const char *o : qtValueOptions)
        if (qtOption == o)
            return true;
    return false;
}

// The line as our parser reads it (Qt's options left out), and whether a platform was named.
QStringList ownArguments(int argc, char **argv, bool *platformNamed)
{
    QStringList args { QString::fromLocal8Bit(argv[0]) };
    for (int i = 1; i < argc; ++i) {
        bool attached = false;
        const std::string qt = qtOptionName(argv[i], &attached);
        if (qt.empty()) {
            args << QString::fromLocal8Bit(argv[i]);
            continue;
        }
        if (qt == "platform")
            *platformNamed = true;
        if (takesValue(qt) && !attached)
            ++i; // its value goes with it
    }
    return args;
}

// Without a display the application object would abort the process; on the platforms where a
// display is a separate server (X11, Wayland) this is known before it is made.
bool displayMissing(bool platformNamed)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (platformNamed)
        return false;
    for (const char *v : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        if (!qEnvironmentVariableIsEmpty(v))
            return false;
    return true;
#else
    (void)platformNamed;
    return false;
#endif
}

// What --port names on the command line ("" when nothing), so that the machine's ports are
// scanned while the application comes up. None when the line asks for the virtual sensor: its
// device is not there yet.
std::optional<std::string> portOnCommandLine(const StartOptions &options)
{
    if (options.demo)
        return std::nullopt;
    return options.portDevice;
}

void printTo(std::FILE *f, const QString &text) { std::fputs(qPrintable(text), f); }

// The usage names the program as it is installed, whatever path started it.
QString helpText(const QCommandLineParser &parser)
{
    QString text = parser.helpText();
    text.replace("<executable_name>", "tvex-razud");
    return text;
}

int usageError(const QCommandLineParser &parser, const QString &message)
{
    printTo(stderr, "tvex-razud: " + message + "\n\n" + helpText(parser));
    return EXIT_USAGE;
}

// Fills options from the command line (Qt's own options already left out). -1 to go on, -2
// for the help with Qt's options (the application object lists those), else the exit code.
int parseCommandLine(const QStringList &args, StartOptions *options, bool appMade = false)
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
    if (parser.isSet("help-all")) {
        if (!appMade)
            return -2;
        parser.showHelp(0); // with Qt's own options; does not return
    }
    if (parser.isSet(help)) {
        printTo(stdout, helpText(parser));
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
    // Both name COM port 1: one would be dropped without a word.
    if (options->demo && parser.isSet(port))
        return usageError(parser,
            "--demo and --port " + parser.value(port)
                + " cannot go together: the virtual sensor of --demo is COM port 1");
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
    // The line is read before the application object is made: that object needs a display,
    // and a usage error or --help must not.
    bool platformNamed = false;
    StartOptions options;
    const int code = parseCommandLine(ownArguments(argc, argv, &platformNamed), &options);
    if (code == -2) {
        // --help-all lists Qt's own options too, which only the application object knows.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return parseCommandLine(QApplication::arguments(), &options, true);
    }
    if (code >= 0)
        return code;
    if (displayMissing(platformNamed)) {
        std::fputs("tvex-razud: no display: start it from a desktop session, or add -platform "
                   "offscreen\n",
            stderr);
        return EXIT_USAGE;
    }
    const char *onLine = "selected on the command line";
    const std::optional<std::string> scanned = portOnCommandLine(options);
    if (scanned)
        ScanComPortsMeanwhile(*scanned, onLine);
    QApplication app(argc, argv); // takes Qt's own options (-platform, -style) off the line
    QApplication::setApplicationName("tvex-razud");
    QApplication::setApplicationVersion(TVEX_VERSION);
    QGuiApplication::setDesktopFileName("tvex-razud");

    // Reading the machine's font list takes a few ms: it is done meanwhile, while the panels are
    // built (they wait for it at their first text). Done before the application goes.
    auto fonts = std::async(std::launch::async, [] { QFontDatabase::families(); });

    std::string first = options.portDevice, firstDescription = onLine;
#if TVEX_DEMO
    std::unique_ptr<QTemporaryDir> adapterRoot; // goes after the sensor
    std::unique_ptr<tvsim::VirtualSensor> sensor;
    std::unique_ptr<tvdemo::SensorWindow> sensorWindow; // goes before the sensor
    if (options.demo) {
        // The virtual adapter shows itself (its by-id link) in a folder that the program takes
        // for the machine's: unplugged and plugged in again, it is found under its identity.
        adapterRoot = std::make_unique<QTemporaryDir>();
        if (!adapterRoot->isValid()) {
            std::fprintf(stderr, "tvex-razud: virtual sensor: no temporary folder\n");
            return 1;
        }
        SetSerialSystemRoot(adapterRoot->path().toStdString());
        tvsim::SimConfig cfg;
        cfg.usb.root = adapterRoot->path().toStdString();
        cfg.usb.id = "usb-Virtual_T-VEX-MR_demo_sensor-if00-port0";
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
