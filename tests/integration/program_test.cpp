// The program itself, started as a user starts it.
#include "missing_device.h"
#include "shell/shell.h"
#include "tvex_sim.h"
#include "tvex_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the built program as a child process and checks what its caller can observe: the exit code,
// stderr, stdout and the screenshot file. The tests go through runProgram, which starts the
// executable beside the test binary or a copy of it, and programLines then picks the program's own
// messages out of stderr. Exit codes are told apart throughout: 0 for success, 1 for a picture
// that cannot be written, 2 for bad usage or no display, 255 for an unusable panel resource. The
// tests share no state; files go into temporary folders made for each test.
QString programPath() { return QCoreApplication::applicationDirPath() + "/tvex-razud"; }

// Returns the exit code of a normal end, -1000 when the process did not start or did not finish in
// time, and -1001 when it crashed. Exit codes seen here lie between 0 and 255, so neither negative
// value can pass for an expected code.
int runProgram(const QString &program, const QStringList &args, QByteArray *err = nullptr,
    QByteArray *out = nullptr,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env);
    p.start();
    // The limit is in milliseconds, so a program that hangs costs one minute and then fails the
    // test instead of blocking the suite. On this path err and out keep what the caller had in
    // them.
    if (!p.waitForFinished(60000)) {
        p.kill();
        return -1000;
    }
    if (err)
        *err = p.readAllStandardError();
    if (out)
        *out = p.readAllStandardOutput();
    // After a crash exitCode() means nothing, so the exit status is looked at first.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1001;
}

// Qt's own complaints (a missing runtime folder) are not the program's messages.
QList<QByteArray> programLines(const QByteArray &err)
{
    // A message counts only when the prefix starts the line. Text that the program wraps onto a
    // second line is therefore not counted, and neither is the usage text unless it carries the
    // prefix.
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
        // Each view gets its own file name, so the second run cannot pass on the picture left by
        // the first.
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
    // The intact resource is read once; the last case makes its damaged version from these bytes.
    const QByteArray xml = original.readAll();
    struct Case
    {
        const char *name;
        // Puts the case's resource at the given path, beside the copied program. The first case
        // does nothing, which leaves the file missing.
        std::function<void(const QString &uir)> make;
        const char *says;
    } cases[] = {
        { "missing", [](const QString &) {}, "missing" },
        { "a folder in its place", [](const QString &uir) { QDir().mkpath(uir); },
            "a folder stands in its place" },
        { "a panel missing",
            [&](const QString &uir) {
                QFile f(uir);
                // A failed ASSERT here leaves only the lambda, not the test; the checks after the
                // run still follow.
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The replacement works on a temporary copy, so xml stays whole. Renaming the
                // panel keeps the rest of the resource as it was, and only the lookup of PARA2 can
                // fail.
                f.write(QByteArray(xml).replace("name=\"PARA2\"", "name=\"PARA2_gone\""));
            },
            "panel PARA2 missing" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // The program is copied into a fresh folder because it would otherwise find the good
        // resource beside the original.
        const QString copy = dir.filePath("tvex-razud"), uir = dir.filePath(UIR_FILE);
        ASSERT_TRUE(QFile::copy(programPath(), copy));
        QFile::setPermissions(copy, QFile::permissions(programPath()));
        c.make(uir);
        QByteArray err;
        // The parent sees only the low eight bits of an exit code, so -1 arrives as 255.
        EXPECT_EQ(
            255, runProgram(copy, { "--port", QString::fromStdString(missingDevice()) }, &err))
            << "exit code -1";
        const auto lines = programLines(err);
        // Exactly one message is allowed; ASSERT also guards the lines[0] accesses below.
        ASSERT_EQ(1, lines.size()) << err.toStdString();
        EXPECT_TRUE(lines[0].contains(UIR_FILE)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(c.says)) << lines[0].toStdString();
    }
}

TEST(CommandLine, VersionIsTheProjectVersion)
{
    QByteArray out;
    EXPECT_EQ(0, runProgram(programPath(), { "--version" }, nullptr, &out));
    EXPECT_EQ(QByteArray("tvex-razud " TVEX_VERSION "\n"), out);
    EXPECT_EQ("3.03", std::string(TVEX_VERSION)) << "the version the info box shows";
}

TEST(CommandLine, HelpNamesEveryOptionAndNeedsNoDisplay)
{
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a test run often sets it to offscreen, and the program would then
    // manage without a display.
    for (const char *v : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        noDisplay.remove(v);
    QByteArray out;
    EXPECT_EQ(0, runProgram(programPath(), { "--help" }, nullptr, &out, noDisplay));
    for (const char *option : { "--port <DEVICE>", "--demo", "--live <run|video>",
             "--screenshot <FILE>", "--version", "--help" })
        EXPECT_TRUE(out.contains(option)) << option << " in\n" << out.toStdString();
}

TEST(CommandLine, BadUsageIsNamedOnStderrWithExitCodeTwo)
{
    struct Case
    {
        QStringList args;
        // Matched as a part of stderr, so a case may give just the piece that matters, as the one
        // for --live without a value does.
        const char *says;
    } cases[] = {
        { { "--live", "fast" }, "tvex-razud: --live: expected run or video, got fast" },
        { { "--live=" }, "tvex-razud: --live: expected run or video, got nothing" },
        { { "--live" }, "'--live'" }, // no value at all
        { { "--bogus" }, "tvex-razud: unknown option --bogus" },
        { { "--port=" }, "tvex-razud: --port: expected a device, got nothing" },
        { { "--screenshot", "shot.nope" }, "tvex-razud: --screenshot: shot.nope" },
        { { "stray" }, "tvex-razud: unexpected argument stray" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QByteArray err, out;
        EXPECT_EQ(2, runProgram(programPath(), c.args, &err, &out));
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        EXPECT_TRUE(err.contains("Usage:")) << "usage follows the error";
        // Errors must stay off stdout, where a script would take them for results.
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    }
}

TEST(CommandLine, PortTakesItsDeviceWithOrWithoutEquals)
{
    QTemporaryDir dir;
    tvsim::VirtualSensor sensor { tvsim::SimConfig {} };
    std::string error;
    ASSERT_TRUE(sensor.start(&error)) << error;
    const QString device = QString::fromStdString(sensor.slavePath());
    // The request count after the previous run. The sensor serves both runs, so the second must
    // push the count past the first's total; comparing with zero would let it pass on the first
    // run's requests.
    std::size_t before = 0;
    for (const QStringList &port : { QStringList { "--port=" + device }, { "--port", device } }) {
        SCOPED_TRACE(port.join(' ').toStdString());
        EXPECT_EQ(0,
            runProgram(
                programPath(), port + QStringList { "--screenshot", dir.filePath("shot.png") }));
        const std::size_t now = sensor.requestLog().size();
        EXPECT_GT(now, before) << "the program talked to the sensor on that device";
        before = now;
    }
    sensor.stop();
}

TEST(CommandLine, AScreenshotThatCannotBeWrittenEndsWithAMessage)
{
    QTemporaryDir dir;
    QFile plain(dir.filePath("plain-file"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // The empty file has to exist on disk as a file, since the screenshot path uses it as if it
    // were a folder.
    plain.close();
    const QString shot = dir.filePath("plain-file/shot.png"); // not even root writes there
    QByteArray err;
    EXPECT_EQ(1,
        runProgram(programPath(),
            { "--port", QString::fromStdString(missingDevice()), "--screenshot", shot }, &err));
    // The port that would not open says so with what to do, then the picture its failure.
    const auto lines = programLines(err);
    // Both failures are reported, each on one line and in the order they happen; the exit code 1
    // comes with the unwritable picture, as an unopened port alone still ends with 0 in the
    // -platform test below.
    ASSERT_EQ(2, lines.size()) << err.toStdString();
    EXPECT_TRUE(lines[0].startsWith("tvex-razud: COM1: Cannot open port " + missingDevice() + ": "))
        << lines[0].toStdString();
    // The advice depends on the machine, so either of the two hints is accepted.
    EXPECT_TRUE(lines[0].contains("plug the adapter in") || lines[0].contains("brltty"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("tvex-razud: --screenshot " + shot.toLocal8Bit() + ": "))
        << lines[1].toStdString();
}

} // namespace

namespace {

// The environment of a shell with no desktop session (ssh to a line PC).
QProcessEnvironment withoutDisplay()
{
    // Starts from the full system environment, so that the program still finds its libraries and
    // home folder; only the variables that lead to a display are taken out.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *v : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
        env.remove(v);
    return env;
}

// Regression: with no display the application object was made first and aborted the program
// (rc 134), a bad option included.
TEST(CommandLineWithoutDisplay, UsageErrorsHelpAndTheMissingDisplayEachEndCleanly)
{
    // The rows cover both orders and both spellings of --demo with --port, and a bad option with
    // and without -platform, since usage errors have to be found before a display is needed.
    struct Case
    {
        QStringList args;
        int code;
        const char *says;   // on stderr, "" for nothing said there by the program
        const char *prints; // on stdout
    } cases[] = {
        { { "--bogus" }, 2, "tvex-razud: unknown option --bogus", "" },
        { { "-platform", "offscreen", "--bogus" }, 2, "tvex-razud: unknown option --bogus", "" },
        { { "--demo", "--port", "/dev/ttyS9" }, 2,
            "tvex-razud: --demo and --port /dev/ttyS9 cannot go together", "" },
        { { "--port=/dev/ttyS9", "--demo" }, 2, "--demo and --port /dev/ttyS9", "" },
        { {}, 2,
            "tvex-razud: no display: start it from a desktop session, or add -platform "
            "offscreen",
            "" },
        { { "--port", "/dev/ttyS9" }, 2, "tvex-razud: no display:", "" },
        { { "--help" }, 0, "", "--port <DEVICE>" },
        { { "--version" }, 0, "", "tvex-razud " TVEX_VERSION "\n" },
        { { "--help-all" }, 0, "", "--screenshot <FILE>" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QByteArray err, out;
        EXPECT_EQ(c.code, runProgram(programPath(), c.args, &err, &out, withoutDisplay()));
        const auto lines = programLines(err);
        if (*c.says) {
            ASSERT_EQ(1, lines.size()) << "one line says what is wrong:\n" << err.toStdString();
            EXPECT_TRUE(lines[0].contains(c.says)) << lines[0].toStdString();
            // Compares two truth values, so the usage text must be there for usage errors and must
            // be absent otherwise. For --bogus both sides are true; for the empty command line the
            // code is also 2, but says contains "no display", so both are false.
            EXPECT_EQ(
                c.code == 2 && !QByteArray(c.says).contains("no display"), err.contains("Usage:"))
                << "a usage error shows the usage, the missing display only its line";
        } else {
            EXPECT_TRUE(lines.isEmpty()) << err.toStdString();
        }
        // An empty prints is contained in any output, so the error rows check nothing about stdout
        // here.
        EXPECT_TRUE(out.contains(c.prints)) << out.toStdString();
    }
}

// With -platform the user has said where the window goes: the program runs there.
TEST(CommandLineWithoutDisplay, APlatformOnTheLineRunsTheProgram)
{
    QTemporaryDir dir;
    const QString shot = dir.filePath("shot.png");
    QByteArray err;
    EXPECT_EQ(0,
        runProgram(programPath(),
            { "-platform", "offscreen", "--port", QString::fromStdString(missingDevice()),
                "--screenshot", shot },
            &err, nullptr, withoutDisplay()))
        << err.toStdString();
    // A missing or unreadable picture loads as a null image of width 0, so this covers both.
    EXPECT_TRUE(QImage(shot).width() > 0);
}

} // namespace
