// Not built yet: placeholders so the panel resource binds every callback.
#include "params/params.h"

void GetPanelValues() {}
void SetPanelValues() {}
void CorrectParameterRanges(std::uint16_t *, std::uint16_t) {}

