// Panel services: loading panels from the panel resource and routing input to the callbacks.
#include "platform/panelstate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QUiLoader>

#include <cstdio>

namespace panelsvc {

std::map<int, PanelState> panels;
EventObserver eventObserver;

PanelState *findPanel(int panel)
{
    auto it = panels.find(panel);
    return it == panels.end() || !it->second.w ? nullptr : &it->second;
}

QWidget *frameOf(PanelState &p) { return p.window ? p.window.data() : p.w.data(); }

CtrlState *findCtrl(int panel, int control)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return nullptr;
    auto it = p->ctrls.find(control);
    return it == p->ctrls.end() || !it->second->w ? nullptr : it->second.get();
}

void dispatch(int panel, int control, int event, int d1, int d2)
{
    if (eventObserver)
        eventObserver(panel, control, event);
    CtrlState *c = findCtrl(panel, control);
    if (c && c->cb)
        c->cb(panel, control, event, nullptr, d1, d2);
}

} // namespace panelsvc

using namespace panelsvc;

namespace {

int nextPanelHandle = 1;
const CtrlCallbackEntry *ctrlTable = nullptr;
const PanelCallbackEntry *panelTable = nullptr;

// Panel and name of each control id, in the order of the enum.
struct CtrlNameEntry
{
    const char *panel;
    const char *name;
};
const CtrlNameEntry ctrlNames[] = { { "", "" },
#define TVEX_CTRL_NAME(panel, name) { #panel, #name },
    TVEX_CONTROLS(TVEX_CTRL_NAME)
#undef TVEX_CTRL_NAME
};
static_assert(sizeof ctrlNames / sizeof ctrlNames[0] == CTRL_COUNT);

const char *ctrlPanelName(int id) { return id > 0 && id < CTRL_COUNT ? ctrlNames[id].panel : ""; }
const char *ctrlName(int id) { return id > 0 && id < CTRL_COUNT ? ctrlNames[id].name : ""; }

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
    default:
        return "";
    }
}

// Routes Qt input events of the controls to the program's callbacks.
//
// A left press goes to the control's callback (event 3) first and to the widget after it, so
// that a press always comes before the commit of the same click and a slider's value change
// follows the callback of its press. Press callbacks process events (the dummy byte of RUN,
// the four data blocks of the AUTO slider), and a person's release, or a quick tap's, may arrive
// meanwhile: everything the mouse sends to that control while its press callback runs is held
// back and handed to the widget after its press, in the order it came.
class EventRouter : public QObject
{
public:
    struct Target
    {
        int panel;
        int control; // 0: the panel itself
        bool operator==(const Target &) const = default;
    };
    QHash<QObject *, Target> targets;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev == passing)
            return false; // a press on its way to the widget after its callback
        auto it = targets.find(obj);
        if (it == targets.end())
            return false;
        Target t = it.value();
        if (t.control == 0) {
            if (ev->type() == QEvent::Close) {
                ev->ignore();
                PanelState *p = findPanel(t.panel);
                if (eventObserver)
                    eventObserver(t.panel, 0, EV_CLOSE);
                if (p && p->cb)
                    p->cb(t.panel, EV_CLOSE, nullptr, 0, 0);
                return true;
            }
            return false;
        }
        if (isMouseButtonOrMove(ev->type()))
            for (Hold *h : holds)
                if (h->target == t) {
                    h->held.push_back({ obj, std::unique_ptr<QEvent>(ev->clone()) });
                    ev->accept();
                    return true;
                }
        const bool input = ev->type() == QEvent::MouseButtonPress
            || ev->type() == QEvent::MouseButtonDblClick || ev->type() == QEvent::KeyPress
            || ev->type() == QEvent::ContextMenu;
        // A dimmed control gives no events; Qt still shows its input to the filters.
        if (input && obj->isWidgetType() && !static_cast<QWidget *>(obj)->isEnabled())
            return false;
        // An event that propagates from a child (the line edit of a spin box) to its parent
        // reaches this filter twice; deliver it once. Qt may hand the parent a copy, and events
        // made one after the other can share an address and a time stamp, so a repeat is an
        // event of the same kind and time that climbs to an ancestor of the last receiver.
        if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick
            || ev->type() == QEvent::KeyPress) {
            const auto *ie = static_cast<QInputEvent *>(ev);
            const bool propagated = lastReceiver && lastReceiver != obj && ev->type() == lastType
                && ie->timestamp() == lastStamp && isAncestor(obj, lastReceiver);
            if (propagated)
                return ev->type() != QEvent::KeyPress
                    && static_cast<QMouseEvent *>(ev)->button() == Qt::RightButton;
            lastReceiver = obj;
            lastType = ev->type();
            lastStamp = ie->timestamp();
        }
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *me = static_cast<QMouseEvent *>(ev);
            if (me->button() == Qt::LeftButton)
                return pressThenWidget(obj, t, me);
            if (me->button() == Qt::RightButton) {
                // The second press of a double click is no click of its own: a help box would
                // be shown and at once hidden again.
                if (ev->type() == QEvent::MouseButtonPress)
                    dispatch(t.panel, t.control, EV_RIGHT_CLICK, int(me->position().y()),
                        int(me->position().x()));
                return true;
            }
            return false;
        }
        case QEvent::ContextMenu:
            return true; // the right click is the control's own business
        case QEvent::KeyPress: {
            auto *ke = static_cast<QKeyEvent *>(ev);
            dispatch(t.panel, t.control, EV_KEYPRESS, ke->key(), int(ke->modifiers()));
            return false;
        }
        default:
            return false;
        }
    }

private:
    struct HeldEvent
    {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    struct Hold
    {
        Target target;
        std::vector<HeldEvent> held;
    };

    static bool isMouseButtonOrMove(QEvent::Type type)
    {
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
            || type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
    }

    // The press callback, then the press to the widget, then what the mouse sent meanwhile.
    bool pressThenWidget(QObject *obj, Target t, QMouseEvent *me)
    {
        QPointer<QObject> guard(obj);
        Hold hold { t, {} };
        holds.push_back(&hold);
        dispatch(
            t.panel, t.control, EV_LEFT_CLICK, int(me->position().y()), int(me->position().x()));
        std::erase(holds, &hold);
        if (guard) {
            // The widget's own handling may hand the press on to its parent; that copy is the
            // same press, not a new one.
            lastReceiver = obj;
            lastType = me->type();
            lastStamp = me->timestamp();
            QEvent *outer = passing;
            passing = me;
            QCoreApplication::instance()->notify(obj, me);
            passing = outer;
        }
        // Up to the release of this click the held events go to the widget at once, so a quick
        // tap is a whole click now; anything after it (a second click) is queued behind them
        // and meets the controls as they are by then (a RUN that runs is dimmed).
        bool released = false;
        for (HeldEvent &h : hold.held) {
            if (!h.receiver)
                continue;
            if (released) {
                QCoreApplication::postEvent(h.receiver, h.event.release());
                continue;
            }
            released = h.event->type() == QEvent::MouseButtonRelease;
            QCoreApplication::instance()->notify(h.receiver, h.event.get());
        }
        me->accept();
        return true;
    }

    static bool isAncestor(QObject *candidate, QObject *of)
    {
        for (QObject *o = of->parent(); o; o = o->parent())
            if (o == candidate)
                return true;
        return false;
    }
    QPointer<QObject> lastReceiver;
    QEvent::Type lastType = QEvent::None;
    quint64 lastStamp = 0;
    QEvent *passing = nullptr; // the press being handed to its widget
    std::vector<Hold *> holds; // press callbacks that are running, innermost last
};

EventRouter *router()
{
    static EventRouter *r = new EventRouter;
    return r;
}

class PanelLoader : public QUiLoader
{
public:
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        if (className == "QCustomPlot") {
            auto *w = new QCustomPlot(parent);
            w->setObjectName(name);
            return w;
        }
        if (className == "QComboBox") {
            auto *w = new RingBox(parent);
            w->setObjectName(name);
            return w;
        }
        return QUiLoader::createWidget(className, parent, name);
    }
};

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

// The resource file parsed once; panels are taken out of it as they are loaded.
struct LoadedResource
{
    QString path;
    std::unique_ptr<QWidget> root;
};
LoadedResource resourceCache;

// Qt's own warnings while the resource is parsed, kept to explain a failed load in one line.
QStringList loaderWarnings;
QtMessageHandler previousHandler = nullptr;
void keepLoaderWarning(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtDebugMsg || type == QtInfoMsg) {
        if (previousHandler)
            previousHandler(type, context, msg);
        return;
    }
    loaderWarnings.append(msg.simplified());
}

std::unique_ptr<QWidget> parseResource(QFile &f, std::string *error)
{
    loaderWarnings.clear();
    previousHandler = qInstallMessageHandler(keepLoaderWarning);
    PanelLoader loader;
    std::unique_ptr<QWidget> root(loader.load(&f));
    qInstallMessageHandler(previousHandler);
    if (!root) {
        QString why = loader.errorString().simplified();
        if (why.isEmpty() && !loaderWarnings.isEmpty())
            why = loaderWarnings.first();
        *error = "not a panel resource" + (why.isEmpty() ? "" : ": " + why.toStdString());
    } else {
        for (const QString &w : loaderWarnings) // a resource that loads may still say something
            qWarning("%s", qPrintable(w));
    }
    loaderWarnings.clear();
    return root;
}

QWidget *takePanelWidget(const QString &path, int resourceId, std::string *error)
{
    const QString name = panelName(resourceId);
    if (name.isEmpty()) {
        *error = "no panel of resource id " + std::to_string(resourceId);
        return nullptr;
    }
    auto findIn = [&](QWidget *root) -> QWidget * {
        if (!root)
            return nullptr;
        for (QObject *o : root->children()) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w->objectName() == name)
                return w;
        }
        return nullptr;
    };
    QWidget *w = resourceCache.path == path ? findIn(resourceCache.root.get()) : nullptr;
    if (!w) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = "cannot be read: " + f.errorString().toStdString();
            return nullptr;
        }
        std::unique_ptr<QWidget> root = parseResource(f, error);
        if (!root)
            return nullptr;
        resourceCache.path = path;
        resourceCache.root = std::move(root);
        w = findIn(resourceCache.root.get());
    }
    if (!w) {
        *error = "panel " + name.toStdString() + " missing";
        return nullptr;
    }
    w->setParent(nullptr);
    return w;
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
    w->setFixedSize(w->size());
    window->setWidget(w);
    QSize size = w->size();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    window->resize(size);
    p.window = window;
    router()->targets.insert(window, { handle, 0 });
    window->installEventFilter(router());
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
std::string stripChartProblem(QWidget *w)
{
    const QVariant traces = w->property("traces"), points = w->property("pointsPerScreen");
    if (traces.isValid() && traces.toInt() < 1)
        return "trace count " + std::to_string(traces.toInt()) + " (at least 1)";
    if (points.isValid() && points.toInt() < 2)
        return "points per screen " + std::to_string(points.toInt()) + " (at least 2)";
    return {};
}

void registerTargets(QWidget *w, int panel, int control)
{
    router()->targets.insert(w, { panel, control });
    w->installEventFilter(router());
    for (QWidget *child : w->findChildren<QWidget *>())
        if (!router()->targets.contains(child)) {
            router()->targets.insert(child, { panel, control });
            child->installEventFilter(router());
        }
}

void connectSignals(CtrlState &c)
{
    const int panel = c.panel, id = c.id;
    QWidget *w = c.w;
    auto changed = [panel, id]() {
        dispatch(panel, id, EV_VAL_CHANGED);
        dispatch(panel, id, EV_COMMIT);
    };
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
        QObject::connect(cb, &QComboBox::activated, cb, changed);
    } else if (auto *sb = qobject_cast<QSpinBox *>(w)) {
        QObject::connect(sb, &QSpinBox::valueChanged, sb, changed);
    } else if (auto *db = qobject_cast<QDoubleSpinBox *>(w)) {
        QObject::connect(db, &QDoubleSpinBox::valueChanged, db, [panel, id, changed](double) {
            if (CtrlState *s = findCtrl(panel, id))
                s->exactValid = false;
            changed();
        });
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        QObject::connect(sl, &QSlider::valueChanged, sl, [panel, id, sl](int value) {
            if (CtrlState *s = findCtrl(panel, id); s && s->readout)
                s->readout->setText(QString::number(value));
            dispatch(panel, id, EV_VAL_CHANGED);
            if (!sl->isSliderDown())
                dispatch(panel, id, EV_COMMIT);
        });
        QObject::connect(
            sl, &QSlider::sliderReleased, sl, [panel, id]() { dispatch(panel, id, EV_COMMIT); });
    }
}

// Binds one control; a problem of the resource is returned as text.
std::string setupCtrl(PanelState &p, int handle, int id, QWidget *w)
{
    auto c = std::make_unique<CtrlState>();
    c->w = w;
    c->panel = handle;
    c->id = id;
    c->kind = w->property("kind").toString();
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
    const std::string cbName = w->property("callback").toString().toStdString();
    if (!cbName.empty()) {
        c->cb = lookupCtrlCallback(cbName);
        if (!c->cb)
            return std::string(ctrlName(id)) + ": unknown callback " + cbName;
        c->cbName = cbName;
    }
    if (c->kind == "stripchart")
        if (std::string problem = stripChartProblem(w); !problem.empty())
            return std::string(ctrlName(id)) + ": " + problem;
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        QStringList values = w->property("itemValues").toString().split(',', Qt::SkipEmptyParts);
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
        sl->setGeometry(g.x(), g.y(), std::max(20, g.width() - 52), g.height());
        c->readout = new QLabel(sl->parentWidget());
        c->readout->setObjectName("val_" + sl->objectName());
        c->readout->setGeometry(g.x() + g.width() - 48, g.y(), 48, g.height());
        c->readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        c->readout->setText(QString::number(sl->value()));
        c->readout->setVisible(!sl->isHidden());
    }
    updateSwitchText(*c);
    CtrlState &ref = *c;
    p.ctrls[id] = std::move(c);
    connectSignals(ref);
    registerTargets(w, handle, id);
    return {};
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
    QWidget *w = takePanelWidget(path, resourceId, &error);
    if (!w) {
        reportLoadFailure(path, error);
        return UIE_BAD_RESOURCE;
    }
    const int handle = nextPanelHandle++;
    PanelState &p = panels[handle];
    p.w = w;
    p.resId = resourceId;
    p.parent = parentPanel;
    const char *pname = panelName(resourceId);
    std::string missing, problem;
    for (int id = 1; id < CTRL_COUNT; ++id) {
        if (std::string(ctrlPanelName(id)) != pname)
            continue;
        auto *cw = w->findChild<QWidget *>(ctrlName(id));
        if (!cw) {
            missing += (missing.empty() ? "" : ", ") + std::string(ctrlName(id));
            continue;
        }
        if (std::string why = setupCtrl(p, handle, id, cw); !why.empty() && problem.empty())
            problem = why;
    }
    const std::string pcb = w->property("callback").toString().toStdString();
    if (!pcb.empty()) {
        p.cb = lookupPanelCallback(pcb);
        if (!p.cb && problem.empty())
            problem = "panel " + std::string(pname) + ": unknown callback " + pcb;
    }
    if (!missing.empty())
        problem = "panel " + std::string(pname) + " lacks " + missing;
    if (!problem.empty()) {
        reportLoadFailure(path, problem);
        DiscardPanel(handle);
        return UIE_BAD_RESOURCE;
    }
    router()->targets.insert(w, { handle, 0 });
    w->installEventFilter(router());
    if (parentPanel > 0) {
        PanelState *parent = findPanel(parentPanel);
        if (parent) {
            w->setParent(parent->w);
            w->hide();
        }
    } else {
        placeInWindow(p, handle);
    }
    return handle;
}

int DiscardPanel(int panel)
{
    auto it = panels.find(panel);
    if (it == panels.end())
        return UIE_BAD_HANDLE;
    // Children first, so that no child panel outlives its parent's handle.
    for (auto &[h, p] : panels)
        if (p.parent == panel && h != panel)
            p.parent = 0;
    QWidget *w = frameOf(it->second);
    for (auto i = router()->targets.begin(); i != router()->targets.end();)
        if (i.value().panel == panel)
            i = router()->targets.erase(i);
        else
            ++i;
    panels.erase(it);
    delete w;
    return 0;
}

int DisplayPanel(int panel)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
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
    frameOf(*p)->move(left, top);
    return 0;
}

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
    PanelState *p = findPanel(panel);
    return p ? p->w.data() : nullptr;
}

QWidget *CtrlWidget(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    return c ? c->w.data() : nullptr;
}

void SetEventObserver(EventObserver observer) { eventObserver = std::move(observer); }

std::string CtrlCallbackName(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    return c ? c->cbName : std::string();
}
