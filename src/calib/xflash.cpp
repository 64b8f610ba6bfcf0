// Not built yet: placeholders so the panel resource binds every callback.
#include "calib/calib.h"

std::uint16_t linArray[2048];

int ClearXFLASH() { return 0; }
void WriteXFLASH(std::uint16_t, std::uint16_t) { }
int ReadLinDataFromFile() { return 1; }

int CC_WriteXFLASH(int, int, int, void *, int, int) { return 0; }
int CC_ReadXFLASH(int, int, int, void *, int, int) { return 0; }
