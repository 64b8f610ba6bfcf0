// Not built yet: placeholders so the panel resource binds every callback.
#include "link/com232.h"

std::string file_name;

void SendParaToFile() { }
int ReadParaFromFile() { return 0; }
