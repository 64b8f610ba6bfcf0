// Real X input for tests: pointer and keyboard events injected through the X server with the
// XTest extension, so they reach the program the way a person's mouse does (queued by the
// server, hit-tested by it, delivered through Qt's platform plugin), unlike QTest's synthetic
// events that are handed straight to a widget.
#pragma once

#include <QPoint>

#include <chrono>
#include <functional>
#include <future>
#include <initializer_list>

class QWidget;

namespace realinput {

// The X display of the test process (the Xvfb that realinput_main started); null if none.
bool available();

// Pointer to the centre of `w` (or to `local` inside it), in screen coordinates.
void moveTo(QWidget *w);
void moveTo(QWidget *w, QPoint local);

// Buttons: 1 left, 2 middle, 3 right. Each call flushes, so the server has the event at once.
void press(int button = 1);
void release(int button = 1);

// A click as the hardware gives it: press and release back to back, queued together.
void fastClick(QWidget *w, int button = 1);
// A click at a person's pace: the press, about `holdMs` of event processing, then the release.
// The program's callbacks run inside that processing, as they do for a real user.
void slowClick(QWidget *w, int button = 1, int holdMs = 60);
// A click where the pointer is, sent delayMs from now by a thread of its own on a connection of
// its own: it reaches the program in whatever the program does then, as a person's click does
// (one sent from inside the program's event processing is taken before that goes on). The
// future holds when it was sent.
std::future<std::chrono::steady_clock::time_point> clickFromAnotherThread(int delayMs);
// A key typed while `w` has the keyboard focus (the window is activated first).
void typeKey(QWidget *w, unsigned long keysym);

// Keys held down together, in order, and let go in reverse (a chord such as Alt+M), while `w`
// has the keyboard focus.
void typeChord(QWidget *w, std::initializer_list<unsigned long> keysyms);
// What a window manager sends when a person clicks the close button of `w`'s window: the
// WM_DELETE_WINDOW message of the window protocols.
void closeWindow(QWidget *w);

// Processes events until `done` holds or `timeoutMs` passes; returns whether it held.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000);
// Shows the top-level window of `w` and waits until the server has mapped and exposed it.
bool exposeWindow(QWidget *w);

} // namespace realinput
