// The platform layer on its own, linked with nothing above it: the event pump with the hooks a
// service gives it, deferred calls, and panels bound through the tables a caller hands over.
#include "platform/paint/shortcuts.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "platform/serialsys.h"
#include "tvex_sim.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> order; // what ran, in order

void drainEvents()
{
    SetEventPumpHooks({});
    for (int i = 0; i < 3; ++i)
        ProcessSystemEvents();
    order.clear();
}

TEST(EventPump, RunsPendingEventsBeforeTheNotificationsThatAreDue)
{
    drainEvents();
    SetEventPumpHooks({ [] { order.push_back("deliver"); }, nullptr });
    PostDelayedCall(0, [] { order.push_back("event"); });
    ProcessSystemEvents();
    SetEventPumpHooks({});
    EXPECT_EQ((std::vector<std::string> { "event", "deliver" }), order);
}

// How a loop waiting for `done` fares: it calls the pump until `done` holds or `deadline`
// passes; each call is one wake-up of the loop.
struct Waited
{
    int wakes = 0;
    double seconds = 0.0;
};
Waited waitFor(double deadline, const std::function<bool()> &done)
{
    Waited w;
    const double t0 = Timer();
    while (!done() && Timer() < deadline) {
        ProcessSystemEventsUntil(deadline);
        ++w.wakes;
    }
    w.seconds = Timer() - t0;
    return w;
}

TEST(EventPump, AWaitEndsAtTheFirstEventOrItsDeadlineWithoutSpinning)
{
    drainEvents();
    // Nothing happens: the loop sleeps to its deadline (a 1 ms wake-up would wake it 60 times).
    Waited w = waitFor(Timer() + 0.06, [] { return false; });
    EXPECT_LE(w.wakes, 3);
    EXPECT_GE(w.seconds, 0.0595);
    EXPECT_LT(w.seconds, 0.075) << "a time-out is seen a few ms late at most";

    // A posted call ends the wait when it runs, long before the deadline.
    double ranAt = 0.0;
    const double t0 = Timer();
    PostDelayedCall(20, [&ranAt] { ranAt = Timer(); });
    w = waitFor(t0 + 1.0, [&ranAt] { return ranAt > 0.0; });
    EXPECT_GT(ranAt, 0.0);
    EXPECT_LE(w.wakes, 2);
    EXPECT_LT(w.seconds, 0.035);

    // A deadline that has passed only runs what is pending; a far one is cut short.
    const double t1 = Timer();
    ProcessSystemEventsUntil(t1 - 1.0);
    EXPECT_LT(Timer() - t1, 0.005);
    ProcessSystemEventsUntil(t1 + 10.0);
    EXPECT_LT(Timer() - t1, 0.3) << "a loop's other conditions get a look now and then";
}

TEST(EventPump, SleepsThroughAFrameArrivingInSlicesThatLetInputIn)
{
    // The services below say a frame is arriving until `end`: the pump sleeps through it a
    // few ms at a time instead of waking per byte, delivers after each slice, and a call that
    // falls due meanwhile waits one slice at most.
    drainEvents();
    static double end = 0.0;
    static int deliveries = 0;
    end = Timer() + 0.04;
    deliveries = 0;
    SetEventPumpHooks({ [] { ++deliveries; }, [] { return std::max(0.0, end - Timer()); } });
    double dueAt = Timer() + 0.02, ranAt = 0.0;
    PostDelayedCall(20, [&ranAt] { ranAt = Timer(); });
    const Waited w = waitFor(end + 1.0, [] { return Timer() >= end; });
    SetEventPumpHooks({});
    EXPECT_GE(w.seconds, 0.039);
    EXPECT_GE(w.wakes, 8) << "slices of a few ms, not one sleep through the frame";
    EXPECT_LE(w.wakes, 16) << "not a wake-up per byte or per ms";
    EXPECT_EQ(w.wakes, deliveries);
    EXPECT_GT(ranAt, 0.0);
    EXPECT_LT(ranAt - dueAt, 0.008);
}

TEST(EventPump, AWaitThroughAnArrivingFrameEndsAsTheFrameNeedsThePump)
{
    // The services hold the frame's notification off: one wait covers the whole rest of the
    // frame, ends no sooner and not a whole millisecond later (the wake timer alone either
    // woke the pump early and slept the rest, or woke it late), and the notification is given
    // back once. The best of a few tries counts for the lateness: a busy machine may wake any
    // one of them late.
    drainEvents();
    static double end = 0.0;
    static int holds = 0, givenBack = 0;
    for (const double restSec : { 0.0055, 0.0128 }) {
        SCOPED_TRACE(restSec);
        double best = 1.0;
        for (int i = 0; i < 5; ++i) {
            holds = givenBack = 0;
            const double t0 = Timer();
            end = t0 + restSec;
            SetEventPumpHooks({ nullptr, [] { return std::max(0.0, end - Timer()); },
                [] { return ++holds > 0; }, [] { ++givenBack; } });
            const Waited w = waitFor(t0 + 0.1, [] { return Timer() >= end; });
            SetEventPumpHooks({});
            EXPECT_EQ(1, w.wakes);
            EXPECT_GE(w.seconds, restSec - 0.0001);
            EXPECT_EQ(1, holds);
            EXPECT_EQ(1, givenBack);
            best = std::min(best, w.seconds - restSec);
        }
        EXPECT_LT(best, 0.0005);
    }
}

// A request frame of the sensor's protocol: sync word, command, argument, data words.
std::vector<char> request(std::uint16_t command, std::uint16_t argument)
{
    std::vector<char> f(36, 0);
    const std::uint16_t words[] = { 0x0055, command, argument };
    for (int i = 0; i < 3; ++i) {
        f[2 * i] = char(words[i] >> 8);
        f[2 * i + 1] = char(words[i] & 0xFF);
    }
    return f;
}

int framesReceived = 0;
void takeFrame(int port, int, void *)
{
    char frame[36];
    if (ComRd(port, frame, 36) == 36)
        ++framesReceived;
}

class PumpOnTheLine : public ::testing::Test
{
protected:
    std::unique_ptr<tvsim::VirtualSensor> sensor;
    void open(tvsim::SimConfig cfg)
    {
        sensor = std::make_unique<tvsim::VirtualSensor>(cfg);
        std::string error;
        ASSERT_TRUE(sensor->start(&error)) << error;
        drainEvents();
        ASSERT_EQ(0, OpenComConfig(1, sensor->slavePath(), 19200, 0, 8, 1, 4096, 4096));
        framesReceived = 0;
    }
    void TearDown() override
    {
        CloseCom(1);
        if (sensor)
            sensor->stop();
    }
    static void send(std::uint16_t command, std::uint16_t argument = 0)
    {
        const std::vector<char> f = request(command, argument);
        ASSERT_EQ(36, ComWrt(1, f.data(), 36));
    }
    // One request whose answer of `bytes` is taken by the receive notification or, without
    // it, by a wait that asked for the count, with a call falling due `dueMs` after the
    // request: the wait, whether the call ran, and how late after it fell due.
    struct Exchange
    {
        Waited wait;
        bool callRan = false;
        double callLate = 0.0;
    };
    static Exchange exchange(std::uint16_t command, int bytes, bool notification, int dueMs)
    {
        framesReceived = 0;
        if (notification)
            InstallComCallback(1, RS_RECEIVE_COUNT_EVENT, 36, 0, takeFrame, nullptr);
        else
            SetComAwaitedCount(1, bytes);
        const double t0 = Timer();
        static double ranAt;
        ranAt = 0.0;
        PostDelayedCall(dueMs, [] { ranAt = Timer(); });
        send(command);
        Exchange e;
        e.wait = waitFor(t0 + 1.5, [notification, bytes] {
            return notification ? framesReceived > 0 : GetInQLen(1) >= bytes;
        });
        InstallComCallback(1, 0, 36, 0, nullptr, nullptr);
        SetComAwaitedCount(1, 0);
        e.callRan = ranAt > 0.0;
        e.callLate = ranAt - t0 - dueMs / 1000.0;
        FlushInQ(1);
        return e;
    }
};

TEST_F(PumpOnTheLine, AnAnswerEndsTheWaitAtOnce)
{
    // The answer comes whole after 30 ms: the loop wakes for it, not every millisecond.
    tvsim::SimConfig cfg;
    cfg.latencySec = 0.03;
    open(cfg);
    InstallComCallback(1, RS_RECEIVE_COUNT_EVENT, 36, 0, takeFrame, nullptr);
    const double t0 = Timer();
    send(5); // echo
    const Waited w = waitFor(t0 + 1.5, [] { return framesReceived > 0; });
    EXPECT_EQ(1, framesReceived);
    EXPECT_LE(w.wakes, 3);
    EXPECT_GE(w.seconds, 0.029);
    EXPECT_LT(w.seconds, 0.045);
}

TEST_F(PumpOnTheLine, AFrameAtLineRateCostsAFewWakeUpsAndInputStillGetsItsTurn)
{
    tvsim::SimConfig cfg;
    cfg.pace = true;
    open(cfg);
    struct Case
    {
        const char *what;
        std::uint16_t command;
        int bytes; // of the answer
        bool notification;
    };
    // An echo taken by the receive notification, and a data block of 128 bytes that a wait
    // reads without it (the pump knows how many bytes that wait wants).
    for (const Case &c : { Case { "echo", 5, 36, true }, Case { "data block", 9, 128, false } }) {
        SCOPED_TRACE(c.what);
        // The request's 36 bytes and the answer at 1920 bytes/s, plus the sensor's 1 ms.
        const double line = (36 + c.bytes) / 1920.0 + 0.001;
        // A call that falls due while the answer arrives runs within a slice of the sleep.
        const int dueMs = int((36 + c.bytes / 2) / 1.92);
        const Exchange e = exchange(c.command, c.bytes, c.notification, dueMs);
        EXPECT_GE(e.wait.seconds, line - 0.001);
        // A wake-up per byte would be 36 or 128, one per ms 38 or 85.
        EXPECT_LE(e.wait.wakes, 8 + c.bytes / 6);
        EXPECT_TRUE(e.callRan);
        EXPECT_LT(e.callLate, 0.008);
    }
}

TEST_F(PumpOnTheLine, WhileAFrameArrivesTheWaitTakesACallAtOnceAndTheFrameAsItCompletes)
{
    // The port's notification is held off while the frame arrives: the pump waits for other
    // events instead of sleeping, so a call that falls due meanwhile runs at once, and after
    // it the rest of the frame is still seen as it comes in.
    tvsim::SimConfig cfg;
    cfg.pace = true;
    open(cfg);
    struct Case
    {
        const char *what;
        std::uint16_t command;
        int bytes; // of the answer
        bool notification;
        double dueFraction; // of the answer's arrival, when the call falls due
    };
    const Case cases[] = {
        { "echo, call early in the answer", 5, 36, true, 0.2 },
        { "echo, call late in the answer", 5, 36, true, 0.8 },
        { "data block", 9, 128, false, 0.5 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const double request = 36 / 1920.0 + 0.001, line = request + c.bytes / 1920.0;
        const int dueMs = int((request + c.dueFraction * c.bytes / 1920.0) * 1000.0);
        const Exchange e = exchange(c.command, c.bytes, c.notification, dueMs);
        EXPECT_GE(e.wait.seconds, line - 0.001);
        EXPECT_LT(e.wait.seconds, line + 0.004) << "the frame is taken as its last byte comes";
        // Sleeping in slices took 8 wake-ups for an echo and over 20 for a data block.
        EXPECT_LE(e.wait.wakes, 7);
        EXPECT_TRUE(e.callRan);
        EXPECT_LT(e.callLate, 0.005) << "the call waits not for the frame";
    }
}

int nestedAnswer = 0; // bytes a wait inside a call saw of its own answer

TEST_F(PumpOnTheLine, AWaitInACallThatRanWhileAFrameArrivedSeesTheLine)
{
    // A call that runs while the notification is held off (a click during RUN) asks for
    // something of its own and waits for the answer with the notification off: its wait
    // gets the line back, and so does the outer wait once the call is over.
    tvsim::SimConfig cfg;
    cfg.pace = true;
    open(cfg);
    InstallComCallback(1, RS_RECEIVE_COUNT_EVENT, 36, 0, takeFrame, nullptr);
    nestedAnswer = 0;
    double nestedSec = 0.0;
    PostDelayedCall(30, [&nestedSec] {
        InstallComCallback(1, 0, 36, 0, nullptr, nullptr);
        FlushInQ(1); // the outer frame's start is thrown away, as a nested exchange does
        const double t = Timer();
        send(5);
        waitFor(t + 1.0, [] { return GetInQLen(1) >= 36; });
        nestedSec = Timer() - t;
        nestedAnswer = GetInQLen(1);
        FlushInQ(1);
        InstallComCallback(1, RS_RECEIVE_COUNT_EVENT, 36, 0, takeFrame, nullptr);
        send(5); // the outer wait's frame, asked again
    });
    const double t0 = Timer();
    send(5);
    const Waited w = waitFor(t0 + 1.5, [] { return framesReceived > 0; });
    InstallComCallback(1, 0, 36, 0, nullptr, nullptr);
    EXPECT_EQ(36, nestedAnswer);
    EXPECT_LT(nestedSec, 72 / 1920.0 + 0.005) << "the inner wait saw its answer as it came";
    EXPECT_EQ(1, framesReceived);
    EXPECT_LT(w.seconds, 0.03 + 2 * 72 / 1920.0 + 0.01);
}

TEST_F(PumpOnTheLine, AFrameThatStopsShortOrComesInPiecesIsSeenByteForByte)
{
    // Bytes that come after a held wait are read: a short frame's every byte is in the queue
    // when the wait gives up, and a frame whose pieces come with gaps is taken as its last
    // piece comes in.
    struct Case
    {
        const char *what;
        tvsim::Faults faults;
        int expectBytes; // in the queue at the end
        double lineSec;  // when the last byte is on the line, after the request
        bool whole;      // a frame is taken
    };
    tvsim::Faults shortFrame, pieces;
    shortFrame.shortBy = 5;
    pieces.burstBytes = 10;
    pieces.burstGapSec = 0.025;
    const Case cases[] = {
        { "five bytes short", shortFrame, 31, 0, false },
        { "in pieces of ten", pieces, 0, 36 / 1920.0 + 0.001 + 36 / 1920.0 + 3 * 0.025, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tvsim::SimConfig cfg;
        cfg.pace = true;
        open(cfg);
        sensor->setFaults(c.faults);
        InstallComCallback(1, RS_RECEIVE_COUNT_EVENT, 36, 0, takeFrame, nullptr);
        const double t0 = Timer();
        send(5);
        const Waited w = waitFor(t0 + (c.whole ? 1.0 : 0.15), [] { return framesReceived > 0; });
        EXPECT_EQ(c.whole ? 1 : 0, framesReceived);
        EXPECT_EQ(c.expectBytes, GetInQLen(1));
        if (c.whole) {
            EXPECT_GE(w.seconds, c.lineSec - 0.001);
            EXPECT_LT(w.seconds, c.lineSec + 0.004);
        }
        EXPECT_LE(w.wakes, 20) << "no wake-up per byte or per ms";
        TearDown();
    }
}

TEST(EventPump, APauseRunsTheWorkLeftForItAndStillEndsOnTime)
{
    std::vector<std::string> ran;
    DoInNextPause([&ran] {
        ran.push_back("icon");
        Delay(0.02); // a pause inside the work takes no work of its own
    });
    DoInNextPause([&ran] { ran.push_back("logo"); });
    double t0 = Timer();
    Delay(0.03); // too short to spare anything
    EXPECT_TRUE(ran.empty());
    EXPECT_LT(Timer() - t0, 0.045);
    t0 = Timer();
    Delay(0.1);
    const double paused = Timer() - t0;
    EXPECT_EQ((std::vector<std::string> { "icon", "logo" }), ran);
    EXPECT_GE(paused, 0.0995);
    EXPECT_LT(paused, 0.11) << "the work is part of the pause, not added to it";

    DoInNextPause([&ran] { ran.push_back("late"); });
    RunPauseWork();
    DoInNextPause([&ran] { ran.push_back("dropped"); });
    DropPauseWork();
    Delay(0.1);
    EXPECT_EQ((std::vector<std::string> { "icon", "logo", "late" }), ran);
}

TEST(EventPump, DelayedCallEndsTheLoopWithItsCode)
{
    const double t0 = Timer();
    PostDelayedCall(30, [] { QuitUserInterface(7); });
    EXPECT_EQ(7, RunUserInterface());
    EXPECT_GE(Timer() - t0, 0.029);
}

// Every callback name of the panel resource, bound to one function that notes its events.
TEST(ComOpenFailureText, NamesTheDeviceAndTheReasonWithinTheStatusLine)
{
    struct Case
    {
        const char *what;
        ComOpenFailure failure;
        const char *text;
    };
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const Case cases[] = {
        { "Cannot open port", { "/dev/ttyUSB0", "Permission denied", "join group dialout" },
            "Cannot open port /dev/ttyUSB0: Permission denied - join group dialout" },
        { "Cannot open port", { "/dev/ttyS0", "No such file or directory", "" },
            "Cannot open port /dev/ttyS0: No such file or directory" },
        { "Invalid port number", { "COM7", "2 ports found", "" },
            "Invalid port number COM7: 2 ports found" },
        { "No serial port found", {}, "No serial port found" },
        // a long device name gives way to its file name, then to its end
        { "Cannot open port", { "/dev/serial/by-id/x-port0", "Device or resource busy", "" },
            "Cannot open port /dev/serial/by-id/x-port0: Device or resource busy" },
        // ... and where a hint says what to do, the system's words go before the name does
        { "Cannot open port", { byId, "Permission denied", "join group dialout" },
            "Cannot open port ...32R_USB_UART_A50285BI-if00-port0: join group dialout" },
        { "Cannot open port", { byId, "No such file or directory", "" },
            "Cannot open port ..._UART_A50285BI-if00-port0: No such file or directory" },
        { "Cannot open port",
            { "/dev/tvex-no-such-device", "No such file or directory", "not plugged in?" },
            "Cannot open port /dev/tvex-no-such-device: not plugged in?" },
        { "Cannot open port", { "/dev/pts/12", "busy", "held by minicom (pid 4242)" },
            "Cannot open port /dev/pts/12: busy - held by minicom (pid 4242)" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, ComOpenFailureText(c.what, c.failure, 72));
}

std::vector<ComPortEntry> pluggedIn;
std::vector<ComPortEntry> scanPluggedIn() { return pluggedIn; }

TEST(ComPorts, ARescanAddsNewPortsAtTheEndAndKeepsTheNumbers)
{
    SetComPortScanner(scanPluggedIn);
    pluggedIn = { { "/dev/ttyS0", "built in" }, { "/dev/ttyUSB0", "adapter A" } };
    SetComPorts(ScanComPorts("/dev/pts/3", "virtual sensor"));
    ASSERT_EQ(3u, ComPorts().size());
    EXPECT_EQ("/dev/pts/3", ComPorts()[0].device) << "the chosen device is port 1";

    // Adapter A unplugged, B plugged in: B comes last, and nobody's number changes.
    pluggedIn = { { "/dev/ttyUSB1", "adapter B" }, { "/dev/ttyS0", "built in" } };
    RescanComPorts();
    std::vector<std::string> devices;
    for (const ComPortEntry &e : ComPorts())
        devices.push_back(e.device);
    EXPECT_EQ(
        (std::vector<std::string> { "/dev/pts/3", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1" }),
        devices);
    EXPECT_EQ("adapter B", ComPorts()[3].description);
    SetComPortScanner(nullptr);
    SetComPorts({});
}

std::vector<ComPortEntry> scanSlowly()
{
    Delay(0.05); // a machine with many ports
    return pluggedIn;
}

TEST(ComPorts, AScanMeanwhileBecomesTheTableAtTheFirstLook)
{
    SetComPortScanner(scanSlowly);
    pluggedIn = { { "/dev/ttyS0", "built in" }, { "/dev/pts/3", "the sensor again" } };
    const double t0 = Timer();
    ScanComPortsMeanwhile("/dev/pts/3", "virtual sensor");
    EXPECT_LT(Timer() - t0, 0.02) << "start-up goes on while the ports are scanned";
    std::vector<std::string> devices;
    for (const ComPortEntry &e : ComPorts())
        devices.push_back(e.device + " " + e.description);
    EXPECT_GE(Timer() - t0, 0.049);
    EXPECT_EQ(
        (std::vector<std::string> { "/dev/pts/3 virtual sensor", "/dev/ttyS0 built in" }), devices);

    // A table set meanwhile is not overwritten by the scan.
    ScanComPortsMeanwhile("/dev/pts/3", "virtual sensor");
    SetComPorts({ { "/dev/pts/9", "set by hand" } });
    ASSERT_EQ(1u, ComPorts().size());
    EXPECT_EQ("/dev/pts/9", ComPorts()[0].device);
    SetComPortScanner(nullptr);
    SetComPorts({});
}

TEST(ComPorts, AFailedOpenTellsTheDeviceAndWhy)
{
    QTemporaryDir root; // no services that take new ports run here
    SetSerialSystemRoot(root.path().toStdString());
    // A name of this process's own: the serial open locks the name for a moment, so another
    // test process opening the same missing device would show up as its holder.
    const std::string missing
        = "/dev/tvex-no-such-device-" + std::to_string(QCoreApplication::applicationPid());
    SetComPorts({ { missing, "missing" } });
    EXPECT_EQ(RS_CANNOT_OPEN_PORT, OpenComConfig(1, "", 19200, 0, 8, 1, 4096, 4096));
    const ComOpenFailure f = GetComOpenFailure(1);
    EXPECT_EQ(missing, f.device);
    EXPECT_FALSE(f.reason.empty());
    EXPECT_EQ("not plugged in?", f.hint) << "nothing was denied, the device is missing";
    EXPECT_EQ(RS_INVALID_PORT, OpenComConfig(2, "", 19200, 0, 8, 1, 4096, 4096));
    EXPECT_EQ("COM2", GetComOpenFailure(2).device);
    SetComPorts({});
    SetSerialSystemRoot("");
}

TEST(ComOpenFailure, EachCauseSaysWhatToDo)
{
    struct Case
    {
        const char *name;
        ComOpenProblem problem;
        const char *reason;
        SerialDeviceFacts facts;
        const char *shownReason, *hint, *detailHas;
    };
    const SerialDeviceFacts none;
    SerialDeviceFacts brltty;
    brltty.grabbers = { "ModemManager", "brltty" };
    SerialDeviceFacts held;
    held.access = 1;
    held.holder = "minicom (pid 4242)";
    SerialDeviceFacts dialout;
    dialout.access = 0;
    dialout.group = "dialout";
    SerialDeviceFacts rootOnly = dialout;
    rootOnly.group = "root";
    SerialDeviceFacts usable = dialout;
    usable.access = 1;
    const Case cases[] = {
        { "missing", COM_OPEN_MISSING, "No such file or directory", none,
            "No such file or directory", "not plugged in?", "plug the adapter in" },
        { "missing with brltty running", COM_OPEN_MISSING, "No such file or directory", brltty,
            "No such file or directory", "brltty took it?", "apt remove brltty" },
        // The lock file or the open files name the holder: that is what "busy" means here.
        { "held", COM_OPEN_DENIED, "The device is already locked", held, "busy",
            "held by minicom (pid 4242)", "The device is already locked: minicom (pid 4242)" },
        { "no access", COM_OPEN_DENIED, "Permission denied", dialout, "Permission denied",
            "join group dialout", "sudo usermod -aG dialout $USER" },
        { "no group to join", COM_OPEN_DENIED, "Permission denied", rootOnly, "Permission denied",
            "no access for this user", "no group" },
        { "usable but refused", COM_OPEN_DENIED, "Device or resource busy", usable,
            "Device or resource busy", "in use by another program?", "exclusively" },
        { "other", COM_OPEN_OTHER, "Inappropriate ioctl for device", none,
            "Inappropriate ioctl for device", "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ComOpenFailure f
            = ExplainComOpenFailure(c.problem, "/dev/ttyUSB0", c.reason, c.facts);
        EXPECT_EQ("/dev/ttyUSB0", f.device);
        EXPECT_EQ(c.shownReason, f.reason);
        EXPECT_EQ(c.hint, f.hint);
        EXPECT_NE(std::string::npos, f.detail.find(c.detailHas)) << f.detail;
    }
}

TEST(ComOpenFailure, ServicesThatTakeNewPortsAreNamedOnlyForANewDevice)
{
    struct Case
    {
        std::vector<std::string> grabbers;
        double sincePlugged;
        const char *hint, *detailHas;
    };
    const Case cases[] = {
        { {}, 2.0, "", "" },
        { { "ModemManager" }, 2.0, "ModemManager probing it?", "ID_MM_DEVICE_IGNORE" },
        { { "brltty" }, 0.5, "brltty took it?", "apt remove brltty" },
        { { "ModemManager", "brltty" }, 10.0, "brltty/ModemManager took it?", "AT commands" },
        { { "ModemManager" }, 120.0, "", "" }, // plugged in long ago: not their doing
        { { "ModemManager" }, -1.0, "", "" },  // nobody knows when
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sincePlugged);
        std::string detail;
        EXPECT_EQ(c.hint, PortGrabberText(c.grabbers, c.sincePlugged, &detail));
        EXPECT_NE(std::string::npos, detail.find(c.detailHas)) << detail;
    }
}

// A folder standing for the machine's root, with by-id links made by the test.
class SerialRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        byId = root.filePath("dev/serial/by-id").toStdString();
        std::filesystem::create_directories(byId);
        SetSerialSystemRoot(root.path().toStdString());
        SetComPortScanner(nullptr);
    }
    void TearDown() override
    {
        SetSerialSystemRoot("");
        SetComPorts({});
    }
    void link(const std::string &name, const std::string &target)
    {
        std::filesystem::remove(byId + "/" + name);
        std::filesystem::create_symlink(target, byId + "/" + name);
    }
    static int numberOf(const std::string &device)
    {
        for (std::size_t i = 0; i < ComPorts().size(); ++i)
            if (ComPorts()[i].device == device)
                return int(i + 1);
        return 0;
    }
    QTemporaryDir root;
    std::string byId;
};

TEST_F(SerialRootTest, PortsAreFoundByTheirByIdNameAndKeepTheirNumbers)
{
    // Two character devices every Linux machine has stand in for two adapters.
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/null");
    link("usb-gone-if00-port0", root.filePath("no-such-device").toStdString()); // names nothing
    SetComPorts(ScanComPorts("/dev/serial/by-id/not-here", "selected on the command line"));
    const int a = numberOf("/dev/null");
    ASSERT_GT(a, 1) << "found through its link, after port 1";
    EXPECT_EQ("usb-FTDI_FT232R_USB_UART_A1-if00-port0", ComPorts()[a - 1].identity);
    for (const ComPortEntry &e : ComPorts())
        EXPECT_EQ(std::string::npos, e.identity.find("gone")) << "a dangling link is no port";

    // The adapter comes back as another device: that one goes to the end, and the identity is
    // found there; the old number keeps its device.
    std::filesystem::remove(byId + "/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    EXPECT_EQ(0, FindComPortByIdentity("usb-FTDI_FT232R_USB_UART_A1-if00-port0"));
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/zero");
    const std::size_t before = ComPorts().size();
    const int back = FindComPortByIdentity("usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    EXPECT_EQ(int(before + 1), back);
    EXPECT_EQ("/dev/zero", ComPorts()[back - 1].device);
    EXPECT_EQ(a, numberOf("/dev/null"));
    EXPECT_EQ(0, FindComPortByIdentity("usb-other-if00-port0")) << "another identity is not it";
    EXPECT_EQ(0, FindComPortByIdentity(""));

    // Another adapter under a listed device name: the number stays, the identity follows.
    link("usb-Prolific_PL2303-if00-port0", "/dev/null");
    RescanComPorts();
    EXPECT_EQ(a, numberOf("/dev/null"));
    EXPECT_EQ("usb-Prolific_PL2303-if00-port0", ComPorts()[a - 1].identity);
}

TEST_F(SerialRootTest, TheProcessesTellWhoHoldsADeviceAndWhichServicesRun)
{
    const auto process = [this](int pid, const std::string &name) {
        const std::string dir = root.filePath("proc/" + QString::number(pid)).toStdString();
        std::filesystem::create_directories(dir + "/fd");
        std::ofstream(dir + "/comm") << name << "\n";
        return dir;
    };
    process(77, "ModemManager");
    std::filesystem::create_symlink("/dev/zero", process(90, "cat") + "/fd/0");
    std::filesystem::create_symlink("/dev/null", process(4242, "minicom") + "/fd/3");
    SerialDeviceFacts facts = GetSerialDeviceFacts("/dev/null");
    EXPECT_EQ("minicom (pid 4242)", facts.holder);
    EXPECT_EQ(std::vector<std::string> { "ModemManager" }, facts.grabbers);
    EXPECT_EQ(1, facts.access) << "anybody may use /dev/null";
    EXPECT_GE(facts.sincePluggedSec, 0.0);

    // Through its by-id link the device is the same.
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/null");
    EXPECT_EQ("minicom (pid 4242)",
        GetSerialDeviceFacts(byId + "/usb-FTDI_FT232R_USB_UART_A1-if00-port0").holder);
    EXPECT_TRUE(GetSerialDeviceFacts("/dev/full").holder.empty());
}

TEST_F(SerialRootTest, ADeviceGivenByItsByIdLinkIsListedOnce)
{
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/null");
    const std::string given = byId + "/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
    SetComPorts(ScanComPorts(given, "selected on the command line"));
    EXPECT_EQ(given, ComPorts()[0].device);
    EXPECT_EQ("usb-FTDI_FT232R_USB_UART_A1-if00-port0", ComPorts()[0].identity);
    EXPECT_EQ(0, numberOf("/dev/null")) << "its ttyUSB is the same port";
    EXPECT_EQ(1, FindComPortByIdentity("usb-FTDI_FT232R_USB_UART_A1-if00-port0"));
}

struct Seen
{
    int panel, control, event;
};
std::vector<Seen> seen;
int noteCtrl(CTRL_CALLBACK_ARGS)
{
    (void)callbackData, (void)eventData1, (void)eventData2;
    seen.push_back({ panel, control, event });
    return 0;
}
int notePanel(PANEL_CALLBACK_ARGS)
{
    (void)callbackData, (void)eventData1, (void)eventData2;
    seen.push_back({ panel, 0, event });
    return 0;
}

class PlatformPanels : public ::testing::Test
{
protected:
    std::vector<std::string> names;
    std::vector<CtrlCallbackEntry> ctrls;
    std::vector<PanelCallbackEntry> panels;
    int handles[5] = {};

    void SetUp() override
    {
        QFile f(QCoreApplication::applicationDirPath() + "/" + "T-VEX-MR-RazavI303.uir");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        std::set<std::string> unique;
        auto it
            = QRegularExpression("name=\"callback\"[^>]*><string>(\\w+)</string>").globalMatch(xml);
        while (it.hasNext())
            unique.insert(it.next().captured(1).toStdString());
        names.assign(unique.begin(), unique.end());
        ASSERT_GT(names.size(), 10u);
    }
    void TearDown() override
    {
        for (int h : handles)
            if (h > 0)
                DiscardPanel(h);
        SetCallbackTables(nullptr, nullptr);
    }
    // Hands over tables of every name but `leaveOut`.
    void handTables(const std::string &leaveOut = "")
    {
        ctrls.clear();
        panels.clear();
        for (const std::string &n : names) {
            if (n == leaveOut)
                continue;
            if (n == "CC_PANEL")
                panels.push_back({ n.c_str(), notePanel });
            else
                ctrls.push_back({ n.c_str(), noteCtrl });
        }
        ctrls.push_back({ nullptr, nullptr });
        panels.push_back({ nullptr, nullptr });
        SetCallbackTables(ctrls.data(), panels.data());
    }
    int load(int slot, int parent, int resId)
    {
        return handles[slot] = LoadPanel(parent, "T-VEX-MR-RazavI303.uir", resId);
    }
    // The main panel loaded and shown whole, its bar graph's x axis from 0 to 1000.
    QCustomPlot *barGraphShown(int *pa);
};

TEST_F(PlatformPanels, ACallbackMissingFromTheTablesFailsTheLoad)
{
    SetCallbackTables(nullptr, nullptr);
    EXPECT_LT(load(0, 0, PA), 0) << "no tables handed over";
    handTables("CC_BTNRun");
    EXPECT_LT(load(0, 0, PA), 0);
    handTables();
    ASSERT_GT(load(0, 0, PA), 0);
    EXPECT_EQ("CC_BTNRun", CtrlCallbackName(handles[0], PA_BTNRun));
    const int children[] = { PARA1, PARA2, REC, CALIB };
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(load(i + 1, handles[0], children[i]), 0) << "panel " << children[i];
}

TEST_F(PlatformPanels, EventsReachTheHandedTables)
{
    handTables();
    ASSERT_GT(load(0, 0, PA), 0);
    seen.clear();
    PanelWidget(handles[0])->close(); // the close is refused and becomes the panel's event
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(EV_CLOSE, seen[0].event);
    EXPECT_EQ(0, seen[0].control);
}

TEST_F(PlatformPanels, SavePanelImageWritesWhatThePanelShows)
{
    handTables();
    ASSERT_GT(load(0, 0, PA), 0);
    DisplayPanel(handles[0]);
    QTemporaryDir dir;
    const std::string file = dir.filePath("pa.png").toStdString();
    ASSERT_EQ(0, SavePanelImage(handles[0], file));
    const QImage image(QString::fromStdString(file));
    EXPECT_EQ(PanelWidget(handles[0])->size(), image.size());
    EXPECT_EQ(
        UIE_WRITE_FAILED, SavePanelImage(handles[0], dir.filePath("no/such/pa.png").toStdString()));
    EXPECT_EQ(UIE_BAD_HANDLE, SavePanelImage(handles[0] + 100, file));
}

// --- graphs and displays drawn in place ------------------------------------------------------

QCustomPlot *plotOf(int panel, int control)
{
    return qobject_cast<QCustomPlot *>(CtrlWidget(panel, control));
}

// The queued redraws and the repaints they ask for.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Shows a panel with its window as large as the panel, whatever the screen's size.
bool showWhole(int panel)
{
    QWidget *win = PanelWidget(panel)->window();
    win->resize(PanelWidget(panel)->size());
    DisplayPanel(panel);
    const bool exposed = QTest::qWaitForWindowExposed(win);
    settle();
    return exposed;
}

// What the screen shows of a control: the window's own picture, as the repaints left it.
QImage onScreen(QWidget *w)
{
    QWidget *win = w->window();
    const QPoint at = w->mapTo(win, QPoint(0, 0));
    if (!win->rect().contains(QRect(at, w->size()))) {
        ADD_FAILURE() << qPrintable(w->objectName()) << " lies outside its window";
        return {};
    }
    return win->screen()
        ->grabWindow(win->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels two pictures of the same size differ in (all of them when the sizes differ).
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + b.width() * b.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QCustomPlot *PlatformPanels::barGraphShown(int *pa)
{
    handTables();
    *pa = load(0, 0, PA);
    if (*pa <= 0 || !showWhole(*pa))
        return nullptr;
    SetAxisScalingMode(*pa, PA_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1000);
    return plotOf(*pa, PA_BARGRAPH);
}

TEST_F(PlatformPanels, PlotsDeletedAndPlottedAgainMoveTheItemsTheyHad)
{
    handTables();
    const int pa = load(0, 0, PA);
    ASSERT_GT(pa, 0);
    QCustomPlot *bar = plotOf(pa, PA_BARGRAPH), *video = plotOf(pa, PA_VIDEOGRAPH);
    std::vector<int> seen;
    auto frame = [&](int i) {
        DeleteGraphPlot(pa, PA_BARGRAPH, -1);
        seen.push_back(PlotRectangle(pa, PA_BARGRAPH, i, 0.25, i + 200, 1.0, 0xFF0000, 0xFF0000));
        seen.push_back(PlotRectangle(pa, PA_BARGRAPH, 400, 0.0, 600, 0.35, 0x00FF00, 0x00FF00));
        SetGraphCursor(pa, PA_BARGRAPH, 1, i + 100, 0.75);
        const double x[3] = { 0, 500, 1000 }, y[3] = { double(i), 200, 100 };
        DeleteGraphPlot(pa, PA_VIDEOGRAPH, -1);
        PlotXY(pa, PA_VIDEOGRAPH, x, y, 3, VAL_THICK_LINE, 0xFF0000);
        PlotXY(pa, PA_VIDEOGRAPH, x, y, 3, VAL_THICK_LINE, 0x008000);
    };
    frame(0);
    std::vector<QCPAbstractItem *> items;
    for (int i = 0; i < bar->itemCount(); ++i)
        items.push_back(bar->item(i));
    const int graphs = video->graphCount();
    for (int i = 1; i <= 300; ++i)
        frame(i);
    ASSERT_EQ(int(items.size()), bar->itemCount()) << "no item made or dropped for a frame";
    for (int i = 0; i < bar->itemCount(); ++i)
        EXPECT_EQ(items[std::size_t(i)], bar->item(i));
    EXPECT_EQ(graphs, video->graphCount());

    const GraphInfo g = GetGraphInfo(pa, PA_BARGRAPH);
    ASSERT_EQ(2u, g.plots.size());
    EXPECT_EQ((std::vector<double> { 300, 500 }), g.plots[0].x) << "the moved bar";
    EXPECT_EQ(0xFF0000, g.plots[0].colour);
    EXPECT_EQ((std::vector<double> { 400, 600 }), g.plots[1].x);
    EXPECT_EQ(400.0, g.cursorX[0]);
    // Each plot has a handle of its own: a handle kept from an earlier frame names nothing now.
    EXPECT_EQ(seen.size(), std::set<int>(seen.begin(), seen.end()).size());
    DeleteGraphPlot(pa, PA_BARGRAPH, seen[0]);
    EXPECT_EQ(2u, GetGraphInfo(pa, PA_BARGRAPH).plots.size());
    DeleteGraphPlot(pa, PA_BARGRAPH, seen.back());
    ASSERT_EQ(1u, GetGraphInfo(pa, PA_BARGRAPH).plots.size());
    EXPECT_EQ(0xFF0000, GetGraphInfo(pa, PA_BARGRAPH).plots[0].colour);

    // A burst of plots deleted at once leaves a few spares, not all of them.
    for (int i = 0; i < 500; ++i)
        PlotRectangle(pa, PA_BARGRAPH, 1, 0, i, 1, 0x00FF00, 0x00FF00);
    EXPECT_EQ(501u, GetGraphInfo(pa, PA_BARGRAPH).plots.size());
    DeleteGraphPlot(pa, PA_BARGRAPH, -1);
    EXPECT_TRUE(GetGraphInfo(pa, PA_BARGRAPH).plots.empty());
    EXPECT_LT(bar->itemCount(), 50);
}

TEST_F(PlatformPanels, APlotLiesOverThoseBeforeItWhateverItemItTakes)
{
    int pa = 0;
    QCustomPlot *bar = barGraphShown(&pa);
    ASSERT_NE(nullptr, bar);
    const int red = PlotRectangle(pa, PA_BARGRAPH, 100, 0, 600, 1, 0xFF0000, 0xFF0000);
    PlotRectangle(pa, PA_BARGRAPH, 300, 0, 800, 1, 0x00FF00, 0x00FF00);
    settle();
    const int mid = int(bar->xAxis->coordToPixel(450)), y = bar->axisRect()->center().y();
    EXPECT_EQ(qRgb(0, 0xFF, 0), onScreen(bar).pixel(mid, y)) << "the later plot lies over";
    // The lower one deleted alone and plotted again is the newest: it lies over the other.
    DeleteGraphPlot(pa, PA_BARGRAPH, red);
    PlotRectangle(pa, PA_BARGRAPH, 100, 0, 600, 1, 0xFF0000, 0xFF0000);
    settle();
    EXPECT_EQ(qRgb(0xFF, 0, 0), onScreen(bar).pixel(mid, y));
    // All deleted and plotted again the other way round.
    DeleteGraphPlot(pa, PA_BARGRAPH, -1);
    PlotRectangle(pa, PA_BARGRAPH, 100, 0, 600, 1, 0xFF0000, 0xFF0000);
    PlotRectangle(pa, PA_BARGRAPH, 300, 0, 800, 1, 0x00FF00, 0x00FF00);
    settle();
    EXPECT_EQ(qRgb(0, 0xFF, 0), onScreen(bar).pixel(mid, y));
    EXPECT_EQ(qRgb(0xFF, 0, 0), onScreen(bar).pixel(int(bar->xAxis->coordToPixel(200)), y));
    EXPECT_EQ(qRgb(0xFF, 0xFF, 0xFF), onScreen(bar).pixel(int(bar->xAxis->coordToPixel(900)), y))
        << "nothing is left where no plot is";
    // A burst deleted at once, more plots than are kept as spares: none stays on the screen.
    for (int i = 1; i <= 100; ++i)
        PlotRectangle(pa, PA_BARGRAPH, 0, 0, 10 * i, 1, 0x00FF00, 0x00FF00);
    settle();
    EXPECT_EQ(qRgb(0, 0xFF, 0), onScreen(bar).pixel(int(bar->xAxis->coordToPixel(900)), y));
    DeleteGraphPlot(pa, PA_BARGRAPH, -1);
    settle();
    for (double x : { 210.0, 450.0, 910.0 })
        EXPECT_NE(qRgb(0, 0xFF, 0), onScreen(bar).pixel(int(bar->xAxis->coordToPixel(x)), y)) << x;
}

TEST_F(PlatformPanels, ADisplayWritesItsValueAsQtWritesANumber)
{
    handTables();
    const int pa = load(0, 0, PA);
    ASSERT_GT(pa, 0);
    // Whole numbers, halves exact in binary and only near it, what rounds to nothing, and
    // numbers too large for the display's own writing.
    const double values[] = { 0.0, -0.0, 7.0, -7.0, 2047.0, -4096.0, 1e14, -99999999999999.0, 0.5,
        -2.5, 0.125, -0.0625, 1352.25, 1.005, 0.045, 999.9995, 32.768, -0.0004, 1e-9, 4e15, 1e300 };
    for (int precision : { 0, 1, 3, 6 }) {
        SetCtrlAttribute(pa, PA_MVALUE_MM, ATTR_PRECISION, precision);
        for (double v : values) {
            SetCtrlVal(pa, PA_MVALUE_MM, v);
            std::string text;
            GetCtrlVal(pa, PA_MVALUE_MM, &text);
            EXPECT_EQ(QString::number(v, 'f', precision).toStdString(), text)
                << v << " with " << precision << " decimals";
        }
    }
}

// A bar outlined in its own colour is filled over its outline's pixels: it takes the pixels
// the painter's outline and fill take, wherever its edges fall between pixels.
TEST_F(PlatformPanels, ABarTakesThePixelsOfItsOutlineAndFill)
{
    int pa = 0;
    QCustomPlot *bar = barGraphShown(&pa);
    ASSERT_NE(nullptr, bar);
    auto shown = [&](int outline) {
        DeleteGraphPlot(pa, PA_BARGRAPH, -1);
        for (int i = 0; i < 6; ++i) // edges at every fraction of a pixel
            PlotRectangle(pa, PA_BARGRAPH, 37.3 + 151.7 * i, 0.05 + 0.013 * i, 101.9 + 151.7 * i,
                0.4 + 0.09 * i, outline, 0xFF0000);
        settle();
        QImage img = onScreen(bar);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == qRgb(0xFE, 0, 0))
                    img.setPixel(x, y, qRgb(0xFF, 0, 0));
        return img;
    };
    const QImage filled = shown(0xFF0000), outlined = shown(0xFE0000);
    EXPECT_EQ(0, differingPixels(filled, outlined));
}

TEST_F(PlatformPanels, ADisplayShowsItsValueAsTheLineEditItselfDrawsIt)
{
    handTables();
    // Two main panels side by side: one display gets its values through the panel services,
    // its twin in the other panel gets the same text as a plain line edit paints it.
    const int ours = load(0, 0, PA), plain = load(1, 0, PA);
    ASSERT_GT(ours, 0);
    ASSERT_GT(plain, 0);
    ASSERT_TRUE(showWhole(ours));
    ASSERT_TRUE(showWhole(plain));
    struct Case
    {
        int control;
        double value;
        int attr, attrValue;      // a look set before the value; -1: as the resource has it
        Qt::Alignment align = {}; // set before the display's first value; none: the resource's
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, centre = Qt::AlignCenter;
    const Case cases[] = {
        { PA_MVALUE_MM, 0.5, -1, 0 },
        { PA_MVALUE_MM, 32.768, -1, 0 },
        { PA_MVALUE_MM, -4.5, ATTR_TEXT_BGCOLOR, 0x008000 },
        { PA_MVALUE_MM, 1234.567, ATTR_TEXT_BGCOLOR, 0xFF0000 },
        // Colours flipping to and fro: the looks of colours shown before.
        { PA_MVALUE_MM, 0.25, ATTR_TEXT_BGCOLOR, 0x008000 },
        { PA_MVALUE_MM, -0.125, ATTR_TEXT_BGCOLOR, 0xFF0000 },
        { PA_MVALUE_MM, 1e15, ATTR_TEXT_BGCOLOR, 0x008000 }, // the line edit paints it
        { PA_MVALUE_MM, 3.5, ATTR_TEXT_BGCOLOR, 0xFF0000 },
        { PA_MVALUE, 2047, ATTR_TEXT_BGCOLOR, 0xFF0000 },
        { PA_MVALUE, 4095, ATTR_TEXT_COLOR, 0x0000FF },
        { PA_EDGELEFT, 7, -1, 0 },
        { PA_EDGELEFT, 1023, ATTR_TEXT_BOLD, 0 },
        { PA_EDGELEFT, 11, ATTR_DIMMED, 1 },
        { PA_ANAMIN, 1e15, -1, 0 }, // too long for the box: the line edit paints it
        { PA_ANAMIN, std::nan(""), -1, 0 },
        { PA_ANAMIN, -std::numeric_limits<double>::infinity(), -1, 0 },
        // A font of its own and back.
        { PA_STATUS, 42, ATTR_TEXT_BOLD, 1 },
        { PA_STATUS, -43, ATTR_TEXT_BOLD, 0 },
        { PA_STATUS, 44, ATTR_TEXT_BOLD, 1 },
        { PA_EDGERIGHT, 1, -1, 0, left },
        { PA_EDGERIGHT, -10.0, ATTR_TEXT_BGCOLOR, 0x008000 },
        { PA_TOLUP_MM, 7, -1, 0, centre },
        { PA_TOLUP_MM, 1234, ATTR_TEXT_BGCOLOR, 0xFF0000 },
    };
    // All of ours first, then the twins: a change of a plain control's look would make the
    // displays take their pictures anew, and ours would not show the looks they keep.
    auto setUp = [&](int panel, const Case &c) {
        SetCtrlAttribute(panel, c.control, ATTR_VISIBLE, 1);
        if (c.attr >= 0)
            SetCtrlAttribute(panel, c.control, c.attr, c.attrValue);
        if (c.align)
            qobject_cast<QLineEdit *>(CtrlWidget(panel, c.control))->setAlignment(c.align);
    };
    std::vector<std::string> texts;
    std::vector<QImage> shown;
    for (const Case &c : cases) {
        setUp(ours, c);
        ASSERT_EQ(0, SetCtrlVal(ours, c.control, c.value));
        texts.emplace_back();
        GetCtrlVal(ours, c.control, &texts.back());
        settle();
        shown.push_back(onScreen(CtrlWidget(ours, c.control)));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(testing::Message() << "control " << c.control << " value " << c.value);
        setUp(plain, c);
        auto *twin = qobject_cast<QLineEdit *>(CtrlWidget(plain, c.control));
        twin->setText(QString::fromStdString(texts[i]));
        twin->setCursorPosition(0);
        settle();
        EXPECT_EQ(0, differingPixels(onScreen(twin), shown[i])) << texts[i];
    }
    // The line edit itself has the text as soon as the user reaches for it.
    SetCtrlVal(ours, PA_MVALUE, 1999.0);
    auto *le = qobject_cast<QLineEdit *>(CtrlWidget(ours, PA_MVALUE));
    QTest::mousePress(le, Qt::LeftButton);
    QTest::mouseRelease(le, Qt::LeftButton);
    EXPECT_EQ("1999", le->text().toStdString());
}

} // namespace

// Where a widget was last repainted.
class PaintSeen : public QObject
{
public:
    explicit PaintSeen(QWidget *w)
        : QObject(w)
    {
        w->installEventFilter(this); // before the widget's own repaint: the last filter is first
    }
    QRect last;

protected:
    bool eventFilter(QObject *, QEvent *ev) override
    {
        if (ev->type() == QEvent::Paint)
            last = static_cast<QPaintEvent *>(ev)->region().boundingRect();
        return false;
    }
};

// A graph whose y range alone moves repaints its axis rect and the tick labels beside it, with
// its left axis drawn by the program: the screen shows what QCustomPlot's own drawing of the
// whole graph shows, with labels of every width, negative, with decimals, with an exponent,
// at the axis rect's ends and cut by the widget's edge, and with ticks it leaves to QCustomPlot.
// Its twin in another panel is drawn whole at every move.
TEST_F(PlatformPanels, AMovedLeftAxisShowsWhatQCustomPlotDraws)
{
    // The twin is repainted whole by the program's own repaint, which stock drawing has not.
    if (!panelsvc::paint::ShortcutOn(panelsvc::paint::Shortcut::Repaint))
        GTEST_SKIP() << "drawn with stock QCustomPlot";
    handTables();
    const int ours = load(0, 0, PA), twin = load(1, 0, PA);
    ASSERT_GT(ours, 0);
    ASSERT_GT(twin, 0);
    ASSERT_TRUE(showWhole(ours));
    ASSERT_TRUE(showWhole(twin));
    struct Move
    {
        double lo, hi;
        bool whole; // the labels take another margin: the graph is drawn whole
    };
    const Move moves[] = {
        { 472, 660, true },
        { 480.5, 668.25, false },
        { 400, 600, false }, // ticks at both ends of the axis rect
        { 401, 601, false },
        { 850, 1100, true }, // four digits
        { 851, 1099, false },
        { 900, 1150, false },
        { -30, 80, true },
        { -45.5, 64.5, false },
        { -20, 90, false },
        { -1060, -890, true },
        { -1000, -800, false },
        { -1040, -870, false },
        { 0.1, 0.37, true },
        { 0.12, 0.39, false },
        { 0.1, 0.4, false },
        { 1.0e6, 1.3e6, true }, // written with an exponent
        { 1.05e6, 1.35e6, false },
        { 1.1e6, 1.4e6, false },
    };
    for (const int control : { PA_ROLLGRAPH, PA_VIDEOGRAPH }) { // a strip chart and a graph
        for (const int panel : { ours, twin }) {
            SetCtrlAttribute(panel, PA_VIDEOGRAPH, ATTR_VISIBLE, control == PA_VIDEOGRAPH);
            SetCtrlAttribute(panel, PA_ROLLGRAPH, ATTR_VISIBLE, control == PA_ROLLGRAPH);
        }
        QCustomPlot *plot = plotOf(ours, control), *whole = plotOf(twin, control);
        ASSERT_NE(nullptr, plot);
        ASSERT_NE(nullptr, whole);
        const PaintSeen paints(plot);
        for (int look = 0; look < 3; ++look) {
            if (look == 1) {
                // An axis rect that reaches to three pixels under the widget's top: a label
                // at its top is cut by the edge, and left out.
                for (QCustomPlot *p : { plot, whole }) {
                    p->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom | QCP::msRight);
                    p->axisRect()->setMargins(QMargins(0, 3, 0, 0));
                    p->replot();
                }
            } else if (look == 2) {
                // Wide ticks the program leaves to QCustomPlot, whose drawing still moves.
                for (QCustomPlot *p : { plot, whole }) {
                    p->yAxis->setTickPen(QPen(Qt::blue, 3));
                    p->replot();
                }
            }
            bool first = true;
            for (const Move &m : moves) {
                SCOPED_TRACE(testing::Message() << "control " << control << ", look " << look
                                                << ", range " << m.lo << " to " << m.hi);
                SetAxisScalingMode(ours, control, VAL_LEFT_YAXIS, VAL_MANUAL, m.lo, m.hi);
                SetAxisScalingMode(twin, control, VAL_LEFT_YAXIS, VAL_MANUAL, m.lo, m.hi);
                settle();
                whole->repaint();
                if (m.whole) {
                    EXPECT_EQ(plot->rect(), paints.last);
                } else {
                    EXPECT_LT(paints.last.right(), plot->width() - 1);
                    EXPECT_LT(paints.last.bottom(), plot->height() - 1);
                    if (!first) {
                        EXPECT_GT(paints.last.left(), 0) << "the axis's label is not repainted";
                    }
                }
                first = m.whole;
                EXPECT_EQ(0, differingPixels(onScreen(whole), onScreen(plot)));
            }
        }
    }
}

// A cursor takes the pixels QCustomPlot's own straight line of its pen takes, wherever it
// falls between pixels and at the axis rect's ends, beside and over a bar. The twin graph in
// another panel shows the line itself.
TEST_F(PlatformPanels, ACursorTakesThePixelsOfAStraightLine)
{
    // The twin is repainted whole by the program's own repaint, which stock drawing has not.
    if (!panelsvc::paint::ShortcutOn(panelsvc::paint::Shortcut::Repaint))
        GTEST_SKIP() << "drawn with stock QCustomPlot";
    handTables();
    const int ours = load(0, 0, PA), twin = load(1, 0, PA);
    ASSERT_GT(ours, 0);
    ASSERT_GT(twin, 0);
    ASSERT_TRUE(showWhole(ours));
    ASSERT_TRUE(showWhole(twin));
    QCustomPlot *plot = plotOf(ours, PA_BARGRAPH), *plain = plotOf(twin, PA_BARGRAPH);
    auto *line = new QCPItemStraightLine(plain); // under the bar, as the cursors are
    line->setLayer("plots");
    line->setSelectable(false);
    for (const int panel : { ours, twin }) {
        SetAxisScalingMode(panel, PA_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1000);
        PlotRectangle(panel, PA_BARGRAPH, 300, 0.2, 600, 0.8, 0xFF0000, 0xFF0000);
    }
    const double unit = 1000.0 / plot->axisRect()->width(); // a pixel in plot coordinates
    struct Case
    {
        int cursor;
        double x;
    };
    const Case cases[] = { { 1, 500 }, { 1, 500 + unit / 4 }, { 1, 500 + unit / 2 },
        { 1, 500 + 3 * unit / 4 }, { 2, 450.3 }, { 3, 300 }, { 1, 0 }, { 1, 1000 }, { 1, -unit },
        { 1, 1000 + unit }, { 2, -3 * unit }, { 1, 1000 + 3 * unit } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor << " at " << c.x);
        for (int i = 1; i <= 3; ++i)
            if (i != c.cursor)
                SetGraphCursor(ours, PA_BARGRAPH, i, -1e9, 0); // out of sight
        SetGraphCursor(ours, PA_BARGRAPH, c.cursor, c.x, 0);
        line->setPen(QPen(c.cursor == 1 ? QColor(0, 0, 0) : QColor(0xFF, 0x80, 0), 2));
        line->point1->setCoords(c.x, 0);
        line->point2->setCoords(c.x, 1);
        settle();
        plain->repaint();
        plot->repaint();
        EXPECT_EQ(0, differingPixels(onScreen(plain), onScreen(plot)));
    }
}

// A strip chart keeps the last screenful of each trace's points, from whole frames of one value
// a trace, every (skip + 1)-th frame, however many come at once and onto what it holds.
TEST_F(PlatformPanels, AStripChartKeepsTheLastScreenfulOfEachTrace)
{
    handTables();
    const int pa = load(0, 0, PA);
    ASSERT_GT(pa, 0);
    SetCtrlAttribute(pa, PA_ROLLGRAPH, ATTR_NUM_TRACES, 2);
    SetCtrlAttribute(pa, PA_ROLLGRAPH, ATTR_POINTS_PER_SCREEN, 5);
    struct Case
    {
        int count, start, skip;
        bool clear; // before the points
    };
    const Case cases[] = {
        { 7, 0, 0, true },  // three whole frames and half of one
        { 4, 0, 0, false }, // onto those: a screenful and one over
        { 30, 0, 0, true }, // more than a screen at once
        { 21, 1, 1, true }, // every other frame, from the second value
        { 40, 3, 2, false },
        { 1, 0, 0, false }, // less than a frame: nothing
        { 0, 0, 0, true },
    };
    std::vector<double> values(64);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 100.0 * double(i) + 0.5;
    std::vector<std::vector<double>> want(2);
    for (const Case &c : cases) {
        SCOPED_TRACE(
            testing::Message() << "count " << c.count << " from " << c.start << " skip " << c.skip);
        if (c.clear) {
            ClearStripChart(pa, PA_ROLLGRAPH);
            want.assign(2, {});
        }
        for (int i = c.start; i + 2 <= c.start + c.count; i += 2 * (c.skip + 1))
            for (int t = 0; t < 2; ++t) {
                want[t].push_back(values[std::size_t(i + t)]);
                if (want[t].size() > 5)
                    want[t].erase(want[t].begin());
            }
        ASSERT_EQ(0, PlotStripChart(pa, PA_ROLLGRAPH, values.data(), c.count, c.start, c.skip));
        const GraphInfo g = GetGraphInfo(pa, PA_ROLLGRAPH);
        ASSERT_EQ(2u, g.traces.size());
        EXPECT_EQ(want[0], g.traces[0]);
        EXPECT_EQ(want[1], g.traces[1]);
    }
}
