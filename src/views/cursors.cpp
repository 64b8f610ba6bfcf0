// Markers on the roll and the video graph: a click places marker A, the next one B, a further
// click starts again with A (Shift+click always moves B). With the graph focused, the arrow keys
// move A (with Shift B) one index or one sample; Escape clears both. The readout over the graph
// gives the value under each marker and B's difference to A, from what the graph shows.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "views/views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct Markers
{
    int a = -1, b = -1; // roll graph: index 1 .. 100; video graph: sample 0 .. 255; -1 none
    bool any() const { return a >= 0 || b >= 0; }
};
Markers rollMarks, videoMarks;
bool rollReadoutPending = false, videoReadoutPending = false;

constexpr int ROLL_FIRST = 1, ROLL_LAST = 100; // the indexes that hold the roll buffer's points

Markers &marksOf(int control) { return control == PA_ROLLGRAPH ? rollMarks : videoMarks; }

int nearestSample(double x)
{
    int best = 0;
    for (int i = 1; i < 256; ++i)
        if (std::fabs(xArray[i] - x) < std::fabs(xArray[best] - x))
            best = i;
    return best;
}

std::string signedText(double v, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+.*f", decimals, v);
    return text;
}

std::string wholeText(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", v);
    return text;
}

// The point of the roll buffer at an index, or nullptr where the buffer was never filled.
const double *rollPoint(const double *shown, int index)
{
    if (index < ROLL_FIRST || index > ROLL_LAST)
        return nullptr;
    const double *p = shown + 6 * (index - 1);
    for (int t = 0; t < 6; ++t)
        if (p[t] != 0.0)
            return p;
    return nullptr;
}

void drawMarkers(int control)
{
    const Markers &m = marksOf(control);
    const bool roll = control == PA_ROLLGRAPH;
    auto xOf = [roll](int i) { return roll ? double(i) : xArray[std::clamp(i, 0, 255)]; };
    SetGraphMarker(pPA, control, 1, m.a >= 0, m.a >= 0 ? xOf(m.a) : 0.0, "A");
    SetGraphMarker(pPA, control, 2, m.b >= 0, m.b >= 0 ? xOf(m.b) : 0.0, "B");
}

void updateReadout(int control)
{
    const Markers &m = marksOf(control);
    if (!m.any()) {
        SetGraphReadout(pPA, control, "");
        return;
    }
    if (control == PA_ROLLGRAPH) {
        SetGraphReadout(pPA, control, RollReadout(rollShown, m.a, m.b, ParamU32(30)));
        return;
    }
    const GraphInfo g = GetGraphInfo(pPA, PA_VIDEOGRAPH);
    std::vector<std::vector<double>> curves;
    std::vector<double> x;
    for (const PlotRecord &p : g.plots) {
        if (p.kind != PlotRecord::XY)
            continue;
        if (curves.empty())
            x = p.x;
        curves.push_back(p.y);
    }
    SetGraphReadout(pPA, control, VideoReadout(curves, x, m.a, m.b));
}

void onGraphInput(int, int control, const GraphPointerInput &in)
{
    Markers &m = marksOf(control);
    const bool roll = control == PA_ROLLGRAPH;
    const int lo = roll ? ROLL_FIRST : 0, hi = roll ? ROLL_LAST : 255;
    switch (in.kind) {
    case GraphPointerInput::CLICK: {
        const int i = roll ? std::clamp(int(std::lround(in.x)), lo, hi) : nearestSample(in.x);
        if (in.shift && m.a >= 0) {
            m.b = i;
        } else if (m.a < 0 || m.b >= 0) {
            m.a = i;
            m.b = -1;
        } else {
            m.b = i;
        }
        break;
    }
    case GraphPointerInput::STEP: {
        if (in.shift && m.a >= 0) {
            m.b = std::clamp((m.b >= 0 ? m.b : m.a) + in.step, lo, hi);
        } else if (m.a < 0) {
            m.a = (lo + hi) / 2; // the first key brings A to the middle
        } else {
            m.a = std::clamp(m.a + in.step, lo, hi);
        }
        break;
    }
    case GraphPointerInput::CLEAR:
        m = {};
        break;
    }
    drawMarkers(control);
    updateReadout(control);
}

} // namespace

std::string RollReadout(const double *shown, int ia, int ib, std::uint32_t slope)
{
    auto line = [shown](const char *name, int index) {
        std::string text = std::string(name) + "  index " + std::to_string(index) + ": ";
        const double *p = rollPoint(shown, index);
        return text + (p ? "M-VALUE " + wholeText(p[3]) + " pixel" : "no frame");
    };
    std::string text;
    if (ia >= 0)
        text = line("A", ia);
    if (ib >= 0) {
        text += "\n" + line("B", ib);
        const double *a = rollPoint(shown, ia), *b = rollPoint(shown, ib);
        if (a && b) {
            const double d = b[3] - a[3];
            text += "\nB-A  " + std::to_string(ib - ia) + " frames: " + signedText(d, 0)
                + " pixel = " + signedText(d * double(slope) / 1024000.0, 3) + " mm";
        }
    }
    return text;
}

std::string VideoReadout(
    const std::vector<std::vector<double>> &curves, const std::vector<double> &x, int ia, int ib)
{
    auto valueAt = [&curves](std::size_t curve, int i, double *v) {
        if (curve >= curves.size() || i < 0 || std::size_t(i) >= curves[curve].size())
            return false;
        *v = curves[curve][std::size_t(i)];
        return true;
    };
    auto line = [&](const char *name, int i) {
        std::string text = std::string(name) + "  ";
        if (i < 0 || std::size_t(i) >= x.size())
            return text + "sample " + std::to_string(i) + ": no signal";
        text += "pixel " + wholeText(x[std::size_t(i)]) + " (sample " + std::to_string(i) + "): ";
        double video = 0, thd = 0, preview = 0;
        if (!valueAt(0, i, &video))
            return text + "no signal";
        text += "video " + wholeText(video);
        if (valueAt(1, i, &thd))
            // A shadow is where the signal is not above the threshold: there the edges are.
            text += std::string(video > thd ? " above"
                            : video < thd   ? " below"
                                            : " at")
                + " threshold " + wholeText(thd);
        if (valueAt(2, i, &preview))
            text += ", preview " + wholeText(preview);
        return text;
    };
    std::string text;
    if (ia >= 0)
        text = line("A", ia);
    if (ib >= 0) {
        text += "\n" + line("B", ib);
        double va = 0, vb = 0;
        if (ia >= 0 && std::size_t(ia) < x.size() && std::size_t(ib) < x.size()
            && valueAt(0, ia, &va) && valueAt(0, ib, &vb))
            text += "\nB-A  " + wholeText(x[std::size_t(ib)] - x[std::size_t(ia)])
                + " pixel: video " + signedText(vb - va, 0);
    }
    return text;
}

void ClearGraphMarkers()
{
    for (int control : { PA_ROLLGRAPH, PA_VIDEOGRAPH }) {
        marksOf(control) = {};
        drawMarkers(control);
        updateReadout(control);
    }
}

void RefreshMarkerReadouts(int graph)
{
    // Without markers this costs nothing; with them the readout follows once per burst of
    // drawing, when the graph is complete (a threshold preview comes after the curve).
    const bool roll = graph == PA_ROLLGRAPH;
    bool &pending = roll ? rollReadoutPending : videoReadoutPending;
    if (pending || !marksOf(graph).any())
        return;
    pending = true;
    PostDelayedCall(0, [graph, &pending] {
        pending = false;
        if (marksOf(graph).any()) {
            drawMarkers(graph); // the video graph's pixels follow the line's
            updateReadout(graph);
        }
    });
}

void InstallMarkerInput()
{
    InstallGraphInputCallback(pPA, PA_ROLLGRAPH, onGraphInput);
    InstallGraphInputCallback(pPA, PA_VIDEOGRAPH, onGraphInput);
}
