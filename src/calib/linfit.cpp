// The straight-line fit through the two calibration points and DO FIT.
#include "calib/calib.h"
#include "link/com232.h"
#include "platform/panels.h"
#include "platform/progpanels.h"

#include <cmath>
#include <cstdio>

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

int CC_ButtonDoFit(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    LinFit(pixel, umeter, 2, zarray, &slopeval, &interval, &mse);
    SetCtrlVal(pCalib, CALIB_FITSLOPE, slopeval);
    SetCtrlVal(pCalib, CALIB_FITOFFSET, interval);
    SetCtrlAttribute(pCalib, CALIB_ButtonDoFit, ATTR_DIMMED, 1);
    if (std::isfinite(slopeval) && std::isfinite(interval)) {
        SetCtrlAttribute(pCalib, CALIB_ButtonSaveCalValues, ATTR_DIMMED, 0);
        return 0;
    }
    // Both objects were accepted at one position: there is nothing to save. Accepting an object
    // again gives DO FIT back.
    SetCtrlAttribute(pCalib, CALIB_ButtonSaveCalValues, ATTR_DIMMED, 1);
    char text[96];
    std::snprintf(
        text, sizeof text, "No fit: both objects at pixel %.0f - accept one again!", pixel[0]);
    szStatus = text;
    ShowStatus();
    return 0;
}
