// The tolerance band of a measurement: its lines and the state of a value against them.
#include "link/com232.h"

void ToleranceHalfWidths(int hwMode, int frameTol, int upperPar, int lowerPar, int *U, int *L)
{
    if (hwMode == 1 || hwMode == 3) {
        *U = *L = frameTol;
    } else {
        *U = upperPar;
        *L = lowerPar;
    }
}

// Each line is clamped only on its outer side, into 1..virtPixel - 1: setpoint 1000, U 50, L 30
// and virtPixel 1024 give upper 1050, cut to 1023, and lower 970.
void ToleranceLines(int setpoint, int U, int L, int virtPixel, int *upper, int *lower)
{
    *upper = setpoint + U;
    *lower = setpoint - L;
    if (*upper > virtPixel - 1)
        *upper = virtPixel - 1;
    if (*lower < 1)
        *lower = 1;
}

// A value exactly on a line is still in tolerance, as in ToleranceStateOf.
bool OutOfTolerance(int M, int upper, int lower) { return M > upper || M < lower; }

int ToleranceStateOf(int M, int upper, int lower)
{
    if (M > upper)
        return TOL_HIGH;
    return M < lower ? TOL_LOW : TOL_IN;
}

const char *ToleranceWord(int state)
{
    switch (state) {
    case TOL_HIGH:
        return "HIGH";
    case TOL_LOW:
        return "LOW";
    // Any state other than the two above reads as "IN".
    default:
        return "IN";
    }
}
