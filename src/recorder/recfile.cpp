// The recorder file: its header and sample lines, byte for byte, and reading it back.
// The file is Windows-1252 text (µ is the byte 0xB5), fields apart by tabs, lines end "\r\n".
// The file stays open for the recording's length and every item goes to the system at once, so
// a killed program leaves every counted line.
#include "link/com232.h"
#include "params/params.h"
#include "platform/textfile.h"
#include "recorder/recorder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

// Formats a recording as text, writes it through one open file and parses such text back.
// RecHeaderItems and RecSampleLine only make the bytes; writing goes through the shared recFile,
// which OpenRecFile opens, AppendRecFile extends and CloseRecFile ends. ParseRecFile expects the
// same labels, column headers and five-number lines in a fixed order, so a change of the layout
// has to be made on both sides. The file services return 1 for done and 0 for not, the reverse of
// the platform calls under them, where 0 is done.
std::string rec_fname = "RECORD.DAT";

namespace {

AppendFile recFile; // the running recording's file

std::string systemReason(int err)
{
    // An err of 0 means a failure that gave no reason; strerror would then speak of success, so
    // the text of EIO is used.
    const char *text = std::strerror(err ? err : EIO);
    return text ? text : "unknown error";
}

std::string baseName(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

template <typename T> std::string fixedDecimal(T v)
{
    // Without a precision to_chars writes the fewest digits that read back to the same T, and in
    // fixed form no exponent, which decimal() would refuse. The type matters: 0.1f gives 0.1, but
    // the same value as a double gives 0.10000000149011612. The longest double needs fewer than
    // 350 characters.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// File services

int OpenRecFile(const std::string &path, std::string *why)
{
    return OpenAppendFile(&recFile, path, why) == 0 ? 1 : 0;
}

int AppendRecFile(std::string_view bytes, std::string *why)
{
    return AppendToOpenFile(&recFile, bytes, why) == 0 ? 1 : 0;
}

int CheckRecFile(std::string *why) { return CheckAppendFile(recFile, why) == 0 ? 1 : 0; }

void CloseRecFile() { CloseAppendFile(&recFile); }

int RemoveRecFile(const std::string &path, std::string *why)
{
    // Cleared first, so that a value left by an earlier call is not reported as the reason if
    // remove() sets none.
    errno = 0;
    if (std::remove(path.c_str()) == 0)
        return 1;
    if (why)
        *why = systemReason(errno);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The file format

std::string RecDecimal(double v) { return fixedDecimal(v); }
std::string RecDecimal(float v) { return fixedDecimal(v); }

const char *RecColumnHeader(std::uint16_t mode)
{
    switch (mode) {
    case 2:
        return "M-VALUE\tE-LEFT\tE-RIGHT\tEDGES\r\n";
    case 3:
        return "M-VAL[\xB5m]\tM-VALUE\tEDGES\r\n";
    default:
        return "M-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n";
    }
}

std::vector<std::string> RecHeaderItems(const RecHeaderValues &v)
{
    // Subtracted as unsigned words and then read as signed, so a word below YOFFSET comes out
    // negative: one below gives 0xFFFFFFFF, which is -1.
    const auto offset = std::int32_t(v.offsetWord - std::uint32_t(YOFFSET));
    // A slope word of 1536 gives 1.5. The float picks the RecDecimal overload that writes a
    // float's shorter digits.
    const auto slope = float(double(v.slopeWord) / 1024.0);
    // An item is not always a line, since a number comes apart from its label. Joined in order the
    // items make the seven header lines that ParseRecFile counts.
    return {
        "Date:\t" + v.date + "\r\n",
        "Time:\t" + v.time + "\r\n",
        "Time-Increment[s]:\t",
        RecDecimal(v.increment) + "\r\n",
        "Number of Samples:\t",
        std::to_string(v.samples) + "\r\n",
        "Offset-Value [\xB5m]:\t",
        std::to_string(offset) + "\r\n",
        "Slope-Value [\xB5m/pixel]:\t",
        RecDecimal(slope) + "\r\n",
        RecColumnHeader(v.mode),
    };
}

std::string RecSampleLine(std::int32_t mvalue, std::int32_t ledge, std::int32_t redge,
    std::int32_t edges, std::int32_t um)
{
    // Five numbers of at most 11 characters, four tabs, the line end and the closing zero make 62
    // bytes, so no line is cut.
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\r\n", int(mvalue),
        int(ledge), int(redge), int(edges), int(um));
    return std::string(line, std::size_t(n > 0 ? n : 0));
}

std::string RecWriteErrorStatus(const std::string &path, const std::string &why)
{
    const std::string head = "Data-Recorder write error - ";
    const std::size_t room = decltype(szStatus)::capacity;
    std::string shown = path;
    // The 2 is for the colon and space before the reason. If the room were 80 and the reason 20
    // characters, 28 + 2 + 20 = 50 would be fixed, and a path longer than 30 would show as three
    // dots and its last 27 characters.
    const std::size_t fixed = head.size() + 2 + why.size();
    if (fixed + shown.size() > room) {
        // The end of the path names the file; its front gives way.
        const std::size_t keep = room > fixed + 3 ? room - fixed - 3 : 0;
        shown = "..." + path.substr(path.size() - std::min(keep, path.size()));
    }
    // The cut matters when head and reason alone overfill the room: the path is then down to its
    // dots and the reason loses its end.
    return (head + shown + ": " + why).substr(0, room);
}

std::string RecWriteErrorBox(const std::string &path, const std::string &why)
{
    return "DATA-REC. WRITE ERROR - " + baseName(path) + ": " + why;
}

// ---------------------------------------------------------------------------------------------
// Reading the file back

namespace {

// An editor that saved the file as UTF-8 wrote µ as two bytes; the labels read the same.
// One pass: a line of any length costs its length.
std::string normalisedMicro(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A 0xC2 is dropped only before 0xB5; alone it is a letter of Windows-1252 and stays.
        if (line[i] == '\xC2' && i + 1 < line.size() && line[i + 1] == '\xB5')
            continue; // the 0xB5 that follows stays
        out.push_back(line[i]);
    }
    return out;
}

bool takeLabel(std::string_view line, std::string_view label, std::string *rest)
{
    const std::string l = normalisedMicro(line);
    // On a mismatch rest is left alone. On a match it keeps all that follows the label, so a stray
    // space around a number is refused later by wholeNumber or decimal.
    if (l.compare(0, label.size(), label) != 0)
        return false;
    *rest = l.substr(label.size());
    return true;
}

template <typename T> bool wholeNumber(std::string_view text, T *value)
{
    const char *end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, *value);
    // The whole text has to be used up: 12x is refused, and so are an empty text, a leading plus
    // and a number too large for T.
    return r.ec == std::errc() && r.ptr == end;
}

bool decimal(std::string_view text, double *value)
{
    const char *end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, *value, std::chars_format::fixed);
    // In the fixed format 1e5 stops at the e and is refused. from_chars also takes inf and nan,
    // which isfinite turns away.
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*value);
}

std::string lineNo(std::size_t n) { return "line " + std::to_string(n) + ": "; }

// One sample line: five integers apart by tabs (or spaces, after a spreadsheet).
bool sampleLine(std::string_view line, RecSample *s, std::string *why)
{
    // Wider than the values allowed, so that 70000 is reported as out of range and not as no
    // integer.
    std::int64_t v[5];
    int n = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        // A run of separators counts as one, so an empty field does not hold its place: 1, tab,
        // tab, 2 is two numbers.
        if (line[i] == '\t' || line[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < line.size() && line[j] != '\t' && line[j] != ' ')
            ++j;
        // Asked before v[n] is written, as v has room for five.
        if (n == 5) {
            *why = "more than 5 numbers";
            return false;
        }
        if (!wholeNumber(line.substr(i, j - i), &v[n])) {
            // At most 12 bytes are quoted, with control and non-ASCII bytes as question marks, so
            // a binary file cannot garble the message.
            std::string token(line.substr(i, std::min<std::size_t>(j - i, 12)));
            for (char &c : token)
                if (std::uint8_t(c) < 0x20 || std::uint8_t(c) >= 0x7F)
                    c = '?';
            *why = "'" + token + "' is not an integer";
            return false;
        }
        ++n;
        i = j;
    }
    if (n != 5) {
        *why = std::to_string(n) + " numbers, 5 expected";
        return false;
    }
    // The first four are 16-bit words of the sensor; the last its 32-bit µm value.
    for (int k = 0; k < 4; ++k)
        if (v[k] < 0 || v[k] > 65535) {
            *why = std::to_string(v[k]) + " is out of range";
            return false;
        }
    if (v[4] < INT32_MIN || v[4] > INT32_MAX) {
        *why = std::to_string(v[4]) + " is out of range";
        return false;
    }
    *s = { std::int32_t(v[0]), std::int32_t(v[1]), std::int32_t(v[2]), std::int32_t(v[3]),
        std::int32_t(v[4]) };
    return true;
}

} // namespace

int ParseRecFile(std::string_view text, RecFileContent *content, std::string *reason)
{
    // Filled apart and moved out only at the end, so a refused file leaves the caller's content as
    // it was.
    RecFileContent c;
    std::size_t lineNumber = 0, at = 0;
    bool trailingBlank = false;
    while (at < text.size()) {
        // A last line without a line end still counts, while a text that ends in one yields no
        // extra empty line, because at has then reached the size.
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++lineNumber;
        std::string rest;
        switch (lineNumber) {
        case 1:
            if (!takeLabel(line, "Date:\t", &c.date)) {
                *reason = "not a recorder file (no Date: line)";
                return 0;
            }
            continue;
        case 2:
            if (!takeLabel(line, "Time:\t", &c.time)) {
                *reason = lineNo(2) + "no Time: line";
                return 0;
            }
            continue;
        case 3:
            if (!takeLabel(line, "Time-Increment[s]:\t", &rest) || !decimal(rest, &c.increment)) {
                *reason = lineNo(3) + "no time increment";
                return 0;
            }
            continue;
        case 4:
            // The stated count is kept but not compared with the rows, so a recording cut short
            // still reads.
            if (!takeLabel(line, "Number of Samples:\t", &rest) || !wholeNumber(rest, &c.samples)) {
                *reason = lineNo(4) + "no number of samples";
                return 0;
            }
            continue;
        case 5:
            if (!takeLabel(line, "Offset-Value [\xB5m]:\t", &rest)
                || !wholeNumber(rest, &c.offset)) {
                *reason = lineNo(5) + "no offset value";
                return 0;
            }
            continue;
        case 6:
            if (!takeLabel(line, "Slope-Value [\xB5m/pixel]:\t", &rest)
                || !decimal(rest, &c.slope)) {
                *reason = lineNo(6) + "no slope value";
                return 0;
            }
            continue;
        case 7: {
            const std::string header = normalisedMicro(line) + "\r\n";
            if (header == RecColumnHeader(2))
                c.headerMode = 2;
            else if (header == RecColumnHeader(3))
                c.headerMode = 3;
            else if (header == RecColumnHeader(0))
                c.headerMode = 0;
            else {
                *reason = lineNo(7) + "not a column header of the recorder";
                return 0;
            }
            continue;
        }
        default:
            break;
        }
        // Blank lines may end the file, as an editor leaves them; none between samples.
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            trailingBlank = true;
            continue;
        }
        std::string why;
        RecSample s {};
        // The flag is not taken back once set, so one blank line rules out further samples. The
        // row limit is tested before a row is added, so exactly REC_MAX_REPLAY_SAMPLES rows still
        // pass.
        if (trailingBlank) {
            why = "a sample after a blank line";
        } else if (c.rows.size() == REC_MAX_REPLAY_SAMPLES) {
            *reason = "more than " + std::to_string(REC_MAX_REPLAY_SAMPLES) + " samples";
            return 0;
        } else if (sampleLine(line, &s, &why)) {
            c.rows.push_back(s);
            continue;
        }
        *reason = lineNo(lineNumber) + why;
        return 0;
    }
    // A file that ends right after its seven header lines is accepted, with no rows.
    if (lineNumber < 7) {
        *reason = lineNumber == 0 ? "the file is empty"
                                  : "the header ends at line " + std::to_string(lineNumber);
        return 0;
    }
    *content = std::move(c);
    return 1;
}

int ReadRecFile(const std::string &path, RecFileContent *content, std::string *reason)
{
    std::string text;
    // A recorder file of the most samples that are read is some 30 MB; more is not one.
    constexpr std::size_t MOST = REC_MAX_REPLAY_SAMPLES * 64 + 4096;
    bool tooBig = false;
    if (ReadFilePieces(
            path,
            [&](const char *bytes, std::size_t n) {
                text.append(bytes, n);
                // Asked after each piece, so an oversized file is given up soon after it passes
                // the limit instead of being held whole; the flag then selects the reason below.
                tooBig = text.size() > MOST;
                return !tooBig;
            },
            reason)
        != 0)
        return 0;
    if (tooBig) {
        *reason = "more than " + std::to_string(REC_MAX_REPLAY_SAMPLES) + " samples";
        return 0;
    }
    // The rows grow while the text is still held, so memory can run out in the parse. That becomes
    // a reason and a 0 like other failures, with content untouched.
    try {
        return ParseRecFile(text, content, reason);
    } catch (const std::bad_alloc &) {
        *reason = systemReason(ENOMEM);
        return 0;
    }
}
