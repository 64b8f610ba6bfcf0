// The event pump over Qt's event dispatcher, the monotonic clock and deferred calls.
#include "platform/eventloop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

QEventLoop *runLoop = nullptr;
bool quitPending = false;
int quitCode = 0;
TimerSource timerSource = nullptr;
EventPumpHooks pumpHooks;
int pumpDepth = 0; // ProcessSystemEvents calls under way

QTimer *wakeTimer()
{
    // Bounds the wait of ProcessSystemEvents when nothing is pending.
    static QTimer *t = [] {
        auto *timer = new QTimer;
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(1);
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

void ProcessSystemEvents()
{
    QAbstractEventDispatcher *d = QThread::currentThread()->eventDispatcher();
    ++pumpDepth;
    if (!d) {
        QCoreApplication::processEvents();
    } else if (!d->processEvents(QEventLoop::AllEvents)) {
        if (const double rest = arrivingSec(); rest > 0.0) {
            std::this_thread::sleep_for(std::chrono::duration<double>(rest));
            d->processEvents(QEventLoop::AllEvents);
        } else {
            // Nothing was pending: sleep until serial data, input or the 1 ms wake-up arrives.
            QTimer *t = wakeTimer();
            t->start();
            d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            t->stop();
        }
    }
    --pumpDepth;
    deliverDue();
}

int ProcessingSystemEvents() { return pumpDepth; }

double Timer() { return timerSource ? timerSource() : monotonicSeconds(); }

void Delay(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void SetTimerSource(TimerSource source) { timerSource = source; }

int UserInterfaceReady() { return QCoreApplication::instance() ? 1 : 0; }

void PostDelayedCall(int delayMs, std::function<void()> call)
{
    QTimer::singleShot(delayMs < 0 ? 0 : delayMs, std::move(call));
}

void SetEventPumpHooks(EventPumpHooks hooks) { pumpHooks = hooks; }
