// The program with USB serial adapters: the adapter unplugged and plugged in again, ports that
// will not open and why, services that take new ports, and the adapter's latency timer. The
// virtual sensor stands behind an adapter that shows itself in a folder of the test's own,
// which the program takes for the machine's root.
#include "program_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPort>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#ifdef __linux__
#include <grp.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

class UsbTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        SetSerialSystemRoot(root.path().toStdString());
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        SetSerialSystemRoot("");
        SetComLowLatencyDriver(nullptr);
    }

    // The virtual sensor behind an adapter that shows itself under the test's root.
    tvsim::VirtualSensor &startAdapter(tvsim::SimConfig cfg = {}, tvsim::Faults faults = {})
    {
        cfg.usb.root = root.path().toStdString();
        return startSim(cfg, faults);
    }

    // A process of that name runs, as the fake root's proc tells.
    void runs(const std::string &name, int pid)
    {
        const std::string dir = root.filePath("proc/" + QString::number(pid)).toStdString();
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/comm") << name << "\n";
    }

    static void click(int panel, int control)
    {
        QTest::mouseClick(widget(panel, control), Qt::LeftButton);
    }

    // Processes events until cond holds (false when it did not within the time).
    static bool waitUntil(const std::function<bool()> &cond, double sec = 5.0)
    {
        const double t0 = Timer();
        while (!cond()) {
            if (Timer() - t0 > sec)
                return false;
            ProcessSystemEvents();
        }
        return true;
    }

    // RUN from a click until STOP is pressed once it has asked for `frames` raw frames; the
    // seconds between its raw requests as the sensor got them.
    std::vector<double> runFrames(int frames)
    {
        const std::size_t from = sim->requestLog().size();
        const int until = countCommand(CMD_GETRAW) + frames;
        Watch stop([this, until] {
            if (countCommand(CMD_GETRAW) < until)
                return false;
            QTest::mousePress(widget(pPA, PA_BTNStop), Qt::LeftButton);
            return true;
        });
        click(pPA, PA_BTNRun);
        QTest::mouseRelease(widget(pPA, PA_BTNStop), Qt::LeftButton);
        std::vector<double> gaps;
        double last = -1;
        const auto log = sim->requestLog();
        for (std::size_t i = from; i < log.size(); ++i) {
            if (log[i].stray || log[i].command != CMD_GETRAW)
                continue;
            if (last >= 0)
                gaps.push_back(log[i].timeSec - last);
            last = log[i].timeSec;
        }
        return gaps;
    }

    static int ringPort(const std::string &device)
    {
        for (std::size_t i = 0; i < ComPorts().size(); ++i)
            if (ComPorts()[i].device == device)
                return int(i + 1);
        return 0;
    }

    QTemporaryDir root;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Regression: an adapter unplugged during RUN came back under another device name, and the
// program stayed on the old one until the user found the new one in the ring.
TEST_F(UsbTest, AnAdapterPulledOutDuringRunIsOpenedAgainWhenItComesBackUnderANewName)
{
    tvsim::SimConfig cfg;
    startAdapter(cfg);
    startProgram();
    const std::string first = sim->slavePath();
    ASSERT_EQ(1, com);
    EXPECT_EQ(cfg.usb.id, GetComIdentity(com)) << "the open learnt it from the by-id link";

    Watch pull([this] {
        if (countCommand(CMD_GETRAW) < 3)
            return false;
        sim->unplug();
        return true;
    });
    click(pPA, PA_BTNRun); // returns when RUN has ended with the loss
    ASSERT_TRUE(pull.finished());
    EXPECT_EQ(
        "RS-232 line lost (" + first + ") - port closed! Plug the adapter in again", status());
    EXPECT_FALSE(IsComOpen(com));
    EXPECT_FALSE(isDimmed(pPA, PA_BTNRun)) << "RUN ended with the loss, as it did before";
    EXPECT_TRUE(WatchingComReturn());

    // Another adapter turns up first: it is listed, and left alone.
    tvsim::SimConfig otherCfg;
    otherCfg.usb.root = root.path().toStdString();
    otherCfg.usb.id = "usb-Prolific_PL2303_OTHER-if00-port0";
    tvsim::VirtualSensor other(otherCfg);
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;
    ASSERT_TRUE(waitUntil([&] { return ringPort(other.slavePath()) > 0; }));
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    EXPECT_EQ(1, com);
    EXPECT_FALSE(IsComOpen(com));
    EXPECT_TRUE(other.requestLog().empty()) << "a different identity is not opened";
    EXPECT_TRUE(WatchingComReturn());

    // The adapter is plugged in again and comes up as another device.
    sim->clearLog();
    ASSERT_TRUE(sim->plugIn(&error)) << error;
    const std::string second = sim->slavePath();
    ASSERT_NE(first, second);
    ASSERT_TRUE(waitUntil([] { return status().rfind("Reconnected", 0) == 0; })) << status();
    EXPECT_EQ(ringPort(second), com);
    EXPECT_GT(com, ringPort(other.slavePath())) << "it came back last: new ports go at the end";
    EXPECT_EQ(1, ringPort(first)) << "the old number keeps its device";
    EXPECT_EQ("Reconnected COM" + std::to_string(com) + " (" + second
            + "): T-VEX-MR-M2 Firmware-Version 3.03",
        status());
    EXPECT_TRUE(IsComOpen(com));
    EXPECT_FALSE(WatchingComReturn());
    const std::vector<int> cmds = loggedCommands();
    const std::vector<int> startUp = { CMD_ECHO, CMD_HARDWARE, CMD_GET_RAM, CMD_GET_RAM, CMD_DATA64,
        CMD_DATA64, CMD_DATA64, CMD_DATA64, CMD_VERSION };
    std::vector<int> framed;
    std::copy_if(cmds.begin(), cmds.end(), std::back_inserter(framed), [](int c) { return c > 0; });
    EXPECT_EQ(startUp, framed) << "the whole start-up ran on the new device";
    auto *ring = qobject_cast<QComboBox *>(widget(pPA, PA_DropDCom));
    ASSERT_NE(nullptr, ring);
    EXPECT_EQ(com, ring->currentData().toInt());
    EXPECT_NE(-1, ring->currentText().indexOf(QString::fromStdString(cfg.usb.id)));
    EXPECT_TRUE(other.requestLog().empty());

    // One click on RUN and it runs again.
    EXPECT_GE(runFrames(5).size(), 4u);
    other.stop();
}

// An adapter that comes back but will not open is not reported as reconnected.
TEST_F(UsbTest, AnAdapterThatComesBackHeldByAnotherProgramSaysSo)
{
    startAdapter();
    startProgram();
    sim->unplug();
    ASSERT_TRUE(waitUntil([] { return WatchingComReturn(); }));
    ASSERT_TRUE(sim->plugIn());
    QSerialPort holder(QString::fromStdString(sim->slavePath())); // before any scan sees it
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite));
    ASSERT_TRUE(waitUntil([] { return !WatchingComReturn(); }));
    EXPECT_EQ(0u, status().rfind("Cannot open port " + sim->slavePath() + ": busy - held by ", 0))
        << status();
    EXPECT_FALSE(IsComOpen(com));
    EXPECT_EQ(sim->slavePath(), ComPorts()[com - 1].device) << "the ring shows where it is";
}

// The user's pick wins: a port picked while the adapter was away is not left for it.
TEST_F(UsbTest, APortPickedWhileTheAdapterIsAwayEndsTheWait)
{
    startAdapter();
    tvsim::VirtualSensor second;
    ASSERT_TRUE(second.start());
    startProgram({ { sim->slavePath(), "adapter" }, { second.slavePath(), "second" } });
    sim->unplug();
    ASSERT_TRUE(waitUntil([] { return WatchingComReturn(); }));
    auto *ring = qobject_cast<QComboBox *>(widget(pPA, PA_DropDCom));
    ring->setFocus();
    QTest::keyClick(ring, Qt::Key_Down);
    EXPECT_EQ(2, com);
    EXPECT_FALSE(WatchingComReturn());
    ASSERT_TRUE(sim->plugIn());
    for (int i = 0; i < 100; ++i)
        ProcessSystemEvents(); // several scans' worth: nothing may take the port away
    EXPECT_EQ(2, com);
    EXPECT_NE(std::string::npos, status().find("Firmware-Version")) << status();
    second.stop();
}

#ifdef __linux__
// Takes the rights that let root open any file out of this thread for its lifetime, so that a
// device's mode counts for root too. ok() is false where that cannot be done.
class NoFileRights
{
public:
    NoFileRights()
    {
        if (::geteuid() != 0) {
            ok_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct less[2] = { saved_[0], saved_[1] };
        less[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ok_ = ::syscall(SYS_capset, &header_, less) == 0;
        dropped_ = ok_;
    }
    ~NoFileRights()
    {
        if (dropped_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    bool ok() const { return ok_; }

private:
    __user_cap_header_struct header_ { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved_[2] {};
    bool ok_ = false, dropped_ = false;
};

TEST_F(UsbTest, ADeviceThisUserMayNotUseNamesTheGroupToJoin)
{
    startAdapter();
    const std::string device = sim->slavePath();
    namespace fs = std::filesystem;
    if (::geteuid() == 0) {
        // As a serial device is set up: another owner, a group for its users, rw for both.
        const group *dialout = ::getgrnam("dialout");
        ASSERT_EQ(0, ::chown(device.c_str(), 65534, dialout ? dialout->gr_gid : 5));
        fs::permissions(device,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read
                | fs::perms::group_write);
    } else {
        fs::permissions(device, fs::perms::none);
    }
    const std::string group = QFileInfo(QString::fromStdString(device)).group().toStdString();
    ASSERT_FALSE(group.empty());
    testing::internal::CaptureStderr();
    {
        NoFileRights noRights;
        if (!noRights.ok()) {
            testing::internal::GetCapturedStderr();
            GTEST_SKIP() << "root's file rights cannot be dropped here, so no mode stops it";
        }
        startProgram();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("Cannot open port " + device + ": Permission denied - join group " + group, status());
    EXPECT_NE(std::string::npos, err.find("sudo usermod -aG " + group + " $USER")) << err;
    EXPECT_FALSE(IsComOpen(com));
    EXPECT_TRUE(sim->requestLog().empty());
}
#endif

TEST_F(UsbTest, APortHeldByAnotherProgramNamesIt)
{
    startAdapter();
    QSerialPort holder(QString::fromStdString(sim->slavePath()));
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
    startProgram();
    // With no proc under the test's root, the name comes from the port's lock file.
    const std::string me
        = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    EXPECT_EQ(
        "Cannot open port " + sim->slavePath() + ": busy - held by " + me + " (pid " + pid + ")",
        status().substr(0, 72));
    EXPECT_FALSE(IsComOpen(com));
    holder.close();

    // Once the other program lets go, picking the port again opens it.
    CC_DropDCom(pPA, PA_DropDCom, EV_COMMIT, nullptr, 0, 0);
    EXPECT_NE(std::string::npos, status().find("Firmware-Version")) << status();
}

TEST_F(UsbTest, AServiceThatTakesNewPortsIsNamedWhenANewPortFails)
{
    runs("ModemManager", 4242);
    runs("bash", 4243);
    // A new port whose sensor does not answer: the modem manager may be probing it.
    tvsim::Faults silent;
    silent.silent = true;
    startAdapter({}, silent);
    testing::internal::CaptureStderr();
    startProgram();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("Timeout-RS-232... - ModemManager probing it?", status());
    EXPECT_NE(std::string::npos, err.find("ID_MM_DEVICE_IGNORE")) << err;

    // A new port that goes away at once.
    sim->setFaults({});
    CC_DropDCom(pPA, PA_DropDCom, EV_COMMIT, nullptr, 0, 0);
    ASSERT_NE(std::string::npos, status().find("Firmware-Version")) << status();
    const std::string device = sim->slavePath();
    testing::internal::CaptureStderr();
    sim->unplug();
    waitUntil([] { return !IsComOpen(com); });
    for (int i = 0; i < 20; ++i)
        ProcessSystemEvents();
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        "RS-232 line lost (" + device + ") - port closed! ModemManager probing it?", status());
    EXPECT_NE(std::string::npos, err.find("AT commands")) << err;
}

// The driver of an FTDI adapter: its low-latency mode sets the chip's timer to 1 ms, which its
// latency_timer file then shows.
std::string timerFile;
int honouringDriver(const std::string &, long long)
{
    std::ofstream(timerFile) << "1\n";
    return 0;
}
// A driver that takes the flag but has no say over the timer.
int deafDriver(const std::string &, long long) { return 0; }

TEST_F(UsbTest, TheAdapterLatencySlowsRunUntilTheDriverLowersIt)
{
    tvsim::SimConfig cfg;
    cfg.usb.latencyTimer = true;
    cfg.usb.latencyMs = 16;
    startAdapter(cfg);
    timerFile = sim->latencyTimerFile();
    const std::string shown = "Latency 16ms: echo 1 >..."
        + timerFile.substr(timerFile.rfind('/', timerFile.rfind('/') - 1));

    // The system's driver (a pty has no serial driver) and one that takes the flag only: the
    // timer stays, and start-up ends saying how to set it.
    for (ComLowLatencyDriver driver : { ComLowLatencyDriver(nullptr), deafDriver }) {
        SCOPED_TRACE(driver ? "deaf driver" : "system's driver");
        SetComLowLatencyDriver(driver);
        if (pPA > 0)
            CC_DropDCom(pPA, PA_DropDCom, EV_COMMIT, nullptr, 0, 0);
        else
            startProgram();
        EXPECT_EQ(16, GetComLatencyTimer(com));
        EXPECT_EQ(shown, status());
        // Every short answer waits for the timer, as on a real adapter.
        const std::vector<double> gaps = runFrames(12);
        ASSERT_GE(gaps.size(), 10u);
        EXPECT_GE(*std::min_element(gaps.begin(), gaps.end()), 0.016);
    }

    // A driver that honours the request: the timer is 1 ms and RUN as fast as the line.
    SetComLowLatencyDriver(honouringDriver);
    CC_DropDCom(pPA, PA_DropDCom, EV_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(1, GetComLatencyTimer(com));
    EXPECT_EQ("T-VEX-MR-M2 Firmware-Version 3.03", status());
    const std::vector<double> gaps = runFrames(12);
    ASSERT_GE(gaps.size(), 10u);
    EXPECT_LT(median(gaps), 0.008) << "the timer no longer holds the answers";
}

TEST(LatencyStatusText, SaysHowToSetTheTimerWithinTheStatusLine)
{
    struct Case
    {
        int ms;
        const char *file;
        std::size_t maxLen;
        const char *text;
    };
    const Case cases[] = {
        { 16, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", 72,
            "Latency 16ms: echo 1 >/sys/bus/usb-serial/devices/ttyUSB0/latency_timer" },
        { 16, "/tmp/root-XXXXXX/sys/bus/usb-serial/devices/7/latency_timer", 72,
            "Latency 16ms: echo 1 >.../7/latency_timer" },
        { 255, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", 50,
            "Latency 255ms: echo 1 >.../ttyUSB0/latency_timer" },
        // beside "Reconnected COM3 (ttyUSB1): " there is room for this much
        { 16, "/sys/bus/usb-serial/devices/ttyUSB1/latency_timer", 44,
            "Latency 16ms: set its latency_timer to 1" },
        { 8, "/sys/bus/usb-serial/devices/ttyUSB0/latency_timer", 30,
            "Latency 8ms: set its latency_t" },
        { 16, "", 72, "Latency 16ms: set its latency_timer to 1" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = LatencyStatusText(c.ms, c.file, c.maxLen);
        EXPECT_EQ(c.text, text);
        EXPECT_LE(text.size(), c.maxLen);
    }
}

} // namespace
