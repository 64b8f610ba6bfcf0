// Where the program finds its own files and where the user's files go (proj_dir), and the
// program icon.
#include "missing_device.h"
#include "platform/panels.h"
#include "platform/paths.h"
#include "platform/rs232.h"
#include "shell/shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

std::string local(const QString &s) { return s.toLocal8Bit().toStdString(); }
QString fromLocal(const std::string &s) { return QString::fromLocal8Bit(s.c_str()); }

void writeFile(const QString &path, const QByteArray &bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << local(path);
    f.write(bytes);
}

// A home of its own for the test: HOME and the XDG folders point into a temporary folder.
class TempHome
{
public:
    TempHome()
    {
        for (const char *v : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            saved_[v] = qgetenv(v);
        qputenv("HOME", dir_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (dir_.path() + "/.cache").toLocal8Bit());
    }
    ~TempHome()
    {
        for (const auto &[name, value] : saved_)
            value.isNull() ? qunsetenv(name.c_str()) : qputenv(name.c_str(), value);
    }
    QString path() const { return dir_.path(); }
    // The desktop's own name for the documents folder, as a localised desktop sets it.
    void setDocumentsName(const QString &name)
    {
        QDir(path()).mkpath(".config");
        writeFile(path() + "/.config/user-dirs.dirs",
            ("XDG_DOCUMENTS_DIR=\"$HOME/" + name + "\"\n").toUtf8());
    }

private:
    QTemporaryDir dir_;
    std::map<std::string, QByteArray> saved_;
};

// A copy of the program's folder: the panel resource and the logo.
void copyProgramFiles(const QString &dir)
{
    for (const char *f : { UIR_FILE, "ov.bmp" })
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/" + f, dir + "/" + f));
}

// Starts the program as if it lived in programDir and returns proj_dir (and REC_FILENAME).
std::string startedProjDir(const QString &programDir, std::string *recFile = nullptr)
{
    SetProjectDir(local(programDir));
    SetComPorts({ { missingDevice(), "missing" } });
    SetPopupHooks({});
    std::string dir;
    EXPECT_EQ(0, LoadPanels());
    if (pPA > 0) {
        StartProgram();
        dir = proj_dir;
        if (recFile)
            GetCtrlVal(pRec, REC_FILENAME, recFile);
        EndProgram(); // the close question is a test of its own
    }
    DiscardPanels();
    SetProjectDir("");
    return dir;
}

TEST(Paths, AFolderIsWritableOnlyWhenAFileCanBeMadeThere)
{
    QTemporaryDir tmp;
    writeFile(tmp.filePath("plain-file"));
    struct Case
    {
        const char *name;
        QString dir;
        int writable;
    } cases[] = {
        { "a temporary folder", tmp.path(), 1 },
        // stops root as well, whom permission bits do not stop
        { "a folder under a regular file", tmp.filePath("plain-file/sub"), 0 },
        { "a regular file", tmp.filePath("plain-file"), 0 },
        { "a missing folder", tmp.filePath("missing"), 0 },
        { "no folder at all", "", 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.writable, IsDirWritable(local(c.dir)));
    }
    EXPECT_EQ(QStringList { "plain-file" },
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "the probe file is removed again";
}

TEST(Paths, ResourcesBesideTheProgramComeBeforeTheSharedFolder)
{
    QTemporaryDir root;
    const QString bin = root.filePath("bin"), share = root.filePath("share/tvex-razud");
    QDir().mkpath(bin);
    QDir().mkpath(share);
    EXPECT_EQ(local(share), GetSharedResourceDir(local(bin)));
    EXPECT_EQ("", FindResourceDir(local(bin), UIR_FILE)) << "in neither place";
    writeFile(share + "/" + UIR_FILE);
    EXPECT_EQ(local(share), FindResourceDir(local(bin), UIR_FILE)) << "installed layout";
    writeFile(bin + "/" + UIR_FILE);
    EXPECT_EQ(local(bin), FindResourceDir(local(bin), UIR_FILE)) << "beside the program first";
}

TEST(Paths, DocumentsFolderIsTheDesktopsOwnAndIsMadeWhenMissing)
{
    TempHome home;
    home.setDocumentsName("Dokumente");
    const QString docs = home.path() + "/Dokumente";
    EXPECT_FALSE(QFileInfo::exists(docs));
    EXPECT_EQ(local(docs), GetDocumentsDir());
    EXPECT_TRUE(QFileInfo(docs).isDir());
}

TEST(Paths, WithoutAUsableDocumentsFolderTheHomeFolderServes)
{
    TempHome home;
    writeFile(home.path() + "/Documents"); // a file where the folder would be
    EXPECT_EQ(local(home.path()), GetDocumentsDir());
}

TEST(Paths, WindowsCarryTheProgramIconInEverySize)
{
    QApplication::setWindowIcon(QIcon());
    SetProgramIcon();
    const QList<QSize> sizes = QApplication::windowIcon().availableSizes();
    for (int s : { 16, 22, 24, 32, 48, 64, 128, 256 })
        EXPECT_TRUE(sizes.contains(QSize(s, s))) << s << " px";
    EXPECT_FALSE(QApplication::windowIcon().pixmap(48).toImage().isNull());
}

TEST(ProjectDir, AWritableProgramFolderKeepsTheFiles)
{
    TempHome home;
    QTemporaryDir program;
    copyProgramFiles(program.path());
    EXPECT_EQ(local(program.path()), startedProjDir(program.path()));
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Documents")) << "nothing made elsewhere";
}

// The check of the read-only case, run where the folder really cannot be written.
void expectFilesInDocuments(const QString &programDir, const QString &home)
{
    ASSERT_EQ(0, IsDirWritable(local(programDir))) << "the program folder must be read-only";
    std::string recFile;
    const std::string dir = startedProjDir(programDir, &recFile);
    EXPECT_EQ(local(home + "/Dokumente"), dir);
    EXPECT_TRUE(QFileInfo(home + "/Dokumente").isDir());
    // The resource holds the bare name; the recorder page's initial state puts proj_dir before it.
    if (QFileInfo(fromLocal(recFile)).isAbsolute()) {
        EXPECT_EQ(local(home + "/Dokumente"), local(QFileInfo(fromLocal(recFile)).absolutePath()));
    }
}

TEST(ProjectDir, AReadOnlyProgramFolderSendsTheFilesToTheDocumentsFolder)
{
    if (const QByteArray inner = qgetenv("TVEX_READONLY_PROGRAM_DIR"); !inner.isEmpty()) {
        expectFilesInDocuments(QString::fromLocal8Bit(inner), QDir::homePath());
        return;
    }
    TempHome home;
    home.setDocumentsName("Dokumente");
    QTemporaryDir tmp;
    const QString program = tmp.filePath("program");
    QDir().mkpath(program);
    copyProgramFiles(program);

    // Permission bits suffice for everyone but root.
    const auto perms = QFile::permissions(program);
    QFile::setPermissions(program,
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::ExeOther);
    const bool bitsHold = !IsDirWritable(local(program));
    if (bitsHold)
        expectFilesInDocuments(program, home.path());
    QFile::setPermissions(program, perms);
    if (bitsHold)
        return;

    // Root: run this test again in a mount namespace of its own, with the folder bound
    // read-only onto itself.
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter
        = QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
    const QString bindReadOnly = "mount --bind -o ro \"$1\" \"$1\" && exec \"$2\" \"$3\"";
    const QStringList shell = { "sh", "-c", bindReadOnly, "sh", program,
        QCoreApplication::applicationFilePath(), filter };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TVEX_READONLY_PROGRAM_DIR", program);
    for (const QStringList &unshare :
        { QStringList { "--mount" }, QStringList { "--user", "--map-root-user", "--mount" } }) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("unshare", unshare + shell);
        if (!p.waitForFinished(60000)) {
            p.kill();
            FAIL() << "the read-only run did not end";
        }
        const QByteArray out = p.readAll();
        if (!out.contains("[ RUN      ]"))
            continue; // no mount namespace this way; try the next
        EXPECT_EQ(0, p.exitCode()) << out.toStdString();
        EXPECT_TRUE(out.contains("[       OK ]")) << out.toStdString();
        return;
    }
    GTEST_SKIP() << "no read-only folder can be made here: permission bits do not stop root "
                    "and neither unshare --mount nor a user namespace is allowed";
}

} // namespace
