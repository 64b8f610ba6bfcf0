// Not built yet: placeholders so the panel resource binds every callback.
#include "link/com232.h"

int src_flag;
std::uint16_t adcbuf[256];
std::uint16_t thdArrayEE[256];

int ReadData64(int, int) { return 0; }
int PushGETRAW() { return 0; }

