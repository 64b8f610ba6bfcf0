// The tvex-sensor-sim program as a user starts it.
#include "raw_client.h"
#include "tvex_sim.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the child runs
// in the test's own environment.
extern char **environ;

using rawclient::Port;
using rawclient::request;
using rawclient::word;
using rawclient::Words;

namespace {

// Owns one running program and the read end of its stdout pipe. A pid of -1 means nothing is left
// to wait for, which is what the destructor goes by.
struct Child
{
    pid_t pid = -1;
    int out = -1; // the program's stdout

    ~Child()
    {
        if (pid > 0)
            finish(SIGKILL); // a failed assertion must not leave the program running
    }

    // Starts the program with its stdout on a pipe. The parent closes its own copy of the write
    // end after the start; otherwise readLine would never see the end of the output when the child
    // exits.
    bool spawn(std::vector<std::string> args)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        // The program's path becomes argv[0]. It has to go in before the pointers are collected,
        // since inserting moves the strings they would point to.
        args.insert(args.begin(), TVEX_SENSOR_SIM);
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, TVEX_SENSOR_SIM, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[1]);
        out = fds[0];
        return rc == 0;
    }

    // Reads one byte at a time so that nothing after the newline is taken: a later call can then
    // fetch the next line. At the timeout or the end of the output it returns what it has, so an
    // empty result can mean that nothing came.
    std::string readLine(double timeout)
    {
        std::string line;
        const double end = rawclient::seconds() + timeout;
        while (rawclient::seconds() < end) {
            // Waiting in slices of 50 ms lets the loop look at its deadline even if the program
            // prints nothing.
            pollfd p { out, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char c;
            if (::read(out, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line.push_back(c);
        }
        return line;
    }

    // Signal 0 means send none and wait for the program to end by itself. The result is its exit
    // status, or -1 if a signal killed it, so a 0 after SIGTERM shows that the program handled the
    // signal and left in order. The wait has no time limit.
    int finish(int sig)
    {
        if (sig)
            ::kill(pid, sig);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Marks the child as collected, so the destructor doesn't signal a process number that may
        // by now belong to another process.
        pid = -1;
        if (out >= 0)
            ::close(out);
        out = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// A file that can't be opened gives an empty string, so the searches in it fail with the text
// shown.
std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(SensorProgram, ServesALinkAndCleansUp)
{
    const std::string dir = ::testing::TempDir();
    // The process number keeps test runs that share the temporary folder apart.
    const std::string link = dir + "tvex-sim-link-" + std::to_string(::getpid());
    const std::string log = dir + "tvex-sim-log-" + std::to_string(::getpid());
    Child c;
    ASSERT_TRUE(c.spawn({ "--model", "M1", "--pace", "--link", link, "--log", log }));
    // The printed path doubles as the sign that the program is ready; the link is opened only
    // after it.
    const std::string path = c.readLine(5.0);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind("/dev/", 0), 0u) << path;

    Port p(link);
    ASSERT_TRUE(p.isOpen());
    const auto hw = p.exchange(request(10, 0), 36);
    ASSERT_EQ(hw.size(), 36u);
    EXPECT_EQ(word(hw, 1), 10);
    EXPECT_EQ(word(hw, 2), 1);
    EXPECT_EQ(p.exchange(request(7, 0), 72).size(), 72u);
    p.close();

    EXPECT_EQ(c.finish(SIGTERM), 0);
    struct stat st;
    // lstat looks at the link itself. stat would fail for a dangling link too and so miss one that
    // was left behind.
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link removed at exit";
    const std::string text = slurp(log);
    EXPECT_NE(text.find("REQ cmd=10 arg=0"), std::string::npos) << text;
    EXPECT_NE(text.find("REQ cmd=7 arg=0"), std::string::npos) << text;
    ::unlink(log.c_str());
}

TEST(SensorProgram, FaultOptionsReachTheLine)
{
    Child c;
    ASSERT_TRUE(c.spawn({ "--model", "unknown", "--board", "0", "--softversion", "302", "--hwtype",
        "400", "--garbage", "13ff", "--extra", "0102", "--xflash-lose", "2:0,9:248" }));
    const std::string path = c.readLine(5.0);
    Port p(path);
    ASSERT_TRUE(p.isOpen()) << path;
    // 40 bytes are the 2 of garbage, the 36-byte frame and the 2 extra ones.
    const auto r = p.exchange(request(10, 0), 40, 1.0);
    ASSERT_EQ(r.size(), 40u);
    EXPECT_EQ(r[0], 0x13);
    EXPECT_EQ(r[1], 0xFF);
    // Cutting the garbage off puts the frame at offset 0, where word() counts from.
    const std::vector<std::uint8_t> frame(r.begin() + 2, r.begin() + 38);
    EXPECT_EQ(word(frame, 2), 7); // ccdtype without a model row
    EXPECT_EQ(word(frame, 5), 0); // board type
    EXPECT_EQ(word(frame, 10), 302);
    EXPECT_EQ(word(frame, 11), 400); // hardware type
    EXPECT_EQ(r[38], 0x01);
    EXPECT_EQ(r[39], 0x02);
    // Word 0 of the data is the page and the request's argument the address, so this is the listed
    // block 9:248. Page 8 at the same address is not listed and gets its answer, again with the 4
    // added bytes.
    Words d {};
    d[0] = 9;
    EXPECT_TRUE(p.exchange(request(102, 248, d), 40, 0.3).empty()) << "a listed block is lost";
    d[0] = 8;
    EXPECT_EQ(p.exchange(request(102, 248, d), 40, 1.0).size(), 40u);
    EXPECT_EQ(c.finish(SIGINT), 0);
}

TEST(SensorProgram, FaultsLimitedToOneRequestLeaveTheOthersAlone)
{
    Child c;
    // The value 2:0 is command and argument: silence holds for command 2 with argument 0 and for
    // nothing else asked below.
    ASSERT_TRUE(c.spawn({ "--only", "2:0", "--silent" }));
    Port p(c.readLine(5.0));
    ASSERT_TRUE(p.isOpen());
    EXPECT_TRUE(p.exchange(request(2, 0), 36, 0.3).empty()) << "frame 0 of a GET is not answered";
    EXPECT_EQ(p.exchange(request(2, 1), 36).size(), 36u) << "frame 1 is";
    EXPECT_EQ(p.exchange(request(4, 0), 36).size(), 36u) << "and so is another command";
    EXPECT_EQ(c.finish(SIGTERM), 0);
}

TEST(SensorProgram, AGaugeInTheBand)
{
    Child c;
    ASSERT_TRUE(c.spawn({ "--gauge", "2" }));
    Port p(c.readLine(5.0));
    ASSERT_TRUE(p.isOpen());
    ASSERT_EQ(p.exchange(request(12, 1), 36).size(), 36u); // calibrating: the sensor sees widths
    const auto raw = p.exchange(request(8, 0), 36);
    ASSERT_EQ(raw.size(), 36u);
    const auto &m = tvsim::modelInfo(tvsim::Model::M2);
    // Gauge 2 on the command line is index 1 in the table. Its size divided by the size of a pixel
    // gives the shadow in pixels, and the reading must lie above that by less than one step.
    const double shadow = m.gaugeUm[1] / tvsim::trueUmPerPixel(tvsim::Model::M2);
    EXPECT_GT(word(raw, 4), shadow);
    EXPECT_LT(word(raw, 4), shadow + m.step);
    EXPECT_EQ(c.finish(SIGTERM), 0);
}

TEST(SensorProgram, ARepluggedAdapterComesBackOnANewLine)
{
    char tmpl[] = "/tmp/tvex-root-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    const std::string root = tmpl;
    Child c;
    // The value's first part is the number of answers before the adapter goes: the single exchange
    // below is enough to bring it about.
    ASSERT_TRUE(c.spawn({ "--adapter", "5", "--adapter-root", root, "--adapter-id", "usb-test-1",
        "--replug-after", "1:50" }));
    const std::string first = c.readLine(5.0);
    const std::string link = root + "/dev/serial/by-id/usb-test-1";
    // readlink writes no terminating zero. The zeroed buffer, with its last byte held back,
    // supplies one.
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0) << link;
    EXPECT_EQ(first, target);
    // A path such as /dev/pts/7 gives the name 7, under which the adapter's folder is expected.
    const std::string name = first.substr(first.rfind('/') + 1);
    EXPECT_EQ("5\n", slurp(root + "/sys/bus/usb-serial/devices/" + name + "/latency_timer"));
    {
        Port p(first);
        ASSERT_TRUE(p.isOpen());
        EXPECT_EQ(p.exchange(request(5, 0), 36).size(), 36u);
    }
    // The program prints a second path on the same stdout once the adapter is back.
    const std::string second = c.readLine(5.0);
    EXPECT_EQ(second.rfind("/dev/", 0), 0u) << second;
    EXPECT_NE(first, second);
    Port p(second);
    ASSERT_TRUE(p.isOpen());
    EXPECT_EQ(p.exchange(request(5, 0), 36).size(), 36u);
    p.close();
    EXPECT_EQ(c.finish(SIGTERM), 0);
    struct stat st;
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "link removed at exit";
    ::rmdir((root + "/dev/serial/by-id").c_str());
    ::rmdir((root + "/dev/serial").c_str());
    ::rmdir((root + "/dev").c_str());
    ::rmdir((root + "/sys/bus/usb-serial/devices").c_str());
    ::rmdir((root + "/sys/bus/usb-serial").c_str());
    ::rmdir((root + "/sys/bus").c_str());
    ::rmdir((root + "/sys").c_str());
    // rmdir removes empty folders only, so the calls go from the deepest one up, and this last one
    // fails if the program left a file anywhere below the root.
    EXPECT_EQ(0, ::rmdir(root.c_str())) << "only empty folders left";
}

TEST(SensorProgram, HelpAndBadOptions)
{
    struct Case
    {
        std::vector<std::string> args;
        int status;
    };
    // The bad values are of several sorts: an unknown name, half a byte of hex, a missing second
    // part, text in place of a number, a missing value, a number out of range and an option that
    // doesn't exist.
    const Case cases[] = {
        { { "--help" }, 0 },
        { { "--model", "M7" }, 2 },
        { { "--bursts", "10" }, 2 },
        { { "--garbage", "1" }, 2 },
        { { "--xflash-lose", "2" }, 2 },
        { { "--xflash-misconfirm", "2:8,x" }, 2 },
        { { "--drop-every", "x" }, 2 },
        { { "--latency" }, 2 },
        { { "--gauge", "3" }, 2 },
        { { "--adapter", "0" }, 2 },
        { { "--adapter-id", "a/b" }, 2 },
        { { "--replug-after", "2:x" }, 2 },
        { { "--only", "2:x" }, 2 },
        { { "--only", "0" }, 2 },
        { { "--frobnicate" }, 2 },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.args.front());
        Child c;
        ASSERT_TRUE(c.spawn(k.args));
        if (k.status == 0) {
            // The usage text has to be read before finish(), which closes the pipe.
            EXPECT_EQ(c.readLine(5.0).rfind("usage: tvex-sensor-sim", 0), 0u);
        }
        // No signal is sent, so the program must reject the options and end on its own; had it
        // started serving, this would wait without end.
        EXPECT_EQ(c.finish(0), k.status);
    }
}
