// The program under a real X server, driven by real pointer and key events: what a person's
// mouse and keyboard do to RUN, STOP, RESET and the AUTO threshold slider, that right clicks
// and key presses reach their callbacks, and a display's text selected with the mouse.
#include "onscreen_fixture.h"
#include "xinput.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <vector>

namespace {

struct Seen
{
    int panel, control, event;
    bool operator==(const Seen &) const = default;
};

class RealInputTest : public OnScreenTest
{
protected:
    // Runs `act` once, from inside the event processing of whatever loop is running, as soon
    // as RUN has asked for `frames` raw frames.
    void onceRunHasFrames(int frames, std::function<void()> act)
    {
        auto *timer = new QTimer;
        timer->setInterval(2);
        QObject::connect(timer, &QTimer::timeout, [this, timer, frames, act] {
            if (rawRequests() < frames)
                return;
            timer->stop();
            timer->deleteLater();
            act();
        });
        timer->start();
    }

    static bool runIdle() { return stop_flag == 1 && !isDimmed(pPA, PA_BTNRun); }

    static void pause(int ms)
    {
        realinput::waitUntil([] { return false; }, ms);
    }
};

using Click = void (*)(QWidget *);
void fastLeft(QWidget *w) { realinput::fastClick(w); }
void slowLeft(QWidget *w) { realinput::slowClick(w); }

// A point on a horizontal slider's groove, `fraction` of the way along it (the ticks below the
// groove take no clicks).
QPoint onGroove(QSlider *slider, double fraction)
{
    QStyleOptionSlider opt;
    opt.initFrom(slider);
    opt.orientation = slider->orientation();
    opt.minimum = slider->minimum();
    opt.maximum = slider->maximum();
    opt.sliderPosition = slider->sliderPosition();
    opt.sliderValue = slider->value();
    opt.singleStep = slider->singleStep();
    opt.pageStep = slider->pageStep();
    opt.tickPosition = slider->tickPosition();
    opt.tickInterval = slider->tickInterval();
    opt.subControls = QStyle::SC_All;
    const QRect groove
        = slider->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, slider);
    return QPoint(groove.left() + int(groove.width() * fraction), groove.center().y());
}

// A click whose press and release come back to back reached the button before: the press
// callback wrote the dummy byte, processed events and so handled the release first, and RUN
// never started.
TEST_F(RealInputTest, FastAndSlowClicksOnRunStartRunAndOnStopEndIt)
{
    startOnScreen();
    const std::pair<const char *, Click> clicks[] = { { "fast", fastLeft }, { "slow", slowLeft } };
    for (const auto &[name, click] : clicks) {
        SCOPED_TRACE(name);
        const int before = rawRequests();
        onceRunHasFrames(before + 5, [c = click] { c(widget(pPA, PA_BTNStop)); });
        click(widget(pPA, PA_BTNRun));
        ASSERT_TRUE(realinput::waitUntil([&] { return rawRequests() >= before + 5 && runIdle(); }))
            << "RUN started and STOP ended it";
        const int atStop = rawRequests();
        pause(150);
        EXPECT_LE(rawRequests(), atStop + 1) << "RUN asks nothing more after STOP";
        EXPECT_FALSE(qobject_cast<QAbstractButton *>(widget(pPA, PA_BTNRun))->isDown())
            << "RUN is not left drawn pressed";
        EXPECT_FALSE(isDimmed(pPA, PA_BTNVideo));
    }
}

// The press on the AUTO slider reads a fresh video signal (four data blocks) while the release
// is already on its way; the slider used to see the release first and then page on and on.
TEST_F(RealInputTest, AClickOnTheAutoSliderGrooveMovesItOnePageStep)
{
    tvsim::SimConfig cfg;
    cfg.pace = true; // the blocks take the line's real time, longer than the click
    startSim(cfg);
    startProgram();
    parameter[17] = 1; // AUTO
    SetPanelValues();
    ShowPage(pPara2);
    ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pPA)));
    auto *slider = qobject_cast<QSlider *>(widget(pPara2, PARA2_SLIDEVideoThreshold));
    ASSERT_NE(nullptr, slider);
    const int before = slider->value();
    ASSERT_EQ(parameter[19], before);
    const int blocks = countCommand(CMD_DATA64);

    // Well to the right of the handle: one page step up. The release is sent while the press
    // callback is still reading.
    realinput::moveTo(slider, onGroove(slider, 0.9));
    QTimer::singleShot(60, [] { realinput::release(); });
    realinput::press();
    ASSERT_TRUE(realinput::waitUntil([&] { return countCommand(CMD_DATA64) == blocks + 4; }))
        << "the press read the four blocks of the video signal";
    pause(900); // longer than the slider's auto-repeat delay
    EXPECT_EQ(before + slider->pageStep(), slider->value()) << "one page step, no paging on";
}

// The analog group's frame, made visible after the button, lay over RESET and took its clicks.
TEST_F(RealInputTest, AClickOnResetWithTheAnalogGroupShownSendsOneReset)
{
    startOnScreen();
    parameter[14] = 4; // analog output: minimum and maximum
    SetPanelValues();
    ASSERT_TRUE(isVisible(pPA, PA_ButtonReset));
    ASSERT_TRUE(isVisible(pPA, PA_ANAGROUP));
    realinput::slowClick(widget(pPA, PA_ButtonReset));
    EXPECT_TRUE(
        realinput::waitUntil([] { return status() == "Reset of analog-output Max/Min OK!"; }));
    pause(100);
    EXPECT_EQ(1, countCommand(CMD_RESET_MAXMIN));
}

TEST_F(RealInputTest, AKeyTypedOnStopEndsRun)
{
    startOnScreen();
    onceRunHasFrames(5, [] { realinput::typeKey(widget(pPA, PA_BTNStop), XK_a); });
    realinput::slowClick(widget(pPA, PA_BTNRun));
    EXPECT_TRUE(realinput::waitUntil([this] { return rawRequests() >= 5 && runIdle(); }));
}

TEST_F(RealInputTest, RightClickAndKeyPressReachTheirCallbacks)
{
    startOnScreen();
    std::vector<Seen> seen;
    SetEventObserver([&seen](int panel, int control, int event) {
        seen.push_back({ panel, control, event });
    });
    realinput::slowClick(widget(pPA, PA_BTNGet), 3);
    realinput::typeKey(widget(pPA, PA_BTNSend), XK_b);
    const Seen right { pPA, PA_BTNGet, EV_RIGHT_CLICK };
    const Seen key { pPA, PA_BTNSend, EV_KEYPRESS };
    EXPECT_TRUE(realinput::waitUntil([&] {
        return std::count(seen.begin(), seen.end(), right) == 1
            && std::count(seen.begin(), seen.end(), key) == 1;
    })) << "one right click and one key press, each delivered once";
    SetEventObserver({});
    EXPECT_EQ(0, std::count_if(seen.begin(), seen.end(), [](const Seen &s) {
        return s.event == EV_COMMIT;
    })) << "neither a right click nor a key commits a button";
}

// Notes when the first mouse press reaches the program once armed.
class PressClock : public QObject
{
public:
    bool armed = false;
    std::chrono::steady_clock::time_point seenAt;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::MouseButtonPress && armed) {
            seenAt = std::chrono::steady_clock::now();
            armed = false;
        }
        return false;
    }
};

// While RUN's answer arrives at the line's pace the program waits through it for other events:
// a click that comes then is taken at once, not once the frame is in.
TEST_F(RealInputTest, AClickWhileRunsAnswerArrivesIsTakenAtOnce)
{
    tvsim::SimConfig cfg;
    cfg.pace = true;
    startSim(cfg);
    startProgram();
    QWidget *panel = PanelWidget(pPA);
    ASSERT_TRUE(realinput::exposeWindow(panel));
    // The panel itself, off every control: a click there does nothing to RUN.
    QPoint spot(-1, -1);
    for (int y = 4; y < panel->height() && spot.x() < 0; y += 8)
        for (int x = 4; x < panel->width() && spot.x() < 0; x += 8)
            if (!panel->childAt(x, y))
                spot = QPoint(x, y);
    ASSERT_GE(spot.x(), 0);
    realinput::moveTo(panel, spot);

    PressClock clock;
    qApp->installEventFilter(&clock);
    std::vector<double> delays;
    std::future<std::chrono::steady_clock::time_point> sent;
    int requests = 0;
    // Each round waits for a new request and has a click sent 27 ms after it was written, while
    // its answer is arriving (the request's 19 ms on the line and the sensor's 1 ms, then the
    // answer's 19 ms); no timer of the test wakes the program meanwhile.
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (rawRequests() == requests)
            return;
        poll.stop();
        clock.armed = true;
        sent = realinput::clickFromAnotherThread(27);
        QTimer::singleShot(60, [&] {
            const auto at = sent.get();
            delays.push_back(
                clock.armed ? 1.0 : std::chrono::duration<double>(clock.seenAt - at).count());
            clock.armed = false;
            if (delays.size() < 6) {
                requests = rawRequests();
                poll.start();
            } else {
                realinput::fastClick(widget(pPA, PA_BTNStop));
            }
        });
    });
    onceRunHasFrames(3, [&] {
        requests = rawRequests();
        poll.start();
    });
    realinput::fastClick(widget(pPA, PA_BTNRun));
    EXPECT_TRUE(realinput::waitUntil([&] { return delays.size() >= 6 && runIdle(); }, 10000));
    qApp->removeEventFilter(&clock);
    ASSERT_EQ(6u, delays.size());
    // Sleeping through the answer in 4 ms slices took 4.5 ms here, and through the whole rest
    // of it some 9 ms; waiting for events takes about 1. The median, as a busy machine may be
    // late with any one click.
    std::sort(delays.begin(), delays.end());
    EXPECT_LT(delays[3], 0.003);
    EXPECT_LT(delays.back(), 0.05) << "every click is taken";
}

std::vector<ComPortEntry> scanWithAnAdapter()
{
    return { { "/dev/ttyUSB7", "adapter plugged in later" } };
}

// The COM port ring listed the ports found at start-up only; an adapter plugged in later needed
// a restart.
TEST_F(RealInputTest, OpeningTheComPortRingListsAPortPluggedInSinceStartUp)
{
    startOnScreen();
    SetComPortScanner(scanWithAnAdapter);
    auto *ring = qobject_cast<QComboBox *>(widget(pPA, PA_DropDCom));
    ASSERT_EQ(1, ring->count());
    realinput::slowClick(ring);
    EXPECT_TRUE(realinput::waitUntil([ring] { return ring->count() == 2; }));
    SetComPortScanner(nullptr);
    ASSERT_EQ(2, ring->count());
    EXPECT_EQ("COM2: /dev/ttyUSB7 (adapter plugged in later)", ring->itemText(1).toStdString());
    EXPECT_EQ(sim->slavePath(), ComPorts()[0].device) << "port 1 stays the sensor";
    EXPECT_EQ(1, ring->currentData().toInt()) << "the port in use stays selected";
    ring->hidePopup();
    EXPECT_TRUE(IsComOpen(com));
}

// The ring named ports by their device only, so an adapter that came back as another device
// could not be told from a different one.
TEST_F(RealInputTest, TheComPortRingOpenedByAClickShowsEachAdaptersIdentity)
{
    QTemporaryDir root; // the adapters show themselves here, as under /dev/serial/by-id
    struct Root
    {
        explicit Root(const QString &path) { SetSerialSystemRoot(path.toStdString()); }
        ~Root() { SetSerialSystemRoot(""); }
    } useRoot(root.path());
    tvsim::SimConfig cfg;
    cfg.usb.root = root.path().toStdString();
    startSim(cfg);
    startProgram();
    ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pPA)));
    tvsim::SimConfig laterCfg = cfg;
    laterCfg.usb.id = "usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0";
    tvsim::VirtualSensor later(laterCfg); // plugged in after start-up
    ASSERT_TRUE(later.start());

    auto *ring = qobject_cast<QComboBox *>(widget(pPA, PA_DropDCom));
    const QString mine = QString::fromStdString(
        "COM1: " + sim->slavePath() + " [" + cfg.usb.id + "] (virtual sensor)");
    const QString theirs = QString::fromStdString(later.slavePath() + " [" + laterCfg.usb.id + "]");
    realinput::slowClick(ring);
    EXPECT_TRUE(realinput::waitUntil([&] {
        return ring->count() > 1 && ring->itemText(0) == mine
            && ring->itemText(ring->count() - 1).endsWith(theirs);
    })) << ring->itemText(0).toStdString();
    EXPECT_TRUE(ring->view()->isVisible()) << "the list is open for the person to pick from";
    EXPECT_EQ(1, ring->currentData().toInt());
    ring->hidePopup();
    EXPECT_TRUE(IsComOpen(com));
    later.stop();
}

// A right double click arrived as two right clicks: the help box shown and at once hidden.
TEST_F(RealInputTest, ARightDoubleClickIsOneRightClick)
{
    startOnScreen();
    std::vector<Seen> seen;
    SetEventObserver([&seen](int panel, int control, int event) {
        seen.push_back({ panel, control, event });
    });
    realinput::fastClick(widget(pPA, PA_BTNRun), 3);
    realinput::fastClick(widget(pPA, PA_BTNRun), 3);
    pause(150);
    SetEventObserver({});
    EXPECT_EQ((std::vector<Seen> { { pPA, PA_BTNRun, EV_RIGHT_CLICK } }), seen);
}

// The measurement's colour flips to and fro at every crossing of a tolerance line, and the
// display paints the look it keeps for each colour. When a person selects its text with the
// mouse, the line edit draws itself: in the colour shown, not in the one it had before.
TEST_F(RealInputTest, ADisplaysTextSelectedWithTheMouseKeepsTheColourShown)
{
    startOnScreen();
    auto *le = qobject_cast<QLineEdit *>(widget(pPA, PA_MVALUE));
    ASSERT_NE(nullptr, le);
    SetCtrlVal(pPA, PA_MVALUE, 2047.0);
    for (int colour : { 0xFF0000, 0x008000, 0xFF0000 }) {
        SetCtrlAttribute(pPA, PA_MVALUE, ATTR_TEXT_BGCOLOR, colour);
        pause(50);
    }
    const int y = le->height() / 2;
    realinput::moveTo(le, QPoint(le->width() - 4, y));
    realinput::press();
    pause(30);
    realinput::moveTo(le, QPoint(le->width() / 2, y));
    pause(30);
    realinput::moveTo(le, QPoint(4, y));
    pause(30);
    realinput::release();
    ASSERT_TRUE(realinput::waitUntil([le] { return le->hasSelectedText(); }));
    pause(50);
    QWidget *win = le->window();
    const QPoint at = le->mapTo(win, QPoint(0, 0));
    const QImage shown = win->screen()
                             ->grabWindow(win->winId(), at.x(), at.y(), le->width(), le->height())
                             .toImage();
    EXPECT_EQ(qRgb(0xFF, 0, 0), shown.pixel(6, y)) << "the background left of the text";
    EXPECT_EQ("2047", le->selectedText().toStdString());
}

} // namespace
