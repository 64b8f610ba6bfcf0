// A person at the X display of a child process: the window of that process found on the server,
// real pointer clicks and keys sent through the XTest extension, and where a control lies in the
// window, taken from the same panels loaded in this process.
#pragma once

#include <string>
#include <vector>

namespace bench::xdrive {

// Opens the display; false when it cannot be opened or has no XTest.
bool open(const std::string &display);
void close();

// The mapped top-level windows of process `pid` (their _NET_WM_PID), bottom to top.
std::vector<unsigned long> windowsOf(int pid);
// Waits until `pid` has a mapped window not in `except`; 0 after `timeout` seconds.
unsigned long awaitWindow(int pid, const std::vector<unsigned long> &except, double timeout);

// Whether `window` is at least this large: a window that is smaller scrolls its panel.
bool shows(unsigned long window, int width, int height);

// Gives `window` the keyboard focus, as a window manager does on a click.
void focus(unsigned long window);
// A click at a person's pace (press, 60 ms, release) at `x`, `y` inside `window`.
void click(unsigned long window, int x, int y);
// Text typed key by key (shift where the character needs it), a named key (an X keysym name
// such as "Return"), and Ctrl with a key.
void type(const std::string &text);
void key(const char *keysymName);
void ctrlKey(const char *keysymName);

// Where the centre of a control lies in the main panel, which fills the top left of the child's
// main window when that window is as large as the panel: the panels loaded in this process
// (bench::startProgram) have the layout the child's have.
struct Point
{
    int x = 0, y = 0;
};
Point controlCentre(int panel, int control);
Point panelSize(); // of the main panel

} // namespace bench::xdrive
