// The program itself, started as a user starts it.
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString programPath() { return QCoreApplication::applicationDirPath() + "/tvex-razud"; }

int runProgram(const QString &program, const QStringList &args, QByteArray *err = nullptr)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.start();
    if (!p.waitForFinished(60000)) {
        p.kill();
        return -1000;
    }
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1001;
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

TEST(Program, WithoutItsPanelResourceItEndsWithMinusOne)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("tvex-razud");
    ASSERT_TRUE(QFile::copy(programPath(), copy));
    QFile::setPermissions(copy, QFile::permissions(programPath()));
    EXPECT_EQ(255, runProgram(copy, { "--port", "/dev/tvex-no-such-device" })) << "exit code -1";
}

TEST(Program, RejectsUnknownOptions)
{
    QByteArray err;
    EXPECT_EQ(2, runProgram(programPath(), { "--bogus" }, &err));
    EXPECT_TRUE(err.contains("--bogus"));
}

} // namespace
