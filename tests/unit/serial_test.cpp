// The serial layer's seams on their own: the arrival hold-off reaches QSerialPort's read
// notifier, and holding that notifier off really keeps the port from reading.
#include "platform/rs232.h"
#include "platform/serial/holdoff.h"
#include "tvex_sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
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

} // namespace
