// Not built yet: placeholders so the panel resource binds every callback.
#include "shell/shell.h"

void ShowPage(int) {}

int CC_TOGGBTN_Para1(int, int, int, void *, int, int) { return 0; }
int CC_TOGGBTN_Para2(int, int, int, void *, int, int) { return 0; }
int CC_TOGGBTN_Recorder(int, int, int, void *, int, int) { return 0; }
int CC_TOGGBTN_Calib(int, int, int, void *, int, int) { return 0; }
