// Not built yet: placeholders so the panel resource binds every callback.
#include "views/views.h"

void PlotVIDEOBarGraph() {}
void PlotVIDEOCurve(const std::uint16_t *, const std::uint16_t *, const double *) {}

int CC_GRAPHVideo(int, int, int, void *, int, int) { return 0; }
int CC_GRAPHData(int, int, int, void *, int, int) { return 0; }
