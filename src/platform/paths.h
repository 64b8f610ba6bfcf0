// Where the program finds its own files and where the user's files go, and the program icon.
#pragma once

#include <string>

// Folder of the running program's executable.
std::string GetProgramDir();
// Where an installed program's own files lie: ../share/tvex-razud beside programDir.
std::string GetSharedResourceDir(const std::string &programDir);
// Folder holding the program's own file `name` (panel resource, logo): programDir itself when
// the file lies there, else the shared resource folder when it lies there, else "".
std::string FindResourceDir(const std::string &programDir, const std::string &name);
// "" when path is a file the program can read; otherwise what is wrong with it.
std::string CheckReadableFile(const std::string &path);
// 1 when a file can be created in dir, else 0. Tried for real, because permission bits do not
// stop root and a read-only mount stops everyone.
int IsDirWritable(const std::string &dir);
// The user's documents folder (the home folder where the platform knows none or it cannot be
// made), created if missing.
std::string GetDocumentsDir();
// The program icon for every window, from the icon files beside the program
// (../share/icons/hicolor), else from the icon theme.
void SetProgramIcon();
