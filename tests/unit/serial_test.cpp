// The serial layer's seams on their own: the arrival hold-off reaches QSerialPort's read
// notifier, and holding that notifier off really keeps the port from reading; the port given
// first opens while the scan of the machine's ports is still under way.
#include "platform/rs232.h"
#include "platform/serial/holdoff.h"
#include "tvex_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A request frame of the sensor's protocol: sync word, command, argument, data words.
QByteArray request(std::uint16_t command)
{
    QByteArray f(36, 0);
    const std::uint16_t words[] = { 0x0055, command, 0 };
    for (int i = 0; i < 3; ++i) {
        f[2 * i] = char(words[i] >> 8);
        f[2 * i + 1] = char(words[i] & 0xFF);
    }
    return f;
}

void runEventsFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

class SerialHoldOff : public ::testing::Test
{
protected:
    tvsim::VirtualSensor sensor;
    QSerialPort port;
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(sensor.start(&error)) << error;
        port.setPortName(QString::fromStdString(sensor.slavePath()));
        ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    }
};

TEST_F(SerialHoldOff, FindsTheReadNotifierOfAnOpenPort)
{
    QSocketNotifier *notifier = FindComReadNotifier(port);
    // Without it every arriving frame wakes the program in 4 ms slices; nothing else fails.
    ASSERT_NE(nullptr, notifier)
        << "QSerialPort (Qt " << qVersion() << ") has no read notifier among its children any "
        << "more: review src/platform/serial/holdoff.cpp, the arrival hold-off";
    EXPECT_EQ(QSocketNotifier::Read, notifier->type());
    EXPECT_TRUE(notifier->isEnabled());
    port.close();
    EXPECT_EQ(nullptr, FindComReadNotifier(port)) << "a closed port has nothing to hold off";
}

TEST_F(SerialHoldOff, AHeldNotifierKeepsTheAnswerInTheSystemsQueueUntilGivenBack)
{
    QSocketNotifier *notifier = FindComReadNotifier(port);
    ASSERT_NE(nullptr, notifier);
    notifier->setEnabled(false);
    ASSERT_EQ(36, port.write(request(5))); // the echo: one 36-byte answer
    ASSERT_TRUE(port.flush());
    runEventsFor(150);
    EXPECT_EQ(0, port.bytesAvailable()) << "the port read its device while held off";
    notifier->setEnabled(true);
    QElapsedTimer t;
    t.start();
    while (port.bytesAvailable() < 36 && t.elapsed() < 1500)
        runEventsFor(5);
    EXPECT_EQ(36, port.bytesAvailable()) << "the answer was lost while held off";
}

// A scan of the machine's ports that takes until the test lets it end.
std::string scannedDevice;
std::promise<void> scanMayEnd;
std::atomic<bool> scanEnded { false };
std::vector<ComPortEntry> slowScan()
{
    scanMayEnd.get_future().wait_for(std::chrono::seconds(10));
    scanEnded = true;
    return { { "/dev/ttyS0", "built-in", {} }, { scannedDevice, "adapter", "USB 0403:6001 T1" } };
}

TEST(ComPortsMeanwhile, ThePortGivenFirstOpensWithoutWaitingForTheScan)
{
    tvsim::VirtualSensor sensor;
    std::string error;
    ASSERT_TRUE(sensor.start(&error)) << error;
    scannedDevice = sensor.slavePath();
    SetComPortScanner(slowScan);
    ScanComPortsMeanwhile(scannedDevice, "selected on the command line");
    // Broke: the open waited for the whole scan, so the first byte went out only after it.
    ASSERT_EQ(0, OpenComConfig(1, "", 19200, 0, 8, 1, 4096, 4096));
    EXPECT_EQ(1, ComWrt(1, "\0", 1));
    EXPECT_FALSE(scanEnded) << "the open waited for the scan";
    scanMayEnd.set_value();
    // The scan's table follows: the device first, then what the scan found beside it; the
    // identity the scan found for the open port is kept for its return.
    const std::vector<ComPortEntry> &ports = ComPorts();
    ASSERT_EQ(2u, ports.size());
    EXPECT_EQ(scannedDevice, ports[0].device);
    EXPECT_EQ("/dev/ttyS0", ports[1].device);
    EXPECT_EQ("USB 0403:6001 T1", GetComIdentity(1));
    CloseCom(1);
    SetComPortScanner(nullptr);
}

TEST(ComPortsMeanwhile, AnotherPortNumberWaitsForTheScansTable)
{
    SetComPortScanner(slowScan);
    scannedDevice = "/dev/nonexistent-tvex-port";
    ScanComPortsMeanwhile("/dev/nonexistent-tvex-first", "selected on the command line");
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        scanMayEnd.set_value();
    });
    // Port 3 exists only once the scan has ended: the first, ttyS0 and the adapter.
    EXPECT_EQ(RS_CANNOT_OPEN_PORT, OpenComConfig(3, "", 19200, 0, 8, 1, 4096, 4096));
    EXPECT_EQ(scannedDevice, GetComOpenFailure(3).device);
    EXPECT_EQ(RS_INVALID_PORT, OpenComConfig(4, "", 19200, 0, 8, 1, 4096, 4096));
    release.join();
    SetComPortScanner(nullptr);
}

} // namespace
