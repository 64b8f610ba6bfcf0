// XTest injection for the real-input tests.
#include "xinput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointF>
#include <QTest>
#include <QWidget>

#include <iterator>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace realinput {

namespace {
// The connection is opened on the first call and kept for the life of the process. A failed open
// is kept too: the static then holds null and no later call tries again, so available() has to be
// asked before the other helpers are used.
Display *display()
{
    // A connection of our own: the injected events go through the server like a device's.
    static Display *d = XOpenDisplay(nullptr);
    return d;
}

// XSync sends what is buffered and waits until the server has handled it, so a caller can rely on
// the event having been taken in. False leaves events already queued on this connection in place.
void sync() { XSync(display(), False); }
} // namespace

bool available()
{
    int ev = 0, err = 0, major = 0, minor = 0;
    // The display is tested first so that the extension query never gets a null connection. The
    // four numbers are filled in because the call demands them; just the yes or no is used.
    return display() && XTestQueryExtension(display(), &ev, &err, &major, &minor);
}

void moveTo(QWidget *w) { moveTo(w, w->rect().center()); }

// Example: a widget at global (100, 50) with local (10, 5) maps to (110, 55), and at a scale
// factor of 2 the pointer goes to device pixel (220, 110). Fractions are cut off by the int casts.
void moveTo(QWidget *w, QPoint local)
{
    // The server counts device pixels; under a scale factor Qt's coordinates are larger units.
    const QPointF g = QPointF(w->mapToGlobal(local)) * w->devicePixelRatioF();
    // Screen -1 means the screen the pointer is on. The last argument of the XTest calls is a
    // delay in milliseconds, and CurrentTime is 0, so the event goes out at once.
    XTestFakeMotionEvent(display(), -1, int(g.x()), int(g.y()), CurrentTime);
    sync();
    // Let Qt see the motion first, so the press lands on the widget under the pointer.
    waitUntil([] { return false; }, 20);
}

void press(int button)
{
    XTestFakeButtonEvent(display(), unsigned(button), True, CurrentTime);
    sync();
}

void release(int button)
{
    XTestFakeButtonEvent(display(), unsigned(button), False, CurrentTime);
    sync();
}

// Events are processed while the pointer settles but not after the button events, so the click's
// callback has normally not run when this returns. The caller has to process events, for instance
// with waitUntil, to see its effect.
void fastClick(QWidget *w, int button)
{
    moveTo(w);
    XTestFakeButtonEvent(display(), unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(display(), unsigned(button), False, CurrentTime);
    sync();
}

void slowClick(QWidget *w, int button, int holdMs)
{
    moveTo(w);
    press(button);
    // A callback started by the press runs inside this wait. If it takes longer than holdMs, the
    // release is sent only after it has returned.
    waitUntil([] { return false; }, holdMs);
    release(button);
}

// The returned future comes from std::async, so its destructor waits for the thread. Keep it in a
// variable while the click is meant to run alongside the program; a discarded one would block
// right here.
std::future<std::chrono::steady_clock::time_point> clickFromAnotherThread(int delayMs)
{
    return std::async(std::launch::async, [delayMs] {
        // An Xlib connection must not be used by two threads at once without prior locking setup,
        // hence one for this thread alone. If it can't be opened no click is sent, yet a time is
        // still returned.
        Display *own = XOpenDisplay(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const auto sent = std::chrono::steady_clock::now();
        if (own) {
            XTestFakeButtonEvent(own, 1, True, CurrentTime);
            XTestFakeButtonEvent(own, 1, False, CurrentTime);
            XSync(own, False);
            XCloseDisplay(own);
        }
        return sent;
    });
}

void typeKey(QWidget *w, unsigned long keysym)
{
    QWidget *top = w->window();
    top->activateWindow();
    // activateWindow is a request that a window manager may have to carry out; setting the X focus
    // directly also works on a server that runs without one.
    XSetInputFocus(display(), Window(top->winId()), RevertToParent, CurrentTime);
    sync();
    waitUntil([top] { return QApplication::activeWindow() == top; }, 1000);
    w->setFocus(Qt::OtherFocusReason);
    // A keycode names a key, not a character. Without a modifier held, the keysym of a capital
    // letter arrives as the small one; typeChord can hold Shift as well.
    const KeyCode code = XKeysymToKeycode(display(), KeySym(keysym));
    XTestFakeKeyEvent(display(), code, True, CurrentTime);
    XTestFakeKeyEvent(display(), code, False, CurrentTime);
    sync();
}

namespace {
// The wait's result is not looked at: after a second without activation the widget is given the
// focus all the same, and the keys go wherever the X focus is.
void focusWindowOf(QWidget *w)
{
    QWidget *top = w->window();
    top->activateWindow();
    XSetInputFocus(display(), Window(top->winId()), RevertToParent, CurrentTime);
    sync();
    waitUntil([top] { return QApplication::activeWindow() == top; }, 1000);
    w->setFocus(Qt::OtherFocusReason);
}
} // namespace

void typeChord(QWidget *w, std::initializer_list<unsigned long> keysyms)
{
    focusWindowOf(w);
    for (unsigned long k : keysyms)
        XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), KeySym(k)), True, CurrentTime);
    // For Alt and M the order is Alt down, M down, M up, Alt up, so the modifier still holds while
    // the last key is let go.
    for (auto it = std::rbegin(keysyms); it != std::rend(keysyms); ++it)
        XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), KeySym(*it)), False, CurrentTime);
    sync();
}

void closeWindow(QWidget *w)
{
    const Window win = Window(w->window()->winId());
    XEvent ev {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(display(), "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window. The program gets a request to close and can still refuse it, unlike when the window
    // is destroyed.
    XSendEvent(display(), win, False, NoEventMask, &ev);
    sync();
}

// The condition is checked before the clock and before any event is processed, so one that already
// holds returns at once. With a condition that is never true this is a pause during which the
// program keeps running. A long callback can stretch it beyond timeoutMs.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (done())
            return true;
        if (t.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

bool exposeWindow(QWidget *w)
{
    QWidget *top = w->window();
    top->show();
    top->raise();
    return QTest::qWaitForWindowExposed(top, 5000);
}

} // namespace realinput
