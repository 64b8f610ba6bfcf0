// Not built yet: placeholders so the panel resource binds every callback.
#include "link/com232.h"

int target;

void PushGET(int, std::uint16_t) {}
void PushSEND(int, std::uint16_t) {}

int CC_BTNGet(int, int, int, void *, int, int) { return 0; }
int CC_BTNSend(int, int, int, void *, int, int) { return 0; }
int CC_RBTRam(int, int, int, void *, int, int) { return 0; }
int CC_RBTEeprom(int, int, int, void *, int, int) { return 0; }
int CC_RBTFile(int, int, int, void *, int, int) { return 0; }
