// The program started with a panel resource that is missing, unreadable or incomplete: it ends
// with -1 before anything is shown, and one line on stderr names the file and what is wrong.
#include "missing_device.h"
#include "platform/progpanels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString binDir() { return QCoreApplication::applicationDirPath(); }

QByteArray originalResource()
{
    QFile f(binDir() + "/" + UIR_FILE);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Outcome
{
    // -1000 stands for a program that could not be copied or did not end in time, -1001 for one
    // that crashed. Both lie outside 0 to 255, so neither passes for an exit code.
    int code = -1000;
    QByteArray err;
};

// The program copied into `dir`, so that it looks for its resource there.
Outcome runFrom(const QTemporaryDir &dir)
{
    const QString copy = dir.filePath("tvex-razud");
    // QFile::copy() does not replace an existing file, so an older copy has to go first.
    QFile::remove(copy);
    if (!QFile::copy(binDir() + "/tvex-razud", copy))
        return {};
    QFile::setPermissions(copy, QFile::permissions(binDir() + "/tvex-razud"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir.path()); // keeps Qt from a warning of its own
    p.setProcessEnvironment(env);
    p.start(copy, { "--port", QString::fromStdString(missingDevice()) });
    if (!p.waitForFinished(30000)) {
        p.kill();
        return {};
    }
    return { p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1001,
        p.readAllStandardError() };
}

void writeResource(const QTemporaryDir &dir, const QByteArray &xml)
{
    QFile f(dir.filePath(UIR_FILE));
    // ASSERT_TRUE returns from the function it stands in, so it needs a void one; the caller goes
    // on after a failure.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
}

TEST(PanelResourceErrors, EndWithMinusOneAndOneLineNamingTheFileAndTheFault)
{
    const QByteArray xml = originalResource();
    ASSERT_FALSE(xml.isEmpty());
    struct Case
    {
        const char *name;
        // Runs on a fresh, empty folder before the program is copied into it; the case "missing"
        // leaves the folder as it is.
        std::function<void(const QTemporaryDir &)> prepare;
        const char *says;
    };
    // Makes a prepare step that writes the resource with one text replaced. It refers to xml,
    // which therefore has to outlive the cases. The contains() check matters: a text no longer in
    // the resource would leave it unchanged, and the case would run with an intact resource.
    auto edited = [&xml](const char *from, const char *to) {
        return [&xml, from, to](const QTemporaryDir &dir) {
            QByteArray changed = xml;
            ASSERT_TRUE(changed.contains(from)) << from;
            writeResource(dir, changed.replace(from, to));
        };
    };
    const Case cases[] = {
        { "missing", [](const QTemporaryDir &) {}, "missing, neither beside the program" },
        { "a directory in its place",
            [](const QTemporaryDir &dir) { ASSERT_TRUE(QDir(dir.path()).mkdir(UIR_FILE)); },
            "a folder stands in its place" },
        { "not XML", [&xml](const QTemporaryDir &dir) { writeResource(dir, xml.left(300)); },
            "not a panel resource" },
        { "a panel missing", edited("name=\"PARA2\"", "name=\"PARA2X\""), "panel PARA2 missing" },
        { "a control missing", edited("name=\"PA_BTNStop\"", "name=\"PA_BTNStopX\""),
            "panel PA lacks PA_BTNStop" },
        { "an unknown callback", edited(">CC_BTNRun<", ">CC_BTNRunX<"),
            "PA_BTNRun: unknown callback CC_BTNRunX" },
        // used to abort with 134
        { "a strip chart with a negative trace count",
            edited("<property name=\"traces\" stdset=\"0\"><number>6</number>",
                "<property name=\"traces\" stdset=\"0\"><number>-3</number>"),
            "PA_ROLLGRAPH: trace count -3" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        c.prepare(dir);
        const Outcome run = runFrom(dir);
        // Only the low 8 bits of an exit status reach the parent process, so -1 arrives as 255.
        EXPECT_EQ(255, run.code) << "exit code -1";
        // No output at all also splits into one piece, an empty one; the contains() checks below
        // then fail.
        const QList<QByteArray> lines = run.err.trimmed().split('\n');
        ASSERT_EQ(1, lines.size()) << run.err.toStdString();
        EXPECT_TRUE(lines[0].contains(UIR_FILE)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.says)) << lines[0].toStdString();
    }
}

TEST(PanelResourceErrors, AnUnreadableResourceSaysSo)
{
    QTemporaryDir dir;
    writeResource(dir, originalResource());
    const QString path = dir.filePath(UIR_FILE);
    // No permission bits are left, so the file is there but an ordinary user cannot open it. Root
    // opens it all the same, and then the test has nothing to check.
    QFile::setPermissions(path, QFileDevice::Permissions());
    if (QFile(path).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this user reads every file (root)";
    const Outcome run = runFrom(dir);
    EXPECT_EQ(255, run.code);
    EXPECT_EQ(1, run.err.trimmed().split('\n').size()) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("cannot be read")) << run.err.toStdString();
}

} // namespace
