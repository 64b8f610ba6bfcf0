// tvexctl: set up, check and read a T-VEX-MR sensor from a script, without a window.
#include "cli/cli.h"
#include "link/xflash.h"
#include "platform/eventloop.h"
#include "platform/rs232.h"
#include "tvex_version.h"
#if TVEX_DEMO
#include "tvex_sim.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Turns the command line into one checked CliOptions, then runs the single subcommand it names.
// ParseCliCommandLine reads options and positional arguments in mixed order, takes the argument
// count and help text from the table here, and checks the options against each other. A result of
// 0 or more from it ends main before any port is set. Otherwise main creates the application
// object, starts the virtual sensor if asked for, sets the chosen device as the one port and hands
// over to RunCliCommand, whose result becomes the exit status.
struct Subcommand
{
    const char *name;
    const char *synopsis;
    const char *help;
    int args; // positional arguments it takes
};

// A row here makes a name known to the lookup, the help and the argument count check. Which
// options a subcommand accepts is not in the table: ParseCliCommandLine compares names for that,
// so a new row may need changes there too.
const Subcommand subcommands[] = {
    { "identify", "identify",
        "Prints the sensor's model, firmware text, hardware type and scale (micrometres per "
        "pixel, from the slope in RAM).",
        0 },
    { "get", "get [--eeprom] [-o FILE]",
        "Reads both parameter frames from RAM (or EEPROM) and prints the 30 parameter words, one "
        "per line: name, value, unit. With -o FILE they go into FILE in the parameter file's "
        "format instead.",
        0 },
    { "send", "send FILE [--eeprom]",
        "Writes the parameter file FILE into RAM (or EEPROM) and reads both frames back. Exits 0 "
        "only when every word read back equals what was written; 3 naming the words that "
        "differ.",
        1 },
    { "compare", "compare FILE [--eeprom]",
        "Reads both parameter frames from RAM (or EEPROM) and prints each word that differs from "
        "the parameter file FILE: name, the file's value, the sensor's. Exits 3 when any "
        "differs.",
        1 },
    { "record", "record --samples N [--increment S] [-o FILE]",
        "Records N samples (1..65535) in the recorder file's format, as the recorder page does, "
        "in the RS-232 output mode the sensor holds: in mode 0 one sample asked for every S "
        "seconds (default 0.5), in the others each sample as the sensor sends it. Into FILE "
        "(replaced) with -o, else to stdout; every sample is in the file once it has come. "
        "Progress on stderr.",
        0 },
    { "teach", "teach PIXEL",
        "Teaches the sensor: the setpoint PIXEL goes with the teach request (kept within the "
        "line as the window's teach value is), the sensor takes the position it measures now, "
        "and the setpoint it holds afterwards is read back from RAM and printed.",
        1 },
    { "flash", "flash LINFILE --service-code CODE",
        "Loads the linearisation table LINFILE (1024 or 2048 integers, as the sensor's hardware "
        "type takes) into the sensor's X-FLASH: erases it, waiting up to 10 s for the sensor's "
        "answer, then writes every block and checks that the sensor confirms each. CODE is the "
        "service code that unlocks the window's X-FLASH button; without it nothing is sent. Exits "
        "1 naming the blocks not confirmed. Progress on stderr.",
        1 },
    { "measure", "measure [--seconds S] [--csv]",
        "Asks for measurement frames as the window's RUN does, for S seconds (default 5), and "
        "prints one line per frame: time, number of edges, left and right edge, M-VALUE in "
        "pixels and in mm, tolerance state (IN, HIGH, LOW).",
        0 },
};

const char *commonHelp = "Common options:\n"
                         "  --port DEVICE   the sensor's serial device (/dev/ttyUSB0, a "
                         "/dev/serial/by-id name)\n"
                         "  --demo          the built-in virtual sensor instead\n"
                         "  --json          one JSON object per result line\n"
                         "  -v, --verbose   every status text on stderr, not only failures\n"
                         "  -h, --help      this text; SUBCOMMAND --help for one subcommand\n"
                         "  --version       the program's version\n"
                         "\n"
                         "Exit status: 0 done, 1 line or sensor failure (no answer, lost line, "
                         "refused), 2 usage, 3 verify or compare mismatch.\n";

const Subcommand *findSubcommand(const std::string &name)
{
    for (const Subcommand &s : subcommands)
        if (name == s.name)
            return &s;
    return nullptr;
}

void printHelp(const Subcommand *only)
{
    if (only) {
        std::printf("Usage: tvexctl %s (--port DEVICE | --demo) [--json] [-v]\n\n%s\n\n%s",
            only->synopsis, only->help, commonHelp);
        return;
    }
    std::printf("Usage: tvexctl SUBCOMMAND [OPTIONS] (--port DEVICE | --demo)\n\n"
                "Sets up, checks and reads a T-VEX-MR laser light-band sensor over RS-232, with "
                "the same exchanges as the tvex-razud window.\n\nSubcommands:\n");
    for (const Subcommand &s : subcommands)
        std::printf("  %s\n", s.synopsis);
    std::printf("\n%s", commonHelp);
}

// Returns the usage exit code so that a caller can report and leave in one statement.
int usage(const std::string &message)
{
    std::fprintf(stderr, "tvexctl: %s (tvexctl --help lists the options)\n", message.c_str());
    return CLI_USAGE;
}

// Accepts text only if strtod consumes all of it and the value lies in 0..1e6; "5s" stops at the s
// and fails. *out is written only on success, so a default held there survives bad input.
bool number(const char *text, double *out)
{
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    // Written as !(v >= 0.0) rather than v < 0.0 so that NaN is refused too; infinity falls to the
    // upper limit.
    if (!*text || *end || !(v >= 0.0) || v > 1e6)
        return false;
    *out = v;
    return true;
}

} // namespace

// Returns -1 when the options are complete and the command should run, else the exit status to end
// with: help and version give CLI_DONE, a mistake CLI_USAGE.
int ParseCliCommandLine(int argc, char **argv, CliOptions *o)
{
    bool help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // The option's value, from "--opt=value" or the next argument.
        auto value = [&](const char *opt, std::string *out) {
            const std::string eq = std::string(opt) + "=";
            // A match at position 0 only, so "--port=x" yields "x" while the same text further
            // inside an argument is ignored.
            if (a.rfind(eq, 0) == 0) {
                *out = a.substr(eq.size());
                return true;
            }
            if (a != opt)
                return false;
            // The option stands last with nothing after it. It still counts as matched, with
            // "\x01" marking the missing value, so that the caller can name the option instead of
            // calling it unknown.
            if (i + 1 >= argc) {
                *out = "\x01";
                return true;
            }
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            // Only noted here, because the subcommand whose help is wanted may still follow, as in
            // "--help get".
            help = true;
        } else if (a == "--version") {
            std::printf("tvexctl %s\n", TVEX_VERSION);
            return CLI_DONE;
        } else if (value("--port", &v)) {
            if (v.empty() || v == "\x01")
                return usage("--port: expected a device");
            o->port = v;
        } else if (a == "--demo") {
            o->demo = true;
        } else if (a == "--json") {
            o->json = true;
        } else if (a == "-v" || a == "--verbose") {
            o->verbose = true;
        } else if (a == "--eeprom") {
            o->eeprom = true;
        } else if (a == "--csv") {
            // A call that does not match leaves i alone, so trying the short and then the long
            // spelling cannot skip an argument.
            o->csv = true;
        } else if (value("-o", &v) || value("--output", &v)) {
            if (v.empty() || v == "\x01")
                return usage("-o: expected a file");
            o->output = v;
        } else if (value("--samples", &v)) {
            double n = 0;
            // The range is tested before the cast to long, and the cast then exposes fractions:
            // 2.5 becomes 2 and is refused, while 1e3 passes as 1000.
            if (v == "\x01" || !number(v.c_str(), &n) || n < 1 || n > 65535 || n != long(n))
                return usage("--samples: expected a whole number 1..65535, got " + v);
            o->samples = long(n);
        } else if (value("--increment", &v)) {
            if (v == "\x01" || !number(v.c_str(), &o->increment) || o->increment > 86400)
                return usage("--increment: expected seconds 0..86400, got " + v);
        } else if (value("--service-code", &v)) {
            if (v == "\x01")
                return usage("--service-code: expected a code");
            o->serviceCode = v;
        } else if (value("--seconds", &v)) {
            if (v == "\x01" || !number(v.c_str(), &o->seconds))
                return usage("--seconds: expected a number of seconds, got " + v);
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" is too short for this branch and counts as a positional argument; "-5"
            // ends here as an unknown option.
            return usage("unknown option " + a);
        } else if (o->command.empty()) {
            // The first positional argument names the subcommand and later ones are its own,
            // wherever options stand between them.
            o->command = a;
        } else {
            o->args.push_back(a);
        }
    }
    const Subcommand *sub = o->command.empty() ? nullptr : findSubcommand(o->command);
    // Comes before the completeness checks, so "flash --help" needs neither file nor code. With no
    // subcommand or an unknown one, sub is null and the general help is printed.
    if (help) {
        printHelp(sub);
        return CLI_DONE;
    }
    if (o->command.empty())
        return usage("no subcommand");
    if (!sub)
        return usage("unknown subcommand " + o->command);
    // For "send a b" two arguments meet an expected one, and the message names the last, "b".
    // Later checks may index args[0] for subcommands that take an argument because the count is
    // settled here.
    if (int(o->args.size()) != sub->args)
        return usage(std::string(sub->synopsis) + ": "
            + (int(o->args.size()) < sub->args ? "missing argument"
                                               : "unexpected " + o->args.back()));
    // Length and digits are tested before std::stol, which would throw on empty or non-numeric
    // text. At most five digits reach it, so 99999 converts without overflow and then fails the
    // 65535 limit.
    if (o->command == "teach"
        && (o->args[0].empty() || o->args[0].size() > 5
            || o->args[0].find_first_not_of("0123456789") != std::string::npos
            || std::stol(o->args[0]) > 65535))
        return usage("teach: expected a pixel position 0..65535, got " + o->args[0]);
    const bool memoryCommand
        = o->command == "get" || o->command == "send" || o->command == "compare";
    if (o->eeprom && !memoryCommand)
        return usage(o->command + ": --eeprom is for get, send and compare");
    if (!o->output.empty() && o->command != "get" && o->command != "record")
        return usage(o->command + ": -o is for get and record");
    // A negative count means the option was not given, since any parsed count is at least 1.
    if (o->command == "record" && o->samples < 0)
        return usage("record: --samples N is required");
    // A flash rewrites the sensor's linearisation for good: only with the service code.
    if (o->command == "flash" && o->serviceCode.empty())
        return usage("flash: --service-code CODE is required");
    // Compared as text, not as a number, so a code typed with extra leading zeros does not match.
    if (o->command == "flash" && o->serviceCode != std::to_string(XFLASH_SERVICE_CODE))
        return usage("flash: wrong service code");
    if (!o->serviceCode.empty() && o->command != "flash")
        return usage(o->command + ": --service-code is for flash");
    if (o->csv && o->command != "measure")
        return usage(o->command + ": --csv is for measure");
    // Equal sides mean both or neither were given. With --demo alone it is true == false, which
    // passes; with both it is true == true, which is refused.
    if (o->demo == !o->port.empty())
        return usage(
            o->demo ? "--demo and --port exclude each other" : "no --port DEVICE or --demo");
#if !TVEX_DEMO
    // Without the simulator main has no code to supply a demo device, so the option has to stop
    // here rather than go on with an empty device name.
    if (o->demo)
        return usage("--demo: the virtual sensor is not built into this program");
#endif
    return -1;
}

int main(int argc, char **argv)
{
    CliOptions options;
    // Parsing runs before the application object exists, so help, version and usage errors end
    // without starting any service.
    if (const int code = ParseCliCommandLine(argc, argv, &options); code >= 0)
        return code;

    // The event pump the serial services need; no display, no widget.
    CoreApplication app(argc, argv, "tvexctl", TVEX_VERSION);

    std::string device = options.port, description = "selected on the command line";
#if TVEX_DEMO
    // Declared outside the if so that the virtual sensor outlives the command that talks to it; it
    // stays null without --demo.
    std::unique_ptr<tvsim::VirtualSensor> sensor;
    if (options.demo) {
        tvsim::SimConfig cfg; // as the window's --demo
        cfg.pace = true;
        cfg.drift = true;
        cfg.noise = 2.0;
        sensor = std::make_unique<tvsim::VirtualSensor>(cfg);
        std::string error;
        if (!sensor->start(&error)) {
            std::fprintf(stderr, "tvexctl: virtual sensor: %s\n", error.c_str());
            return CLI_LINE_FAILED;
        }
        // Replaces the device, empty under --demo, with the path of the started sensor; from here
        // on both cases take the same route.
        device = sensor->slavePath();
        description = "virtual T-VEX-MR sensor";
    }
#endif
    SetComPorts({ { device, description } });
    // The result is kept rather than returned directly, so that the virtual sensor is stopped only
    // after the command has finished with its line.
    const int code = RunCliCommand(options);
#if TVEX_DEMO
    if (sensor)
        sensor->stop();
#endif
    return code;
}
