// Not built yet: placeholders so the panel resource binds every callback.
#include "recorder/recorder.h"

void CalcRecTime(int) { }

int CC_CBTNStartRecord(int, int, int, void *, int, int) { return 0; }
int CC_PICBTNStopRecord(int, int, int, void *, int, int) { return 0; }
int CC_NUMsample(int, int, int, void *, int, int) { return 0; }
int CC_NUMinctime(int, int, int, void *, int, int) { return 0; }
