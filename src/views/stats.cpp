// Statistics of M-VALUE: running figures that keep their precision over a long RUN, and the
// frames per M-VALUE from which the histogram over a tolerance band is taken.
#include "views/views.h"

#include <algorithm>
#include <cmath>
#include <cstring>

MeasureStats runStats;

void ResetStats(MeasureStats *s)
{
    s->count = s->inTol = s->outTol = s->noEdge = 0;
    s->minPx = s->maxPx = s->meanPx = s->m2Px = 0.0;
    s->minMm = s->maxMm = s->meanMm = s->m2Mm = 0.0;
    std::memset(s->perValue, 0, sizeof s->perValue);
}

namespace {

// Welford: the mean and the sum of squared deviations, one value at a time, without the
// cancellation of a sum of squares when the spread is small against the values.
void Welford(std::uint64_t n, double x, double *mean, double *m2)
{
    const double delta = x - *mean;
    *mean += delta / double(n);
    *m2 += delta * (x - *mean);
}

} // namespace

void AddToStats(MeasureStats *s, std::uint16_t mvalue, double mm, bool outOfTol, bool noEdge)
{
    const double px = mvalue;
    ++s->count;
    if (s->count == 1) {
        s->minPx = s->maxPx = px;
        s->minMm = s->maxMm = mm;
    } else {
        s->minPx = std::min(s->minPx, px);
        s->maxPx = std::max(s->maxPx, px);
        s->minMm = std::min(s->minMm, mm);
        s->maxMm = std::max(s->maxMm, mm);
    }
    Welford(s->count, px, &s->meanPx, &s->m2Px);
    Welford(s->count, mm, &s->meanMm, &s->m2Mm);
    ++(outOfTol ? s->outTol : s->inTol);
    if (noEdge)
        ++s->noEdge;
    ++s->perValue[mvalue];
}

double StatsStdDev(std::uint64_t count, double m2)
{
    if (count < 2 || m2 <= 0.0)
        return 0.0; // rounding can leave a hair below zero for a constant series
    return std::sqrt(m2 / double(count - 1));
}

int StatsHistogram(const MeasureStats &s, int lower, int upper, int maxBins, HistBin *bins,
    std::uint64_t *below, std::uint64_t *above)
{
    // A band beyond the values an M-VALUE can take counts only what lies in it.
    const int lo = std::clamp(lower, 0, 65536);
    const int hi = std::clamp(upper, -1, 65535);
    std::uint64_t under = 0, over = 0;
    for (int v = 0; v < lo && v < 65536; ++v)
        under += s.perValue[v];
    for (int v = std::max(hi + 1, lo); v < 65536; ++v)
        over += s.perValue[v];
    *below = under;
    *above = over;
    const int width = hi - lo + 1;
    if (width <= 0 || maxBins <= 0)
        return 0;
    const int n = std::min(maxBins, width);
    for (int b = 0; b < n; ++b) {
        // Bin edges by integer division, so the bins tile the band without gap or overlap.
        const int first = lo + int(std::int64_t(b) * width / n);
        const int last = lo + int(std::int64_t(b + 1) * width / n) - 1;
        std::uint64_t count = 0;
        for (int v = first; v <= last; ++v)
            count += s.perValue[v];
        bins[b] = { first, last, count };
    }
    return n;
}
