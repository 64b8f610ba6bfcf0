// Panel services for telling the user what differs from the sensor: a small marker beside a
// control, the text a control shows for a value, and a watch on a user's edits.
#pragma once

#include <string>

class QWidget;

// A small marker at the control's top-right corner. While it is on, the marker and the control
// carry `tooltip` (the control after its own tooltip, if it has one); the marker follows the
// control's visibility and place.
int SetCtrlMark(int panel, int control, int on, const std::string &tooltip);
int GetCtrlMark(int panel, int control, int *on, std::string *tooltip);

// The text the control shows for `value`: a ring's item label (the number for a value it does
// not list), a binary switch's on or off text, a number with the control's decimals.
int GetCtrlValueText(int panel, int control, double value, std::string *text);

// `fn` is called after each edit a user makes in the control (a value change, a commit), once
// the control's own callback has seen the edit and has corrected the value where it does so.
// Values the program sets are no edits.
using CtrlEditFn = void (*)(int panel, int control);
int WatchCtrlEdits(int panel, int control, CtrlEditFn fn);

// A control's own tooltip ("" takes it away); a marker's tooltip is added to it while on.
int SetCtrlTooltip(int panel, int control, const std::string &tooltip);
int GetCtrlTooltip(int panel, int control, std::string *tooltip);

// For tests: the marker's widget, nullptr while the control has none.
QWidget *CtrlMarkWidget(int panel, int control);
