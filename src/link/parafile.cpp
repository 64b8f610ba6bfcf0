// The parameter file: both parameter frames as 30 numbers, exactly as they travel to the
// sensor, so that a set saved from one sensor can be loaded and sent to another.
#include "link/com232.h"
#include "params/params.h"
#include "platform/textfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string file_name;

namespace {

// Splits a file into numbers as it is read, so that a huge file chosen by mistake is turned
// down at its first wrong token instead of being read whole.
class NumberReader
{
public:
    explicit NumberReader(std::uint16_t *numbers)
        : numbers_(numbers)
    {
    }

    bool feed(const char *bytes, std::size_t n)
    {
        for (std::size_t i = 0; i < n && failed_.empty(); ++i)
            take(bytes[i]);
        return failed_.empty();
    }

    bool finish(std::string *reason)
    {
        endToken();
        if (failed_.empty() && count_ < PARAFILE_NUMBERS)
            failed_ = "only " + std::to_string(count_) + " numbers, "
                + std::to_string(PARAFILE_NUMBERS) + " expected";
        if (!failed_.empty()) {
            *reason = failed_;
            return false;
        }
        return true;
    }

private:
    static constexpr std::size_t SHOWN = 12; // characters of a bad token quoted in the reason

    void take(char c)
    {
        // A byte-order mark that an editor put in front of the first number is no token.
        if (bomAt_ < 3) {
            static const char bom[] = "\xEF\xBB\xBF";
            if (c == bom[bomAt_]) {
                ++bomAt_;
                return;
            }
            if (bomAt_ > 0)
                startToken(false); // the start of a mark, then something else
            bomAt_ = 3;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
            endToken();
            if (c == '\n')
                ++line_;
            return;
        }
        if (!inToken_)
            startToken(true);
        if (shown_.size() < SHOWN + 1)
            shown_ += (std::uint8_t(c) < 0x20 || std::uint8_t(c) >= 0x7F) ? '?' : c;
        if (c < '0' || c > '9')
            digits_ = false;
        else if (value_ <= 0xFFFFFFFFull)
            value_ = value_ * 10 + std::uint64_t(c - '0');
        // Nothing more of a token that is already wrong needs reading.
        if (!digits_ && shown_.size() > SHOWN)
            endToken();
    }

    void startToken(bool digits)
    {
        inToken_ = true;
        digits_ = digits;
        value_ = 0;
        shown_ = digits ? "" : "?";
    }

    void endToken()
    {
        if (!inToken_ || !failed_.empty())
            return;
        inToken_ = false;
        if (!digits_) {
            fail(" is not an unsigned integer");
        } else if (value_ > 0xFFFFFFFFull) {
            fail(" is out of range");
        } else if (count_ == PARAFILE_NUMBERS) {
            failed_ = "more than " + std::to_string(PARAFILE_NUMBERS) + " numbers";
        } else {
            // Hand-edited numbers above 65535 keep their low 16 bits, as the sensor word would.
            numbers_[count_++] = std::uint16_t(value_ & 0xFFFF);
        }
    }

    void fail(const char *what)
    {
        std::string shown = shown_.substr(0, SHOWN);
        if (shown_.size() > SHOWN)
            shown += "...";
        failed_ = "line " + std::to_string(line_) + ": '" + shown + "'" + what;
    }

    std::uint16_t *numbers_;
    int count_ = 0;
    int line_ = 1;
    int bomAt_ = 0;
    bool inToken_ = false;
    bool digits_ = true;
    std::uint64_t value_ = 0;
    std::string shown_;
    std::string failed_;
};

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file's name shortened to fit beside other text on the status line: its end is kept,
// where a user tells files apart.
std::string fitName(const std::string &path, std::size_t besides)
{
    std::string name = baseName(path);
    constexpr std::size_t room = BoundedText<72>::capacity;
    constexpr std::size_t least = 12;
    if (besides + name.size() > room && name.size() > least) {
        const std::size_t keep = std::max(least, room > besides ? room - besides : 0) - 3;
        name = "..." + name.substr(name.size() - keep);
    }
    return name;
}

// "TVEXpara.cfg not saved: <reason>"; the reason comes from the system or the reader.
std::string failStatus(const std::string &path, const char *what, const std::string &reason)
{
    const std::string tail = std::string(" ") + what + ": " + reason;
    return fitName(path, tail.size()) + tail;
}

// "TVEXpara.cfg not saved: cannot create a file in /data/ro (Read-only file system)": the
// folder is named first, the system's reason only where it fits, a long folder shortened at
// its front.
std::string folderStatus(const std::string &path, const std::string &folder, const std::string &why)
{
    constexpr std::size_t room = BoundedText<72>::capacity;
    const std::string mid = " not saved: cannot create a file in ";
    const std::string name = fitName(path, mid.size() + 20);
    const std::size_t left = room > name.size() + mid.size() ? room - name.size() - mid.size() : 0;
    std::string shown = folder;
    std::string tail = " (" + why + ")";
    if (shown.size() + tail.size() > left)
        tail.clear();
    if (shown.size() > left)
        shown = "..." + folder.substr(folder.size() - std::min(folder.size(), left - 3));
    return name + mid + shown + tail;
}

std::string doneStatus(const char *what, const std::string &path)
{
    const std::string head = std::string(what) + " ";
    return head + fitName(path, head.size());
}

} // namespace

std::string ParaFileText(const std::uint16_t *numbers)
{
    std::string text;
    char field[16];
    for (int i = 0; i < PARAFILE_NUMBERS; ++i) {
        std::snprintf(field, sizeof field, "%6u", unsigned(numbers[i]));
        text += field;
        text += PARAFILE_EOL;
    }
    return text;
}

int ParseParaFile(const std::string &text, std::uint16_t *numbers, std::string *reason)
{
    std::uint16_t read[PARAFILE_NUMBERS] = {};
    NumberReader reader(read);
    reader.feed(text.data(), text.size());
    if (!reader.finish(reason))
        return 0;
    std::memcpy(numbers, read, sizeof read);
    return 1;
}

int WriteParaFile(
    const std::string &path, const std::uint16_t *numbers, std::string *reason, std::string *folder)
{
    return WriteWholeFile(path, ParaFileText(numbers), reason, folder) == 0 ? 1 : 0;
}

int ReadParaFile(const std::string &path, std::uint16_t *numbers, std::string *reason)
{
    std::uint16_t read[PARAFILE_NUMBERS] = {};
    NumberReader reader(read);
    // A folder, a FIFO or a device is turned down before it is opened; a wrong token ends the
    // reading at once.
    if (ReadFilePieces(
            path, [&reader](const char *bytes, std::size_t n) { return reader.feed(bytes, n); },
            reason)
        != 0)
        return 0;
    if (!reader.finish(reason))
        return 0;
    std::memcpy(numbers, read, sizeof read);
    return 1;
}

int SaveParaSet(const std::string &path)
{
    file_name = path;
    std::uint16_t numbers[PARAFILE_NUMBERS];
    CopyVarsToPP(0);
    std::memcpy(numbers, pp, 15 * sizeof numbers[0]);
    CopyVarsToPP(1);
    std::memcpy(numbers + 15, pp, 15 * sizeof numbers[0]);
    std::string reason, folder;
    if (!WriteParaFile(file_name, numbers, &reason, &folder)) {
        szStatus = folder.empty() ? failStatus(file_name, "not saved", reason)
                                  : folderStatus(file_name, folder, reason);
        ShowStatus(szStatus.str(), STATUS_ERROR);
        return 0;
    }
    szStatus = doneStatus("Parameter-File saved:", file_name);
    ShowStatus(szStatus.str(), STATUS_SUCCESS);
    return 1;
}

int LoadParaSet(const std::string &path)
{
    file_name = path;
    std::uint16_t numbers[PARAFILE_NUMBERS];
    std::string reason;
    if (!ReadParaFile(file_name, numbers, &reason)) {
        szStatus = failStatus(file_name, "not loaded", reason);
        ShowStatus(szStatus.str(), STATUS_ERROR);
        return 0;
    }
    std::memcpy(pp, numbers, 15 * sizeof numbers[0]);
    CopyPPtoVars(0);
    std::memcpy(pp, numbers + 15, 15 * sizeof numbers[0]);
    CopyPPtoVars(1);
    szStatus = doneStatus("Parameter-File loaded:", file_name);
    ShowStatus(szStatus.str(), STATUS_SUCCESS);
    return 1;
}
