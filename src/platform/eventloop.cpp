// The event pump over Qt's event dispatcher, the monotonic clock and deferred calls.
#include "platform/eventloop.h"
#include "platform/waketimer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <thread>

namespace {

// Longest wait of ProcessSystemEvents, and of any wait while a test's clock stands in for the
// monotonic one (its readings say nothing of real time).
constexpr double SHORT_WAIT_SEC = 0.001;
// Longest sleep while a frame is arriving and its notification cannot be held off: input
// waits no longer than this for its turn.
constexpr double ARRIVING_SLICE_SEC = 0.004;
// Longest wait of ProcessSystemEventsUntil, however far its deadline.
constexpr double LONGEST_WAIT_SEC = 0.25;
// Work left for a pause starts only while this much of the pause remains.
constexpr double PAUSE_WORK_MARGIN_SEC = 0.05;

QEventLoop *runLoop = nullptr;
bool quitPending = false;
int quitCode = 0;
TimerSource timerSource = nullptr;
EventPumpHooks pumpHooks;
int pumpDepth = 0; // ProcessSystemEvents calls under way
std::deque<std::function<void()>> pauseWork;

QTimer *wakeTimer()
{
    // Ends a wait for events at its deadline.
    static QTimer *t = [] {
        auto *timer = new QTimer;
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(true);
        return timer;
    }();
    return t;
}

double monotonicSeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return double(clock.nsecsElapsed()) * 1e-9;
}

void deliverDue()
{
    if (pumpHooks.deliverDue)
        pumpHooks.deliverDue();
}

double arrivingSec() { return pumpHooks.arrivingSec ? pumpHooks.arrivingSec() : 0.0; }

bool arrivingHeld = false; // the services hold off the arriving input's notification

void giveBackArriving()
{
    if (!arrivingHeld)
        return;
    arrivingHeld = false;
    if (pumpHooks.giveBack)
        pumpHooks.giveBack();
}

// The system's timer where there is one: it ends a wait to the microsecond, where the wake
// timer counts whole ms. Null notifier: none.
struct FineWake
{
    long long handle = -1;
    QSocketNotifier *notifier = nullptr;
};

FineWake &fineWake()
{
    static FineWake w = [] {
        FineWake f;
        f.handle = OpenWakeTimer();
        if (f.handle >= 0) {
            f.notifier = new QSocketNotifier(qintptr(f.handle), QSocketNotifier::Read);
            const long long handle = f.handle;
            QObject::connect(
                f.notifier, &QSocketNotifier::activated, [handle] { SetWakeTimer(handle, 0.0); });
        }
        return f;
    }();
    return w;
}

// Waits for events, or at most ms; what is pending runs at once.
void waitForEvents(QAbstractEventDispatcher *d, int ms)
{
    QTimer *t = wakeTimer();
    t->start(ms);
    d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    t->stop();
}

// Waits through `wait` seconds of an arriving frame: with the input's notification held off it
// waits for other events (the wake timer counts whole ms and is seen within its ms, so it is
// rounded down; the system's timer ends the wait to the microsecond and spares the sleep
// through the rest of the ms). Where the notification cannot be held off it sleeps a slice.
void waitThroughArriving(QAbstractEventDispatcher *d, double wait)
{
    const FineWake &fine = fineWake();
    const int ms = int(std::floor(wait * 1000.0));
    if ((fine.notifier || ms >= 1) && pumpHooks.holdArriving && pumpHooks.holdArriving()) {
        arrivingHeld = true;
        if (fine.notifier && SetWakeTimer(fine.handle, wait) == 0) {
            waitForEvents(d, int(std::ceil(wait * 1000.0)) + 1); // the wake timer as a backstop
            SetWakeTimer(fine.handle, 0.0);
        } else if (ms >= 1) {
            waitForEvents(d, ms);
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
        giveBackArriving();
    } else {
        std::this_thread::sleep_for(
            std::chrono::duration<double>(std::min(wait, ARRIVING_SLICE_SEC)));
    }
}

// Runs what is pending; when nothing is, waits up to waitSec for the next event. While a frame
// is arriving byte by byte, it waits through it until the frame is complete but for its last
// byte or so, then runs what came: a few wake-ups per frame instead of one per byte.
void pump(double waitSec)
{
    // A pump in a handler that the held wait ran needs the input as much as any.
    giveBackArriving();
    QAbstractEventDispatcher *d = QThread::currentThread()->eventDispatcher();
    ++pumpDepth;
    if (!d) {
        QCoreApplication::processEvents();
    } else if (const double rest = waitSec > 0.0 ? arrivingSec() : 0.0; rest > 0.0) {
        waitThroughArriving(d, std::min(rest, waitSec));
        d->processEvents(QEventLoop::AllEvents); // what arrived meanwhile
    } else if (waitSec > 0.0) {
        // Serial data, input, a timer or a posted call ends the wait, or the deadline does.
        waitForEvents(d, std::max(1, int(std::ceil(waitSec * 1000.0))));
    } else {
        d->processEvents(QEventLoop::AllEvents);
    }
    --pumpDepth;
    deliverDue();
}

// Taken off the queue before it runs: the work may queue more.
void runFirstPauseWork()
{
    const std::function<void()> work = std::move(pauseWork.front());
    pauseWork.pop_front();
    work();
}

} // namespace

int RunUserInterface()
{
    if (quitPending) {
        quitPending = false;
        return quitCode;
    }
    QEventLoop loop;
    QEventLoop *outer = runLoop;
    runLoop = &loop;
    int code = loop.exec();
    runLoop = outer;
    quitPending = false;
    return code;
}

int QuitUserInterface(int code)
{
    quitCode = code;
    if (runLoop)
        runLoop->exit(code);
    else
        quitPending = true;
    return 0;
}

void ProcessSystemEvents() { pump(SHORT_WAIT_SEC); }

void ProcessSystemEventsUntil(double deadline)
{
    // A test's clock is not read here: its readings are the test's script.
    const double wait = timerSource ? SHORT_WAIT_SEC : deadline - monotonicSeconds();
    pump(std::clamp(wait, 0.0, LONGEST_WAIT_SEC));
}

int ProcessingSystemEvents() { return pumpDepth; }

double Timer() { return timerSource ? timerSource() : monotonicSeconds(); }

double RealTimer() { return monotonicSeconds(); }

void Delay(double seconds)
{
    const double end = monotonicSeconds() + seconds;
    while (!pauseWork.empty() && end - monotonicSeconds() > PAUSE_WORK_MARGIN_SEC)
        runFirstPauseWork();
    if (const double rest = end - monotonicSeconds(); rest > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(rest));
}

void DoInNextPause(std::function<void()> work) { pauseWork.push_back(std::move(work)); }

void RunPauseWork()
{
    while (!pauseWork.empty())
        runFirstPauseWork();
}

void DropPauseWork() { pauseWork.clear(); }

void SetTimerSource(TimerSource source) { timerSource = source; }

int UserInterfaceReady() { return QCoreApplication::instance() ? 1 : 0; }

void PostDelayedCall(int delayMs, std::function<void()> call)
{
    QTimer::singleShot(delayMs < 0 ? 0 : delayMs, std::move(call));
}

void SetEventPumpHooks(EventPumpHooks hooks)
{
    giveBackArriving(); // to the services that hold it
    pumpHooks = hooks;
}

CoreApplication::CoreApplication(int &argc, char **argv, const char *name, const char *version)
    : app_(std::make_unique<QCoreApplication>(argc, argv))
{
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(version);
}

CoreApplication::~CoreApplication() = default;
