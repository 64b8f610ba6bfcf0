// Panel services: loading panels from the panel resource, showing, hiding and placing them.
#include "platform/panelstate.h"
#include "platform/uirloader.h"
#include "platform/windowfit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <set>

namespace {
// Loading and building a panel are separate steps. LoadPanel checks the panel's node in the
// resource, its controls and its callback names, then enters a handle in `panels` and the unbuilt
// rest in `pendingPanels`. The widgets come when findPanel first meets that handle, either through
// a caller or through the pause that LoadPanel asks for. The callback tables have to be set before
// a load, because names are resolved then. DiscardPanel clears the handle from both maps and
// empties the table of found controls, which holds plain pointers into the panels.
void buildPendingPanel(int handle);
bool isPending(int handle);
} // namespace

namespace panelsvc {

// A std::map keeps its elements in place when others are added, so a PanelState reference held
// while another panel is loaded or built stays valid.
std::map<int, PanelState> panels;

// Looking a panel up may build it, with its parent or owner too, so the first call for a handle
// can be slow. A handle whose entry remains but whose widget is null counts as not found.
PanelState *findPanel(int panel)
{
    auto it = panels.find(panel);
    if (it == panels.end())
        return nullptr;
    if (!it->second.w && isPending(panel))
        buildPendingPanel(panel);
    return !it->second.w ? nullptr : &it->second;
}

// Top-level panels sit inside a scroll window, and moving or hiding must act on that. Child panels
// have no window of their own, so their widget is used.
QWidget *frameOf(PanelState &p) { return p.window ? p.window.data() : p.w.data(); }

// The controls a live view sets and reads at every frame, found again without walking the maps.
// A control's state goes only with its panel: a discarded panel forgets them all.
struct FoundCtrl
{
    int panel = 0, control = 0;
    CtrlState *c = nullptr;
};
// One slot per index and no chaining: a second control that falls on the same slot replaces the
// first, which is then found through the maps again.
std::array<FoundCtrl, 256> foundCtrls;

// Has to run before the states of a discarded panel are freed, or a slot would point to freed
// memory. It clears the whole table instead of searching for one panel's slots.
void forgetFoundCtrls() { foundCtrls.fill(FoundCtrl {}); }

// Only successful lookups are kept. An unknown control walks the maps each time, and a pending
// panel is built on the way through findPanel.
CtrlState *findCtrl(int panel, int control)
{
    // Panel 1, control 5 gives 64 + 5 = 69; panel 5, control 5 gives 325 % 256 = 69 as well. That
    // is why the next test compares both numbers. The unsigned casts keep the index in range for
    // negative arguments.
    FoundCtrl &f = foundCtrls[(unsigned(panel) * 64u + unsigned(control)) % foundCtrls.size()];
    if (f.c && f.panel == panel && f.control == control)
        return f.c->w ? f.c : nullptr;
    PanelState *p = findPanel(panel);
    if (!p)
        return nullptr;
    auto it = p->ctrls.find(control);
    if (it == p->ctrls.end() || !it->second->w)
        return nullptr;
    f = FoundCtrl { panel, control, it->second.get() };
    return f.c;
}

} // namespace panelsvc

using namespace panelsvc;

namespace {

// Handles start at 1, which leaves 0 free to mean "no parent"; the code tests `parent > 0` for a
// child panel.
int nextPanelHandle = 1;
// Only the pointers are kept, so both tables must stay alive for as long as panels are loaded.
// Panels already loaded hold their resolved functions and don't look here again.
const CtrlCallbackEntry *ctrlTable = nullptr;
const PanelCallbackEntry *panelTable = nullptr;

// Panel and name of each control id, in the order of the enum.
struct CtrlNameEntry
{
    const char *panel;
    const char *name;
};
// The empty entry at index 0 makes a control id index its own name directly, since ids start at 1.
const CtrlNameEntry ctrlNames[] = { { "", "" },
#define TVEX_CTRL_NAME(panel, name) { #panel, #name },
    TVEX_CONTROLS(TVEX_CTRL_NAME)
#undef TVEX_CTRL_NAME
};
// Compares the number of entries only; an order that differs from the enum would still compile.
static_assert(sizeof ctrlNames / sizeof ctrlNames[0] == CTRL_COUNT);

const char *ctrlPanelName(int id) { return id > 0 && id < CTRL_COUNT ? ctrlNames[id].panel : ""; }
const char *ctrlName(int id) { return id > 0 && id < CTRL_COUNT ? ctrlNames[id].name : ""; }

// The text serves twice: as the name of the panel's node in the resource and as the panel part of
// the control list. A new panel needs its case here, since an empty result makes the load fail.
const char *panelName(int resId)
{
    switch (resId) {
    case PA:
        return "PA";
    case PARA1:
        return "PARA1";
    case PARA2:
        return "PARA2";
    case REC:
        return "REC";
    case CALIB:
        return "CALIB";
    case STATS:
        return "STATS";
    case REPLAY:
        return "REPLAY";
    default:
        return "";
    }
}

CtrlCallbackPtr lookupCtrlCallback(const std::string &name)
{
    for (const CtrlCallbackEntry *e = ctrlTable; e && e->name; ++e)
        if (name == e->name)
            return e->fn;
    return nullptr;
}

PanelCallbackPtr lookupPanelCallback(const std::string &name)
{
    for (const PanelCallbackEntry *e = panelTable; e && e->name; ++e)
        if (name == e->name)
            return e->fn;
    return nullptr;
}

// The resource file parsed once; each panel is taken out of it once (loaded again, it is read
// again).
struct LoadedResource
{
    // The path is the key of the cache: a load from another path replaces form and taken names
    // together.
    QString path;
    std::shared_ptr<const FormNode> form;
    std::set<QString> taken;
};
LoadedResource resourceCache;

// A loaded panel whose widgets are not built yet: they are built when the panel is first
// addressed, or in the first pause that has time for them.
struct PendingPanel
{
    std::shared_ptr<const FormNode> form; // keeps `node` alive
    // Points into the tree of `form`, so it is valid only while that pointer is held.
    const FormNode *node = nullptr;
    // Bound at load time, from the tables handed over then.
    std::map<int, CtrlCallbackPtr> ctrlCallbacks;
    PanelCallbackPtr panelCallback = nullptr;
};
std::map<int, PendingPanel> pendingPanels;

bool isPending(int handle) { return pendingPanels.count(handle) != 0; }

// Finds the node by name among the root's direct children. On success the caller receives shared
// ownership of the tree along with the node; on failure only `error` is filled.
const FormNode *takePanelNode(
    const QString &path, int resourceId, std::shared_ptr<const FormNode> *form, std::string *error)
{
    const QString name = panelName(resourceId);
    if (name.isEmpty()) {
        *error = "no panel of resource id " + std::to_string(resourceId);
        return nullptr;
    }
    auto findIn = [&](const FormNode *root) -> const FormNode * {
        if (root)
            for (const FormNode &c : root->children)
                if (c.name == name)
                    return &c;
        return nullptr;
    };
    // Loading PARA1 and then PARA2 parses the file once. Loading PARA1 a second time finds it in
    // `taken` and parses again, so a file changed on disk is seen.
    const bool cached = resourceCache.path == path && !resourceCache.taken.count(name);
    const FormNode *node = cached ? findIn(resourceCache.form.get()) : nullptr;
    if (!node) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = "cannot be read: " + f.errorString().toStdString();
            return nullptr;
        }
        std::string why;
        std::shared_ptr<const FormNode> parsed = ParsePanelResource(f, &why);
        if (!parsed) {
            *error = "not a panel resource" + (why.empty() ? "" : ": " + why);
            return nullptr;
        }
        // Pending panels from the earlier tree are not disturbed, as each shares ownership of the
        // tree its node lies in.
        resourceCache = { path, std::move(parsed), {} };
        node = findIn(resourceCache.form.get());
    }
    if (!node) {
        *error = "panel " + name.toStdString() + " missing";
        return nullptr;
    }
    resourceCache.taken.insert(name);
    *form = resourceCache.form;
    return node;
}

// The window of a top-level panel: as large as the panel where the screen allows, smaller at
// the user's wish with scroll bars, larger with the panel at its place in the top left corner.
void placeInWindow(PanelState &p, int handle)
{
    QWidget *w = p.w;
    auto *window = new QScrollArea;
    window->setObjectName(w->objectName() + "_window");
    window->setFrameShape(QFrame::NoFrame);
    window->setWidgetResizable(false);
    window->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    window->setWindowTitle(w->windowTitle());
    window->setWindowIcon(w->windowIcon());
    // The fixed size keeps the panel's layout as designed; a smaller window then scrolls over it
    // instead of squeezing it.
    w->setFixedSize(w->size());
    // The scroll area takes ownership of the panel here, so deleting the window later deletes the
    // panel too.
    window->setWidget(w);
    // A window of the program beside the main window (property "owner" naming its panel)
    // stays above that panel's window and goes with it.
    if (const QString owner = w->property("owner").toString(); !owner.isEmpty())
        for (auto &[h, q] : panels)
            if (h != handle && owner == panelName(q.resId) && findPanel(h)) {
                // Without the Qt::Window flag a parented widget would be embedded in the owner's
                // window. The findPanel call in the condition comes last because it may build the
                // owner first.
                window->setParent(frameOf(q)->window(), Qt::Window);
                break;
            }
    window->resize(w->size());
    if (!window->parentWidget())
        FitWindowToScreen(window, GuessedWindowFrame());
    p.window = window;
    routeInput(window, handle, 0, false);
}

// A resource that does not load ends the program: one line on stderr says which file and what
// is wrong with it.
void reportLoadFailure(const QString &path, const std::string &what)
{
    const QString program = QCoreApplication::applicationName();
    std::fprintf(stderr, "%s%s: %s\n", program.isEmpty() ? "" : qPrintable(program + ": "),
        qPrintable(QDir::toNativeSeparators(path)), what.c_str());
}

// A strip chart needs at least one trace and two points per screen.
std::string stripChartProblem(const FormNode &w)
{
    // A property that is absent passes. One that is present but not a number converts to 0 and is
    // refused.
    const QVariant traces = w.property("traces"), points = w.property("pointsPerScreen");
    if (traces.isValid() && traces.toInt() < 1)
        return "trace count " + std::to_string(traces.toInt()) + " (at least 1)";
    if (points.isValid() && points.toInt() < 2)
        return "points per screen " + std::to_string(points.toInt()) + " (at least 2)";
    return {};
}

void connectSignals(CtrlState &c)
{
    // The handlers capture the two numbers, not the CtrlState, and look the state up when the
    // signal comes.
    const int panel = c.panel, id = c.id;
    QWidget *w = c.w;
    auto changed = [panel, id]() {
        dispatch(panel, id, EV_VAL_CHANGED);
        dispatch(panel, id, EV_COMMIT);
    };
    // QPushButton derives from QAbstractButton, so it must be tested first or its own branch would
    // never be reached.
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        if (b->isCheckable())
            QObject::connect(b, &QPushButton::clicked, b, [panel, id](bool) {
                if (CtrlState *s = findCtrl(panel, id))
                    updateSwitchText(*s);
                dispatch(panel, id, EV_VAL_CHANGED);
                dispatch(panel, id, EV_COMMIT);
            });
        else
            QObject::connect(
                b, &QPushButton::clicked, b, [panel, id]() { dispatch(panel, id, EV_COMMIT); });
    } else if (auto *ab = qobject_cast<QAbstractButton *>(w)) {
        QObject::connect(ab, &QAbstractButton::clicked, ab, changed);
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        // `activated` comes only from a choice by the user, whereas `valueChanged` of the spin
        // boxes and sliders also follows a value set by code.
        QObject::connect(cb, &QComboBox::activated, cb, changed);
    } else if (auto *sb = qobject_cast<QSpinBox *>(w)) {
        QObject::connect(sb, &QSpinBox::valueChanged, sb, changed);
    } else if (auto *db = qobject_cast<QDoubleSpinBox *>(w)) {
        QObject::connect(db, &QDoubleSpinBox::valueChanged, db, [panel, id, changed](double) {
            // Cleared before the dispatch, so that a callback reading the control doesn't find the
            // flag still set from the earlier value.
            if (CtrlState *s = findCtrl(panel, id))
                s->exactValid = false;
            changed();
        });
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        QObject::connect(sl, &QSlider::valueChanged, sl, [panel, id, sl](int value) {
            if (CtrlState *s = findCtrl(panel, id); s && s->readout)
                s->readout->setText(QString::number(value));
            dispatch(panel, id, EV_VAL_CHANGED);
            // Dragging from 10 through 11 to 12 sends two EV_VAL_CHANGED and, on release, one
            // EV_COMMIT. A step by key or wheel has no release, so it commits at once.
            if (!sl->isSliderDown())
                dispatch(panel, id, EV_COMMIT);
        });
        QObject::connect(
            sl, &QSlider::sliderReleased, sl, [panel, id]() { dispatch(panel, id, EV_COMMIT); });
    }
}

// What is wrong with a control of the resource, "" when nothing.
std::string ctrlProblem(int id, const FormNode &w)
{
    const std::string cbName = w.property("callback").toString().toStdString();
    if (!cbName.empty() && !lookupCtrlCallback(cbName))
        return std::string(ctrlName(id)) + ": unknown callback " + cbName;
    if (w.property("kind").toString() == "stripchart")
        if (std::string problem = stripChartProblem(w); !problem.empty())
            return std::string(ctrlName(id)) + ": " + problem;
    return {};
}

// Binds one control, checked by ctrlProblem, to its callback.
void setupCtrl(PanelState &p, int handle, int id, QWidget *w, CtrlCallbackPtr cb)
{
    auto c = std::make_unique<CtrlState>();
    c->w = w;
    c->panel = handle;
    c->id = id;
    c->kind = w->property("kind").toString();
    // A kind given in the resource wins; the widget's class decides only when there is none.
    if (c->kind.isEmpty()) {
        if (qobject_cast<QCustomPlot *>(w))
            c->kind = "graph";
        else if (qobject_cast<QComboBox *>(w))
            c->kind = "ring";
    }
    c->precision = w->property("precision").isValid() ? w->property("precision").toInt() : 0;
    c->onText = w->property("onText").toString();
    c->offText = w->property("offText").toString();
    c->front = w->property("raiseOnShow").toBool();
    // This attribute tells whether the control itself was disabled, not whether a disabled parent
    // makes it look so.
    c->dimmed = w->testAttribute(Qt::WA_ForceDisabled);
    const std::string cbName = w->property("callback").toString().toStdString();
    if (!cbName.empty()) {
        c->cb = cb;
        c->cbName = cbName;
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStringList values = w->property("itemValues").toString().split(',', Qt::SkipEmptyParts);
        // With itemValues "5, 10" and three items the values become 5, 10 and 2: an item beyond
        // the list takes its own index.
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemData(i, i < values.size() ? values[i].trimmed().toInt() : i);
    }
    if (auto *le = qobject_cast<QLineEdit *>(w); le && c->kind == "numdisplay")
        c->numValue = le->text().toDouble();
    if (QWidget *parent = w->parentWidget())
        c->label = parent->findChild<QWidget *>("lbl_" + w->objectName());
    if (c->kind == "graph" || c->kind == "stripchart")
        setupGraph(*c);
    if (auto *sl = qobject_cast<QSlider *>(w)) {
        // Sliders show their value: the last 48 pixels of the slider's place hold it.
        const QRect g = sl->geometry();
        // A place 200 wide gives a slider of 148, a gap of 4 and a readout of 48.
        sl->setGeometry(g.x(), g.y(), std::max(20, g.width() - 52), g.height());
        c->readout = new QLabel(sl->parentWidget());
        c->readout->setObjectName("val_" + sl->objectName());
        c->readout->setGeometry(g.x() + g.width() - 48, g.y(), 48, g.height());
        c->readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c->readout->setText(QString::number(sl->value()));
        // The panel isn't on screen yet, so isVisible() would be false for every slider;
        // isHidden() tells what was asked for.
        c->readout->setVisible(!sl->isHidden());
    }
    GuardWheel(w);
    updateSwitchText(*c);
    CtrlState &ref = *c;
    // The state must be in the map before the signals are connected, as their handlers find it
    // through findCtrl. Connecting last also keeps the setup above from reaching callbacks.
    p.ctrls[id] = std::move(c);
    connectSignals(ref);
    routeInput(w, handle, id, true);
}

// The widgets of a pending panel, bound and placed as LoadPanel would have done at once.
void buildPendingPanel(int handle)
{
    // Taking the entry out first means that a findPanel for this handle during the build sees it
    // as no longer pending and doesn't start a second build.
    const PendingPanel pending = std::move(pendingPanels.extract(handle).mapped());
    PanelState &p = panels[handle];
    QWidget *w = BuildFormWidgets(*pending.node, nullptr);
    p.w = w;
    const char *pname = panelName(p.resId);
    for (int id = 1; id < CTRL_COUNT; ++id)
        if (std::string(ctrlPanelName(id)) == pname)
            if (auto *cw = w->findChild<QWidget *>(ctrlName(id))) {
                auto cb = pending.ctrlCallbacks.find(id);
                setupCtrl(
                    p, handle, id, cw, cb == pending.ctrlCallbacks.end() ? nullptr : cb->second);
            }
    p.cb = pending.panelCallback;
    routeInput(w, handle, 0, false);
    if (p.parent > 0) {
        // A parent that is still pending is built here, before its child is attached.
        if (PanelState *parent = findPanel(p.parent)) {
            w->setParent(parent->w);
            // An explicit hide keeps the child from appearing together with its parent;
            // DisplayPanel shows it.
            w->hide();
        }
    } else {
        placeInWindow(p, handle);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Panels

void SetCallbackTables(
    const CtrlCallbackEntry *ctrlCallbacks, const PanelCallbackEntry *panelCallbacks)
{
    ctrlTable = ctrlCallbacks;
    panelTable = panelCallbacks;
}

// Everything that can be wrong with the resource is looked for here, without making widgets, so a
// bad one fails at load and not at first use. A failed load leaves no entry in either map.
int LoadPanel(int parentPanel, const std::string &fileName, int resourceId)
{
    const QString path = resolvePath(fileName);
    const QFileInfo info(path);
    if (!info.exists()) {
        reportLoadFailure(path, "no such file");
        return UIE_NO_FILE;
    }
    if (info.isDir()) {
        reportLoadFailure(path, "is a directory, not the panel resource");
        return UIE_NO_FILE;
    }
    std::string error;
    std::shared_ptr<const FormNode> form;
    const FormNode *node = takePanelNode(path, resourceId, &form, &error);
    if (!node) {
        reportLoadFailure(path, error);
        return UIE_BAD_RESOURCE;
    }
    const char *pname = panelName(resourceId);
    PendingPanel pending { std::move(form), node, {}, nullptr };
    std::string missing, problem;
    for (int id = 1; id < CTRL_COUNT; ++id) {
        if (std::string(ctrlPanelName(id)) != pname)
            continue;
        const FormNode *cw = node->find(ctrlName(id));
        if (!cw) {
            // All missing controls are gathered into one message, while of the other problems only
            // the first is kept.
            missing += (missing.empty() ? "" : ", ") + std::string(ctrlName(id));
            continue;
        }
        if (std::string why = ctrlProblem(id, *cw); !why.empty() && problem.empty())
            problem = why;
        const std::string cbName = cw->property("callback").toString().toStdString();
        if (!cbName.empty())
            pending.ctrlCallbacks[id] = lookupCtrlCallback(cbName);
    }
    const std::string pcb = node->property("callback").toString().toStdString();
    if (!pcb.empty()) {
        pending.panelCallback = lookupPanelCallback(pcb);
        if (!pending.panelCallback && problem.empty())
            problem = "panel " + std::string(pname) + ": unknown callback " + pcb;
    }
    // Missing controls take precedence over any problem found before.
    if (!missing.empty())
        problem = "panel " + std::string(pname) + " lacks " + missing;
    const int handle = nextPanelHandle++;
    if (!problem.empty()) {
        reportLoadFailure(path, problem);
        return UIE_BAD_RESOURCE;
    }
    PanelState &p = panels[handle];
    p.resId = resourceId;
    p.parent = parentPanel;
    pendingPanels[handle] = std::move(pending);
    // If the panel has been built or discarded by then, the lookup changes nothing.
    DoInNextPause([handle] { findPanel(handle); });
    return handle;
}

int DiscardPanel(int panel)
{
    auto it = panels.find(panel);
    if (it == panels.end())
        return UIE_BAD_HANDLE;
    // Children first, so that no child panel outlives its parent's handle.
    for (auto &[h, p] : panels)
        if (p.parent == panel && h != panel) {
            // The child's entry stays in `panels`, but its widget is deleted along with the
            // parent's below.
            p.parent = 0;
            pendingPanels.erase(h); // its widgets would have gone with the parent's
        }
    // Fetched before the entry is erased. For a panel never built it is null, and deleting null
    // does nothing.
    QWidget *w = frameOf(it->second);
    pendingPanels.erase(panel);
    unrouteInput(panel);
    forgetFoundCtrls();
    panels.erase(it);
    // Deleted last, so that anything the destruction sets off no longer finds the panel by its
    // handle.
    delete w;
    return 0;
}

int DisplayPanel(int panel)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    // The panel and its window each have their own visibility, and ATTR_VISIBLE may have hidden
    // both, so both are shown.
    p->w->show();
    if (p->window)
        p->window->show();
    if (p->parent > 0) {
        p->w->raise();
        // A help box that is showing stays over the page that comes up under it.
        if (PanelState *parent = findPanel(p->parent))
            raiseFrontCtrls(*parent);
    }
    return 0;
}

int HidePanel(int panel)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    frameOf(*p)->hide();
    return 0;
}

int SetPanelPos(int panel, int top, int left)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    // The parameters come as top, left, but Qt's move takes x first.
    frameOf(*p)->move(left, top);
    return 0;
}

// Position and visibility are those of the window, size is that of the panel itself, so a window
// the user has made smaller doesn't change the reported size. An unknown attribute leaves `*value`
// untouched.
int GetPanelAttribute(int panel, int attr, int *value)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    switch (attr) {
    case ATTR_LEFT:
        *value = frameOf(*p)->x();
        return 0;
    case ATTR_TOP:
        *value = frameOf(*p)->y();
        return 0;
    case ATTR_WIDTH:
        *value = p->w->width();
        return 0;
    case ATTR_HEIGHT:
        *value = p->w->height();
        return 0;
    // Tells whether the panel itself is hidden: a shown child of a hidden parent still reads 1.
    case ATTR_VISIBLE:
        *value = frameOf(*p)->isHidden() ? 0 : 1;
        return 0;
    default:
        return UIE_BAD_RESOURCE;
    }
}

int SetPanelAttribute(int panel, int attr, int value)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    switch (attr) {
    case ATTR_LEFT:
        // Only one coordinate is given, so the other is read back and passed on unchanged.
        frameOf(*p)->move(value, frameOf(*p)->y());
        return 0;
    case ATTR_TOP:
        frameOf(*p)->move(frameOf(*p)->x(), value);
        return 0;
    case ATTR_VISIBLE:
        p->w->setVisible(value != 0);
        if (p->window)
            p->window->setVisible(value != 0);
        return 0;
    default:
        return UIE_BAD_RESOURCE;
    }
}

int SetActivePanel(int panel)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    // For a child panel this is the window of the panel it lies in.
    p->w->window()->activateWindow();
    return 0;
}

int SetActiveCtrl(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    c->w->setFocus(Qt::OtherFocusReason);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Test access

QWidget *PanelWidget(int panel)
{
    // Gives the panel, not its scroll window, and builds it if it is still pending.
    PanelState *p = findPanel(panel);
    return p ? p->w.data() : nullptr;
}

QWidget *CtrlWidget(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    return c ? c->w.data() : nullptr;
}

std::string CtrlCallbackName(int panel, int control)
{
    // An unknown control gives the same empty string as one without a callback.
    CtrlState *c = findCtrl(panel, control);
    return c ? c->cbName : std::string();
}
