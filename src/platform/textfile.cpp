// Array and text files, file information and paths over the standard library.
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

// Reads and writes small files in one go and answers with int codes instead of exceptions for
// failed opens and writes. Numbers go out as one padded line each and come back through a
// hand-written scanner that accepts more separators than the writer uses. Whole-file writes go
// through a temporary file beside the target, while array writes and appends touch the target
// directly. The calls share no state, so they need no order.
int ArrayToFile(const std::string &path, const std::uint32_t *values, int count, int fieldWidth)
{
    // Binary, because the Windows branch writes its own "\r\n"; text mode would make that
    // "\r\r\n".
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return -1;
    char line[32];
    for (int i = 0; i < count; ++i) {
#ifdef _WIN32
        std::snprintf(line, sizeof line, "%*u\r\n", fieldWidth, unsigned(values[i]));
#else
        std::snprintf(line, sizeof line, "%*u\n", fieldWidth, unsigned(values[i]));
#endif
        f << line;
    }
    // Buffered bytes may fail only when they are flushed, so the stream is tested after this.
    f.flush();
    return f ? 0 : -1;
}

int FileToArray(const std::string &path, std::uint32_t *values, int count)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return -1;
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::uint32_t> out;
    out.reserve(count);
    size_t i = 0;
    // Stops at count numbers, so text behind them is never looked at. Runs of separators count as
    // one: "1,,2" gives 1 and 2.
    while (int(out.size()) < count && i < text.size()) {
        char ch = text[i];
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ',' || ch == ';') {
            ++i;
            continue;
        }
        size_t j = i;
        if (text[j] == '-' || text[j] == '+')
            ++j;
        size_t digits = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        // Ten digits are enough for 4294967295 and keep stoll from overflowing. A lone sign ends
        // here too.
        if (j == digits || j - digits > 10)
            return -2; // not a number, or far too wide
        long long v = std::stoll(text.substr(i, j - i));
        // Takes the signed and the unsigned 32-bit range; -1 is stored as 4294967295.
        if (v < -2147483648LL || v > 4294967295LL)
            return -2;
        out.push_back(std::uint32_t(v));
        i = j;
    }
    if (int(out.size()) < count)
        return -2;
    // Copied only when all count numbers were good, so a failure leaves the caller's array
    // untouched.
    std::copy(out.begin(), out.end(), values);
    return 0;
}

int AppendToFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::app);
    if (!f)
        return -1;
    f.write(bytes.data(), std::streamsize(bytes.size()));
    f.flush();
    return f ? 0 : -1;
}

int WriteWholeFile(const std::string &path, const std::string &bytes, std::string *why)
{
    // In the same directory as the target, since a rename cannot cross file systems.
    const std::string temp = path + ".tmp";
    auto fail = [why](int err) {
        if (why)
            *why = std::strerror(err ? err : EIO);
        return -1;
    };
    errno = 0;
    std::FILE *f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return fail(errno);
    int err = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        err = errno ? errno : EIO;
    // A full disk often shows only at the flush or the close.
    if (std::fflush(f) != 0 && !err)
        err = errno ? errno : EIO;
    // Closed even after an earlier error, to release the handle; the first error is the one kept.
    if (std::fclose(f) != 0 && !err)
        err = errno ? errno : EIO;
    if (err) {
        std::remove(temp.c_str());
        return fail(err);
    }
    std::error_code ec;
    fs::rename(temp, path, ec); // replaces an existing file, also where rename alone does not
    if (ec) {
        std::remove(temp.c_str());
        if (why)
            *why = ec.message();
        return -1;
    }
    return 0;
}

// An absolute file wins over dir. "data/" and "a.txt" give "data/a.txt", an empty dir gives
// "./a.txt", and "/" keeps its slash.
std::string MakePathname(const std::string &dir, const std::string &file)
{
    if (fs::path(file).is_absolute())
        return file;
    std::string d = dir.empty() ? "." : dir;
#ifdef _WIN32
    std::replace(d.begin(), d.end(), '\\', '/');
#endif
    if (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (file.empty())
        return d;
    return d.back() == '/' ? d + file : d + '/' + file;
}

int GetFileInfo(const std::string &path, long *size)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (size)
            *size = 0;
        return 0;
    }
    const auto bytes = fs::file_size(path, ec);
    // A file whose size cannot be read still counts as existing, with size 0.
    if (size)
        *size = ec ? 0 : long(bytes);
    return 1;
}

int DeleteFile(const std::string &path)
{
    // Files and links only, never a directory.
    std::error_code ec;
    // Looks at the link and not its target, so a dangling link or one to a directory can be
    // removed.
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st))
        return -1;
    return fs::remove(path, ec) ? 0 : -1;
}
