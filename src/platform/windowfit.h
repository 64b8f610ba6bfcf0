// Top-level windows inside the free area of the screen, their window manager's frame counted.
#pragma once

class QMargins;
class QWidget;

// Shrinks and moves a top-level window so that it lies, with a frame of these margins, inside
// the free area of its screen; a scrolling panel is scrolled to its bottom (the status line and
// the COM port). It is done again whenever the window manager's frame around it changes.
void FitWindowToScreen(QWidget *window, const QMargins &frame);
// The frame the window manager has put around a shown window (none known yet: all 0).
QMargins WindowFrameMargins(const QWidget *window);
// The frame a window manager will likely put around a window not shown yet (a title bar and thin
// borders; none where the platform has no window manager).
QMargins GuessedWindowFrame();
