// Tool windows: top-level windows beside the main window that are no sensor panel. Each has a
// body (a table or a log), a line of text under it and a row of buttons. A window is made once
// and shown on demand; closing it (its title bar, Escape, or the program) only hides it.
// Texts are Windows-1252, as everywhere above the platform layer.
#pragma once

#include <string>
#include <vector>

class QWidget;

using ToolButtonFn = void (*)(int window, int button);
using ToolClosedFn = void (*)(int window);

// A window that belongs to the panel `ownerPanel` (it stays above it and goes with it). Returns
// a handle above 0, negative when the owner is no panel.
int NewTableWindow(
    int ownerPanel, const std::string &title, const std::vector<std::string> &columns);
// A log of at most maxLines lines, newest at the bottom; the oldest go first.
int NewLogWindow(int ownerPanel, const std::string &title, int maxLines);
// A button at the end of the row ('&' before a letter makes Alt+letter press it); returns its
// index. A checkable button stays down until pressed again.
int AddToolButton(int window, const std::string &label, const std::string &tooltip, ToolButtonFn fn,
    bool checkable = false);
int SetToolButtonDimmed(int window, int button, int dimmed);
int SetToolButtonLabel(int window, int button, const std::string &label);
int GetToolButtonChecked(int window, int button, int *checked);
int SetToolButtonChecked(int window, int button, int checked);
int SetToolWindowText(int window, const std::string &text); // the line under the body
int GetToolWindowText(int window, std::string *text);
// Called when the user closes the window, as it goes.
int SetToolClosedFn(int window, ToolClosedFn fn);
int ShowToolWindow(int window); // shown, raised and activated
int HideToolWindow(int window);
int ToolWindowVisible(int window);
void DiscardToolWindows();

// --- table body ---
int SetTableRowCount(int window, int rows);
// highlight 1: a cell that differs from its pair (bold on light orange); 2: one that differs
// from what the sensor holds (bold orange text); 0 plain.
int SetTableCell(int window, int row, int column, const std::string &text, int highlight);
int SetTableCellTooltip(int window, int row, int column, const std::string &tooltip);
int GetTableCell(int window, int row, int column, std::string *text, int *highlight);
int GetTableRowCount(int window, int *rows);

// --- log body ---
// Lines wait and are shown together, at most once per LOG_REPAINT_MS, so a fast line costs one
// repaint per batch and not one per line.
constexpr int LOG_REPAINT_MS = 40;
int AppendLogLine(int window, const std::string &line);
int ClearLog(int window);
// Lines the log holds (those still waiting to be shown included), and one of them (0 oldest).
int GetLogLineCount(int window, int *lines);
int GetLogLine(int window, int index, std::string *line);
// Batches shown since the window was made, for tests of the repaint rule.
int GetLogRepaintCount(int window, int *count);

// For tests: the widgets behind the handles.
QWidget *ToolWindowWidget(int window);
QWidget *ToolButtonWidget(int window, int button);
QWidget *ToolBodyWidget(int window);
