// The one event pump: the event loop, event processing inside long loops, the clock, pauses
// and calls deferred to the loop.
#pragma once

#include <functional>
#include <memory>

class QCoreApplication;

// A program with no window (the command line): the application object the pump and the serial
// services need, with no display and no widget, for the object's lifetime.
class CoreApplication
{
public:
    CoreApplication(int &argc, char **argv, const char *name, const char *version);
    ~CoreApplication();
    CoreApplication(const CoreApplication &) = delete;
    CoreApplication &operator=(const CoreApplication &) = delete;

private:
    std::unique_ptr<QCoreApplication> app_;
};

int RunUserInterface();          // runs until QuitUserInterface; returns its code
int QuitUserInterface(int code); // the loop returns once the current callback has returned

// Runs pending events and what the services below the pump have due (the serial receive
// notification). When nothing is pending it waits for the next event for about a millisecond
// instead of spinning: one pass of events between the steps of a callback.
void ProcessSystemEvents();
// The same for a loop that waits for something: when nothing is pending it waits for the next
// event (serial data, input, a timer, a posted call) until `deadline`, a Timer() reading such as
// the end of the loop's time-out (at most a quarter of a second; a deadline passed only runs
// what is pending). The loop then wakes once per event instead of once per millisecond. While a
// frame that the receive notification or a wait for bytes expects is arriving, it waits for
// other events until the frame is complete but for its last byte or so, instead of waking for
// each byte (a few milliseconds at a time where the input's notification cannot be held off).
void ProcessSystemEventsUntil(double deadline);
// Nonzero while ProcessSystemEvents runs (the number of nested calls): a service under the pump
// then leaves its deliveries to the end of the call.
int ProcessingSystemEvents();

double Timer(); // monotonic seconds since a fixed start
// The same clock, whatever a test puts in place of Timer(): for waits that are real time.
double RealTimer();
void Delay(double seconds);

// Start-up work that needs neither the line nor the screen yet (the window icon, the logo): the
// next pause (Delay) with time to spare runs it before it sleeps the rest, so the sensor is
// asked sooner and the pause still ends on time. RunPauseWork runs what no pause has taken,
// DropPauseWork forgets it.
void DoInNextPause(std::function<void()> work);
void RunPauseWork();
void DropPauseWork();

// Tests replace the clock (nullptr restores the monotonic clock).
using TimerSource = double (*)();
void SetTimerSource(TimerSource source);

// 1 when the user-interface run-time is up (the program's application object exists).
int UserInterfaceReady();
// Runs call from the event loop once delayMs have passed (0: as soon as the loop runs).
void PostDelayedCall(int delayMs, std::function<void()> call);

// What a service under the pump gives it (the serial services do): deliver the notifications
// that are due once events have run, and how many seconds the input now arriving still needs
// (0 when nothing is on its way). Where it can, it holds off the notification of that input
// (holdArriving true) until giveBack: the pump then waits for other events (input, timers,
// posted calls) while the frame arrives instead of sleeping through it in slices.
struct EventPumpHooks
{
    void (*deliverDue)() = nullptr;
    double (*arrivingSec)() = nullptr;
    bool (*holdArriving)() = nullptr;
    void (*giveBack)() = nullptr;
};
void SetEventPumpHooks(EventPumpHooks hooks);
