// Not built yet: placeholders so the panel resource binds every callback.
#include "shell/shell.h"

int ShowCtrlHelp(int, int) { return 0; }

int CC_HelpText1(int, int, int, void *, int, int) { return 0; }
int CC_HelpText2(int, int, int, void *, int, int) { return 0; }
