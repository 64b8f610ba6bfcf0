/*
 * Takes CPU times from text files under /proc, adds up line time from a request log, and drives
 * the program's own panels inside this process. The CPU functions return running totals, so a
 * caller samples twice and divides the difference by the wall time between. The log functions only
 * read the vector they are given, and an end index past its size is harmless. In-process use has
 * an order: startProgram loads the panels first, because clickLiveView looks up its buttons on the
 * main panel.
 */
#include "benchkit.h"

#include "link/com232.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "shell/shell.h"

#include <QTest>
#include <QTimer>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

std::string procDir(int pid) { return pid > 0 ? "/proc/" + std::to_string(pid) : "/proc/self"; }

// utime + stime of a stat file; the name in brackets may hold spaces and brackets.
double statCpuSeconds(const std::string &path)
{
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    const auto close = line.rfind(')');
    // A file that cannot be opened leaves the line empty, so a process or thread that has ended
    // counts as 0.
    if (close == std::string::npos)
        return 0.0;
    // Skipping the bracket and the space after it makes the state letter, field 3 of the stat
    // line, the first word read. That is why the count starts at 3 and meets utime at 14 and stime
    // at 15.
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // Both fields are clock ticks: at 100 ticks a second, 200 + 50 ticks give 2.5 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

std::vector<int> threadIds(int pid)
{
    std::vector<int> ids;
    if (DIR *d = opendir((procDir(pid) + "/task").c_str())) {
        // Skips "." and ".."; the other entries are thread ids. If the folder does not open, the
        // list stays empty and the sums over it are 0.
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                ids.push_back(std::atoi(e->d_name));
        closedir(d);
    }
    return ids;
}

std::string threadName(int pid, int tid)
{
    std::ifstream f(procDir(pid) + "/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(f, name);
    return name;
}

// The scheduler's own count of the time a thread ran, in nanoseconds: the clock ticks of
// /proc/<pid>/stat are too coarse to tell one thread from the others over a few seconds.
double threadCpuSeconds(int pid, int tid)
{
    std::ifstream f(procDir(pid) + "/task/" + std::to_string(tid) + "/schedstat");
    unsigned long long ran = 0;
    // Without a readable schedstat the coarser tick count of the same thread stands in.
    if (!(f >> ran))
        return statCpuSeconds(procDir(pid) + "/task/" + std::to_string(tid) + "/stat");
    return double(ran) * 1e-9;
}

double processCpuSeconds(int pid) { return statCpuSeconds(procDir(pid) + "/stat"); }

double runSeconds(int pid)
{
    double sum = 0.0;
    for (int tid : threadIds(pid)) {
        std::ifstream f(procDir(pid) + "/task/" + std::to_string(tid) + "/schedstat");
        double ns = 0.0;
        // A thread that ended after the listing adds nothing. Ended threads drop out of the total
        // altogether, so the difference of two samples fits only a window in which the threads
        // stay alive.
        if (f >> ns)
            sum += ns * 1e-9;
    }
    return sum;
}

double sensorCpuSeconds(int pid)
{
    double sum = 0.0;
    for (int tid : threadIds(pid))
        if (threadName(pid, tid) == tvsim::kThreadName)
            sum += threadCpuSeconds(pid, tid);
    return sum;
}

double ownCpuSeconds(int pid)
{
    double sum = 0.0;
    for (int tid : threadIds(pid))
        if (threadName(pid, tid) != tvsim::kThreadName)
            sum += threadCpuSeconds(pid, tid);
    return sum;
}

int answerBytes(int command)
{
    switch (command) {
    case CMD_GET_RAM:
    case CMD_GET_EEPROM:
    case CMD_ECHO:
    case CMD_TEACH:
    case CMD_GETRAW:
    case CMD_HARDWARE:
    case CMD_RESET_MAXMIN:
    case CMD_CALIB:
    case CMD_SAVE_AUTOTHD:
    case CMD_RECORD:
        return 36;
    case CMD_VERSION:
        return 72;
    case CMD_DATA64:
        return 128;
    default:
        return 0;
    }
}

double lineSeconds(const std::vector<tvsim::LogEntry> &log, std::size_t from, std::size_t to)
{
    long bytes = 0;
    // A stray run counts its own bytes alone, whatever its command field holds. A CMD_GETRAW
    // request of 36 bytes counts 72 with its answer.
    for (std::size_t i = from; i < to && i < log.size(); ++i)
        bytes += long(log[i].bytes.size()) + (log[i].stray ? 0 : answerBytes(log[i].command));
    return double(bytes) * tvsim::kByteTimeSec;
}

int answeredRequests(const std::vector<tvsim::LogEntry> &log, std::size_t from, std::size_t to)
{
    int n = 0;
    for (std::size_t i = from; i < to && i < log.size(); ++i)
        n += !log[i].stray && answerBytes(log[i].command) > 0 ? 1 : 0;
    return n;
}

double requestRate(
    const std::vector<tvsim::LogEntry> &log, std::size_t from, int command, double t0, double t1)
{
    // -1 marks "none seen yet", which relies on log times not being negative.
    double first = -1, last = -1;
    int n = 0;
    for (std::size_t i = from; i < log.size(); ++i) {
        const tvsim::LogEntry &e = log[i];
        if (e.stray || e.command != command || e.timeSec < t0 || e.timeSec > t1)
            continue;
        if (first < 0)
            first = e.timeSec;
        last = e.timeSec;
        ++n;
    }
    // n requests span n - 1 intervals: five requests from 1.0 s to 1.4 s give 4 / 0.4 = 10 per
    // second. A single request, or several at one instant, has no rate and gives 0.
    return n > 1 && last > first ? (n - 1) / (last - first) : 0.0;
}

std::size_t firstRequest(const std::vector<tvsim::LogEntry> &log, int command)
{
    for (std::size_t i = 0; i < log.size(); ++i)
        if (!log[i].stray && log[i].command == command)
            return i;
    return log.size();
}

bool startSensors(std::initializer_list<tvsim::VirtualSensor *> sensors, const char *who)
{
    for (tvsim::VirtualSensor *sensor : sensors) {
        std::string error;
        if (!sensor->start(&error)) {
            std::fprintf(stderr, "%s: virtual sensor: %s\n", who, error.c_str());
            // Sensors earlier in the list stay started; stopping them is left to the caller.
            return false;
        }
    }
    return true;
}

bool startProgram(std::vector<ComPortEntry> ports, const char *who)
{
    SetComPorts(std::move(ports));
    if (LoadPanels() < 0) {
        std::fprintf(stderr, "%s: the panel resource does not load\n", who);
        return false;
    }
    StartProgram();
    return true;
}

void clickLiveView(int button, double seconds, const char *who)
{
    // The timer is set before the click because the click returns only when the live view has
    // ended. The press on STOP therefore comes from the events the view processes while it runs.
    QTimer::singleShot(int(seconds * 1000),
        [] { QTest::mousePress(CtrlWidget(pPA, PA_BTNStop), Qt::LeftButton); });
    const double started = Timer();
    QTest::mouseClick(CtrlWidget(pPA, button), Qt::LeftButton);
    // The timer only pressed STOP; the release waits until the view is over, so the button does
    // not stay down for the next one.
    QTest::mouseRelease(CtrlWidget(pPA, PA_BTNStop), Qt::LeftButton);
    // The tenth of slack allows for timing jitter: with 8 s asked for, only a view shorter than
    // 7.2 s is reported, with the status line as the likely reason.
    if (Timer() - started < seconds * 0.9) {
        std::string status;
        GetCtrlVal(pPA, PA_STATUS, &status);
        std::fprintf(stderr, "%s: the live view ended early: \"%s\"\n", who, status.c_str());
    }
    pumpEvents(0.3);
}

void pumpEvents(double seconds)
{
    const double t0 = Timer();
    // Spins without sleeping, so this thread keeps a CPU busy for the whole time.
    while (Timer() - t0 < seconds)
        ProcessSystemEvents();
}

void report(const char *what, double value, const char *unit, double limit, double ratio,
    const char *target)
{
    std::printf("%-34s %10.3f %-9s limit %10.3f   ratio %6.3f   (%s)\n", what, value, unit, limit,
        ratio, target);
}

void note(const char *what, double value, const char *unit, const char *note)
{
    // An empty note drops the brackets; a null pointer is not allowed, as it is read here.
    if (*note)
        std::printf("%-34s %10.3f %-9s (%s)\n", what, value, unit, note);
    else
        std::printf("%-34s %10.3f %s\n", what, value, unit);
}

} // namespace bench
