/*
 * Starts, watches and ends child processes through posix_spawn and waitpid, and prepares what they
 * need: an environment, a display and a folder. A pid of -1 means "no child" throughout, so
 * running and stop can be called after a failed start. displayFor prefers an existing display and
 * otherwise starts the Xvfb object it is given, which must outlive every child shown on it because
 * its destructor ends the server. awaitQuiet combines a child's state with the sensor's log to
 * tell when start-up is over.
 */
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace fs = std::filesystem;

namespace bench {

Environment::Environment()
{
    for (char **e = environ; *e; ++e)
        vars_.emplace_back(*e);
}

void Environment::set(const std::string &name, const std::string &value)
{
    // Removing the old entry first keeps each name set here unique, so the child cannot find an
    // older value.
    unset(name);
    vars_.push_back(name + "=" + value);
}

void Environment::unset(const std::string &name)
{
    // The "=" belongs to the key: unsetting DISPLAY must not remove a variable such as
    // DISPLAY_NAME.
    const std::string key = name + "=";
    vars_.erase(std::remove_if(vars_.begin(), vars_.end(),
                    [&](const std::string &v) { return v.compare(0, key.size(), key) == 0; }),
        vars_.end());
}

// The pointers lead into the stored strings and end with the null that posix_spawn expects. They
// hold only until the next set or unset, or the end of this object.
std::vector<char *> Environment::pointers()
{
    std::vector<char *> p;
    for (std::string &v : vars_)
        p.push_back(v.data());
    p.push_back(nullptr);
    return p;
}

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
    // The pipe wins over the file, and the child's stderr then stays that of this process. With
    // neither given, both streams are inherited.
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    } else if (!output.empty()) {
        posix_spawn_file_actions_addopen(
            &actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in the order added, so descriptor 1 is already the file when 2 becomes
        // its copy; both share one write position and do not overwrite each other.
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
    // 0 means the child has not changed state. Once it has ended, this call also reaps it, and
    // later calls get an error instead of 0, which still reads as not running.
    return waitpid(c.pid, &status, WNOHANG) == 0;
}

void stop(Child &c)
{
    if (c.pid <= 0)
        return;
    kill(c.pid, SIGTERM);
    // Blocks until the child has ended, so no zombie remains and its output file is complete.
    // Clearing the pid makes a second stop do nothing.
    waitpid(c.pid, nullptr, 0);
    c.pid = -1;
}

void tellOutput(const Child &c, const char *why, const char *who)
{
    std::fprintf(stderr, "%s: %s\n", who, why);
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
    // Empty PATH entries are skipped, so the current folder is not searched through them.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

bool Xvfb::start()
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
    // The child keeps the write end, whose number is on its command line, and has no use for the
    // read end.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its write end: otherwise the read below would never see the end of
    // the pipe, and an Xvfb that dies early would hang the benchmark.
    close(fds[1]);
    if (rc != 0) {
        pid = -1;
        close(fds[0]);
        return false;
    }
    std::string number;
    char ch;
    // Waits until Xvfb writes its display number and a newline; "99" becomes display ":99".
    while (read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    close(fds[0]);
    // The pid stays set here, so the destructor still ends and reaps the server.
    if (number.empty())
        return false;
    display = ":" + number;
    return true;
}

Xvfb::~Xvfb()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

std::string displayFor(Xvfb &xvfb, const char *who, std::string *note)
{
    if (const char *d = std::getenv("DISPLAY"); d && *d) {
        *note = "X display " + std::string(d);
        return d;
    }
    if (onPath("Xvfb") && xvfb.start()) {
        *note = "Xvfb " + xvfb.display + ", started by " + who;
        return xvfb.display;
    }
    *note = "no X display and no Xvfb";
    return "";
}

bool awaitQuiet(const tvsim::VirtualSensor &sensor, const Child &c, double quietSec, double timeout)
{
    const double t0 = sensor.clockNow();
    while (sensor.clockNow() - t0 < timeout && running(c)) {
        const std::vector<tvsim::LogEntry> log = sensor.requestLog();
        // An empty log is not quiet, since the program may not have begun. With quietSec 0.5 and
        // the last entry at 2.0 s, this holds from 2.5 s on, unless a new entry moves the mark.
        // Stray bytes count as entries too.
        if (!log.empty() && sensor.clockNow() - log.back().timeSec >= quietSec)
            return true;
        sleepFor(0.02);
    }
    return false;
}

bool copyProgram(const std::string &program, const std::string &folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path from = fs::path(program).parent_path();
    // The program is copied by itself because the loop below passes over executables, which keeps
    // other programs in that folder out of the copy.
    fs::copy_file(program, fs::path(folder) / fs::path(program).filename(),
        fs::copy_options::overwrite_existing, ec);
    if (ec)
        return false;
    for (const fs::directory_entry &e : fs::directory_iterator(from, ec)) {
        const bool executable
            = (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        if (e.is_regular_file() && !executable)
            fs::copy_file(e.path(), fs::path(folder) / e.path().filename(),
                fs::copy_options::overwrite_existing, ec);
    }
    return !ec;
}

double steadyNow()
{
    // The clock's zero point is arbitrary, so only differences between two readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepFor(double seconds)
{
    // Callers may pass "deadline minus now": a deadline already past returns at once.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace bench
