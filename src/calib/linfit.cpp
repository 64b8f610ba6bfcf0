// The straight-line fit through the two calibration points (DO FIT is the page's side, in
// calibration.cpp).
#include "calib/calib.h"

double slopeval = 0.0;
double interval = 0.0;
double mse = 0.0;
double zarray[2];

int LinFit(const double *x, const double *y, int n, double *fitted, double *slope,
    double *intercept, double *meanSquaredError)
{
    if (n < 2)
        return -20006;
    double sx = 0.0, sy = 0.0;
    bool sameX = true;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sameX = sameX && x[i] == x[0];
    }
    const double mx = sx / n, my = sy / n;
    // Centred sums keep the precision when the pixel positions are large and close together.
    // Points that all share one x have no line: their spread is exactly 0, never a rounding
    // residue that would pass for a steep but finite slope.
    double sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double dx = sameX ? 0.0 : x[i] - mx;
        sxx += dx * dx;
        sxy += dx * (y[i] - my);
    }
    const double b = sxy / sxx;
    const double a = my - b * mx;
    double sq = 0.0;
    for (int i = 0; i < n; ++i) {
        fitted[i] = b * x[i] + a;
        const double r = fitted[i] - y[i];
        sq += r * r;
    }
    *slope = b;
    *intercept = a;
    *meanSquaredError = sq / n;
    return 0;
}
