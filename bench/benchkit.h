// What the benchmarks share: CPU time of processes and threads from /proc, the serial line's
// time for a stretch of the virtual sensor's request log, the rate of one kind of request, a
// live view clicked in-process, and the one line a figure is printed as.
#pragma once

#include "platform/rs232.h"
#include "tvex_sim.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

// --- CPU time from /proc (Linux); pid 0 is this process ---

std::vector<int> threadIds(int pid);
std::string threadName(int pid, int tid);
double threadCpuSeconds(int pid, int tid);
// User and system time of the whole process: every thread, the ended ones too.
double processCpuSeconds(int pid);
// Time on a CPU of the threads alive now, to the nanosecond (schedstat): for short windows,
// where /proc's clock ticks of 10 ms would say 0 or 0.02 s/s.
double runSeconds(int pid);
// The threads of the virtual sensor in the process (they carry its thread name), or all others.
double sensorCpuSeconds(int pid);
double ownCpuSeconds(int pid); // the threads alive now, less the sensor's

// --- the line ---

// Bytes the sensor answers a request of this command with (0: no answer).
int answerBytes(int command);
// Time on the line of the log entries [from, to): each request or stray run, and the answer
// the request gets.
double lineSeconds(const std::vector<tvsim::LogEntry> &log, std::size_t from, std::size_t to);
// Requests in [from, to) that get an answer, each costing the sensor's answer time once.
int answeredRequests(const std::vector<tvsim::LogEntry> &log, std::size_t from, std::size_t to);
// Requests of one command per second, from the first to the last of them in the log from
// `from` on whose times lie in [t0, t1].
double requestRate(const std::vector<tvsim::LogEntry> &log, std::size_t from, int command,
    double t0 = -1e300, double t1 = 1e300);
// Index of the first request of this command in the log, or log.size().
std::size_t firstRequest(const std::vector<tvsim::LogEntry> &log, int command);

// --- the program in-process ---

// Starts each sensor; false, said on stderr in the name of `who`, when one does not start.
bool startSensors(std::initializer_list<tvsim::VirtualSensor *> sensors, const char *who);
// The program in this process on these ports, port 1 in use, as it starts: the panels loaded,
// then the start-up on the line. false, said on stderr, when the panels do not load.
bool startProgram(std::vector<ComPortEntry> ports, const char *who);

// A live view from a real click on `button` of the main panel until STOP is pressed after
// `seconds`; `who` names the benchmark in the line on stderr when the view ends early. The
// answer STOP leaves outstanding comes in before it returns, as it would before a user's next
// action.
void clickLiveView(int button, double seconds, const char *who);
// Runs the program's event pump for a while.
void pumpEvents(double seconds);

// --- output ---

// One figure: the measured value, the limit, their ratio and the target.
void report(const char *what, double value, const char *unit, double limit, double ratio,
    const char *target);
// A figure with nothing to hold it against (said in `note`).
void note(const char *what, double value, const char *unit, const char *note);

} // namespace bench
