// Not built yet: placeholders so the panel resource binds every callback.
#include "calib/calib.h"

void ActivateCalibration() { }

int CC_CheckStep1(int, int, int, void *, int, int) { return 0; }
int CC_CheckStep2(int, int, int, void *, int, int) { return 0; }
int CC_ButtonAcceptObject1(int, int, int, void *, int, int) { return 0; }
int CC_ButtonAcceptObject2(int, int, int, void *, int, int) { return 0; }
int CC_ButtonSaveCalValues(int, int, int, void *, int, int) { return 0; }
int CC_DiscardCalibration(int, int, int, void *, int, int) { return 0; }
