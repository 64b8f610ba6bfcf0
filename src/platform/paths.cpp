// Program and user folders over Qt Core and Gui.
#include "platform/paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// Answers questions about folders and files by asking the file system at each call; nothing is
// remembered between calls. Paths enter and leave as strings in the local 8-bit encoding, and this
// pair of helpers converts them to and from Qt's own strings. The program folder and the icon
// search come from QCoreApplication, so the application object must exist before they are used.
QString fromLocal(const std::string &s) { return QString::fromLocal8Bit(s.c_str()); }
std::string toLocal(const QString &s) { return s.toLocal8Bit().toStdString(); }

constexpr const char *ICON_NAME = "tvex-razud";

} // namespace

std::string GetProgramDir() { return toLocal(QCoreApplication::applicationDirPath()); }

std::string GetSharedResourceDir(const std::string &programDir)
{
    // Purely textual: /opt/x/bin gives /opt/x/share/tvex-razud, whether or not that folder exists.
    return toLocal(QDir::cleanPath(QDir(fromLocal(programDir)).filePath("../share/tvex-razud")));
}

std::string FindResourceDir(const std::string &programDir, const std::string &name)
{
    // The order decides: a file beside the program wins over the installed one.
    for (const std::string &dir : { programDir, GetSharedResourceDir(programDir) })
        if (QFileInfo::exists(QDir(fromLocal(dir)).filePath(fromLocal(name))))
            return dir;
    return {};
}

std::string CheckReadableFile(const std::string &path)
{
    const QFileInfo info(fromLocal(path));
    if (!info.exists())
        return "missing";
    if (info.isDir())
        return "a folder stands in its place";
    if (!info.isFile())
        return "not a regular file";
    QFile f(info.filePath());
    // Opening is the real test of access; the file closes again when f goes out of scope.
    if (!f.open(QIODevice::ReadOnly))
        return "cannot be read (" + toLocal(f.errorString()) + ")";
    return {};
}

int IsDirWritable(const std::string &dir)
{
    const QString d = fromLocal(dir);
    if (d.isEmpty() || !QFileInfo(d).isDir())
        return 0;
    QTemporaryFile probe(QDir(d).filePath(".tvex-razud-write-XXXXXX"));
    return probe.open() ? 1 : 0; // removed again when probe goes
}

std::string GetDocumentsDir()
{
    const QString home = QDir::homePath();
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath also succeeds when the folder is already there, so only a real failure falls back to
    // home.
    if (docs.isEmpty() || !QDir().mkpath(docs))
        docs = home;
    return toLocal(QDir::cleanPath(docs));
}

void SetProgramIcon()
{
    QIcon icon;
    const QDir hicolor(QCoreApplication::applicationDirPath() + "/../share/icons/hicolor");
    for (const QString &size : hicolor.entryList({ "*x*" }, QDir::Dirs)) {
        // A size folder 48x48 leads to 48x48/apps/tvex-razud.png.
        const QString png = hicolor.filePath(size + "/apps/" + ICON_NAME + ".png");
        if (QFileInfo::exists(png))
            icon.addFile(png);
    }
    if (icon.isNull())
        icon = QIcon::fromTheme(ICON_NAME);
    QApplication::setWindowIcon(icon);
}
