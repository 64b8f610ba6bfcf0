// Array and text files, file information, deletion and path building: plain standard library,
// paths are byte strings as the system takes them.
#pragma once

#include <cstdint>
#include <string>

// Text array files: one number per line, right-aligned in fieldWidth; replaces the file.
int ArrayToFile(const std::string &path, const std::uint32_t *values, int count, int fieldWidth);
// Reads the first count integers (separated by white space, commas or tabs); values wider than
// 32 bits are rejected. 0 on success, negative when the file cannot be read or holds fewer.
int FileToArray(const std::string &path, std::uint32_t *values, int count);
int AppendToFile(const std::string &path, const std::string &bytes); // 0 on success
// Writes the bytes to path + ".tmp", which replaces path only once it is complete, so a write
// that fails leaves an old file as it was. 0 on success, else -1 and the system's reason.
int WriteWholeFile(const std::string &path, const std::string &bytes, std::string *why);

std::string MakePathname(const std::string &dir, const std::string &file);
int GetFileInfo(const std::string &path, long *size); // 1 exists, 0 not
int DeleteFile(const std::string &path);              // 0 removed, -1 not
