/*
 * Drives another process's window over one shared Xlib connection, dpy. open must have returned
 * true before the calls that search windows or send input; panelSize and controlCentre need no
 * connection, just the panels loaded in this process. Windows are found by walking the root's
 * children and comparing pids, and typed text and named keys end in sendKey. Input is flushed and
 * spaced by short sleeps, because Xlib buffers requests and the driven program needs time to
 * react.
 */
#include "xdrive.h"

#include "platform/panels.h"
#include "platform/progpanels.h"

#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace bench::xdrive {

namespace {

Display *dpy = nullptr;

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gives -1, which matches no process, unless the property is exactly one 32-bit cardinal. Xlib
// hands format 32 items over as C longs, 8 bytes each on 64-bit Linux, so the value is read
// through an unsigned long.
long pidOf(Window w)
{
    static const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(
            dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data)
            == Success
        && data && items == 1 && format == 32)
        pid = long(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return pid;
}

// For 'A' the unshifted level of the key holds 'a', so shift goes down first and up last; for 'a'
// the key goes alone. A keysym without a key in the current keyboard map sends nothing.
void sendKey(KeySym sym)
{
    KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code == 0)
        return;
    // A character on the shifted level of its key (uppercase, '_', ':') needs shift held.
    const bool shifted = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym;
    const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(dpy, shift, True, 0);
    XTestFakeKeyEvent(dpy, code, True, 0);
    XTestFakeKeyEvent(dpy, code, False, 0);
    if (shifted)
        XTestFakeKeyEvent(dpy, shift, False, 0);
    XFlush(dpy);
    pause(15); // a person's typing, and the program sees each key on its own
}

} // namespace

bool open(const std::string &display)
{
    dpy = XOpenDisplay(display.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    if (dpy && !XTestQueryExtension(dpy, &event, &error, &major, &minor)) {
        XCloseDisplay(dpy);
        dpy = nullptr;
    }
    return dpy != nullptr;
}

void close()
{
    if (dpy)
        XCloseDisplay(dpy);
    dpy = nullptr;
}

std::vector<unsigned long> windowsOf(int pid)
{
    std::vector<unsigned long> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return found;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable
            && pidOf(children[i]) == pid)
            found.push_back(children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

// Polls with 20 ms sleeps and returns the lowest new window in stacking order. A timeout of 0 or
// less gives 0 without a look.
unsigned long awaitWindow(int pid, const std::vector<unsigned long> &except, double timeout)
{
    const double t0 = now();
    while (now() - t0 < timeout) {
        for (unsigned long w : windowsOf(pid)) {
            bool known = false;
            for (unsigned long e : except)
                known = known || e == w;
            if (!known)
                return w;
        }
        pause(20);
    }
    return 0;
}

bool shows(unsigned long window, int width, int height)
{
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, window, &a) && a.width >= width && a.height >= height;
}

void focus(unsigned long window)
{
    XRaiseWindow(dpy, window);
    // The server accepts the focus only for a viewable window, a condition windowsOf checks when
    // it lists one.
    XSetInputFocus(dpy, window, RevertToParent, CurrentTime);
    XFlush(dpy);
    pause(50);
}

void click(unsigned long window, int x, int y)
{
    int rx = 0, ry = 0;
    Window child = 0;
    // Fake motion takes root coordinates, and a button event lands where the pointer is, so the
    // move goes out before the press.
    XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(dpy, -1, rx, ry, 0);
    XFlush(dpy);
    pause(30);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XFlush(dpy);
    pause(60);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XFlush(dpy);
    pause(30);
}

void type(const std::string &text)
{
    for (char ch : text) {
        const char name[2] = { ch, 0 };
        // Letters and digits are their own keysym names; punctuation has names such as "slash" and
        // needs a case below. A character with neither is skipped.
        KeySym sym = XStringToKeysym(name);
        switch (ch) {
        case '/':
            sym = XK_slash;
            break;
        case '.':
            sym = XK_period;
            break;
        case '-':
            sym = XK_minus;
            break;
        case '_':
            sym = XK_underscore;
            break;
        case ' ':
            sym = XK_space;
            break;
        default:
            break;
        }
        if (sym != NoSymbol)
            sendKey(sym);
    }
}

void key(const char *keysymName) { sendKey(XStringToKeysym(keysymName)); }

void ctrlKey(const char *keysymName)
{
    const KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
    XTestFakeKeyEvent(dpy, ctrl, True, 0);
    XFlush(dpy);
    sendKey(XStringToKeysym(keysymName));
    XTestFakeKeyEvent(dpy, ctrl, False, 0);
    XFlush(dpy);
    pause(15);
}

Point panelSize()
{
    const QWidget *main = PanelWidget(pPA);
    return main ? Point { main->width(), main->height() } : Point {};
}

Point controlCentre(int panel, int control)
{
    QWidget *w = CtrlWidget(panel, control);
    QWidget *main = PanelWidget(pPA);
    // Gives {0, 0} for a control that is not loaded or lies outside the main panel's widget tree.
    // Otherwise offsets add up: a 100 x 30 control at (200, 50) on a page at (0, 60) has its
    // centre at (249, 124).
    if (!w || !main || !main->isAncestorOf(w))
        return {};
    // In the main panel, not its window: this process's screen may be smaller than the child's,
    // and a window that does not fit scrolls its panel.
    const QPoint p = w->mapTo(main, w->rect().center());
    return { p.x(), p.y() };
}

} // namespace bench::xdrive
