// Not built yet: placeholders so the panel resource binds every callback.
#include "views/views.h"

double arrayNORM[600];

void PlotRAWGraph() {}

int CC_TOGGButtonZoom(int, int, int, void *, int, int) { return 0; }
int CC_GRAPHRaw(int, int, int, void *, int, int) { return 0; }
