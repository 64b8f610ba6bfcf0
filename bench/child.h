// Child processes of a benchmark: the program a user starts, with an environment of its own and
// its output in a file, and a private Xvfb to show it on when there is no display.
#pragma once

#include "tvex_sim.h"

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// The environment of this process with some variables set anew.
class Environment
{
public:
    Environment();
    void set(const std::string &name, const std::string &value);
    void unset(const std::string &name);
    std::vector<char *> pointers();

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
    const std::string &output, int outFd, const std::function<double()> &clock);
bool running(const Child &c);
void stop(Child &c);
// What a child wrote, for a figure that could not be taken; `who` names the benchmark.
void tellOutput(const Child &c, const char *why, const char *who = "live_bench");

std::string thisProgramDir();
bool onPath(const std::string &name);

// A private Xvfb; it picks a free display and writes its number to the descriptor given.
struct Xvfb
{
    pid_t pid = -1;
    std::string display;

    bool start();
    ~Xvfb();
};

// The X display to show a child on: DISPLAY, or else `xvfb` started; "" when there is neither.
// `note` says which, for the figures' heading.
std::string displayFor(Xvfb &xvfb, const char *who, std::string *note);

// Waits until the program has sent requests and then none for `quietSec`: its start-up is over.
bool awaitQuiet(
    const tvsim::VirtualSensor &sensor, const Child &c, double quietSec, double timeout);

// A folder of its own for the program: a copy of it and of the files beside it (its panel
// resource), so that the files it writes beside itself go there, as a user's copy in a folder of
// its own does.
bool copyProgram(const std::string &program, const std::string &folder);

double steadyNow();
void sleepFor(double seconds);

} // namespace bench
