// Not built yet: placeholders so the panel resource binds every callback.
#include "recorder/recorder.h"

std::string rec_fname;

void writeFileHeader(std::uint16_t) { }

int CC_PICBTNrecfile(int, int, int, void *, int, int) { return 0; }
