// tvex-sensor-sim: a virtual T-VEX-MR sensor on a pseudo-terminal (or a real serial device).
#include "tvex_sim.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Printed to stdout by --help. The defaults quoted here repeat the member initialisers of
// SimConfig, UsbAdapter and Faults, such as 303 for softVersion or 300 ms for xflashEraseSec =
// 0.3, so changing one of those means changing this text as well. An option added to the chain in
// main needs its line here too.
const char kUsage[]
    = "usage: tvex-sensor-sim [options]\n"
      "\n"
      "Serves a virtual T-VEX-MR sensor at 19200 8N1. The first line printed is the device\n"
      "path to open; after a replug each new device follows on a line of its own. Runs until\n"
      "SIGINT or SIGTERM.\n"
      "\n"
      "sensor:\n"
      "  --model M1..M6|unknown   sensor model (default M2)\n"
      "  --board N                board type (default: the model's; 0 = word-per-char text)\n"
      "  --softversion N          firmware version number (default 303)\n"
      "  --hwtype N               hardware type in the hardware reply (default: the model's)\n"
      "  --seed N                 noise seed (default 1)\n"
      "  --drift                  the object drifts slowly (default: holds still)\n"
      "  --noise N                video noise in ADC counts (default 0)\n"
      "  --gauge 1|2              put the model's gauge 1 or 2 into the light band, centred\n"
      "  --record19               recorder frames carry command word 19 instead of 18\n"
      "  --trigger-period MS      external trigger period in output mode 1 (default 200)\n"
      "  --stream-period MS       frame period in output modes 2..4 (default 50; 0 = line rate)\n"
      "  --erase MS               time the X-FLASH erase takes before it is answered (default "
      "300)\n"
      "line:\n"
      "  --pace                   deliver at the real line rate, 10 bit times per byte\n"
      "  --latency MS             reply latency (default 1)\n"
      "  --link PATH              also make a symlink PATH to the device (removed at exit)\n"
      "  --device DEV             serve a real serial device instead of a pseudo-terminal\n"
      "  --log FILE               write every request and stray byte run to FILE\n"
      "USB adapter:\n"
      "  --adapter MS             answers pass an FTDI-like adapter: held until a 62-byte\n"
      "                           packet fills or its latency timer (MS, 1..255) runs out\n"
      "  --adapter-root DIR       the adapter shows itself in DIR as under / : a link\n"
      "                           dev/serial/by-id/ID to the device and, with --adapter,\n"
      "                           sys/bus/usb-serial/devices/NAME/latency_timer, read at\n"
      "                           every packet (removed at exit)\n"
      "  --adapter-id ID          its by-id name (default\n"
      "                           usb-FTDI_FT232R_USB_UART_TVEX0001-if00-port0)\n"
      "faults:\n"
      "  --silent                 answer nothing\n"
      "  --drop-every N           swallow every Nth answer\n"
      "  --delay MS               delay every answer\n"
      "  --wrong-sync             framed answers carry the sync word 0x0055\n"
      "  --wrong-kind K           answer with a frame of command word K (8: a raw frame)\n"
      "  --garbage HEX            send these bytes before every answer (e.g. 13ff00)\n"
      "  --bursts N:GAPMS         send answers in bursts of N bytes with GAPMS between them\n"
      "  --extra HEX              send these bytes after every answer\n"
      "  --short N                drop the last N bytes of every answer\n"
      "  --vanish-after N         close the line after N answers\n"
      "  --replug-after N[:GAPMS] after N answers the adapter is unplugged and comes back\n"
      "                           GAPMS later (default 500) as a new device\n"
      "  --only CMD[:ARG]         the faults above hit only answers to command CMD (with\n"
      "                           argument word ARG: --only 2:0 --silent, frame 0 of a GET)\n"
      "  --xflash-lose P:A,...    X-FLASH writes of page P, address A: lost, no answer\n"
      "  --xflash-misconfirm P:A,...\n"
      "                           X-FLASH writes of P:A: not stored, answered as address A XOR 8\n"
      "  --help                   this text\n";

// Accepts s only if the whole string is one integer in lo..hi, and writes *out only on success.
// Base 0 lets the prefix choose the radix: "16", "0x10" and "020" all give 16. A null s is a plain
// failure, which lets main pass on the value of an option that ended the command line.
bool parseLong(const char *s, long lo, long hi, long *out)
{
    // An empty string has to be caught here: strtol would return 0 with end at the terminator,
    // which looks the same as a valid zero below.
    if (!s || !*s)
        return false;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would reject a good number.
    errno = 0;
    const long v = std::strtol(s, &end, 0);
    // *end is nonzero when text follows the number, as in "12x", or when there was no number at
    // all, as in "abc", where end stays at the start.
    if (errno || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// The counterpart of parseLong for fractions, with the same rules: whole string, inclusive range,
// null or empty refused, *out untouched on failure.
bool parseDouble(const char *s, double lo, double hi, double *out)
{
    if (!s || !*s)
        return false;
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    // Written as a negated "inside the range" test because strtod accepts "nan": each comparison
    // with NaN is false, so NaN is refused here, whereas v < lo || v > hi would let it through.
    if (errno || *end || !(v >= lo && v <= hi))
        return false;
    *out = v;
    return true;
}

// Turns pairs of hex digits into bytes, with spaces, commas or colons allowed between whole bytes:
// "13ff00" and "13:ff:00" both give 13 FF 00. An odd digit count, another character or no byte at
// all is a failure, after which *out may hold the bytes read so far. s must not be null; the
// callers test that first.
bool parseHex(const char *s, std::vector<std::uint8_t> *out)
{
    out->clear();
    // The high digit waiting for its partner, or -1 between bytes. It has to be a value no digit
    // can have, since 0 is a valid high digit.
    int nibble = -1;
    for (const char *p = s; *p; ++p) {
        const char c = *p;
        if (c == ' ' || c == ',' || c == ':') {
            // A separator may not split a byte: "1 3" is refused rather than read as 13.
            if (nibble >= 0)
                return false;
            continue;
        }
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return false;
        // For "13" the first pass stores 1, the second pushes 1 * 16 + 3 = 0x13 and goes back to
        // waiting for a high digit.
        if (nibble < 0) {
            nibble = v;
        } else {
            out->push_back(static_cast<std::uint8_t>(nibble * 16 + v));
            nibble = -1;
        }
    }
    return nibble < 0 && !out->empty();
}

// "PAGE:ADDR[,PAGE:ADDR...]", each number 0..65535.
bool parseBlocks(const char *s, std::vector<tvsim::XFlashBlock> *out)
{
    // Starting from an empty list means that repeating the option replaces the earlier blocks
    // instead of adding to them.
    out->clear();
    if (!s)
        return false;
    std::string text = s;
    std::size_t start = 0;
    // One pass per item. "1:8,2:0" gives {1, 8} and {2, 0}. A trailing comma leaves an empty last
    // item, which has no colon and fails the whole list.
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // For the last item comma is npos, so the length comes out larger than the text and substr
        // cuts it at the end.
        const std::string item = text.substr(start, comma - start);
        const std::size_t colon = item.find(':');
        long page = 0, addr = 0;
        // The split is at the first colon, so in "1:2:3" the address text is "2:3", which
        // parseLong refuses because of what follows the 2.
        if (colon == std::string::npos || !parseLong(item.substr(0, colon).c_str(), 0, 65535, &page)
            || !parseLong(item.substr(colon + 1).c_str(), 0, 65535, &addr))
            return false;
        // The casts lose nothing, as parseLong has already limited both numbers to 65535.
        out->push_back({ std::uint16_t(page), std::uint16_t(addr) });
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Reports a bad option on stderr and returns 2, which main passes on as the exit status; failures
// to open or link something exit with 1 instead. value is null when the option was the last word,
// and then the colon and value are left out.
int fail(const char *what, const char *value)
{
    std::fprintf(stderr, "tvex-sensor-sim: bad %s%s%s\n%s", what, value ? ": " : "",
        value ? value : "", "try --help\n");
    return 2;
}

} // namespace

// Parses the options into cfg and faults, blocks the ending signals, opens the log, and only then
// creates and starts the sensor, whose own thread serves the line. The main thread next publishes
// the device path and polls for a signal, a closed line or a new plug-in. stdout carries nothing
// but device paths during service; messages go to stderr, so a script can read the paths line by
// line.
int main(int argc, char **argv)
{
    tvsim::SimConfig cfg;
    tvsim::Faults faults;
    std::string link, device, logPath;
    // 0 means no gauge was asked for; 1 and 2 select an entry of the model's gaugeUm.
    int gauge = 0;

    // Options are taken left to right, and a repeated one overrides its earlier value.
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        // Null when opt is the last word. Whether the next word really belongs to this option is
        // decided in the branch, through needs.
        const char *val = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        double x = 0;
        // Steps over the value word once it has been accepted; without the step the loop would
        // read that value as the next option. It hands ok back so that a branch can check and
        // consume in one expression.
        auto needs = [&](bool ok) {
            if (ok)
                ++i;
            return ok;
        };
        if (opt == "--help" || opt == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (opt == "--model") {
            // val is tested first because parseModel takes a std::string, which must not be built
            // from a null pointer.
            if (!needs(val && tvsim::parseModel(val, &cfg.model)))
                return fail("model", val);
        } else if (opt == "--board") {
            if (!needs(parseLong(val, 0, 65535, &n)))
                return fail("board type", val);
            cfg.boardType = int(n);
        } else if (opt == "--softversion") {
            if (!needs(parseLong(val, 0, 65535, &n)))
                return fail("firmware version", val);
            cfg.softVersion = int(n);
        } else if (opt == "--hwtype") {
            if (!needs(parseLong(val, 0, 65535, &n)))
                return fail("hardware type", val);
            cfg.hwType = int(n);
        } else if (opt == "--pace") {
            cfg.pace = true;
        } else if (opt == "--latency") {
            if (!needs(parseDouble(val, 0, 60000, &x)))
                return fail("latency", val);
            // Times are given in milliseconds and stored in seconds: --latency 1 becomes 0.001.
            cfg.latencySec = x / 1000.0;
        } else if (opt == "--seed") {
            if (!needs(parseLong(val, 0, 0xFFFFFFFFL, &n)))
                return fail("seed", val);
            cfg.seed = static_cast<std::uint32_t>(n);
        } else if (opt == "--drift") {
            cfg.drift = true;
        } else if (opt == "--noise") {
            if (!needs(parseDouble(val, 0, 1024, &x)))
                return fail("noise", val);
            cfg.noise = x;
        } else if (opt == "--gauge") {
            if (!needs(parseLong(val, 1, 2, &n)))
                return fail("gauge", val);
            // Kept aside instead of being looked up now, because a later --model may still change
            // which gauge sizes apply.
            gauge = int(n);
        } else if (opt == "--record19") {
            cfg.recordAs19 = true;
        } else if (opt == "--trigger-period") {
            // The lower limit is 1 because a period of 0 would leave output mode 1 waiting for
            // trigger(), which this program does not call. The stream period does accept 0,
            // meaning as fast as the line allows.
            if (!needs(parseDouble(val, 1, 3600000, &x)))
                return fail("trigger period", val);
            cfg.triggerPeriodSec = x / 1000.0;
        } else if (opt == "--stream-period") {
            if (!needs(parseDouble(val, 0, 3600000, &x)))
                return fail("stream period", val);
            cfg.streamPeriodSec = x / 1000.0;
        } else if (opt == "--erase") {
            if (!needs(parseDouble(val, 0, 3600000, &x)))
                return fail("erase time", val);
            cfg.xflashEraseSec = x / 1000.0;
        } else if (opt == "--link") {
            if (!needs(val != nullptr))
                return fail("link path", val);
            link = val;
        } else if (opt == "--adapter") {
            if (!needs(parseLong(val, 1, 255, &n)))
                return fail("latency timer", val);
            // Both fields are needed: latencyMs has a default of its own, and latencyTimer is what
            // turns the holding of bytes on.
            cfg.usb.latencyTimer = true;
            cfg.usb.latencyMs = int(n);
        } else if (opt == "--adapter-root") {
            if (!needs(val != nullptr && *val))
                return fail("adapter root", val);
            cfg.usb.root = val;
        } else if (opt == "--adapter-id") {
            // The ID becomes a single file name under dev/serial/by-id, so a slash would turn it
            // into a path.
            if (!needs(val != nullptr && *val && !std::strchr(val, '/')))
                return fail("adapter id", val);
            cfg.usb.id = val;
        } else if (opt == "--device") {
            if (!needs(val != nullptr))
                return fail("device", val);
            device = val;
        } else if (opt == "--log") {
            if (!needs(val != nullptr))
                return fail("log file", val);
            logPath = val;
        } else if (opt == "--silent") {
            faults.silent = true;
        } else if (opt == "--drop-every") {
            if (!needs(parseLong(val, 1, 1000000, &n)))
                return fail("drop count", val);
            faults.dropEveryNth = int(n);
        } else if (opt == "--delay") {
            if (!needs(parseDouble(val, 0, 600000, &x)))
                return fail("delay", val);
            faults.delaySec = x / 1000.0;
        } else if (opt == "--wrong-sync") {
            faults.wrongSync = true;
        } else if (opt == "--wrong-kind") {
            if (!needs(parseLong(val, 1, 65535, &n)))
                return fail("reply kind", val);
            faults.wrongKind = int(n);
        } else if (opt == "--garbage") {
            if (!needs(val && parseHex(val, &faults.garbageBefore)))
                return fail("garbage bytes", val);
        } else if (opt == "--extra") {
            if (!needs(val && parseHex(val, &faults.extraAfter)))
                return fail("extra bytes", val);
        } else if (opt == "--bursts") {
            // Two numbers share one word here, so both are checked before i is advanced by hand.
            // "8:20" gives bursts of 8 bytes with 0.02 s between them; the gap is mandatory.
            const char *colon = val ? std::strchr(val, ':') : nullptr;
            if (!colon)
                return fail("bursts", val);
            const std::string count(val, colon);
            if (!parseLong(count.c_str(), 1, 4096, &n) || !parseDouble(colon + 1, 0, 60000, &x))
                return fail("bursts", val);
            ++i;
            faults.burstBytes = int(n);
            faults.burstGapSec = x / 1000.0;
        } else if (opt == "--short") {
            if (!needs(parseLong(val, 1, 128, &n)))
                return fail("short count", val);
            faults.shortBy = int(n);
        } else if (opt == "--vanish-after") {
            // 0 is a valid count, distinct from the default of -1 that leaves the fault off.
            if (!needs(parseLong(val, 0, 1000000, &n)))
                return fail("answer count", val);
            faults.vanishAfterReplies = int(n);
        } else if (opt == "--replug-after") {
            // The gap is optional: "5" unplugs after 5 answers with the 0.5 s default, "5:200"
            // sets 0.2 s. A missing value becomes an empty count, which parseLong refuses.
            const char *colon = val ? std::strchr(val, ':') : nullptr;
            const std::string count
                = val ? std::string(val, colon ? colon : val + std::strlen(val)) : std::string();
            if (!parseLong(count.c_str(), 0, 1000000, &n)
                || (colon && !parseDouble(colon + 1, 0, 600000, &x)))
                return fail("replug", val);
            ++i;
            faults.replugAfterReplies = int(n);
            faults.replugGapSec = colon ? x / 1000.0 : 0.5;
        } else if (opt == "--only") {
            const char *colon = val ? std::strchr(val, ':') : nullptr;
            const std::string code
                = val ? std::string(val, colon ? colon : val + std::strlen(val)) : std::string();
            // Stays -1 when no argument word is given, so the faults hit the command whatever its
            // argument: "2" covers each GET, "2:0" only those for frame 0.
            long arg = -1;
            if (!parseLong(code.c_str(), 1, 65535, &n)
                || (colon && !parseLong(colon + 1, 0, 65535, &arg)))
                return fail("command", val);
            ++i;
            faults.onlyCommand = int(n);
            faults.onlyArgument = int(arg);
        } else if (opt == "--xflash-lose") {
            if (!needs(parseBlocks(val, &faults.xflashLost)))
                return fail("X-FLASH blocks", val);
        } else if (opt == "--xflash-misconfirm") {
            if (!needs(parseBlocks(val, &faults.xflashMisconfirmed)))
                return fail("X-FLASH blocks", val);
        } else {
            return fail("option", opt.c_str());
        }
    }

    // Signals are taken by sigwait below; block them before the endpoint thread exists.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGHUP);
    // A new thread inherits the signal mask of its creator. Blocked in all threads, these signals
    // stay pending until sigtimedwait collects them, instead of ending the process before the link
    // is removed.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    // With the default action, a reader that closes our stdout or stderr pipe would kill the
    // process at the next write and skip the cleanup at the end.
    std::signal(SIGPIPE, SIG_IGN);

    std::FILE *logFile = nullptr;
    if (!logPath.empty()) {
        // Opened before the sensor exists, so a bad path ends the program with no device or link
        // made. Mode "w" discards the log of an earlier run.
        logFile = std::fopen(logPath.c_str(), "w");
        if (!logFile) {
            std::fprintf(
                stderr, "tvex-sensor-sim: %s: %s\n", logPath.c_str(), std::strerror(errno));
            return 1;
        }
    }

    tvsim::VirtualSensor sensor(cfg);
    sensor.setFaults(faults);
    const tvsim::ModelInfo &m = tvsim::modelInfo(cfg.model);
    // The object is placed before the start, so the first request already sees it. It is centred
    // on half the sub-pixel count, and --gauge 2 takes its size from gaugeUm[1].
    if (gauge)
        sensor.placeObject(m.ccdvirtpixel / 2.0, m.gaugeUm[gauge - 1]);
    if (logFile) {
        // Runs on the sensor's thread, so logFile must stay open until the sensor has stopped.
        // Setting it before the start lets the first request be logged too, and the flush after
        // each entry makes the file readable while the program runs.
        sensor.setLogCallback([logFile](const tvsim::LogEntry &e) {
            std::fprintf(logFile, "%s\n", tvsim::formatLogEntry(e).c_str());
            std::fflush(logFile);
        });
    }
    std::string error;
    const bool ok = device.empty() ? sensor.start(&error) : sensor.startOnDevice(device, &error);
    if (!ok) {
        std::fprintf(stderr, "tvex-sensor-sim: %s\n", error.c_str());
        return 1;
    }
    const std::string path = sensor.slavePath();

    bool linked = false;
    if (!link.empty()) {
        struct stat st;
        // lstat looks at the link itself, so a link whose old device is gone is still found.
        // Anything at PATH that is not a symlink is left alone, and symlink() below then fails
        // because the name is taken.
        if (::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(link.c_str()); // a stale link from an earlier run
        if (::symlink(path.c_str(), link.c_str()) != 0) {
            std::fprintf(stderr, "tvex-sensor-sim: %s: %s\n", link.c_str(), std::strerror(errno));
            sensor.stop();
            return 1;
        }
        // Records that the link is ours, which is what allows the code below to move it and to
        // remove it at exit.
        linked = true;
    }
    // Only now is everything in place that a reader of the first line may open.
    std::printf("%s\n", path.c_str());
    // stdout is block-buffered when it is a pipe, so without the flush a script waiting for the
    // path would hang.
    std::fflush(stdout);

    std::fprintf(stderr,
        "tvex-sensor-sim: model %s (ccdtype %u, hwtype %u, %u sub-pixels, %.4f um each)%s\n",
        m.name, unsigned(m.ccdtype), unsigned(cfg.hwType >= 0 ? cfg.hwType : m.hwtype),
        unsigned(m.ccdvirtpixel), tvsim::trueUmPerPixel(cfg.model), cfg.pace ? ", paced" : "");
    if (gauge)
        std::fprintf(stderr, "tvex-sensor-sim: gauge %d (%.0f um) in the light band\n", gauge,
            m.gaugeUm[gauge - 1]);
    // Asks the sensor afresh on each call, because a plug-in brings a new device name and with it
    // another timer file path. Without such a file the configured milliseconds are shown instead.
    const auto tellAdapter = [&sensor, &cfg] {
        if (!sensor.byIdPath().empty())
            std::fprintf(stderr, "tvex-sensor-sim: adapter %s\n", sensor.byIdPath().c_str());
        if (cfg.usb.latencyTimer)
            std::fprintf(stderr, "tvex-sensor-sim: latency timer %s\n",
                sensor.latencyTimerFile().empty()
                    ? (std::to_string(cfg.usb.latencyMs) + " ms").c_str()
                    : sensor.latencyTimerFile().c_str());
    };
    tellAdapter();

    // Limits the "line closed" message to one per outage, as the loop comes by ten times a second.
    bool toldGone = false;
    // The number of plug-ins already announced, compared with the sensor's own count below.
    unsigned plugIns = 0;
    for (;;) {
        const timespec tick { 0, 100 * 1000 * 1000 };
        // Waits up to 100 ms for one of the blocked signals. A timeout or an interruption returns
        // -1 and falls through to the checks, so a change of the line is noticed within about a
        // tenth of a second.
        const int sig = sigtimedwait(&sigs, nullptr, &tick);
        if (sig > 0)
            break;
        if (!toldGone && sensor.vanished()) {
            std::fprintf(stderr, "tvex-sensor-sim: line closed\n");
            toldGone = true;
        }
        // Comparing counts also catches an unplug and plug-in that both fell between two polls,
        // where vanished() was not seen as true. Several plug-ins in one interval give one line,
        // with the latest path. If the line is gone again, the count is left as it is and the news
        // waits until a device is back.
        if (sensor.plugIns() != plugIns && !sensor.vanished()) {
            // Plugged in again: the new device on stdout, for whoever follows it.
            plugIns = sensor.plugIns();
            toldGone = false;
            std::printf("%s\n", sensor.slavePath().c_str());
            std::fflush(stdout);
            if (linked) {
                ::unlink(link.c_str());
                // symlink() does not replace an existing name, hence the unlink before it. A
                // failure here is reported but does not end the service, unlike at startup.
                if (::symlink(sensor.slavePath().c_str(), link.c_str()) != 0)
                    std::fprintf(
                        stderr, "tvex-sensor-sim: %s: %s\n", link.c_str(), std::strerror(errno));
            }
            tellAdapter();
        }
    }

    // The sensor stops before the log is closed, since its thread writes to that file through the
    // callback.
    sensor.stop();
    if (linked)
        ::unlink(link.c_str());
    if (logFile)
        std::fclose(logFile);
    return 0;
}
