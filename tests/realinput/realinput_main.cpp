// Test main for the real-input tests: starts a private Xvfb, points Qt's xcb platform at it and
// runs the tests there, so every test process has a display of its own (ctest runs them in
// parallel) and nothing outside is needed but the Xvfb binary.
#include <QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
pid_t xvfb = -1;

// Xvfb picks a free display number and writes it to the descriptor given with -displayfd.
std::string startXvfb()
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

void stopXvfb()
{
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
        xvfb = -1;
    }
}

bool listingOnly(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], "--gtest_list_tests", 18))
            return true;
    return false;
}
} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (listingOnly(argc, argv))
        return RUN_ALL_TESTS();
    const std::string display = startXvfb();
    if (display.empty()) {
        std::fprintf(stderr, "realinput: Xvfb did not start (is the xvfb package installed?)\n");
        stopXvfb();
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    // A runtime folder of our own keeps Qt quiet and the parallel test processes apart.
    char runtime[] = "/tmp/tvex-realinput-XXXXXX";
    if (mkdtemp(runtime))
        setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    stopXvfb();
    rmdir(runtime);
    return result;
}
