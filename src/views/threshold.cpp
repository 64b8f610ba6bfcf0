// Not built yet: placeholders so the panel resource binds every callback.
#include "views/views.h"

std::uint16_t thdArray[256];
std::uint16_t thdArrayDYN[256];

int GetEEThreshold() { return 0; }
int ActivateAutoThdSave(std::uint16_t, std::uint16_t) { return 0; }

int CC_SLIDEVideoThreshold(int, int, int, void *, int, int) { return 0; }
int CC_DROPvthdmode(int, int, int, void *, int, int) { return 0; }
int CC_CBTNSaveThreshold(int, int, int, void *, int, int) { return 0; }
int CC_CBTNGetThreshold(int, int, int, void *, int, int) { return 0; }
int CC_TOGGButtonRaw(int, int, int, void *, int, int) { return 0; }
