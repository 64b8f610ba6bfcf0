// The program itself, started as a user starts it.
#include "shell/shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

QString programPath() { return QCoreApplication::applicationDirPath() + "/tvex-razud"; }

int runProgram(const QString &program, const QStringList &args, QByteArray *err = nullptr,
    QByteArray *out = nullptr,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.start();
    if (!p.waitForFinished(60000)) {
        p.kill();
        return -1000;
    }
    if (err)
        *err = p.readAllStandardError();
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1001;
}

// Qt's own complaints (a missing runtime folder) are not the program's messages.
QList<QByteArray> programLines(const QByteArray &err)
{
    QList<QByteArray> lines;
    for (const QByteArray &l : err.split('\n'))
        if (l.startsWith("tvex-razud:"))
            lines.append(l);
    return lines;
}

TEST(Program, DemoWithALiveViewEndsWithZeroAndSavesTheWindow)
{
    QTemporaryDir dir;
    for (const char *view : { "run", "video" }) {
        SCOPED_TRACE(view);
        const QString shot = dir.filePath(QString("shot-%1.png").arg(view));
        EXPECT_EQ(0, runProgram(programPath(), { "--demo", "--live", view, "--screenshot", shot }));
        QImage img(shot);
        EXPECT_FALSE(img.isNull());
        EXPECT_GT(img.width(), 900);
    }
}

TEST(Program, WithoutAWholePanelResourceItEndsWithMinusOneAndSaysWhy)
{
    QFile original(QCoreApplication::applicationDirPath() + "/" + UIR_FILE);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray xml = original.readAll();
    struct Case
    {
        const char *name;
        std::function<void(const QString &uir)> make;
        const char *says;
    } cases[] = {
        { "missing", [](const QString &) {}, "missing" },
        { "a folder in its place", [](const QString &uir) { QDir().mkpath(uir); },
            "a folder stands in its place" },
        { "a panel missing",
            [&](const QString &uir) {
                QFile f(uir);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(xml).replace("name=\"PARA2\"", "name=\"PARA2_gone\""));
            },
            "panel PARA2 is missing or incomplete" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString copy = dir.filePath("tvex-razud"), uir = dir.filePath(UIR_FILE);
        ASSERT_TRUE(QFile::copy(programPath(), copy));
        QFile::setPermissions(copy, QFile::permissions(programPath()));
        c.make(uir);
        QByteArray err;
        EXPECT_EQ(255, runProgram(copy, { "--port", "/dev/tvex-no-such-device" }, &err))
            << "exit code -1";
        const auto lines = programLines(err);
        ASSERT_EQ(1, lines.size()) << err.toStdString();
        EXPECT_TRUE(lines[0].contains(UIR_FILE)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.says)) << lines[0].toStdString();
    }
}

TEST(Program, RejectsUnknownOptions)
{
    QByteArray err;
    EXPECT_EQ(2, runProgram(programPath(), { "--bogus" }, &err));
    EXPECT_TRUE(err.contains("--bogus"));
}

} // namespace
