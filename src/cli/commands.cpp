// The subcommands: each the window's own procedure for the same task, on the same core
// functions, so that the same frames go over the line.
#include "cli/cli.h"
#include "link/com232.h"
#include "link/xflash.h"
#include "params/params.h"
#include "platform/cp1252.h"
#include "platform/rs232.h"
#include "platform/textfile.h"
#include "recorder/recorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Points at the options of the run in progress. The subcommands and their helpers read it
// unchecked, so they may run only from inside RunCliCommand; printStatus alone tests for null,
// because a status text can also come when no options are set.
const CliOptions *opts = nullptr;
// Kind of the latest status text, kept also for texts that are not printed. RunCliCommand looks at
// it after a failed start-up, so that an error already on stderr is not printed a second time.
int lastStatusKind = STATUS_PROGRESS;

// The status texts go to stderr: the failures always, the rest with --verbose.
void printStatus(const std::string &text, int kind)
{
    lastStatusKind = kind;
    if (kind == STATUS_ERROR || kind == STATUS_WARNING || (opts && opts->verbose))
        std::fprintf(stderr, "tvexctl: %s\n", Cp1252ToUtf8(text).c_str());
}

// Takes UTF-8 and does not convert, unlike printStatus; a CP1252 text such as szStatus has to go
// through Cp1252ToUtf8 first.
void fail(const std::string &text) { std::fprintf(stderr, "tvexctl: %s\n", text.c_str()); }

// Both memories' frames by data word: the 30 numbers of a parameter file.
struct Numbers
{
    // Indexes 0 to 14 are frame 0 and 15 to 29 are frame 1. The difference lists in send and
    // compare hold these indexes, not word numbers of parameter[].
    std::uint16_t n[PARAFILE_NUMBERS];
};

Numbers numbersOfSet()
{
    Numbers out {};
    // FrameWord gives the place in parameter[] for a frame and a position in it: position 3 of
    // frame 1 lands in n[18].
    for (std::uint16_t frame = 0; frame < 2; ++frame)
        for (int i = 0; i < 15; ++i)
            out.n[frame * 15 + i] = parameter[FrameWord(frame, i)];
    return out;
}

// The name and unit of data word i of the parameter file (the 32-bit words in two).
void numberName(int i, std::string *name, std::string *unit)
{
    // Undoes the numbering of numbersOfSet: i = 18 is frame 1, position 3.
    const int word = FrameWord(std::uint16_t(i / 15), i % 15);
    for (int r = 0; r < PARAM_WORDS; ++r) {
        const ParamWord &p = paramWords[r];
        // A wide parameter fills two neighbouring words but has one row, so its row must match
        // both. The row of word 30 also answers for word 31, which then gets the suffix -HIGH and
        // no unit.
        if (p.word == word || (p.wide && p.word + 1 == word)) {
            *name = p.name;
            *unit = p.unit;
            // The file holds wide values as raw words, so the unit names the scaling as well: 2048
            // in the slope word stands for 2 micrometres per pixel.
            if (p.wide) {
                *name += p.word == word ? "" : "-HIGH";
                *unit = p.word == word ? (word == 30 ? "\xB5m/pixel*1024" : "\xB5m+32767") : "";
            }
            return;
        }
    }
    *name = "WORD " + std::to_string(word);
    // A word without a row still gets a name, so the listing keeps one line for each number of the
    // file.
    unit->clear();
}

Numbers fileNumbers; // the file of send and compare, read before the line is touched

int memory() { return opts->eeprom ? EEPROM : RAM; }
const char *memoryName() { return opts->eeprom ? "EEPROM" : "RAM"; }

// The window's GET: both frames as one exchange, and the pause after. 1 when both came.
int getBoth()
{
    const int got = PushGETFrames(memory());
    Delay(0.1);
    return got;
}

// 1 when the file was read. On failure the reason is already on stderr, so the caller only has to
// choose the exit code.
int readFile(const std::string &path, Numbers *out)
{
    std::string reason;
    if (!ReadParaFile(path, out->n, &reason)) {
        fail(path + ": " + reason);
        return 0;
    }
    return 1;
}

// For board types other than 0 this relies on szReadBuf still holding what the start-up left
// there; an exchange made before the call could replace it.
std::string firmwareText()
{
    // Board type 0 sends the text one character per word; the others as 72 bytes of text.
    return pcbtype == 0 ? szVersion : FirmwareText(szReadBuf, 72);
}

// Sends nothing: the values are those InitRS232 collected, so once the start-up has succeeded this
// cannot fail.
int identify()
{
    const std::string model = ModelName(IdentifiedModel());
    const std::string firmware = Cp1252ToUtf8(firmwareText());
    // The slope word is micrometres per pixel times 1024: a word of 34048 gives 33.25, printed as
    // 33.2500.
    const double scale = ParamU32(PAR_SLOPE) / 1024.0;
    char scaleText[32];
    std::snprintf(scaleText, sizeof scaleText, "%.4f", scale);
    if (opts->json) {
        std::printf("{\"model\": %s, \"firmware\": %s, \"ccdtype\": %u, \"hwtype\": %u, "
                    "\"softversion\": %u, \"pixels\": %u, \"scale_um_per_pixel\": %s}\n",
            JsonString(model).c_str(), JsonString(firmware).c_str(), unsigned(ccdtype),
            unsigned(hwtype), unsigned(softversion), unsigned(ccdvirtpixel), scaleText);
    } else {
        std::printf("model\t%s\nfirmware\t%s\nhardware type\t%u\nscale\t%s \xC2\xB5m/pixel\n",
            model.c_str(), firmware.c_str(), unsigned(hwtype), scaleText);
    }
    return CLI_DONE;
}

int get()
{
    // Half a set is of no use: when either frame is missing, nothing is printed and no file is
    // written.
    if (!getBoth()) {
        fail(std::string("no answer to the GET of the ") + memoryName() + " frames");
        return CLI_LINE_FAILED;
    }
    const Numbers set = numbersOfSet();
    // With -o the file takes the place of the listing, and stdout stays empty even with --json.
    if (!opts->output.empty()) {
        std::string reason;
        if (!WriteParaFile(opts->output, set.n, &reason)) {
            fail(opts->output + ": not written: " + reason);
            return CLI_LINE_FAILED;
        }
        return CLI_DONE;
    }
    for (int i = 0; i < PARAFILE_NUMBERS; ++i) {
        std::string name, unit;
        numberName(i, &name, &unit);
        if (opts->json)
            std::printf("{\"name\": %s, \"value\": %u, \"unit\": %s}\n", JsonString(name).c_str(),
                unsigned(set.n[i]), JsonString(Cp1252ToUtf8(unit)).c_str());
        else
            std::printf(
                "%s\t%u\t%s\n", name.c_str(), unsigned(set.n[i]), Cp1252ToUtf8(unit).c_str());
    }
    return CLI_DONE;
}

// One line per number that differs: name, the file's (or sent) value, the sensor's.
void printDifferences(
    const std::vector<int> &differ, const Numbers &want, const Numbers &have, const char *wantName)
{
    // The list holds indexes into both sets, so the same index names the word and fetches the two
    // values to show side by side.
    for (int i : differ) {
        std::string name, unit;
        numberName(i, &name, &unit);
        if (opts->json)
            std::printf("{\"name\": %s, \"%s\": %u, \"sensor\": %u}\n", JsonString(name).c_str(),
                wantName, unsigned(want.n[i]), unsigned(have.n[i]));
        else
            std::printf("%s\t%s %u\tsensor %u\n", name.c_str(), wantName, unsigned(want.n[i]),
                unsigned(have.n[i]));
    }
}

int send()
{
    // What the window's GET with FILE does, then its SEND to the chosen memory.
    if (!LoadParaSet(opts->args[0]))
        return CLI_USAGE;
    // Copied before anything is sent, so the comparison below uses the values as loaded, whatever
    // the exchanges do to parameter[].
    const Numbers want = numbersOfSet();
    ShowStatus("Transmit...");
    PushSEND(memory(), 0);
    Delay(0.1);
    PushSEND(memory(), 1);
    ForgetSensorValues(); // what follows is only what the read-back brings
    const int verified = VerifySEND(memory());
    Numbers have {};
    std::vector<int> differ;
    bool unanswered = false;
    for (int i = 0; i < PARAFILE_NUMBERS; ++i) {
        const int word = FrameWord(std::uint16_t(i / 15), i % 15);
        // After ForgetSensorValues a word counts as known only if the read-back brought it. An
        // unknown word is no difference, because the value beside it is not a reading; it marks
        // the read-back as incomplete instead.
        have.n[i] = sensorWords[word];
        if (!sensorKnown[word])
            unanswered = true;
        else if (have.n[i] != want.n[i])
            differ.push_back(i);
    }
    // Success needs all three: the verify passed, no word differs and no word is unknown. Without
    // --json it prints nothing on stdout, and the exit code alone tells the script.
    if (verified && differ.empty() && !unanswered) {
        if (opts->json)
            std::printf("{\"verified\": true, \"memory\": \"%s\"}\n", memoryName());
        return CLI_DONE;
    }
    printDifferences(differ, want, have, "sent");
    // Differences and missing answers can occur together. If a word of frame 0 differs and frame 1
    // never came, both messages appear and the exit code is CLI_LINE_FAILED; CLI_MISMATCH is
    // returned only when each word was read back.
    if (!differ.empty()) {
        std::string names;
        for (int i : differ) {
            std::string name, unit;
            numberName(i, &name, &unit);
            names += (names.empty() ? "" : ", ") + name;
        }
        fail(
            std::string("verify failed: ") + memoryName() + " did not read back as sent: " + names);
        if (!unanswered)
            return CLI_MISMATCH;
    }
    fail(std::string("verify failed: no answer to the read-back from ") + memoryName());
    return CLI_LINE_FAILED;
}

int compare()
{
    // The file's numbers stay apart from parameter[], which after getBoth stands for the sensor's
    // side of the comparison.
    const Numbers want = fileNumbers;
    if (!getBoth()) {
        fail(std::string("no answer to the GET of the ") + memoryName() + " frames");
        return CLI_LINE_FAILED;
    }
    const Numbers have = numbersOfSet();
    std::vector<int> differ;
    for (int i = 0; i < PARAFILE_NUMBERS; ++i)
        if (have.n[i] != want.n[i])
            differ.push_back(i);
    printDifferences(differ, want, have, "file");
    if (differ.empty())
        return CLI_DONE;
    // The count is in 16-bit words, so a wide parameter that differs in both halves counts as two.
    fail(std::to_string(differ.size()) + " of " + std::to_string(PARAFILE_NUMBERS)
        + " parameter words differ from " + opts->args[0]);
    return CLI_MISMATCH;
}

// The window's teach with PIXEL typed into the teach value: the control keeps it within the line.
int teach()
{
    // Text that does not start with a number reads as 0 and is then raised to 1 below.
    long v = std::strtol(opts->args[0].c_str(), nullptr, 10);
    if (v > long(ccdvirtpixel))
        v = long(ccdvirtpixel) - 1;
    if (v < 1)
        v = 1;
    // A value out of range is corrected, not refused, and the teach goes on. This message is how
    // the script learns that, say, 0 became 1.
    if (std::to_string(v) != opts->args[0])
        fail("teach value " + opts->args[0] + " kept within the line: " + std::to_string(v));
    // The request takes its setpoint from parameter[], so this must come before PushTEACH. After a
    // reply the same word holds the setpoint the sensor reports, and that is what gets printed.
    parameter[PAR_SETPOINT] = std::uint16_t(v);
    if (!PushTEACH()) {
        fail("teach failed: " + Cp1252ToUtf8(szStatus.str()));
        return CLI_LINE_FAILED;
    }
    if (opts->json)
        std::printf("{\"setpoint\": %u}\n", unsigned(parameter[PAR_SETPOINT]));
    else
        std::printf("setpoint\t%u\tpixel\n", unsigned(parameter[PAR_SETPOINT]));
    return CLI_DONE;
}

// Progress on stderr: a bar that redraws itself on a terminal, a plain line per tenth otherwise.
void showProgress(const char *what, long done, long total)
{
    // Kept between calls so that a log gets one line per tenth and not one per step. It starts at
    // -1 so that tenth 0 is reported too.
    static long lastTenth = -1;
    if (total <= 0)
        return;
    if (StderrIsTerminal()) {
        // With 64 of 256 done, 40 * 64 / 256 gives 10 filled places. done must not exceed total,
        // or the number of blanks would become negative.
        const int width = 40, filled = int(width * done / total);
        std::fprintf(stderr, "\r%s [%s%s] %ld/%ld", what, std::string(filled, '#').c_str(),
            std::string(width - filled, ' ').c_str(), done, total);
        if (done >= total)
            std::fputc('\n', stderr);
        return;
    }
    // Integer division: of 200 steps, 0 to 19 are tenth 0, and step 20 starts tenth 1 and prints
    // the next line.
    const long tenth = done * 10 / total;
    if (tenth != lastTenth || done == total) {
        lastTenth = tenth;
        std::fprintf(stderr, "tvexctl: %s %ld/%ld\n", what, done, total);
    }
}

std::string nowText(const char *format)
{
    // The two formats in use need 10 and 8 characters, well within the buffer; a longer format has
    // to fit as well, with its closing zero.
    char text[32] = "";
    const std::time_t t = std::time(nullptr);
    std::tm local {};
    localtime_r(&t, &local);
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// Where the recording goes: the file of -o, else stdout.
int recordOut(const std::string &bytes, std::string *why)
{
    // Flushed piece by piece, so a program reading from a pipe gets each sample when it is taken
    // and not when a buffer fills.
    if (opts->output.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fflush(stdout);
        return 1;
    }
    return AppendRecFile(bytes, why);
}

// The recorder page's START: polled with CMD_RECORD every increment in RS-232 mode 0, taken as
// the sensor sends them in the other modes; each sample line is in the file once counted.
int recordInto();

int record()
{
    std::string why;
    // An older file of that name has to go first, because recordOut appends and the new samples
    // would otherwise follow the old ones.
    if (!opts->output.empty() && GetFileInfo(opts->output, nullptr) == 1
        && !RemoveRecFile(opts->output, &why)) {
        fail(opts->output + ": not replaced: " + why);
        return CLI_LINE_FAILED;
    }
    if (!opts->output.empty() && !OpenRecFile(opts->output, &why)) {
        fail(opts->output + ": not written: " + why);
        return CLI_LINE_FAILED;
    }
    // A failed recording keeps its own exit code and skips the check of the file, but the file is
    // closed either way. Lines written before the failure stay in it.
    const int code = recordInto();
    if (!opts->output.empty()) {
        // A file deleted, renamed or replaced meanwhile does not hold the recording.
        if (code == CLI_DONE && !CheckRecFile(&why)) {
            fail(opts->output + ": " + why);
            CloseRecFile();
            return CLI_LINE_FAILED;
        }
        CloseRecFile();
    }
    return code;
}

int recordInto()
{
    const std::uint16_t mode = parameter[PAR_RS232MODE];
    std::string why;
    RecHeaderValues v;
    v.date = nowText("%m-%d-%Y");
    v.time = nowText("%H:%M:%S");
    v.increment = opts->increment;
    v.samples = std::uint16_t(opts->samples);
    v.slopeWord = ParamU32(PAR_SLOPE);
    v.offsetWord = ParamU32(PAR_OFFSET);
    v.mode = mode;
    for (const std::string &item : RecHeaderItems(v))
        if (!recordOut(item, &why)) {
            fail(opts->output + ": not written: " + why);
            return CLI_LINE_FAILED;
        }
    FlushInQ(com);
    FlushOutQ(com);
    // In mode 0 the increment sets the pace of the requests. In the other modes the sensor sets
    // the pace, and the loop looks for a frame every 0.1 s; --increment then goes into the header
    // only.
    const double increment = mode == 0 ? opts->increment : 0.1;
    const long target = opts->samples;
    const double start = Timer();
    // The first tick falls due one increment after the start, not at once: 10 samples at 0.5 s
    // take about 5 s.
    double lastTick = start, lastSample = start;
    stop_flag = 0;
    graph_flag = 0;
    rx_flag = 0;
    long count = 0;
    int code = CLI_DONE;
    while (count < target) {
        if (Timer() - lastTick >= increment) {
            // Taken before the exchange, so the time spent waiting for the reply counts as part of
            // the increment and is not added to it.
            lastTick = Timer();
            if (mode == 0) {
                FlushInQ(com);
                FlushOutQ(com);
                CopyVarsToPP(0);
                parameter[PAR_COMMAND] = CMD_RECORD;
                FillTxBuf(parameter[PAR_COMMAND], 0, pp);
                rx_flag = 0;
                nBytesW = ComWrt(com, szWriteBuf, 36);
                bool lost = false;
                // Any kind of reply ends the wait, but only one that sets rx_flag to 18 is
                // recorded below. After another kind the loop simply asks again at the next tick.
                if (!WaitForReply(REPLY_ANY, &lost)) {
                    if (!lost)
                        ShowStatus("Timeout RS232-Line!", STATUS_ERROR);
                    code = CLI_LINE_FAILED;
                    break;
                }
            }
            if (rx_flag == 18) {
                CopyPPtoRAW18();
                if (!recordOut(RecSampleLine(std::int32_t(Mvalue), std::int32_t(Ledge),
                                   std::int32_t(Redge), std::int32_t(edcnt), std::int32_t(umValue)),
                        &why)) {
                    fail(opts->output + ": not written: " + why);
                    code = CLI_LINE_FAILED;
                    break;
                }
                // Counted after the line was written, so the number in the closing message matches
                // the samples that reached the output.
                ++count;
                lastSample = Timer();
                showProgress("record", count, target);
                // Without this reset the next tick in a streaming mode would find the same frame
                // again and record it twice.
                rx_flag = 0;
                graph_flag = 0;
                FlushOutQ(com);
            }
        }
        // The streaming modes send without being asked; one that falls silent has stopped. An
        // external trigger (mode 1) may come at any time.
        if (stop_flag != 0 || (mode >= 2 && Timer() - lastSample > TIMEOUT + increment)) {
            // A nonzero stop_flag was set outside this loop, so the cause is not a silent sensor
            // and the time-out text would mislead.
            if (stop_flag == 0)
                ShowStatus("Timeout RS232-Line!", STATUS_ERROR);
            code = CLI_LINE_FAILED; // the line went away, or the sensor stopped sending
            break;
        }
        ProcessSystemEventsUntil(lastTick + increment);
    }
    stop_flag = 1;
    rx_flag = 0;
    graph_flag = 0;
    FlushInQ(com);
    FlushOutQ(com);
    if (code != CLI_DONE) {
        if (StderrIsTerminal())
            std::fputc('\n', stderr);
        fail("recording ended after " + std::to_string(count) + " of " + std::to_string(target)
            + " samples");
    }
    return code;
}

// A table of either length the sensors take, checked before the line is touched.
int checkLinFile(const std::string &path)
{
    static std::uint16_t table[2048];
    std::string why;
    int rc = ReadLinTable(path, 2048, table, &why);
    // The hardware type is unknown until the port is open, so both lengths are tried: a file of
    // 1024 values is too short for the first read and passes the second. Whether the length suits
    // the connected sensor is settled by LoadLinTable in flash.
    if (rc == LIN_TOO_FEW)
        rc = ReadLinTable(path, 1024, table, &why);
    if (rc != 0)
        fail(path + ": " + why);
    return rc == 0;
}

long flashBlocksDone = 0;

void flashBlock(int, int, bool)
{
    // Counts calls, whatever the result of the block, so the bar shows how far the transfer has
    // come and not how many blocks were confirmed.
    ++flashBlocksDone;
    // A block carries 8 table values: 1024 values make 128 blocks, 2048 make 256.
    showProgress("flash", flashBlocksDone, LinTableSize() / 8);
}

// The window's X-FLASH button after the service code: the file, the erase and every block.
int flash()
{
    const std::string &path = opts->args[0];
    std::string why;
    // Has to succeed before the transfer, which begins with an erase. A table that does not fit
    // this hardware type ends here as a usage error, with the sensor's table untouched.
    if (LoadLinTable(path, &why) != 0) {
        fail(path + ": " + why + " (hardware type " + std::to_string(hwtype) + "); nothing sent");
        return CLI_USAGE;
    }
    XFlashDisplay progress;
    progress.block = flashBlock;
    flashBlocksDone = 0;
    const XFlashOutcome out = TransferXFLASH(progress);
    // The bar ends its line itself only at the full count; a transfer that stopped part-way needs
    // the line break here, or the messages would run on behind the bar.
    if (flashBlocksDone > 0 && flashBlocksDone < out.blocks && StderrIsTerminal())
        std::fputc('\n', stderr);
    std::string missed, missedJson;
    for (const XFlashBlockId &b : out.missed) {
        missed += (missed.empty() ? "" : ", ") + std::string("page ") + std::to_string(b.page)
            + " address " + std::to_string(b.address);
        missedJson += std::string(missedJson.empty() ? "" : ", ") + "{\"page\": "
            + std::to_string(b.page) + ", \"address\": " + std::to_string(b.address) + "}";
    }
    // Printed on failure too and before the exit code is chosen, so a script gets the block counts
    // in either case.
    if (opts->json)
        std::printf("{\"flashed\": %s, \"erased\": %s, \"blocks\": %d, \"confirmed\": %d, "
                    "\"not_confirmed\": [%s]}\n",
            out.ok() ? "true" : "false", out.erased ? "true" : "false", out.blocks, out.confirmed,
            missedJson.c_str());
    else
        std::printf("X-FLASH\t%d of %d blocks confirmed\n", out.confirmed, out.blocks);
    if (out.ok())
        return CLI_DONE;
    if (!out.erased)
        fail("X-FLASH erase not confirmed: nothing written");
    else
        fail("X-FLASH incomplete: " + std::to_string(out.blocks - out.confirmed) + " of "
            + std::to_string(out.blocks) + " blocks not confirmed: " + missed
            + (out.sensorGone ? "; the sensor stopped answering, the rest was not sent" : ""));
    return CLI_LINE_FAILED;
}

void printMeasurement(double t)
{
    // The tolerances first become half widths U and L, then two lines around the setpoint on a
    // sensor line of ccdvirtpixel pixels, and Mvalue is judged against those.
    int U = 0, L = 0, upper = 0, lower = 0;
    ToleranceHalfWidths(
        parameter[PAR_HWMODE], tol, parameter[PAR_TOLUP], parameter[PAR_TOLLOW], &U, &L);
    ToleranceLines(parameter[PAR_SETPOINT], U, L, ccdvirtpixel, &upper, &lower);
    const char *state = ToleranceWord(ToleranceStateOf(Mvalue, upper, lower));
    // umValue is in micrometres: 12345 prints as 12.345 mm.
    const double mm = umValue / 1000.0;
    if (opts->json)
        std::printf("{\"time\": %.3f, \"edges\": %u, \"left\": %u, \"right\": %u, \"mvalue_px\": "
                    "%u, \"mvalue_mm\": %.3f, \"tolerance\": \"%s\"}\n",
            t, unsigned(edcnt), unsigned(Ledge), unsigned(Redge), unsigned(Mvalue), mm, state);
    else if (opts->csv)
        std::printf("%.3f,%u,%u,%u,%u,%.3f,%s\n", t, unsigned(edcnt), unsigned(Ledge),
            unsigned(Redge), unsigned(Mvalue), mm, state);
    else
        std::printf("%8.3f s  edges %u  L %5u  R %5u  M %5u px  %8.3f mm  %s\n", t, unsigned(edcnt),
            unsigned(Ledge), unsigned(Redge), unsigned(Mvalue), mm, state);
    std::fflush(stdout);
}

// The window's RUN loop without its drawing: each raw frame asks for the next at once.
int measure()
{
    // --json wins when both formats are asked for. The column order here must match the CSV line
    // in printMeasurement.
    if (opts->csv && !opts->json)
        std::printf("time_s,edges,left,right,mvalue_px,mvalue_mm,tolerance\n");
    stop_flag = 0;
    rx_flag = 0;
    graph_flag = 0;
    const double start = Timer();
    // The first request goes out ahead of the loop, which only asks again after a frame has
    // arrived.
    SendGETRAW();
    if (AwaitGETRAW() != 8) {
        fail("no measurement frame");
        return CLI_LINE_FAILED;
    }
    int code = CLI_DONE;
    double t0 = Timer();
    for (;;) {
        if (graph_flag == 1) {
            // Cleared at once so that a further pass before the next frame does not print the same
            // measurement again.
            graph_flag = 0;
            if (rx_flag == 8) {
                // The frame must be taken out of pp before the next request is built, because
                // CopyVarsToPP fills the same array.
                CopyPPtoRAW36();
                printMeasurement(Timer() - start);
            }
        }
        // Checked after printing and before the next request, so the last frame received is still
        // shown and no request is left open at the end.
        if (Timer() - start >= opts->seconds)
            break;
        if (rx_flag == 8) {
            FlushInQ(com);
            FlushOutQ(com);
            CopyVarsToPP(0);
            FillTxBuf(CMD_GETRAW, 0, pp);
            rx_flag = 0;
            // The time-out counts from the latest request, not from the start, so --seconds may be
            // far longer than TIMEOUT.
            t0 = Timer();
            nBytesW = ComWrt(com, szWriteBuf, 36);
        }
        if (Timer() - t0 > TIMEOUT || stop_flag != 0) {
            ShowStatus("Timeout RS232-Line!", STATUS_ERROR);
            code = CLI_LINE_FAILED;
            break;
        }
        ProcessSystemEventsUntil(t0 + TIMEOUT);
    }
    stop_flag = 1;
    rx_flag = 0;
    graph_flag = 0;
    FlushInQ(com);
    FlushOutQ(com);
    return code;
}

} // namespace

// Reads args[0] unchecked for send, compare, teach and flash, so the caller must have made sure
// that the argument is there.
int RunCliCommand(const CliOptions &options)
{
    opts = &options;
    stderrName = "tvexctl";
    // Set before the start-up, whose own status texts must already reach stderr.
    SetStatusSink(printStatus);
    SetFrontEndHooks({});
    InitLinkDefaults();
    // A file that cannot be read is a mistake on the command line: the sensor is not touched.
    if ((options.command == "send" || options.command == "compare")
        && !readFile(options.args[0], &fileNumbers)) {
        opts = nullptr;
        return CLI_USAGE;
    }
    if (options.command == "flash" && !checkLinFile(options.args[0])) {
        opts = nullptr;
        return CLI_USAGE;
    }

    // The window's start-up on the port: line check, identification, both RAM frames, the
    // stored threshold curve and the firmware text.
    const int up = InitRS232(START_COM);
    // Stays the result when the start-up fails or the command matches none of the names below.
    int code = CLI_LINE_FAILED;
    if (!up) {
        if (lastStatusKind != STATUS_ERROR)
            fail(Cp1252ToUtf8(szStatus.str()));
    } else if (options.command == "identify") {
        code = identify();
    } else if (options.command == "get") {
        code = get();
    } else if (options.command == "send") {
        code = send();
    } else if (options.command == "compare") {
        code = compare();
    } else if (options.command == "record") {
        code = record();
    } else if (options.command == "teach") {
        code = teach();
    } else if (options.command == "flash") {
        code = flash();
    } else if (options.command == "measure") {
        code = measure();
    }
    stop_flag = 1;
    // Closed while the sink and opts are still set, so a status text during closing is handled
    // like the others.
    CloseCom(com);
    SetStatusSink(nullptr);
    opts = nullptr;
    return code;
}
