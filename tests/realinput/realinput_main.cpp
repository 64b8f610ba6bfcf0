// Test main for the real-input tests: starts a private Xvfb, points Qt's xcb platform at it and
// runs the tests there, so every test process has a display of its own (ctest runs them in
// parallel) and nothing outside is needed but the Xvfb binary.
#include <QApplication>
#include <gtest/gtest.h>
// After gtest: X's headers define None.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
pid_t xvfb = -1;
pid_t windowManager = -1;
Display *panelDisplay = nullptr; // holds the desktop panel's window while the tests run

// TVEX_REALINPUT_DESKTOP="1366x768:32:1.5" asks for a person's desktop: that screen, a window
// manager (openbox), a desktop panel of 32 pixels along the bottom edge and Qt's scale factor
// 1.5. Without it the screen is 1280x1024 with no window manager.
std::string desktopPart(int index)
{
    const char *d = std::getenv("TVEX_REALINPUT_DESKTOP");
    std::string rest = d ? d : "";
    for (int i = 0; i < index && !rest.empty(); ++i)
        rest = rest.find(':') == std::string::npos ? "" : rest.substr(rest.find(':') + 1);
    return rest.substr(0, rest.find(':'));
}

std::string screenSize()
{
    const std::string size = desktopPart(0);
    return size.empty() ? "1280x1024x24" : size + "x24";
}

// The window manager frames the windows, places them and keeps them off a desktop panel.
bool startWindowManager(const std::string &display)
{
    if (desktopPart(0).empty())
        return true;
    const char *wm = "openbox";
    windowManager = fork();
    if (windowManager == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        execlp(wm, wm, static_cast<char *>(nullptr));
        _exit(127);
    }
    // It is up once it names itself on the root window.
    Display *d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    bool up = false;
    for (int i = 0; i < 200 && !up; ++i) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                &format, &n, &after, &data)
                == Success
            && n == 1)
            up = true;
        if (data)
            XFree(data);
        if (!up)
            usleep(25000);
    }
    XCloseDisplay(d);
    return up;
}

// The desktop panel of TVEX_REALINPUT_DESKTOP along the bottom edge of the screen: a dock
// window whose strut the window manager keeps free, so the screen's free area is smaller.
void startDesktopPanel(const std::string &display)
{
    const long height = std::atol(desktopPart(1).c_str());
    if (height <= 0)
        return;
    panelDisplay = XOpenDisplay(display.c_str());
    if (!panelDisplay)
        return;
    Display *d = panelDisplay;
    const int width = DisplayWidth(d, DefaultScreen(d)), screenHeight = DisplayHeight(d, 0);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, int(screenHeight - height),
        unsigned(width), unsigned(height), 0, 0, 0x303030);
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char *>(&dock), 1);
    const long strut[12] = { 0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, long(width - 1) };
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char *>(strut), 12);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char *>(strut), 4);
    XMapWindow(d, w);
    XSync(d, False);
    // The window manager's work area shrinks once it has taken the dock in.
    const Atom workArea = XInternAtom(d, "_NET_WORKAREA", False);
    for (int i = 0; i < 200; ++i) {
        Atom t;
        int format;
        unsigned long n, after;
        unsigned char *data = nullptr;
        bool done = false;
        if (XGetWindowProperty(d, DefaultRootWindow(d), workArea, 0, 4, False, XA_CARDINAL, &t,
                &format, &n, &after, &data)
                == Success
            && n == 4)
            done = reinterpret_cast<long *>(data)[3] == screenHeight - height;
        if (data)
            XFree(data);
        if (done)
            return;
        usleep(25000);
    }
}

void stopWindowManager()
{
    if (panelDisplay)
        XCloseDisplay(panelDisplay);
    panelDisplay = nullptr;
    if (windowManager > 0) {
        kill(windowManager, SIGTERM);
        waitpid(windowManager, nullptr, 0);
        windowManager = -1;
    }
}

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
        const std::string size = screenSize();
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten",
            "tcp", "-noreset", static_cast<char *>(nullptr));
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
    if (!startWindowManager(display)) {
        std::fprintf(stderr, "realinput: the window manager openbox did not start\n");
        stopWindowManager();
        stopXvfb();
        return 1;
    }
    startDesktopPanel(display);
    if (const std::string scale = desktopPart(2); !scale.empty() && scale != "1")
        setenv("QT_SCALE_FACTOR", scale.c_str(), 1);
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
    stopWindowManager();
    stopXvfb();
    rmdir(runtime);
    return result;
}
