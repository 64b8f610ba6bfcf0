// Not built yet: placeholders so the panel resource binds every callback.
#include "views/views.h"

void PushRUN() {}
void PushSTOP() {}

int CC_BTNRun(int, int, int, void *, int, int) { return 0; }
int CC_BTNStop(int, int, int, void *, int, int) { return 0; }
int CC_ButtonReset(int, int, int, void *, int, int) { return 0; }
