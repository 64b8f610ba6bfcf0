// Not built yet: placeholders so the panel resource binds every callback.
#include "calib/calib.h"

int LinFit(const double *, const double *, int, double *, double *, double *, double *)
{
    return -20006;
}

int CC_ButtonDoFit(int, int, int, void *, int, int) { return 0; }
