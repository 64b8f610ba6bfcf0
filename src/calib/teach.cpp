// Not built yet: placeholders so the panel resource binds every callback.
#include "calib/calib.h"

int CC_ButtonTeach(int, int, int, void *, int, int) { return 0; }
int CC_NEDITTeach(int, int, int, void *, int, int) { return 0; }
