// Array and text files, file information and paths over the standard library; on POSIX systems
// the files a user chooses go through the system's own calls, which alone can tell a FIFO or a
// device from a file without blocking on it and flush a file and its folder to disk.
#include "platform/textfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <io.h>
#include <random>
#endif

namespace fs = std::filesystem;

namespace {

// Reads, replaces, appends to and inspects files, reporting failure by return code and, where the
// caller passes a string, a readable reason. Whole-file reads run through ReadFilePieces, which
// FileToArray feeds into a small tokenizer, and whole-file writes through WriteWholeFile, which
// fills a temporary file beside the target and renames it into place. Appending keeps state in an
// AppendFile: opening records which file the path named, an append first checks that the path
// still names it, and closing resets the record. The POSIX branches share helpers that refuse
// anything but a regular file, retry interrupted calls and close descriptors on early returns.
int fail(std::string *why, int err)
{
    // The caller may pass null when only the -1 matters. A code of 0 would give a message that
    // reads like success, so it becomes EIO.
    if (why)
        *why = std::strerror(err ? err : EIO);
    return -1;
}

// For reasons that no errno value describes. It returns -1 like the other overload, so a failure
// path can set the reason and leave in one statement.
int fail(std::string *why, const char *text)
{
    if (why)
        *why = text;
    return -1;
}

std::string parentOf(const std::string &path)
{
    // A bare name such as "a.txt" has an empty parent, which no call could open as a folder, so it
    // becomes "."; "logs/a.txt" gives "logs".
    const fs::path parent = fs::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

#ifndef _WIN32

// Expects a mode already known not to be a regular file; the last line catches whatever kind is
// left. The texts are literals, so the pointer stays valid.
const char *notAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder, not a file";
    if (S_ISFIFO(mode))
        return "a FIFO, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a file";
    if (S_ISSOCK(mode))
        return "a socket, not a file";
    return "not a regular file";
}

// Owns one descriptor and closes it at the end of the scope, which covers the early returns and
// exceptions of the functions below. A negative value means nothing is owned.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same number twice, and by then the number could belong to another
    // file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor does nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Opens a regular file without waiting on it: O_NONBLOCK keeps open from blocking when the path
// became a FIFO after the stat, and fstat then tells what was opened.
int openRegular(const std::string &path, int flags, std::string *why, struct stat *st)
{
    struct stat before
    {
    };
    const bool existed = ::stat(path.c_str(), &before) == 0;
    // A missing path is an error only when the flags do not ask for it to be created.
    if (!existed && !(flags & O_CREAT))
        return fail(why, errno);
    if (existed && !S_ISREG(before.st_mode))
        return fail(why, notAFile(before.st_mode));
    int fd = -1;
    // A signal can interrupt open before it finishes; EINTR means try again, not failure. The mode
    // 0666 matters only for a file made here, and the umask still narrows it.
    do
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(why, errno);
    // From here a failing return closes the descriptor. The errno argument is evaluated before
    // that close runs, so the close cannot change the reason reported.
    Descriptor d(fd);
    if (::fstat(fd, st) != 0)
        return fail(why, errno);
    if (!S_ISREG(st->st_mode))
        return fail(why, notAFile(st->st_mode));
    // O_NONBLOCK was needed only for the open itself, so it is taken off and later reads and
    // writes behave as usual. If the flags cannot be read, they stay as they are.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return d.release();
}

// Loops because write may take only part of the bytes: of 10 bytes with 4 taken, the next round
// starts 4 further on with 6 left. With n at 0 it succeeds without a call. On failure *err holds
// the reason, and some bytes may already be in the file.
bool writeAll(int fd, const char *bytes, std::size_t n, int *err)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, bytes, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        // No progress and no error would loop forever, so it counts as an I/O error.
        if (w == 0) {
            *err = EIO;
            return false;
        }
        bytes += w;
        n -= std::size_t(w);
    }
    return true;
}

void syncFolder(const std::string &dir)
{
    // Not every file system syncs a folder; the rename is then as safe as it gets there.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The file a chain of symbolic links ends at (the path itself when it is none); the end may not
// exist yet.
int linkTarget(const std::string &path, std::string *target, std::string *why)
{
    std::string at = path;
    // The hop limit ends a loop of links, such as a pointing to b and b back to a, which then
    // fails with ELOOP.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st
        {
        };
        // A failing lstat ends the walk as well, because the last link may name a file still to be
        // created. Other errors show up when the caller uses the path.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return 0;
        }
        // Some file systems report a size of 0 for a link, hence the 255 to fall back on. For a
        // size of 10 the buffer has 12 bytes and readlink may fill 11.
        std::vector<char> buf(std::size_t(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size() - 1);
        if (n < 0)
            return fail(why, errno);
        // readlink adds no terminating zero, so the length comes from its result.
        const std::string to(buf.data(), std::size_t(n));
        // A relative link counts from the folder that holds the link, not from the working
        // directory: "/a/b" pointing to "../c" becomes "/a/../c".
        at = (!to.empty() && to[0] == '/') ? to : (fs::path(parentOf(at)) / to).string();
    }
    return fail(why, ELOOP);
}

#endif

} // namespace

int ReadFilePieces(const std::string &path, const FilePieceFn &take, std::string *why)
{
    // The take callback and the buffer can throw; the handlers at the end turn that into -1 with a
    // reason.
    try {
#ifndef _WIN32
        struct stat st
        {
        };
        const int fd = openRegular(path, O_RDONLY, why, &st);
        if (fd < 0)
            return -1;
        Descriptor d(fd);
        std::vector<char> buf(65536);
        // A piece holds at most 65536 bytes and may end anywhere, even inside a number, so take
        // has to carry unfinished text over to the next call.
        for (;;) {
            const ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return fail(why, errno);
            }
            // A reader that has seen enough is no error: false from take gives 0, just like the
            // end of the file. An empty file never calls take.
            if (n == 0 || !take(buf.data(), std::size_t(n)))
                return 0;
        }
#else
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (ec)
            return fail(why, ec.value());
        if (fs::is_directory(st))
            return fail(why, "a folder, not a file");
        if (!fs::is_regular_file(st))
            return fail(why, "not a regular file");
        std::FILE *f = std::fopen(path.c_str(), "rb");
        if (!f)
            return fail(why, errno);
        std::vector<char> buf(65536);
        std::size_t n = 0;
        bool more = true;
        while (more && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            more = take(buf.data(), n);
        // fread returns 0 both at the end and on an error, and only ferror tells them apart. It
        // has to be asked before fclose.
        const bool bad = std::ferror(f) != 0;
        std::fclose(f);
        return bad ? fail(why, EIO) : 0;
#endif
    } catch (const std::bad_alloc &) {
        return fail(why, ENOMEM);
    } catch (...) {
        return fail(why, EIO);
    }
}

// Builds the whole text in memory and hands it over in one piece, so a failure leaves an existing
// file unchanged. With a width of 6, the value 42 becomes four spaces, "42" and the line end; a
// number wider than the field is not cut to it. A count of 0 writes an empty file.
int ArrayToFile(const std::string &path, const std::uint32_t *values, int count, int fieldWidth)
{
    std::string text;
    char line[32];
    for (int i = 0; i < count; ++i) {
#ifdef _WIN32
        std::snprintf(line, sizeof line, "%*u\r\n", fieldWidth, unsigned(values[i]));
#else
        std::snprintf(line, sizeof line, "%*u\n", fieldWidth, unsigned(values[i]));
#endif
        text += line;
    }
    return WriteWholeFile(path, text, nullptr);
}

// Collects the numbers in a vector first and copies them only on full success, so values is
// untouched when the result is -1 or -2. Reading stops at the count-th number and what follows it
// is not checked.
int FileToArray(const std::string &path, std::uint32_t *values, int count)
{
    std::vector<std::uint32_t> out;
    out.reserve(std::size_t(std::max(count, 0)));
    // Lives outside the piece callback because a number may be split between two pieces: "12" at
    // the end of one and "34 " at the start of the next give 1234.
    std::string token;
    bool bad = false;
    // A token is at most a sign and ten digits; anything longer is no 32-bit value.
    const auto endToken = [&]() {
        // Empty tokens come from separators in a row, such as a comma and a space, and are
        // skipped.
        if (token.empty() || bad)
            return;
        std::size_t j = (token[0] == '-' || token[0] == '+') ? 1 : 0;
        // A sign alone, or anything but digits after it, makes the whole file bad.
        if (j == token.size() || !std::all_of(token.begin() + long(j), token.end(), [](char c) {
                return c >= '0' && c <= '9';
            })) {
            bad = true;
            return;
        }
        long long v = 0;
        for (; j < token.size(); ++j)
            v = v * 10 + (token[j] - '0');
        if (token[0] == '-')
            v = -v;
        // Accepts the signed and the unsigned 32-bit range together. Negative values wrap when
        // stored: -1 becomes 4294967295. At most 11 characters reach this point, so the long long
        // cannot overflow.
        if (v < -2147483648LL || v > 4294967295LL) {
            bad = true;
            return;
        }
        out.push_back(std::uint32_t(v));
        token.clear();
    };
    const int rc = ReadFilePieces(
        path,
        [&](const char *bytes, std::size_t n) {
            for (std::size_t i = 0; i < n && !bad && int(out.size()) < count; ++i) {
                const char ch = bytes[i];
                if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ',' || ch == ';') {
                    endToken();
                    continue;
                }
                token.push_back(ch);
                if (token.size() > 11)
                    bad = true;
            }
            return !bad && int(out.size()) < count;
        },
        nullptr);
    if (rc != 0)
        return -1;
    // The last number may end at the end of the file with no separator behind it, so it is still
    // waiting in token.
    if (int(out.size()) < count)
        endToken();
    if (bad || int(out.size()) < count)
        return -2;
    std::copy(out.begin(), out.end(), values);
    return 0;
}

int AppendToFile(const std::string &path, const std::string &bytes)
{
    AppendFile f;
    if (OpenAppendFile(&f, path, nullptr) != 0)
        return -1;
    const int rc = AppendToOpenFile(&f, bytes, nullptr);
    CloseAppendFile(&f);
    return rc;
}

int WriteWholeFile(
    const std::string &path, const std::string &bytes, std::string *why, std::string *folder)
{
    try {
#ifndef _WIN32
        // The link is resolved first because rename would replace the link itself instead of the
        // file it points to.
        std::string target;
        if (linkTarget(path, &target, why) != 0)
            return -1;
        struct stat old
        {
        };
        const bool existed = ::stat(target.c_str(), &old) == 0;
        if (existed && !S_ISREG(old.st_mode))
            return fail(why, notAFile(old.st_mode));
        const std::string dir = parentOf(target);
        // The temporary file sits in the target's own folder because rename cannot move a file
        // between file systems. For "data/a.txt" the pattern is "data/.a.txt.XXXXXX", and mkostemp
        // replaces the six X in place.
        std::string temp
            = (fs::path(dir) / ("." + fs::path(target).filename().string())).string() + ".XXXXXX";
        const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            // Saved before the assignment to *folder, which may allocate and change errno.
            const int err = errno;
            if (folder)
                *folder = dir;
            return fail(why, err);
        }
        Descriptor d(fd);
        // The new file takes the old one's permissions, or those a newly made file gets.
        if (existed) {
            // Only root may give the file back to its owner; a failure keeps root's own.
            if (::geteuid() == 0) {
                // The owner is set before the mode because changing it can clear the set-user-ID
                // and set-group-ID bits, which the fchmod below puts back.
                [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
            }
            ::fchmod(fd, old.st_mode & 07777);
        } else {
            // The umask can be read only by setting it, so it is swapped out and straight back.
            // mkostemp makes a file private to its user; with a mask of 022 the mode becomes 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
        int err = 0;
        bool ok = writeAll(fd, bytes.data(), bytes.size(), &err);
        // Without this flush a crash could leave the new name on a file whose content never
        // reached the disk.
        if (ok && ::fsync(fd) != 0) {
            err = errno;
            ok = false;
        }
        // close can still report a failed write, so its result counts. Releasing first keeps the
        // destructor from closing the number a second time.
        if (ok && ::close(d.release()) != 0) {
            err = errno;
            ok = false;
        }
        if (!ok) {
            ::unlink(temp.c_str());
            return fail(why, err);
        }
        syncFolder(dir);
        // rename swaps the files in one step: other programs see the old content or the new, not a
        // mixture.
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            err = errno;
            ::unlink(temp.c_str());
            return fail(why, err);
        }
        syncFolder(dir);
        return 0;
#else
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        if (!ec && fs::exists(st) && !fs::is_regular_file(st))
            return fail(why, fs::is_directory(st) ? "a folder, not a file" : "not a regular file");
        const std::string dir = parentOf(path);
        std::FILE *f = nullptr;
        std::string temp;
        std::random_device rd;
        // The x in the mode makes fopen fail on an existing file, so nothing is overwritten. Only
        // a name already taken is worth another try; other errors end the loop at once.
        for (int tries = 0; tries < 100 && !f; ++tries) {
            char tag[16];
            std::snprintf(tag, sizeof tag, ".%08x", unsigned(rd()));
            temp = (fs::path(dir) / ("." + fs::path(path).filename().string() + tag)).string();
            errno = 0;
            f = std::fopen(temp.c_str(), "wbx");
            if (!f && errno != EEXIST)
                break;
        }
        if (!f) {
            const int err = errno;
            if (folder)
                *folder = dir;
            return fail(why, err);
        }
        // The first error is kept, since later calls often fail only because of it. fclose runs in
        // every case, as an open file could not be removed or renamed here.
        int err = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            err = errno ? errno : EIO;
        if (std::fflush(f) != 0 && !err)
            err = errno ? errno : EIO;
        if (std::fclose(f) != 0 && !err)
            err = errno ? errno : EIO;
        if (err) {
            std::remove(temp.c_str());
            return fail(why, err);
        }
        fs::rename(temp, path, ec);
        if (ec) {
            std::remove(temp.c_str());
            return fail(why, ec.value());
        }
        return 0;
#endif
    } catch (const std::bad_alloc &) {
        return fail(why, ENOMEM);
    } catch (...) {
        return fail(why, EIO);
    }
}

int OpenAppendFile(AppendFile *file, const std::string &path, std::string *why)
{
    // Closes what the record still holds, so it must be initialised beforehand, at least with its
    // defaults. If opening then fails, the record stays closed.
    CloseAppendFile(file);
#ifndef _WIN32
    struct stat st
    {
    };
    const int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, why, &st);
    if (fd < 0)
        return -1;
    file->fd = fd;
    // Device and inode together identify a file, since inode numbers repeat between file systems.
    // CheckAppendFile compares them later.
    file->device = std::uint64_t(st.st_dev);
    file->inode = std::uint64_t(st.st_ino);
#else
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!ec && fs::exists(st) && !fs::is_regular_file(st))
        return fail(why, fs::is_directory(st) ? "a folder, not a file" : "not a regular file");
    std::FILE *f = std::fopen(path.c_str(), "ab");
    if (!f)
        return fail(why, errno);
    file->stream = f;
#endif
    file->path = path;
    return 0;
}

int CheckAppendFile(const AppendFile &file, std::string *why)
{
#ifndef _WIN32
    if (file.fd < 0)
        return fail(why, EBADF);
    struct stat st
    {
    };
    // Looks up the path anew instead of asking the descriptor, which would go on working after the
    // file was deleted or renamed.
    if (::stat(file.path.c_str(), &st) != 0)
        return errno == ENOENT ? fail(why, "no longer there (deleted or renamed)")
                               : fail(why, errno);
    if (std::uint64_t(st.st_dev) != file.device || std::uint64_t(st.st_ino) != file.inode)
        return fail(why, "replaced by another file");
#else
    if (!file.stream)
        return fail(why, EBADF);
    std::error_code ec;
    if (!fs::exists(file.path, ec))
        return fail(why, "no longer there (deleted or renamed)");
#endif
    return 0;
}

int AppendToOpenFile(AppendFile *file, std::string_view bytes, std::string *why)
{
    if (CheckAppendFile(*file, why) != 0)
        return -1;
#ifndef _WIN32
    // Where this append begins, to cut off a line the disk took only in part.
    const off_t begin = ::lseek(file->fd, 0, SEEK_END);
    int err = 0;
    if (writeAll(file->fd, bytes.data(), bytes.size(), &err))
        return 0;
    // If the file had 100 bytes and only 40 of 60 new ones were taken, it is cut back to 100. The
    // reason is already in err, so the cut cannot replace it.
    if (begin >= 0) {
        // Should the cut fail too, the reason below still says what went wrong.
        [[maybe_unused]] const int cut = ::ftruncate(file->fd, begin);
    }
    return fail(why, err);
#else
    auto *f = static_cast<std::FILE *>(file->stream);
    const long begin = std::ftell(f);
    int err = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        err = errno ? errno : EIO;
    if (std::fflush(f) != 0 && !err)
        err = errno ? errno : EIO;
    if (!err)
        return 0;
    if (begin >= 0) {
        std::error_code ec;
        fs::resize_file(file->path, std::uintmax_t(begin), ec);
    }
    return fail(why, err);
#endif
}

// Resets the record to its defaults, so closing twice does no harm and a later append fails with
// EBADF until the file is opened again.
void CloseAppendFile(AppendFile *file)
{
#ifndef _WIN32
    if (file->fd >= 0)
        ::close(file->fd);
#else
    if (file->stream)
        std::fclose(static_cast<std::FILE *>(file->stream));
#endif
    *file = AppendFile {};
}

std::string MakePathname(const std::string &dir, const std::string &file)
{
    // An absolute file name wins and dir is ignored.
    if (fs::path(file).is_absolute())
        return file;
    std::string d = dir.empty() ? "." : dir;
#ifdef _WIN32
    std::replace(d.begin(), d.end(), '\\', '/');
#endif
    // Drops one trailing slash but keeps the root: "data/" and "a.txt" give "data/a.txt", while
    // "/" and "a.txt" give "/a.txt".
    if (d.size() > 1 && d.back() == '/')
        d.pop_back();
    if (file.empty())
        return d;
    return d.back() == '/' ? d + file : d + '/' + file;
}

// Follows links and counts only regular files, so a folder gives 0. When the file exists but its
// size cannot be read, the result is still 1 with a size of 0.
int GetFileInfo(const std::string &path, long *size)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        if (size)
            *size = 0;
        return 0;
    }
    const auto bytes = fs::file_size(path, ec);
    if (size)
        *size = ec ? 0 : long(bytes);
    return 1;
}

int DeleteFile(const std::string &path)
{
    // Files and links only, never a directory.
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder is removed as a link, and one
    // whose target is gone can be removed too.
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st) || fs::is_directory(st))
        return -1;
    return fs::remove(path, ec) ? 0 : -1;
}

bool StderrIsTerminal()
{
#ifndef _WIN32
    return isatty(STDERR_FILENO) != 0;
#else
    return _isatty(2) != 0;
#endif
}
