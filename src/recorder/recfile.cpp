// The recorder file: its header and sample lines, byte for byte, and its choice on the page.
// The file is Windows-1252 text (µ is the byte 0xB5), fields apart by tabs, lines end "\r\n".
// Every item is its own open-append-close, so a killed program leaves every counted line.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "recorder/recorder.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

std::string rec_fname = "RECORD.DAT";

namespace {

std::string systemReason(int err)
{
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
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// File services

int AppendRecFile(const std::string &path, std::string_view bytes, std::string *why)
{
    errno = 0;
    std::FILE *f = std::fopen(path.c_str(), "ab");
    if (!f) {
        if (why)
            *why = systemReason(errno);
        return 0;
    }
    // Where this append begins, to cut off a line the disk took only in part.
    long begin = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        begin = std::ftell(f);
    errno = 0;
    int err = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        err = errno ? errno : EIO;
    // The bytes usually reach the system only here; a full disk shows at the flush or close.
    if (std::fflush(f) != 0 && !err)
        err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !err)
        err = errno ? errno : EIO;
    if (!err)
        return 1;
    if (begin >= 0) {
        std::error_code ec;
        std::filesystem::resize_file(path, std::uintmax_t(begin), ec);
    }
    if (why)
        *why = systemReason(err);
    return 0;
}

int RemoveRecFile(const std::string &path, std::string *why)
{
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
    const auto offset = std::int32_t(v.offsetWord - std::uint32_t(YOFFSET));
    const auto slope = float(double(v.slopeWord) / 1024.0);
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
    const std::size_t fixed = head.size() + 2 + why.size();
    if (fixed + shown.size() > room) {
        // The end of the path names the file; its front gives way.
        const std::size_t keep = room > fixed + 3 ? room - fixed - 3 : 0;
        shown = "..." + path.substr(path.size() - std::min(keep, path.size()));
    }
    return (head + shown + ": " + why).substr(0, room);
}

std::string RecWriteErrorBox(const std::string &path, const std::string &why)
{
    return "DATA-REC. WRITE ERROR - " + baseName(path) + ": " + why;
}

// ---------------------------------------------------------------------------------------------
// Writing the file

int writeFileHeader(std::uint16_t mode, std::string *why)
{
    RecHeaderValues v;
    v.date = DateStr();
    v.time = TimeStr();
    GetCtrlVal(pRec, REC_NUMinctime, &v.increment);
    GetCtrlVal(pRec, REC_NUMsample, &v.samples);
    v.slopeWord = ParamU32(30);
    v.offsetWord = ParamU32(32);
    v.mode = mode;
    for (const std::string &item : RecHeaderItems(v))
        if (!AppendRecFile(rec_fname, item, why))
            return 0;
    return 1;
}

int AppendSampleLine(std::int32_t mvalue, std::int32_t ledge, std::int32_t redge,
    std::int32_t edges, std::int32_t um, std::string *why)
{
    return AppendRecFile(rec_fname, RecSampleLine(mvalue, ledge, redge, edges, um), why);
}

// ---------------------------------------------------------------------------------------------
// The file choice

int CC_PICBTNrecfile(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    FileSelectRequest req;
    req.defaultDir = proj_dir;
    req.defaultFile = "RECORD.DAT";
    req.filter = "*.dat";
    req.title = "T-VEX-Series Recorder-File:";
    req.buttonLabel = VAL_OK_BUTTON;
    req.restrictDir = false;
    req.restrictExt = true;
    req.allowCancel = true;
    req.allowMakeDir = true;
    std::string chosen;
    const int r = FileSelectPopup(req, &chosen);
    if (r == 0)
        return 0; // cancelled
    rec_fname = chosen;
    if (r == 1) {
        // Declined, the path is kept all the same: START asks again before it overwrites.
        if (ConfirmPopup("ATTENTION!", "Output-File already exist! - Overwrite ?") != 1)
            return 0;
        RemoveRecFile(rec_fname, nullptr);
    }
    SetCtrlVal(pRec, REC_FILENAME, rec_fname);
    return 0;
}
