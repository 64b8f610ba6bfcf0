// RUN and VIDEO as a user runs them, measured against the serial line. The program itself
// (tvex-razud) runs as a child process against the paced virtual sensor at its default answer
// time, on an X display when there is one; the sensor runs in this process, so its request log
// gives the exact request times on the clock the child's start is taken on, and the child's
// CPU time (all its threads) comes from /proc. The cost of drawing one busy frame, the CPU
// time of the thread that draws it (its wall time beside it), is timed in a child of this
// benchmark, once offscreen and once on the X display (one process has one Qt platform). Prints one
// line per figure: measured value, limit, ratio and the target.
//
//   live_bench [seconds] [--stats]   seconds of each paced live view (default 8); --stats
//                                    shows the statistics window while the frames are drawn
//                                    and times its redraw
//
// Without DISPLAY it starts a private Xvfb (package xvfb) when there is one; with neither, the
// live views run offscreen and the X figures are left out.
// Inside: live_bench --draw [--stats] [--detail] times the drawing on the platform
// QT_QPA_PLATFORM names; --detail splits it on stderr into setting the plots, repainting and
// the thread's CPU (the rest of the wall time waits on the display). The X figure is taken once
// more with the drawing shortcuts off; TVEX_STOCK_DRAWING=NAMES on a --draw run switches single
// ones off.
#include "benchkit.h"
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "shell/shell.h"
#include "tvex_sim.h"
#include "views/views.h"

#include <QApplication>
#include <QTest>

// Under valgrind's callgrind (`--collect-atstart=no`) the draw mode counts the instructions of
// the timed frames only: a figure that a loaded machine does not move.
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TVEX_COUNT_FRAME() CALLGRIND_TOGGLE_COLLECT
#else
#define TVEX_COUNT_FRAME() ((void)0)
#endif

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

namespace fs = std::filesystem;

// Start-up's fixed pauses: 0.1 s after the dummy byte, the echo, the hardware info and each of
// the two parameter frames.
constexpr double kStartupPauses = 0.5;

double steadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepFor(double seconds)
{
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return 0.0;
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// --- child processes ---

// The environment of this process with some variables set anew.
class Environment
{
public:
    Environment()
    {
        for (char **e = environ; *e; ++e)
            vars_.emplace_back(*e);
    }
    void set(const std::string &name, const std::string &value)
    {
        unset(name);
        vars_.push_back(name + "=" + value);
    }
    void unset(const std::string &name)
    {
        const std::string key = name + "=";
        vars_.erase(std::remove_if(vars_.begin(), vars_.end(),
                        [&](const std::string &v) { return v.compare(0, key.size(), key) == 0; }),
            vars_.end());
    }
    std::vector<char *> pointers()
    {
        std::vector<char *> p;
        for (std::string &v : vars_)
            p.push_back(v.data());
        p.push_back(nullptr);
        return p;
    }

private:
    std::vector<std::string> vars_;
};

struct Child
{
    pid_t pid = -1;
    double startedAt = 0.0; // on the clock given to start()
    std::string output;     // file that holds its stdout and stderr ("" when piped)
};

// Starts `path` with `args`; stdout and stderr go to the file `output`, or stdout to the pipe
// `outFd` when that is not -1. `clock` is read right before the process is made.
Child start(const std::string &path, const std::vector<std::string> &args, Environment env,
    const std::string &output, int outFd, const std::function<double()> &clock)
{
    Child c;
    c.output = output;
    std::vector<std::string> all { path };
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char *> envp = env.pointers();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    } else if (!output.empty()) {
        posix_spawn_file_actions_addopen(
            &actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    c.startedAt = clock();
    if (posix_spawn(&c.pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        c.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return c;
}

bool running(const Child &c)
{
    if (c.pid <= 0)
        return false;
    int status = 0;
    return waitpid(c.pid, &status, WNOHANG) == 0;
}

void stop(Child &c)
{
    if (c.pid <= 0)
        return;
    kill(c.pid, SIGTERM);
    waitpid(c.pid, nullptr, 0);
    c.pid = -1;
}

// What a child wrote, for a figure that could not be taken.
void tellOutput(const Child &c, const char *why)
{
    std::fprintf(stderr, "live_bench: %s\n", why);
    std::ifstream f(c.output);
    std::string line;
    for (int n = 0; n < 20 && std::getline(f, line); ++n)
        std::fprintf(stderr, "  | %s\n", line.c_str());
}

std::string thisProgramDir()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().string();
}

bool onPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

// A private Xvfb; it picks a free display and writes its number to the descriptor given.
struct Xvfb
{
    pid_t pid = -1;
    std::string display;

    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> all { "Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", "-noreset" };
        std::vector<char *> argv;
        for (std::string &a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid = -1;
            close(fds[0]);
            return false;
        }
        std::string number;
        char ch;
        while (read(fds[0], &ch, 1) == 1 && ch != '\n')
            number += ch;
        close(fds[0]);
        if (number.empty())
            return false;
        display = ":" + number;
        return true;
    }
    ~Xvfb()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// --- the program against the sensor ---

struct Setting
{
    std::string program; // tvex-razud
    std::string self;    // this benchmark
    std::string folder;  // for the children's output and their runtime folder
    std::string platform, display;
    int children = 0;

    Environment environment(const std::string &qpa) const
    {
        Environment env;
        env.set("QT_QPA_PLATFORM", qpa);
        env.set("XDG_RUNTIME_DIR", folder + "/runtime");
        if (!display.empty())
            env.set("DISPLAY", display);
        return env;
    }
    std::string outputFile() { return folder + "/child-" + std::to_string(++children) + ".txt"; }
};

// What a run of the program against the sensor of this process shows.
struct LiveFigures
{
    bool ok = false;
    double rate = 0.0;         // requests of the command looked for, per second in the window
    double cpu = 0.0;          // CPU s per wall s of the whole program in the window
    double window = 0.0;       // its length in seconds
    double windowStart = 0.0;  // since process start
    int requests = 0;          // log entries in the window
    double dummy = 0.0;        // process start to the dummy byte
    double firstRequest = 0.0; // process start to the first request looked for
    double startFloor = 0.0;   // pauses and line time up to that request
};

tvsim::SimConfig pacedSensor()
{
    // As the demo runs it: the object drifts and the signal is noisy, so the displays move.
    tvsim::SimConfig cfg;
    cfg.pace = true;
    cfg.drift = true;
    cfg.noise = 2.0;
    return cfg;
}

// Polls the log until it holds a request of `command`; false when the program ends first or
// `timeout` passes.
bool awaitRequest(const tvsim::VirtualSensor &sensor, int command, const Child &c, double timeout,
    std::vector<tvsim::LogEntry> *log, std::size_t *index)
{
    const double t0 = steadyNow();
    while (steadyNow() - t0 < timeout && running(c)) {
        *log = sensor.requestLog();
        *index = bench::firstRequest(*log, command);
        if (*index < log->size())
            return true;
        sleepFor(0.005);
    }
    return false;
}

// The program on the platform `qpa`, started with the sensor's port and `moreArgs`, runs until
// `seconds` after the first request of `command`; the window of the figures begins `warmup`
// after that request.
LiveFigures measureProgram(Setting &s, const std::string &qpa, const tvsim::SimConfig &cfg,
    const std::vector<std::string> &moreArgs, int command, double warmup, double seconds)
{
    LiveFigures f;
    tvsim::VirtualSensor sensor(cfg);
    if (!bench::startSensors({ &sensor }, "live_bench"))
        return f;
    std::vector<std::string> args { "--port", sensor.slavePath() };
    args.insert(args.end(), moreArgs.begin(), moreArgs.end());
    Child c = start(
        s.program, args, s.environment(qpa), s.outputFile(), -1, [&] { return sensor.clockNow(); });
    std::vector<tvsim::LogEntry> log;
    std::size_t first = 0;
    if (!awaitRequest(sensor, command, c, 15.0, &log, &first)) {
        tellOutput(c, "the program did not come to the request looked for");
        stop(c);
        return f;
    }
    const double t = log[first].timeSec;
    sleepFor(t + warmup - sensor.clockNow());
    const double w0 = sensor.clockNow();
    const double c0 = bench::processCpuSeconds(c.pid);
    sleepFor(t + seconds - sensor.clockNow());
    const double w1 = sensor.clockNow();
    const double c1 = bench::processCpuSeconds(c.pid);
    const bool alive = running(c);
    log = sensor.requestLog();
    stop(c);
    sensor.stop();
    if (!alive) {
        tellOutput(c, "the program ended while it was measured");
        return f;
    }

    f.ok = true;
    f.rate = bench::requestRate(log, first, command, w0, w1);
    f.cpu = (c1 - c0) / (w1 - w0);
    f.window = w1 - w0;
    f.windowStart = w0 - c.startedAt;
    for (const tvsim::LogEntry &e : log)
        f.requests += e.timeSec >= w0 && e.timeSec <= w1 ? 1 : 0;
    if (!log.empty() && log[0].stray)
        f.dummy = log[0].timeSec - c.startedAt;
    f.firstRequest = t - c.startedAt;
    f.startFloor = kStartupPauses + bench::lineSeconds(log, 0, first)
        + bench::answeredRequests(log, 0, first) * cfg.latencySec;
    return f;
}

// RUN's CPU in its first seconds and in the steady state after them, in bins of half a second
// from the first RUN request on (the time its threads were on a CPU, to the nanosecond).
struct RunPhases
{
    bool ok = false;
    double first = 0.0, steady = 0.0; // CPU s per wall s of the whole program
    double firstSec = 5.0, steadySec = 0.0;
    std::vector<double> bins; // CPU s per wall s of each half second
};

RunPhases measureRunPhases(Setting &s, const tvsim::SimConfig &cfg, double steadySec)
{
    RunPhases f;
    tvsim::VirtualSensor sensor(cfg);
    if (!bench::startSensors({ &sensor }, "live_bench"))
        return f;
    Child c = start(s.program, { "--port", sensor.slavePath(), "--live", "run" },
        s.environment(s.platform), s.outputFile(), -1, [&] { return sensor.clockNow(); });
    std::vector<tvsim::LogEntry> log;
    std::size_t first = 0;
    if (!awaitRequest(sensor, CMD_GETRAW, c, 15.0, &log, &first)) {
        tellOutput(c, "the program did not come to RUN");
        stop(c);
        return f;
    }
    const double t = log[first].timeSec;
    constexpr double kBin = 0.5;
    const int bins = int(std::lround((f.firstSec + steadySec) / kBin));
    std::vector<double> cpu { bench::runSeconds(c.pid) };
    std::vector<double> wall { sensor.clockNow() };
    for (int i = 1; i <= bins && running(c); ++i) {
        sleepFor(t + i * kBin - sensor.clockNow());
        cpu.push_back(bench::runSeconds(c.pid));
        wall.push_back(sensor.clockNow());
    }
    f.ok = running(c) && int(cpu.size()) == bins + 1;
    stop(c);
    sensor.stop();
    if (!f.ok) {
        tellOutput(c, "the program ended in RUN");
        return f;
    }
    for (int i = 0; i < bins; ++i)
        f.bins.push_back((cpu[i + 1] - cpu[i]) / (wall[i + 1] - wall[i]));
    const int split = int(std::lround(f.firstSec / kBin));
    f.first = (cpu[split] - cpu[0]) / (wall[split] - wall[0]);
    f.steady = (cpu[bins] - cpu[split]) / (wall[bins] - wall[split]);
    f.steadySec = wall[bins] - wall[split];
    return f;
}

// The program and its sensor on one CPU beside a process that spins on it, as on a slow line
// PC that runs something else: RUN's frame rate, and how late each request follows the answer
// before it (the answer's last byte is due 72 byte times and the answer time after its request
// is taken in; the program writes a request in one go).
struct OneCoreFigures
{
    bool ok = false;
    int cpu = -1;
    double rate = 0.0;
    double lateP50 = 0.0, lateP99 = 0.0; // s
};

OneCoreFigures measureOneCore(Setting &s, const tvsim::SimConfig &cfg, double seconds)
{
    OneCoreFigures f;
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return f;
    for (int i = CPU_SETSIZE - 1; i >= 0 && f.cpu < 0; --i)
        if (CPU_ISSET(i, &all))
            f.cpu = i;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(f.cpu, &one);
    // What this thread starts while it is pinned (the sensor's thread, the program, the
    // spinner) stays on that CPU.
    sched_setaffinity(0, sizeof one, &one);
    tvsim::VirtualSensor sensor(cfg);
    const bool started = bench::startSensors({ &sensor }, "live_bench");
    const pid_t spinner = started ? fork() : -1;
    if (spinner == 0) {
        setpriority(PRIO_PROCESS, 0, 0);
        std::atomic<unsigned long> n { 0 };
        for (;;)
            n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    Child c;
    if (started)
        c = start(s.program, { "--port", sensor.slavePath(), "--live", "run" },
            s.environment(s.platform), s.outputFile(), -1, [&] { return sensor.clockNow(); });
    sched_setaffinity(0, sizeof all, &all);
    std::vector<tvsim::LogEntry> log;
    std::size_t first = 0;
    const bool inRun = started && awaitRequest(sensor, CMD_GETRAW, c, 30.0, &log, &first);
    if (inRun) {
        const double t = log[first].timeSec;
        sleepFor(t + 1.0 + seconds - sensor.clockNow());
        f.ok = running(c);
        log = sensor.requestLog();
        const double w0 = t + 1.0, w1 = t + 1.0 + seconds;
        f.rate = bench::requestRate(log, first, CMD_GETRAW, w0, w1);
        const double answered = 72 * tvsim::kByteTimeSec + cfg.latencySec;
        std::vector<double> late;
        for (std::size_t i = first; i + 1 < log.size(); ++i)
            if (log[i].command == CMD_GETRAW && log[i + 1].command == CMD_GETRAW
                && log[i].timeSec >= w0 && log[i + 1].timeSec <= w1)
                late.push_back(log[i + 1].timeSec - (log[i].timeSec + answered));
        f.lateP50 = percentile(late, 0.5);
        f.lateP99 = percentile(late, 0.99);
        f.ok = f.ok && !late.empty();
    } else if (started) {
        tellOutput(c, "the program on one CPU did not come to RUN");
    }
    if (spinner > 0) {
        kill(spinner, SIGKILL);
        waitpid(spinner, nullptr, 0);
    }
    stop(c);
    sensor.stop();
    return f;
}

struct DemoFigures
{
    bool ok = false;
    double program = 0.0, sensor = 0.0; // CPU s per wall s
    double whole = 0.0;                 // the whole process, to the nanosecond (schedstat)
};

// `--demo --live run`: the sensor built into the program, its thread told apart by its name.
// The program says nothing of when RUN starts; the window begins where it began against the
// sensor of this process, plus `warmup`.
DemoFigures measureDemo(Setting &s, double startAt, double seconds)
{
    DemoFigures f;
    Child c = start(s.program, { "--demo", "--live", "run" }, s.environment(s.platform),
        s.outputFile(), -1, steadyNow);
    sleepFor(c.startedAt + startAt - steadyNow());
    const double w0 = steadyNow();
    const double own0 = bench::ownCpuSeconds(c.pid), sim0 = bench::sensorCpuSeconds(c.pid);
    const double run0 = bench::runSeconds(c.pid);
    sleepFor(seconds);
    const double w1 = steadyNow();
    const double own1 = bench::ownCpuSeconds(c.pid), sim1 = bench::sensorCpuSeconds(c.pid);
    const double run1 = bench::runSeconds(c.pid);
    bool named = false;
    for (int tid : bench::threadIds(c.pid))
        named = named || bench::threadName(c.pid, tid) == tvsim::kThreadName;
    f.ok = running(c) && named;
    if (!running(c))
        tellOutput(c, "the --demo program ended");
    else if (!named)
        std::fprintf(stderr, "live_bench: no thread of --demo is named %s\n", tvsim::kThreadName);
    stop(c);
    f.sensor = (sim1 - sim0) / (w1 - w0);
    f.program = (own1 - own0) / (w1 - w0);
    f.whole = (run1 - run0) / (w1 - w0);
    return f;
}

struct DrawFigures
{
    bool ok = false;
    std::string platform;
    // ms of the thread's CPU, ms of wall time, paint events a frame, ms
    double median = 0, p99 = 0, wallMedian = 0, wallP99 = 0, paints = 0, stats = 0;
};

// This benchmark again, in draw mode on the platform `qpa`; `stock` names the drawing shortcuts
// switched off as TVEX_STOCK_DRAWING does ("1": all of them), nullptr none.
DrawFigures measureDraw(Setting &s, const std::string &qpa, bool stats, const char *stock = nullptr)
{
    DrawFigures f;
    int fds[2]; // the child's copy on its stdout is the only one it keeps
    if (pipe2(fds, O_CLOEXEC) != 0)
        return f;
    std::vector<std::string> args { "--draw" };
    if (stats)
        args.push_back("--stats");
    Environment env = s.environment(qpa);
    if (stock)
        env.set("TVEX_STOCK_DRAWING", stock);
    else
        env.unset("TVEX_STOCK_DRAWING");
    Child c = start(s.self, args, env, "", fds[1], steadyNow);
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(c.pid, &status, 0);
    char platform[32] = {};
    f.ok = std::sscanf(out.c_str(), "draw %31s %lf %lf %lf %lf %lf %lf", platform, &f.median,
               &f.p99, &f.wallMedian, &f.wallP99, &f.paints, &f.stats)
        == 7;
    f.platform = platform;
    if (!f.ok)
        std::fprintf(stderr, "live_bench: the drawing on %s gave no figures\n", qpa.c_str());
    else if (f.platform != qpa)
        std::fprintf(
            stderr, "live_bench: the drawing ran on %s, not on %s\n", platform, qpa.c_str());
    return f;
}

// --- draw mode: the program's drawing in this process ---

// A frame in which every value display changes: the object moves through the tolerance band
// (leaving it now and then, so the state and its colours change too), and both edges, the
// measurement in millimetres, the analog-output extremes and the tolerance set on the sensor's
// potentiometer change each time; with the zoom on, the roll graph's range follows.
void busyFrame(int i, int virtPixel)
{
    const int setpoint = virtPixel / 2;
    const int tol = 40 + i % 7;
    const int m
        = setpoint + int(std::lround(60.0 * std::sin(i * 2.0 * std::numbers::pi / 50.0))) + i % 3;
    const int width = 200 + i % 5;
    const std::uint32_t um = std::uint32_t(m) * 16u + std::uint32_t(i % 10);
    pp[0] = std::uint16_t(m - width / 2);
    pp[1] = std::uint16_t(m + width / 2);
    pp[2] = std::uint16_t(m);
    pp[3] = std::uint16_t(um & 0xFFFF);
    pp[4] = std::uint16_t(um >> 16);
    pp[5] = std::uint16_t(setpoint);
    pp[6] = std::uint16_t(tol);
    pp[7] = 2; // both edges seen
    pp[8] = pp[0];
    pp[9] = pp[1];
    pp[10] = std::uint16_t(500 + i % 20);
    pp[11] = std::uint16_t(m + 80 + i % 4);
    pp[12] = std::uint16_t(m - 80 - i % 4);
    pp[13] = 0;
    pp[14] = std::uint16_t(200 + i % 30);
    pp[15] = std::uint16_t(i);
}

// With --detail: the time each widget's paint events take in the timed frames.
class TimingApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool timing = false;
    int updateRequests = 0;
    double firstPaint = 0, lastPaintEnd = 0, beforePaints = 0, afterPaints = 0;
    std::map<std::string, double> paintSeconds;
    bool notify(QObject *o, QEvent *e) override
    {
        if (timing && e->type() == QEvent::UpdateRequest) {
            ++updateRequests;
            const double t = steadyNow();
            firstPaint = lastPaintEnd = 0;
            const bool r = QApplication::notify(o, e);
            const double end = steadyNow();
            if (firstPaint > 0) {
                beforePaints += firstPaint - t;
                afterPaints += end - lastPaintEnd;
            }
            return r;
        }
        if (!timing || e->type() != QEvent::Paint)
            return QApplication::notify(o, e);
        const double t = steadyNow();
        if (firstPaint == 0)
            firstPaint = t;
        const bool r = QApplication::notify(o, e);
        lastPaintEnd = steadyNow();
        std::string name = o->objectName().toStdString();
        if (name.empty())
            name = o->metaObject()->className();
        paintSeconds[name] += steadyNow() - t;
        return r;
    }
};

// Counts paint events, to tell that the repaint falls inside the timed part.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Decodes and draws one RUN frame as the loop does, then lets the event loop run the queued
// replots and repaint the graphs and displays that changed, as it does right after each frame.
// Returns when the frame's plots were set, before the repaint.
double drawFrame()
{
    CopyPPtoRAW36();
    PlotVIDEOBarGraph();
    PlotRAWGraph();
    const double plotted = steadyNow();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return plotted;
}

long threadSwitches()
{
    rusage u {};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

double threadCpuNow()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

int drawMain(int argc, char **argv, bool stats, bool detail)
{
    TimingApp app(argc, argv);
    tvsim::SimConfig cfg; // unpaced and without answer time: start-up is over soon
    cfg.latencySec = 0.0;
    tvsim::VirtualSensor sensor(cfg);
    if (!bench::startSensors({ &sensor }, "live_bench --draw")
        || !bench::startProgram(
            { { sensor.slavePath(), "unpaced virtual sensor" } }, "live_bench --draw"))
        return 1;
    if (!QTest::qWaitForWindowExposed(PanelWidget(pPA)))
        std::fprintf(stderr, "live_bench --draw: the main window is not shown\n");
    if (stats) {
        SetCtrlVal(pPA, PA_TOGGStats, 1);
        CC_TOGGStats(pPA, PA_TOGGStats, EV_COMMIT, nullptr, 0, 0);
    }
    // A short real RUN leaves the panel as RUN shows it; then the zoom goes on, and the tolerance
    // comes from the sensor's potentiometer, so its displays follow each frame.
    bench::clickLiveView(PA_BTNRun, 0.5, "live_bench --draw");
    SetCtrlVal(pPA, PA_TOGGButtonZoom, 1);
    parameter[16] = 1;

    PaintCounter counter;
    app.installEventFilter(&counter);
    std::vector<double> costs, plotting, cpus;
    int paints = 0, late = 0;
    long switches = 0;
    // At RUN's pace on the line: a processor that idles between frames draws slower than one
    // kept busy by frames back to back, and a user's RUN idles.
    const double period = 72 * tvsim::kByteTimeSec + tvsim::SimConfig {}.latencySec;
    constexpr int kWarm = 20, kFrames = 250;
    const double first = steadyNow();
    for (int i = 0; i < kWarm + kFrames; ++i) {
        sleepFor(first + i * period - steadyNow());
        busyFrame(i, ccdvirtpixel);
        counter.paints = 0;
        app.timing = detail && i >= kWarm;
        const long sw = threadSwitches();
        const double t = steadyNow(), cpu = threadCpuNow();
        if (i >= kWarm)
            TVEX_COUNT_FRAME();
        const double plotted = drawFrame();
        if (i >= kWarm)
            TVEX_COUNT_FRAME();
        const double took = steadyNow() - t;
        const int inside = counter.paints;
        app.timing = false;
        QCoreApplication::processEvents(); // a repaint left over would show here
        if (i >= kWarm) {
            costs.push_back(took);
            plotting.push_back(plotted - t);
            cpus.push_back(threadCpuNow() - cpu);
            switches += threadSwitches() - sw;
            paints += inside;
            late += counter.paints > inside ? 1 : 0;
        }
    }
    app.removeEventFilter(&counter);
    if (late > kFrames / 20)
        std::fprintf(stderr, "live_bench --draw: %d of %d frames were repainted after the timing\n",
            late, kFrames);

    // The statistics window's redraw (a few times a second while it is shown), repaint included.
    double statsCost = 0.0;
    if (stats) {
        std::vector<double> redraws;
        for (int i = 0; i < 100; ++i) {
            AddToStats(
                &runStats, std::uint16_t(600 + i % 40), (600 + i % 40) / 1000.0, i % 7 == 0, false);
            const double t = steadyNow();
            ShowStats();
            for (int k = 0; k < 3; ++k)
                QCoreApplication::processEvents();
            redraws.push_back(steadyNow() - t);
        }
        statsCost = median(redraws);
    }

    if (detail)
        std::fprintf(stderr,
            "medians: %.3f ms setting the plots, %.3f ms repainting, %.3f ms CPU of the thread\n",
            median(plotting) * 1000.0, (median(costs) - median(plotting)) * 1000.0,
            median(cpus) * 1000.0);
    if (detail)
        std::fprintf(stderr,
            "  %.2f window repaints a frame, %.3f ms before the first paint, %.3f ms after the "
            "last, %.2f times the thread slept\n",
            double(app.updateRequests) / kFrames, app.beforePaints * 1000.0 / kFrames,
            app.afterPaints * 1000.0 / kFrames, double(switches) / kFrames);
    if (detail)
        for (const auto &[name, sec] : app.paintSeconds)
            std::fprintf(
                stderr, "  paint %-24s %.3f ms a frame\n", name.c_str(), sec * 1000.0 / kFrames);
    std::printf("draw %s %.6f %.6f %.6f %.6f %.3f %.6f\n",
        qPrintable(QGuiApplication::platformName()), median(cpus) * 1000.0,
        percentile(cpus, 0.99) * 1000.0, median(costs) * 1000.0, percentile(costs, 0.99) * 1000.0,
        double(paints) / kFrames, statsCost * 1000.0);
    std::fflush(stdout);
    EndProgram();
    DiscardPanels();
    sensor.stop();
    return 0;
}

void reportRunPhases(const RunPhases &p)
{
    if (!p.ok)
        return;
    bench::report("CPU s per wall s, RUN first 5 s", p.first, "s/s", 0.02, p.first / 0.02,
        "<= 1.00, from the first RUN request");
    bench::report("CPU s per wall s, RUN after 5 s", p.steady, "s/s", 0.02, p.steady / 0.02,
        "<= 1.00, the steady state");
    std::string bins;
    for (double b : p.bins) {
        char one[16];
        std::snprintf(one, sizeof one, "%s%.1f", bins.empty() ? "" : " ", b * 1000.0);
        bins += one;
    }
    std::fprintf(stderr, "live_bench: RUN CPU in ms per s, each half second: %s\n", bins.c_str());
}

void reportOneCore(const OneCoreFigures &f, double runLimit)
{
    if (!f.ok)
        return;
    const std::string on = "one CPU (" + std::to_string(f.cpu) + ") shared with a spinner";
    std::printf("RUN on %s:\n", on.c_str());
    bench::report(
        "  RUN frames/s, one shared CPU", f.rate, "1/s", runLimit, f.rate / runLimit, ">= 0.98");
    bench::report("  request after its answer, p99", f.lateP99 * 1000.0, "ms", 5.0,
        f.lateP99 * 1000.0 / 5.0, "<= 1.00");
    bench::note("  request after its answer, median", f.lateP50 * 1000.0, "ms", "");
}

} // namespace

int main(int argc, char **argv)
{
    double seconds = 8.0;
    bool stats = false, draw = false, detail = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--stats"))
            stats = true;
        else if (!std::strcmp(argv[i], "--draw"))
            draw = true;
        else if (!std::strcmp(argv[i], "--detail"))
            detail = true;
        else
            seconds = std::max(3.0, std::atof(argv[i]));
    }
    if (draw)
        return drawMain(argc, argv, stats, detail);

    Setting s;
    s.self = thisProgramDir() + "/live_bench";
    s.program = thisProgramDir() + "/tvex-razud";
    if (access(s.program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "live_bench: %s is missing; build it first\n", s.program.c_str());
        return 1;
    }
    char folder[] = "/tmp/live_bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "live_bench: no temporary folder\n");
        return 1;
    }
    s.folder = folder;
    fs::create_directory(s.folder + "/runtime");
    fs::permissions(s.folder + "/runtime", fs::perms::owner_all);

    Xvfb xvfb;
    std::string displayNote;
    if (const char *d = std::getenv("DISPLAY"); d && *d) {
        s.display = d;
        displayNote = "X display " + s.display;
    } else if (onPath("Xvfb") && xvfb.start()) {
        s.display = xvfb.display;
        displayNote = "Xvfb " + s.display + ", started by live_bench";
    }
    s.platform = s.display.empty() ? "offscreen" : "xcb";
    if (s.display.empty())
        displayNote = "offscreen: no X display and no Xvfb";

    const tvsim::SimConfig paced = pacedSensor();
    tvsim::SimConfig fast;
    fast.latencySec = 0.0;

    // The idle program first: it also brings the program's files into the cache, as any earlier
    // start of it would.
    const LiveFigures idle = measureProgram(s, s.platform, paced, {}, CMD_VERSION, 1.0, 4.0);
    const LiveFigures run
        = measureProgram(s, s.platform, paced, { "--live", "run" }, CMD_GETRAW, 1.0, seconds);
    const LiveFigures video
        = measureProgram(s, s.platform, paced, { "--live", "video" }, CMD_GETRAW, 1.0, seconds);
    // The unpaced ceiling draws every frame: on X and offscreen.
    const LiveFigures ceilingX = s.display.empty()
        ? LiveFigures {}
        : measureProgram(s, "xcb", fast, { "--live", "run" }, CMD_GETRAW, 0.5, 2.5);
    const LiveFigures ceiling
        = measureProgram(s, "offscreen", fast, { "--live", "run" }, CMD_GETRAW, 0.5, 2.5);
    const DemoFigures demo = measureDemo(s, run.ok ? run.windowStart : 2.0, 5.0);
    const RunPhases phases = measureRunPhases(s, paced, std::max(seconds, 5.0));
    const OneCoreFigures oneCore = measureOneCore(s, paced, seconds);
    const DrawFigures offscreen = measureDraw(s, "offscreen", stats);
    const DrawFigures onX = s.display.empty() ? DrawFigures {} : measureDraw(s, "xcb", stats);
    // The same frames drawn with stock QCustomPlot and QLineEdit alone: what the shortcuts save.
    const DrawFigures onXStock
        = s.display.empty() ? DrawFigures {} : measureDraw(s, "xcb", false, "1");

    // The line: 72 bytes per RUN frame; per VIDEO pass a raw frame and four blocks of 128 bytes,
    // each asked for with 36; and the sensor's answer time for each exchange.
    const double byteTime = tvsim::kByteTimeSec, answer = paced.latencySec;
    const double runLimit = 1.0 / (72 * byteTime + answer);
    const double videoLimit = 1.0 / ((72 + 4 * (36 + 128)) * byteTime + 5 * answer);

    std::printf("tvex-razud on %s; virtual sensor at 19200 baud, answer time %.1f ms\n",
        displayNote.c_str(), answer * 1000.0);
    if (run.ok) {
        bench::report(
            "RUN frames/s (paced line)", run.rate, "1/s", runLimit, run.rate / runLimit, ">= 0.98");
    }
    if (video.ok) {
        bench::report("VIDEO passes/s (paced line)", video.rate, "1/s", videoLimit,
            video.rate / videoLimit, ">= 0.97");
    }
    if (run.ok)
        bench::report("CPU s per wall s, RUN", run.cpu, "s/s", 0.02, run.cpu / 0.02, "<= 1.00");
    if (video.ok) {
        bench::report(
            "CPU s per wall s, VIDEO", video.cpu, "s/s", 0.03, video.cpu / 0.03, "<= 1.00");
    }
    reportRunPhases(phases);
    if (idle.ok) {
        // The limit is one clock tick of /proc in the window: the ratio counts the ticks.
        const double tick = 1.0 / double(sysconf(_SC_CLK_TCK)) / idle.window;
        bench::report("CPU s per wall s, idle", idle.cpu, "s/s", tick, idle.cpu / tick,
            "= 0.000: not one tick");
        if (idle.requests > 0)
            std::fprintf(stderr, "live_bench: the idle program sent %d requests\n", idle.requests);
    }
    if (demo.ok) {
        bench::report("CPU s per wall s, --demo RUN", demo.program, "s/s", 0.02,
            demo.program / 0.02, "<= 1.00, its sensor not counted");
        bench::note("  built-in sensor threads", demo.sensor, "s/s", tvsim::kThreadName);
        bench::report("CPU s per wall s, --demo RUN, all", demo.whole, "s/s", 0.02,
            demo.whole / 0.02, "<= 1.00, the whole process");
    }
    for (const DrawFigures *d : { &onX, &offscreen }) {
        if (!d->ok)
            continue;
        const std::string where = d == &onX ? "X" : "offscreen";
        bench::report(("decode+draw, median, " + where).c_str(), d->median, "ms", 0.5,
            d->median / 0.5, "<= 1.00");
        bench::report(
            ("decode+draw, p99, " + where).c_str(), d->p99, "ms", 2.0, d->p99 / 2.0, "<= 1.00");
        bench::note(("  wall time, median, " + where).c_str(), d->wallMedian, "ms",
            "waits on the display included");
        bench::note(("  wall time, p99, " + where).c_str(), d->wallP99, "ms", "");
        if (d->paints < 1.0)
            std::fprintf(
                stderr, "live_bench: %.2f repaints a frame %s\n", d->paints, where.c_str());
        if (stats) {
            bench::report(("stats redraw, median, " + where).c_str(), d->stats, "ms", 5.0,
                d->stats / 5.0, "<= 1.00, five times a second");
        }
    }
    if (onXStock.ok) {
        bench::note("decode+draw, median, X, stock drawing", onXStock.median, "ms",
            "every drawing shortcut off (TVEX_STOCK_DRAWING=1)");
        bench::note("  wall time, median, X, stock drawing", onXStock.wallMedian, "ms", "");
    }
    reportOneCore(oneCore, runLimit);
    for (const LiveFigures *c : { &ceilingX, &ceiling }) {
        if (c->ok) {
            bench::report(
                c == &ceilingX ? "RUN ceiling, unpaced, X" : "RUN ceiling, unpaced, offscreen",
                c->rate, "1/s", 3000.0, c->rate / 3000.0, ">= 1.00");
        }
    }
    if (run.ok) {
        bench::report("start-up to the first RUN request", run.firstRequest, "s", run.startFloor,
            run.firstRequest / run.startFloor, "<= 1.06");
        bench::report("start-up to the dummy byte", run.dummy * 1000.0, "ms", 30.0,
            run.dummy * 1000.0 / 30.0, "<= 1.00");
    }

    std::error_code ec;
    fs::remove_all(s.folder, ec);
    return run.ok && video.ok && idle.ok && ceiling.ok && offscreen.ok ? 0 : 1;
}
