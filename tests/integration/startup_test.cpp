// Start-up, the line check, the firmware text, port changes and shutdown.
#include "missing_device.h"
#include "program_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// True when `want` appears in `have` in this order (other entries may stand between).
bool inOrder(const std::vector<int> &have, const std::vector<int> &want)
{
    auto it = have.begin();
    for (int w : want) {
        it = std::find(it, have.end(), w);
        if (it == have.end())
            return false;
        ++it;
    }
    return true;
}

std::string firmwareTextOf(const tvsim::SimConfig &cfg)
{
    const char *name = tvsim::modelInfo(cfg.model).name;
    return std::string("T-VEX-MR-") + name + " Firmware-Version 3.03";
}

using StartupTest = ProgramTest;

TEST_F(StartupTest, GoodStartupShowsTheFirmwareTextAfterDummyEchoAndVersion)
{
    tvsim::SimConfig cfg;
    startSim(cfg);
    startProgram();
    EXPECT_EQ(firmwareTextOf(cfg), status());
    EXPECT_TRUE(PanelWidget(pPA)->isVisible());
    EXPECT_TRUE(PanelWidget(pPara1)->isVisible());
    for (int p : { pPara2, pRec, pCalib })
        EXPECT_FALSE(PanelWidget(p)->isVisible());

    const auto log = sim->requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log.front().stray) << "the dummy byte comes first";
    EXPECT_EQ(std::vector<std::uint8_t> { 0x00 }, log.front().bytes);
    EXPECT_TRUE(inOrder(loggedCommands(), { -1, CMD_ECHO, CMD_VERSION }));
}

// When the program wrote each request of a start-up, on the clock its pauses run on.
struct Written
{
    int count;
    std::uint16_t command; // word 1 of a frame
    std::chrono::steady_clock::time_point at;
};
std::vector<Written> written;
void noteWritten(int, int what, const char *bytes, int count)
{
    if (what == COM_TAP_WRITTEN)
        written.push_back({ count, count >= 4 ? GetWord(bytes, 1) : std::uint16_t(0),
            std::chrono::steady_clock::now() });
}

// The dummy byte goes out before the defaults and pages are set up; the echo still waits a full
// pause after it.
TEST_F(StartupTest, TheLineSettlesAFullPauseAfterTheDummyByte)
{
    startSim();
    written.clear();
    SetComTap(noteWritten);
    startProgram();
    SetComTap(nullptr);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(1, written[0].count) << "the dummy byte first";
    EXPECT_EQ(CMD_ECHO, written[1].command);
    EXPECT_GE(std::chrono::duration<double>(written[1].at - written[0].at).count(), 0.1);
    const auto log = sim->requestLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(log[0].stray);
    EXPECT_EQ(CMD_ECHO, log[1].command);
}

// A line opened ahead is taken up by the next start-up on that port only, and once.
TEST_F(StartupTest, ALineOpenedAheadSaysNothingAndServesOneStartUpOnItsPort)
{
    startSim();
    tvsim::VirtualSensor second;
    ASSERT_TRUE(second.start());
    startProgram({ { sim->slavePath(), "first" }, { second.slavePath(), "second" } });
    const auto strays = [](const tvsim::VirtualSensor &s) {
        const auto log = s.requestLog();
        return std::count_if(log.begin(), log.end(), [](const auto &e) { return e.stray; });
    };
    ASSERT_EQ(1, strays(*sim));
    const std::string shown = status();
    const std::string said = szStatus.str();

    OpenLineAhead(1);
    EXPECT_TRUE(IsComOpen(1));
    EXPECT_EQ(shown, status()) << "nothing shown yet";
    EXPECT_EQ(said, szStatus.str());
    const double t0 = Timer();
    while (strays(*sim) < 2 && Timer() - t0 < 2.0)
        ProcessSystemEvents();
    EXPECT_EQ(2, strays(*sim)) << "the dummy byte went out";

    // Another port: its own start-up from the open on.
    com = 2;
    InitRS232(2);
    EXPECT_EQ(1, strays(second));
    EXPECT_NE(std::string::npos, status().find("Firmware-Version")) << status();

    // Back on the first port the head start is gone: the port is opened and the byte written
    // again.
    CloseCom(2);
    com = 1;
    InitRS232(1);
    EXPECT_EQ(3, strays(*sim));
    EXPECT_NE(std::string::npos, status().find("Firmware-Version")) << status();
    second.stop();
}

TEST_F(StartupTest, InfoBoxShowsTheMakerLinesProgramNameAndVersion)
{
    startProgram({ { missingDevice(), "missing" } });
    struct Line
    {
        const char *text;
        int left, top, size;
    };
    const Line lines[] = { { "Zurizo Optics GmbH", 15, 10, 11 }, { "T-VEX-MR-Razud", 300, 35, 18 },
        { "Version 3.03", 450, 40, 11 } };
    const auto labels = PanelWidget(pPA)->findChildren<QLabel *>();
    for (const Line &l : lines) {
        SCOPED_TRACE(l.text);
        auto it = std::find_if(
            labels.begin(), labels.end(), [&](QLabel *lab) { return lab->text() == l.text; });
        ASSERT_NE(labels.end(), it);
        EXPECT_EQ(QPoint(l.left, l.top), (*it)->pos());
        EXPECT_EQ(l.size, (*it)->font().pixelSize());
    }
    auto *logo = qobject_cast<QLabel *>(widget(pPA, PA_LOGO));
    ASSERT_NE(nullptr, logo);
    EXPECT_FALSE(logo->pixmap().isNull()) << "ov.bmp beside the program";
    EXPECT_EQ(QPoint(300, 10), logo->pos());
}

TEST_F(StartupTest, PortsThatCannotBeOpenedLeaveTheProgramUsable)
{
    // The text for the code keeps its place; which device and what to do follow it.
    QTemporaryDir root; // no services that take new ports run here
    SetSerialSystemRoot(root.path().toStdString());
    const std::string missing = missingDevice();
    testing::internal::CaptureStderr();
    startProgram({ { missing, "missing" } });
    const std::string err = testing::internal::GetCapturedStderr();
    SetSerialSystemRoot("");
    EXPECT_EQ("Cannot open port " + missing + ": not plugged in?", status());
    // Said once, although start-up tried the port early as well.
    const std::string line = "tvex-razud: COM1: Cannot open port " + missing;
    EXPECT_NE(std::string::npos, err.find(line)) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
    EXPECT_TRUE(PanelWidget(pPA)->isVisible());
    EXPECT_FALSE(IsComOpen(com));

    InitRS232(7); // a number with no device behind it
    EXPECT_EQ("Invalid port number COM7: 1 port found", status());

    // A device that is there but will not open as a serial port.
    QTemporaryDir dir;
    const std::string plain = dir.filePath("not-a-tty").toStdString();
    std::FILE *f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    SetComPorts({ { plain, "a plain file" } });
    InitRS232(1);
    EXPECT_EQ(0u, status().rfind("Cannot open port ", 0)) << status();
    EXPECT_NE(std::string::npos, status().find("not-a-tty: ")) << "the device and a reason";
}

TEST_F(StartupTest, LineCheckFailures)
{
    struct Case
    {
        const char *name;
        tvsim::Faults faults;
        const char *expected;
    };
    tvsim::Faults silent;
    silent.silent = true;
    tvsim::Faults wrongSync;
    wrongSync.wrongSync = true;
    tvsim::Faults rawFrame;
    rawFrame.wrongKind = 8;
    const Case cases[] = {
        { "silent", silent, "Timeout-RS-232..." },
        { "sync 0x0055", wrongSync, "read error - not sync byte 0xAA!" },
        // Regression: a raw frame in answer to the echo left "Writing RS-232 dummy byte ok!".
        { "raw frame", rawFrame, "Echo Check failed - answer with command word 8!" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startSim({}, c.faults);
        startProgram();
        EXPECT_EQ(c.expected, status());
        // Nothing more is exchanged after a failed line check.
        auto cmds = loggedCommands();
        EXPECT_EQ(cmds.end(), std::find(cmds.begin(), cmds.end(), int(CMD_VERSION)));
        TearDown();
    }
}

// Regression: more than 72 bytes counted as a firmware text read.
TEST_F(StartupTest, FirmwareAnswerLongerThan72BytesIsReadButNotTaken)
{
    tvsim::Faults extra;
    extra.onlyCommand = CMD_VERSION;
    extra.extraAfter = { 0x41, 0x42, 0x43, 0x44 };
    startSim({}, extra);
    startProgram();
    EXPECT_EQ("Error reading firmware-info - 76 bytes instead of 72!", status());
    EXPECT_EQ(76, nBytesR) << "all waiting bytes were read";
}

TEST_F(StartupTest, FirmwareTextOfBoardType0IsTheLowByteOfEachWord)
{
    tvsim::SimConfig cfg;
    cfg.boardType = 0;
    startSim(cfg);
    startProgram();
    EXPECT_EQ(0, pcbtype);
    EXPECT_EQ(firmwareTextOf(cfg), status());
    EXPECT_EQ(firmwareTextOf(cfg), szVersion);
}

TEST_F(StartupTest, MissingFirmwareAnswerEndsStartUpWithItsTextAndTheLinkStillWorks)
{
    // The firmware text is the last answer of a start-up; drop that one only.
    startSim();
    startProgram();
    const auto cmds = loggedCommands();
    ASSERT_EQ(int(CMD_VERSION), cmds.back());
    const int answers = int(std::count_if(cmds.begin(), cmds.end(), [](int c) {
        return c >= 0 && c != CMD_SEND_RAM && c != CMD_SEND_EEPROM; // the sends get no answer
    }));
    TearDown();

    tvsim::Faults dropVersion;
    dropVersion.dropEveryNth = answers;
    startSim({}, dropVersion);
    startProgram();
    EXPECT_EQ("Error reading firmware-info!", status());
    sim->setFaults({});
    EXPECT_EQ(1, CheckComLine(com)) << "the receive notification is back after the time-out";
    EXPECT_EQ("Echo Check - Line Ok!", status());
}

TEST_F(StartupTest, FirmwareTextIsBoundedAndDecodedAsWindows1252)
{
    char bytes[72];
    std::memset(bytes, 'A', sizeof bytes); // no NUL anywhere
    bytes[3] = char(0xB5);                 // µ
    bytes[4] = '\x07';
    const std::string text = FirmwareText(bytes, 72);
    EXPECT_EQ(72u, text.size());
    EXPECT_EQ(char(0xB5), text[3]);
    EXPECT_EQ('?', text[4]);
    EXPECT_EQ("AB", FirmwareText("AB\0CD", 5));

    startSim();
    startProgram();
    szStatus = text;
    ShowStatus();
    QString shown;
    if (auto *w = widget(pPA, PA_STATUS))
        shown = w->property("text").toString();
    EXPECT_EQ(QChar(0x00B5), shown.at(3));
    EXPECT_EQ(72, shown.size());
}

TEST_F(StartupTest, ChangingTheComPortRunsStartUpAgain)
{
    startSim();
    tvsim::VirtualSensor second;
    std::string error;
    ASSERT_TRUE(second.start(&error)) << error;
    startProgram({ { sim->slavePath(), "first" }, { second.slavePath(), "second" } });
    EXPECT_NE(std::string::npos, status().find("Firmware-Version"));

    auto *ring = qobject_cast<QComboBox *>(widget(pPA, PA_DropDCom));
    ASSERT_NE(nullptr, ring);
    ASSERT_EQ(2, ring->count());
    ring->setFocus();
    QTest::keyClick(ring, Qt::Key_Down); // a user's pick of the second port
    EXPECT_EQ(2, com);
    EXPECT_NE(std::string::npos, status().find("Firmware-Version"));
    std::vector<int> cmds;
    for (const auto &e : second.requestLog())
        cmds.push_back(e.stray ? -1 : int(e.command));
    EXPECT_TRUE(inOrder(cmds, { -1, CMD_ECHO, CMD_VERSION }));
    second.stop();
}

TEST_F(StartupTest, VanishedDeviceIsClosedOnceAndLaterExchangesTimeOut)
{
    startSim();
    startProgram();
    sim->vanish();
    const double t0 = Timer();
    while (IsComOpen(com) && Timer() - t0 < 2.0)
        ProcessSystemEvents();
    ASSERT_FALSE(IsComOpen(com));
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    EXPECT_NE(std::string::npos, status().find("lost")) << status();
    EXPECT_EQ(0, CheckComLine(com));
    EXPECT_EQ("Timeout-RS-232...", status());
}

TEST_F(StartupTest, ClosingTheMainWindowEndsWithZero)
{
    startSim();
    SetComPorts({ { sim->slavePath(), "virtual sensor" } });
    bool openAtClose = false, closedByPanel = false;
    QTimer poll; // the timer also fires inside start-up's waits; close once start-up is done
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (status().find("Firmware-Version") == std::string::npos)
            return;
        poll.stop();
        openAtClose = IsComOpen(com);
        stop_flag = 0; // as inside a running loop
        PanelWidget(pPA)->close();
        closedByPanel = !IsComOpen(com) && stop_flag == 1;
    });
    poll.start();
    EXPECT_EQ(0, WinMain({}));
    EXPECT_TRUE(openAtClose);
    EXPECT_TRUE(closedByPanel) << "the close stops loops and closes the port at once";
    EXPECT_EQ(0, pPA);
    EXPECT_FALSE(IsComOpen(com));
}

TEST_F(StartupTest, MissingResourceFileEndsWithMinusOneBeforeAnythingIsShown)
{
    QTemporaryDir empty;
    SetProjectDir(empty.path().toStdString());
    SetComPorts({});
    EXPECT_EQ(-1, WinMain({}));
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible());
    SetProjectDir("");
}

} // namespace
