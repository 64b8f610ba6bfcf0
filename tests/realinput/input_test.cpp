// The program under a real X server, driven by real pointer and key events: what a person's
// mouse and keyboard do to RUN and STOP, and that right clicks and key presses reach their
// callbacks.
#include "../integration/program_fixture.h"
#include "xinput.h"

#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

struct Seen
{
    int panel, control, event;
    bool operator==(const Seen &) const = default;
};

class RealInputTest : public ProgramTest
{
protected:
    void SetUp() override { ASSERT_TRUE(realinput::available()) << "no X display with XTest"; }

    void startOnScreen()
    {
        startSim();
        startProgram();
        ASSERT_TRUE(realinput::exposeWindow(PanelWidget(pPA)));
    }

    int rawRequests() const
    {
        const auto log = sim->requestLog();
        return int(std::count_if(log.begin(), log.end(),
            [](const tvsim::LogEntry &e) { return !e.stray && e.command == CMD_GETRAW; }));
    }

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
};

TEST_F(RealInputTest, SlowClickOnRunStartsRunAndAClickOnStopEndsIt)
{
    startOnScreen();
    onceRunHasFrames(5, [] { realinput::slowClick(widget(pPA, PA_BTNStop)); });
    realinput::slowClick(widget(pPA, PA_BTNRun));
    ASSERT_TRUE(realinput::waitUntil([this] { return rawRequests() >= 5 && runIdle(); }));
    const int atStop = rawRequests();
    realinput::waitUntil([] { return false; }, 150);
    EXPECT_LE(rawRequests(), atStop + 1) << "RUN asks nothing more after STOP";
    EXPECT_FALSE(isDimmed(pPA, PA_BTNVideo));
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

} // namespace
