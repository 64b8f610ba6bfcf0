// Array and text files, file information, deletion and path building: plain standard library
// (with the system's own file calls where only they can tell a file from a FIFO or a device),
// paths are byte strings as the system takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Text array files: one number per line, right-aligned in fieldWidth; replaces the file the way
// WriteWholeFile does.
int ArrayToFile(const std::string &path, const std::uint32_t *values, int count, int fieldWidth);
// Reads the first count integers (separated by white space, commas or tabs); values wider than
// 32 bits are rejected. 0 on success, -1 when the file cannot be read (or is no regular file),
// -2 when it holds fewer or something that is not a number.
int FileToArray(const std::string &path, std::uint32_t *values, int count);
int AppendToFile(const std::string &path, const std::string &bytes); // 0 on success

// Reading a file a user chose. Only a regular file is opened: a folder, a FIFO or a device is
// turned down before anything could block on it, and checked again on the opened file. The
// bytes go to take piece by piece until the end or until take returns false. 0 when read;
// -1 with the reason in *why. No exception leaves it.
using FilePieceFn = std::function<bool(const char *bytes, std::size_t n)>;
int ReadFilePieces(const std::string &path, const FilePieceFn &take, std::string *why);

// Replaces path with the bytes safely. A symbolic link is written through to its target. The new
// content goes to a temporary file of a unique name beside the target (a user's NAME.tmp is never
// touched), is flushed to disk, and only then renamed over the target, the folder flushed before
// and after; a write that fails leaves an old file as it was. 0 on success, else -1 with the
// reason in *why; when the folder takes no new file, *folder (if given) names it.
int WriteWholeFile(const std::string &path, const std::string &bytes, std::string *why,
    std::string *folder = nullptr);

// A file kept open for appending while a recording runs: one descriptor, every append goes to
// the system at once (nothing waits in a buffer of ours), and before each append the path is
// checked to still name the same file, so a file deleted, renamed or replaced meanwhile is
// noticed instead of written on unseen.
struct AppendFile
{
    int fd = -1;
    std::uint64_t device = 0, inode = 0; // the file the path named when it was opened
    std::string path;
    void *stream = nullptr; // where no descriptors are used
};
// Opens (creates when missing) path for appending; refuses what is not a regular file without
// blocking. 0 on success, else -1 and the reason.
int OpenAppendFile(AppendFile *file, const std::string &path, std::string *why);
// Appends every byte or none: a part the system took is cut off again. 0 on success, else -1 and
// the reason (the file gone or replaced is a reason too).
int AppendToOpenFile(AppendFile *file, std::string_view bytes, std::string *why);
// 0 while the path still names the opened file, else -1 and the reason.
int CheckAppendFile(const AppendFile &file, std::string *why);
void CloseAppendFile(AppendFile *file);

std::string MakePathname(const std::string &dir, const std::string &file);
int GetFileInfo(const std::string &path, long *size); // 1 exists, 0 not
int DeleteFile(const std::string &path);              // 0 removed, -1 not

// Standard error is a terminal (a progress bar can be drawn there), not a file or a pipe.
bool StderrIsTerminal();
