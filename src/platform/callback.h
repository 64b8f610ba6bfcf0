// The form of a control callback and the events it receives.
#pragma once

// Callback events, numbered as the program's callbacks expect them.
enum {
    EV_COMMIT = 1,
    EV_VAL_CHANGED = 2,
    EV_LEFT_CLICK = 3,
    EV_RIGHT_CLICK = 5,
    EV_KEYPRESS = 7,
    EV_CLOSE = 11,
};

#define CTRL_CALLBACK_ARGS                                                                         \
    int panel, int control, int event, void *callbackData, int eventData1, int eventData2
#define PANEL_CALLBACK_ARGS int panel, int event, void *callbackData, int eventData1, int eventData2

using CtrlCallbackPtr = int (*)(CTRL_CALLBACK_ARGS);
using PanelCallbackPtr = int (*)(PANEL_CALLBACK_ARGS);
