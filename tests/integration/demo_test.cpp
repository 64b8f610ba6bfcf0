// The demo's window onto the virtual sensor: every control reaches the simulator.
#include "sensorwindow.h"
#include "tvex_sim.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test gets a running sensor of its own and a window opened on it. The helpers find controls
// by object name and work them with simulated mouse and keys; the tests then compare what the
// boxes show with what the simulator's config() and faults() hold, so both ends of a control are
// checked.
class SensorWindowTest : public ::testing::Test
{
protected:
    tvsim::VirtualSensor sensor;
    std::unique_ptr<tvdemo::SensorWindow> window;

    void SetUp() override
    {
        // A failed ASSERT here ends SetUp and googletest skips the test body, but TearDown still
        // runs, which is why it must cope with a window that was never opened.
        std::string error;
        ASSERT_TRUE(sensor.start(&error)) << error;
        window = tvdemo::OpenSensorWindow(sensor);
        ASSERT_TRUE(window->isVisible());
    }
    void TearDown() override
    {
        // The window goes before the sensor it was opened on is stopped; the order of the two
        // members gives the same order on destruction.
        window.reset();
        sensor.stop();
    }

    // A missing control is reported by name, as the callers use the returned pointer at once.
    template <class W> W *find(const char *name) const
    {
        W *w = window->findChild<W *>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    void click(const char *name) const
    {
        QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton);
    }
    // Ctrl+A selects the old number so that the typed one replaces it, and Return commits the
    // entry. Going through QAbstractSpinBox serves integer and decimal boxes alike.
    void type(const char *name, double value) const
    {
        auto *box = find<QAbstractSpinBox>(name);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::number(value));
        QTest::keyClick(box, Qt::Key_Return);
    }
    double shown(const char *name) const { return find<QDoubleSpinBox>(name)->value(); }

    static double pixels() { return tvsim::modelInfo(tvsim::Model::M2).ccdvirtpixel; }
    static double scale() { return tvsim::trueUmPerPixel(tvsim::Model::M2); }
    // The object the simulator holds: centre and width in pixels, size in micrometres.
    double centrePx() const { return sensor.config().objectPos * pixels(); }
    // The config holds a fraction of the line: a quarter of 1024 pixels is the 256 that the first
    // test expects.
    double widthPx() const { return sensor.config().objectWidth * pixels(); }
    double sizeUm() const { return widthPx() * scale(); }
};

TEST_F(SensorWindowTest, SaysItIsTheVirtualSensorAndShowsItsScale)
{
    EXPECT_TRUE(window->windowTitle().startsWith("Virtual sensor T-VEX-MR-M2")) << "simulated";
    EXPECT_TRUE(window->windowTitle().contains("simulated"));
    // The object it starts with: centred, a quarter of the line.
    EXPECT_DOUBLE_EQ(512.0, shown("position"));
    EXPECT_DOUBLE_EQ(256.0, shown("width"));
    EXPECT_NEAR(256.0 * scale(), shown("size"), 0.05);
    // The scale has to stand in the first label that findChildren returns, so the order of the
    // window's children matters here.
    const QString text = window->findChildren<QLabel *>().front()->text();
    EXPECT_TRUE(text.contains(QString::number(scale(), 'f', 4))) << text.toStdString();
}

TEST_F(SensorWindowTest, GaugesPositionAndWidthPlaceTheObject)
{
    const auto &m = tvsim::modelInfo(tvsim::Model::M2);
    click("gauge1");
    EXPECT_NEAR(m.gaugeUm[0], sizeUm(), 1e-6);
    EXPECT_DOUBLE_EQ(m.gaugeUm[0], shown("size"));
    // The simulator's size is held to 1e-6, while the width box rounds to its decimals and gets a
    // wider margin.
    EXPECT_NEAR(m.gaugeUm[0] / scale(), shown("width"), 0.005);
    EXPECT_TRUE(find<QLabel>("inBand")->text().contains("Gauge 1"));
    click("gauge2");
    EXPECT_NEAR(m.gaugeUm[1], sizeUm(), 1e-6);
    EXPECT_NEAR(512.0, centrePx(), 1e-9) << "the gauge goes where the object was";

    type("position", 300);
    EXPECT_NEAR(300.0, centrePx(), 1e-9);
    EXPECT_NEAR(m.gaugeUm[1], sizeUm(), 1e-6) << "moving keeps the size";

    type("width", 100);
    EXPECT_NEAR(100.0, widthPx(), 0.01);
    EXPECT_NEAR(100.0 * scale(), shown("size"), 0.05);
    type("size", 2500);
    EXPECT_NEAR(2500.0, sizeUm(), 1e-6);
    EXPECT_NEAR(2500.0 / scale(), shown("width"), 0.005);
}

TEST_F(SensorWindowTest, NoiseDriftAndTheLineFaults)
{
    type("noise", 3.5);
    EXPECT_DOUBLE_EQ(3.5, sensor.config().noise);
    click("drift");
    EXPECT_TRUE(sensor.config().drift);
    click("drift");
    EXPECT_FALSE(sensor.config().drift);

    click("silent");
    EXPECT_TRUE(sensor.faults().silent);
    click("late");
    EXPECT_DOUBLE_EQ(2.0, sensor.faults().delaySec);
    // The box counts milliseconds and the fault seconds, so 700 arrives as 0.7. The switch is
    // already on, and the new value must reach the sensor without another click.
    type("lateMs", 700);
    EXPECT_DOUBLE_EQ(0.7, sensor.faults().delaySec);
    click("wrongSync");
    EXPECT_TRUE(sensor.faults().wrongSync);
    click("drop");
    EXPECT_EQ(5, sensor.faults().dropEveryNth);
    type("dropEvery", 3);
    EXPECT_EQ(3, sensor.faults().dropEveryNth);
    EXPECT_TRUE(sensor.faults().silent) << "the switches add up";

    // A second click switches each fault off. Delay and drop must fall back to 0 although their
    // boxes were set to 700 and 3.
    for (const char *name : { "silent", "late", "wrongSync", "drop" })
        click(name);
    const tvsim::Faults f = sensor.faults();
    EXPECT_FALSE(f.silent || f.wrongSync);
    EXPECT_EQ(0.0, f.delaySec);
    EXPECT_EQ(0, f.dropEveryNth);

    EXPECT_FALSE(sensor.vanished());
    EXPECT_FALSE(find<QPushButton>("plugIn")->isEnabled()) << "nothing to plug in yet";
    // Path and width are noted while the line is still plugged in, to be compared after unplugging
    // and plugging in again.
    const std::string device = sensor.slavePath();
    const int width = window->width();
    click("unplug");
    EXPECT_TRUE(sensor.vanished());
    EXPECT_FALSE(find<QPushButton>("unplug")->isEnabled());
    EXPECT_EQ(width, window->width()) << "the window keeps its width, its texts wrap";
    // Regression: an unplugged line stayed gone until the demo was started again.
    click("plugIn");
    EXPECT_FALSE(sensor.vanished());
    EXPECT_EQ(1u, sensor.plugIns());
    EXPECT_NE(device, sensor.slavePath()) << "back as another device";
    EXPECT_TRUE(
        find<QLabel>("lineState")->text().contains(QString::fromStdString(sensor.slavePath())));
    EXPECT_TRUE(find<QPushButton>("unplug")->isEnabled()) << "and can be pulled out again";
    EXPECT_EQ(width, window->width());
}

} // namespace
