// Not built yet: placeholders so the panel resource binds every callback.
#include "params/params.h"

void InitGUI() { }
