// Not built yet: placeholders so the panel resource binds every callback.
#include "link/com232.h"

std::uint16_t ccdtype, ccdmaxpixel, ccdresolution, pcbtype = 101, ccdvirtpixel = 4096, ccdsubpixel,
                                                   ccdpixB, ccdpixE, softversion, hwtype = 80, adcmax;
std::uint16_t pixB = 1, pixE = 1024, ADCMAX = 255, HWTYPE = 0;
double xArray[256];

int GetHARDWAREInfo() { return 0; }
