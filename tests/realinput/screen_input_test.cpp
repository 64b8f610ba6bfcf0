// The windows on a laptop's screen with a window manager (openbox on the test's own Xvfb, at the
// size TVEX_REALINPUT_DESKTOP names): the main window's frame lies inside the free area with its
// status line and COM port in view, and the demo's sensor window lies beside it. Unplugged and
// plugged in again from that window, the line comes back and RUN runs.
#include "platform/windowfit.h"
#include "program_fixture.h"
#include "sensorwindow.h"
#include "xinput.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QMargins>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <X11/keysym.h>

#include <algorithm>
#include <sstream>

namespace {

QRect freeArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

std::string describe(const QRect &r)
{
    std::ostringstream s;
    s << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return s.str();
}

bool framed(const QWidget *w) { return w->isVisible() && WindowFrameMargins(w).top() > 0; }

class ScreenInputTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        SetSerialSystemRoot(root.path().toStdString());
    }
    void TearDown() override
    {
        sensorWindow.reset();
        ProgramTest::TearDown();
        SetSerialSystemRoot("");
    }

    // The program against a sensor behind a USB adapter, its main window shown and framed.
    QWidget *startOnScreen()
    {
        tvsim::SimConfig cfg;
        cfg.usb.root = root.path().toStdString();
        startSim(cfg);
        startProgram();
        QWidget *window = PanelWidget(pPA)->window();
        EXPECT_TRUE(realinput::exposeWindow(window));
        EXPECT_TRUE(realinput::waitUntil([window] { return framed(window); }))
            << "the window manager frames the window";
        return window;
    }

    QTemporaryDir root;
    std::unique_ptr<tvdemo::SensorWindow> sensorWindow;
};

// The window's inside was fitted to the free area and the title bar came on top: the status
// line started off the screen.
TEST_F(ScreenInputTest, TheMainWindowsFrameLiesInsideTheScreenWithStatusAndPortInView)
{
    QWidget *window = startOnScreen();
    ASSERT_TRUE(realinput::waitUntil([window] {
        return freeArea().contains(window->frameGeometry());
    })) << describe(window->frameGeometry())
        << " in " << describe(freeArea());
    realinput::waitUntil([] { return false; }, 300); // the window manager has said all
    EXPECT_TRUE(freeArea().contains(window->frameGeometry()))
        << describe(window->frameGeometry()) << " in " << describe(freeArea());

    auto *scroll = qobject_cast<QScrollArea *>(window);
    ASSERT_NE(nullptr, scroll);
    const QRect view = scroll->viewport()->rect();
    for (int control : { PA_STATUS, PA_DropDCom }) {
        QWidget *w = widget(pPA, control);
        const QRect r(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_GE(r.top(), view.top()) << describe(r) << " in " << describe(view);
        EXPECT_LE(r.bottom(), view.bottom()) << describe(r) << " in " << describe(view);
        EXPECT_LT(r.left() + 40, view.right()) << "its start at least is in view";
    }

    // What the window shows takes a person's click: the COM port ring opens its list.
    auto *ring = qobject_cast<QComboBox *>(widget(pPA, PA_DropDCom));
    ASSERT_NE(nullptr, ring);
    realinput::slowClick(ring);
    EXPECT_TRUE(realinput::waitUntil([ring] { return ring->view()->isVisible(); }));
    realinput::typeKey(ring->view(), XK_Escape);
    EXPECT_TRUE(realinput::waitUntil([ring] { return !ring->view()->isVisible(); }));
}

// The demo's window lay over the main window, widened past the screen's edge after Unplug and
// could not plug the line back in.
TEST_F(ScreenInputTest, TheSensorWindowLiesBesideAndPlugsTheLineBackIn)
{
    QWidget *window = startOnScreen();
    sensorWindow = tvdemo::OpenSensorWindow(*sim);
    tvdemo::SensorWindow *demo = sensorWindow.get();
    auto apart = [window, demo] {
        return framed(demo) && freeArea().contains(demo->frameGeometry())
            && freeArea().contains(window->frameGeometry())
            && !demo->frameGeometry().intersects(window->frameGeometry());
    };
    ASSERT_TRUE(realinput::waitUntil(apart, 8000))
        << "main " << describe(window->frameGeometry()) << ", sensor "
        << describe(demo->frameGeometry()) << " in " << describe(freeArea());
    realinput::waitUntil([] { return false; }, 2200); // its placing is done
    EXPECT_TRUE(apart()) << "main " << describe(window->frameGeometry()) << ", sensor "
                         << describe(demo->frameGeometry());
    const int width = demo->width();
    EXPECT_EQ(tvdemo::SensorWindow::WIDTH, width);

    auto *unplug = demo->findChild<QPushButton *>("unplug");
    auto *plugIn = demo->findChild<QPushButton *>("plugIn");
    ASSERT_TRUE(unplug && plugIn);
    EXPECT_FALSE(plugIn->isEnabled());
    // On a low screen the window scrolls; the user brings the line's buttons into view.
    auto *scroll = demo->findChild<QScrollArea *>("sensorScroll");
    ASSERT_NE(nullptr, scroll);
    scroll->ensureWidgetVisible(plugIn);
    realinput::waitUntil([] { return false; }, 100);
    realinput::slowClick(unplug);
    ASSERT_TRUE(realinput::waitUntil([unplug] { return !unplug->isEnabled(); }))
        << "the click reached Unplug";
    ASSERT_TRUE(realinput::waitUntil([] { return WatchingComReturn(); })) << status();
    EXPECT_EQ(width, demo->width()) << "the new text wraps";
    EXPECT_TRUE(apart());

    const std::string before = sim->slavePath();
    ASSERT_TRUE(realinput::waitUntil([plugIn] { return plugIn->isEnabled(); }));
    realinput::slowClick(plugIn);
    ASSERT_TRUE(realinput::waitUntil([] { return status().rfind("Reconnected", 0) == 0; }, 8000))
        << status();
    EXPECT_NE(before, sim->slavePath()) << "back as another device, under its identity";
    EXPECT_TRUE(IsComOpen(com));

    // RUN runs on the line that came back; STOP ends it.
    const int from = rawRequests();
    auto *timer = new QTimer;
    timer->setInterval(2);
    QObject::connect(timer, &QTimer::timeout, [this, timer, from] {
        if (rawRequests() < from + 5)
            return;
        timer->stop();
        timer->deleteLater();
        realinput::slowClick(widget(pPA, PA_BTNStop));
    });
    timer->start();
    realinput::slowClick(widget(pPA, PA_BTNRun));
    EXPECT_TRUE(realinput::waitUntil(
        [this, from] { return rawRequests() >= from + 5 && stop_flag == 1; }, 8000))
        << status();

    // Closed, it comes back from the main window's button.
    demo->close();
    ASSERT_TRUE(realinput::waitUntil([demo] { return !demo->isVisible(); }));
    auto *reopen = window->findChild<QPushButton *>("demo_reopenSensorWindow");
    ASSERT_NE(nullptr, reopen);
    qobject_cast<QScrollArea *>(window)->ensureWidgetVisible(reopen); // where the window scrolls
    realinput::waitUntil([] { return false; }, 100);
    realinput::slowClick(reopen);
    EXPECT_TRUE(realinput::waitUntil([demo] { return demo->isVisible(); }));
    EXPECT_TRUE(realinput::waitUntil(apart));
}

} // namespace
