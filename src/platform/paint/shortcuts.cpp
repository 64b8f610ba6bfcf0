/*
 * Keeps one off switch for each shortcut and hands out the repaint objects by it. The switches are
 * set from the environment at the first query, or earlier by a direct call, and are looked at only
 * when a graph or display is attached, so a later change leaves those already attached as they
 * are.
 */
#include "platform/paint/shortcuts.h"

#if TVEX_DRAW_SHORTCUTS
#include "platform/paint/displaypainter.h"
#include "platform/paint/plotpainter.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace panelsvc::paint {

namespace {

// Indexed by the Shortcut value, so the order must match the enum's.
constexpr const char *kNames[kShortcutCount] = { "repaint", "displays" };

// Which shortcuts are switched off; read from the environment on first use.
bool off[kShortcutCount] = {};
bool envRead = false;

void readEnvironment()
{
    if (envRead)
        return;
    envRead = true;
    const char *value = std::getenv("TVEX_STOCK_DRAWING");
    // An unset variable gives a null value, which is accepted, so the message never prints a null.
    if (!SetStockDrawing(value))
        std::fprintf(stderr,
            "tvex: TVEX_STOCK_DRAWING=%s: names a drawing shortcut not known; known are 1, all, "
            "repaint, displays\n",
            value);
}

} // namespace

const char *ShortcutName(Shortcut s) { return kNames[int(s)]; }

bool ShortcutsBuiltIn() { return TVEX_DRAW_SHORTCUTS != 0; }

bool SetStockDrawing(const char *value)
{
    // Marks the environment as read, so that a first query after this call does not overwrite the
    // switches.
    envRead = true;
    for (bool &o : off)
        o = false;
    if (!value || !*value || !std::strcmp(value, "0"))
        return true;
    if (!std::strcmp(value, "1") || !std::strcmp(value, "all")) {
        for (bool &o : off)
            o = true;
        return true;
    }
    // A list of names, separated by commas; a name not known leaves the others switched.
    bool known = true;
    const std::string list(value);
    // "repaint,foo" switches repaint off and returns false for foo; an end comma leaves an empty
    // last name, which counts as not known.
    for (std::size_t from = 0; from <= list.size();) {
        std::size_t to = list.find(',', from);
        if (to == std::string::npos)
            to = list.size();
        const std::string name = list.substr(from, to - from);
        bool found = false;
        for (int i = 0; i < kShortcutCount; ++i)
            if (name == kNames[i])
                found = off[i] = true;
        known = known && found;
        from = to + 1;
    }
    return known;
}

bool ShortcutOn(Shortcut s)
{
    readEnvironment();
    return ShortcutsBuiltIn() && !off[int(s)];
}

#if TVEX_DRAW_SHORTCUTS

GraphRepaint *AttachGraphRepaint(QCustomPlot *plot, QCPLayer *plots)
{
    if (!ShortcutOn(Shortcut::Repaint))
        return nullptr;
    // A QObject child of the plot, which deletes it: the caller must not.
    return new PlotPainter(plot, plots);
}

DisplayRepaint *AttachDisplayRepaint(QLineEdit *le)
{
    return ShortcutOn(Shortcut::Displays) ? new DisplayPainter(le) : nullptr;
}

void NoteLookChange() { BumpLookGeneration(); }

#else // stock drawing alone

GraphRepaint *AttachGraphRepaint(QCustomPlot *, QCPLayer *) { return nullptr; }
DisplayRepaint *AttachDisplayRepaint(QLineEdit *) { return nullptr; }
void NoteLookChange() { }

#endif

} // namespace panelsvc::paint
