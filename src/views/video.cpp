// Not built yet: placeholders so the panel resource binds every callback.
#include "views/views.h"

void PushVIDEO() {}

int CC_BTNVideo(int, int, int, void *, int, int) { return 0; }
