// Panel services over Qt Widgets, QUiLoader and QCustomPlot.
#include "platform/panels.h"
#include "platform/cp1252.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTime>
#include <QUiLoader>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

// --- Windows-1252 at the widget boundary ---
QString fromCp1252(const std::string &s) { return QString::fromStdU16String(Cp1252ToUtf16(s)); }
std::string toCp1252(const QString &s) { return Utf16ToCp1252(s.toStdU16String()); }

QColor colourOf(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

struct GraphState
{
    QCustomPlot *plot = nullptr;
    bool strip = false;
    std::vector<PlotRecord> plots;
    std::map<int, QCPGraph *> graphs;
    std::map<int, QCPItemRect *> rects;
    int nextHandle = 1;
    QCPItemStraightLine *cursor[3] = { nullptr, nullptr, nullptr };
    double cursorX[3] = { 0, 0, 0 }, cursorY[3] = { 0, 0, 0 };
    int pointsPerScreen = 101;
    std::vector<std::deque<double>> stripData;
    std::vector<QCPGraph *> stripGraphs;
    std::vector<int> traceColours;
    // Strip charts: the traces on a layer of their own, redrawn alone while the axes stay.
    QCPLayer *traceLayer = nullptr;
    QCPRange drawnX, drawnY;
    bool drawnReversed = false, fullDrawn = false, fullQueued = false, traceQueued = false;
};

struct CtrlState
{
    QPointer<QWidget> w;
    QPointer<QWidget> label;  // lbl_<name>: follows the control's visibility and position
    QPointer<QLabel> readout; // a slider's value, shown beside it
    int panel = 0;
    int id = 0;
    QString kind;
    CtrlCallbackPtr cb = nullptr;
    std::string cbName;
    int precision = 0;
    double numValue = 0.0;
    // The value the program set in a real-number input, kept whole: the box itself rounds it
    // to the digits it shows. A user edit replaces it.
    double exactValue = 0.0;
    bool exactValid = false;
    QString onText, offText;
    int textColour = -1, bgColour = -1, frameColour = -1;
    bool bold = false;
    std::unique_ptr<GraphState> graph;
};

struct PanelState
{
    QPointer<QWidget> w;
    int resId = 0;
    int parent = 0;
    PanelCallbackPtr cb = nullptr;
    std::map<int, std::unique_ptr<CtrlState>> ctrls;
    int nextDynamicId = CTRL_COUNT + 1;
};

std::map<int, PanelState> panels;
int nextPanelHandle = 1;
std::string projectDirOverride;
PopupHooks popupHooks;
EventObserver eventObserver;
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

PanelState *findPanel(int panel)
{
    auto it = panels.find(panel);
    return it == panels.end() || !it->second.w ? nullptr : &it->second;
}

CtrlState *findCtrl(int panel, int control)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return nullptr;
    auto it = p->ctrls.find(control);
    return it == p->ctrls.end() || !it->second->w ? nullptr : it->second.get();
}

void dispatch(int panel, int control, int event, int d1 = 0, int d2 = 0)
{
    if (eventObserver)
        eventObserver(panel, control, event);
    CtrlState *c = findCtrl(panel, control);
    if (c && c->cb)
        c->cb(panel, control, event, nullptr, d1, d2);
}

void applyStyle(CtrlState &c)
{
    QString css;
    if (c.textColour >= 0)
        css += QString("color: %1;").arg(colourOf(c.textColour).name());
    if (c.bgColour >= 0)
        css += QString("background-color: %1;").arg(colourOf(c.bgColour).name());
    if (c.frameColour >= 0 && c.kind == "decoration")
        css += QString("background-color: %1; border: 1px solid %1;")
                   .arg(colourOf(c.frameColour).name());
    if (c.bold)
        css += "font-weight: bold;";
    c.w->setStyleSheet(css);
}

QString formatNumber(double v, int precision)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    return QString::number(v, 'f', precision < 0 ? 0 : precision);
}

void updateSwitchText(CtrlState &c)
{
    if (c.kind != "binswitch")
        return;
    auto *b = qobject_cast<QPushButton *>(c.w.data());
    if (b)
        b->setText(b->isChecked() ? c.onText : c.offText);
}

void replot(GraphState &g)
{
    g.fullQueued = true;
    g.plot->replot(QCustomPlot::rpQueuedReplot);
}

// New strip-chart data: when the axes are as last drawn, only the trace layer is redrawn.
void replotTraces(GraphState &g)
{
    QCPAxis *x = g.plot->xAxis, *y = g.plot->yAxis;
    const bool same = g.fullDrawn && x->range() == g.drawnX && y->range() == g.drawnY
        && x->rangeReversed() == g.drawnReversed;
    if (!same || !g.traceLayer || g.fullQueued) {
        replot(g);
        return;
    }
    if (g.traceQueued)
        return;
    g.traceQueued = true;
    GraphState *gp = &g;
    QPointer<QCustomPlot> plot = g.plot;
    QMetaObject::invokeMethod(
        g.plot,
        [gp, plot]() {
            if (!plot)
                return;
            gp->traceQueued = false;
            if (!gp->fullQueued)
                gp->traceLayer->replot();
        },
        Qt::QueuedConnection);
}

// Routes Qt input events of the controls to the program's callbacks.
class EventRouter : public QObject
{
public:
    struct Target
    {
        int panel;
        int control; // 0: the panel itself
    };
    QHash<QObject *, Target> targets;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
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
                return ev->type() == QEvent::MouseButtonPress
                    && static_cast<QMouseEvent *>(ev)->button() == Qt::RightButton;
            lastReceiver = obj;
            lastType = ev->type();
            lastStamp = ie->timestamp();
        }
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto *me = static_cast<QMouseEvent *>(ev);
            if (me->button() == Qt::LeftButton) {
                dispatch(t.panel, t.control, EV_LEFT_CLICK, int(me->position().y()),
                    int(me->position().x()));
                return false;
            }
            if (me->button() == Qt::RightButton) {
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

void setupGraph(CtrlState &c)
{
    auto *plot = qobject_cast<QCustomPlot *>(c.w.data());
    if (!plot)
        return;
    c.graph = std::make_unique<GraphState>();
    GraphState &g = *c.graph;
    g.plot = plot;
    g.strip = c.kind == "stripchart";
    plot->setNoAntialiasingOnDrag(true);
    plot->setNotAntialiasedElements(QCP::aeAll);
    auto prop = [&](const char *n, double def) {
        QVariant v = plot->property(n);
        return v.isValid() ? v.toDouble() : def;
    };
    plot->xAxis->setRange(prop("xMin", 0), prop("xMax", 1024));
    plot->yAxis->setRange(prop("yMin", 0), prop("yMax", 1024));
    plot->xAxis->setLabel(plot->property("xLabel").toString());
    plot->yAxis->setLabel(plot->property("yLabel").toString());
    if (plot->property("yTickLabels").isValid() && !plot->property("yTickLabels").toBool()) {
        plot->yAxis->setTickLabels(false);
        plot->yAxis->setTicks(false);
    }
    for (int i = 0; i < 3; ++i) {
        auto *line = new QCPItemStraightLine(plot);
        line->setPen(QPen(i == 0 ? QColor(0, 0, 0) : QColor(0xFF, 0x80, 0), 2));
        line->point1->setCoords(0, 0);
        line->point2->setCoords(0, 1);
        line->setVisible(false);
        line->setSelectable(false);
        g.cursor[i] = line;
    }
    if (g.strip) {
        QVariant pps = plot->property("pointsPerScreen");
        g.pointsPerScreen = pps.isValid() ? pps.toInt() : 101;
        QVariant tr = plot->property("traces");
        int n = tr.isValid() ? tr.toInt() : 1;
        g.stripData.assign(n, {});
        g.traceColours.assign(n, 0xFF0000);
        plot->addLayer("traces", plot->layer("main"), QCustomPlot::limAbove);
        g.traceLayer = plot->layer("traces");
        g.traceLayer->setMode(QCPLayer::lmBuffered);
        for (int i = 0; i < n; ++i) {
            g.stripGraphs.push_back(plot->addGraph());
            g.stripGraphs.back()->setLayer(g.traceLayer);
        }
        plot->xAxis->setRange(0, g.pointsPerScreen - 1);
        GraphState *gp = &g;
        QObject::connect(plot, &QCustomPlot::afterReplot, plot, [gp]() {
            gp->fullQueued = false;
            gp->fullDrawn = true;
            gp->drawnX = gp->plot->xAxis->range();
            gp->drawnY = gp->plot->yAxis->range();
            gp->drawnReversed = gp->plot->xAxis->rangeReversed();
        });
    }
}

void setNumTraces(GraphState &g, int n)
{
    if (n < 1)
        n = 1;
    while (int(g.stripGraphs.size()) > n) {
        g.plot->removeGraph(g.stripGraphs.back());
        g.stripGraphs.pop_back();
    }
    while (int(g.stripGraphs.size()) < n) {
        g.stripGraphs.push_back(g.plot->addGraph());
        if (g.traceLayer)
            g.stripGraphs.back()->setLayer(g.traceLayer);
    }
    g.stripData.resize(n);
    g.traceColours.resize(n, 0xFF0000);
}

void refreshStrip(GraphState &g)
{
    for (size_t t = 0; t < g.stripGraphs.size(); ++t) {
        const auto &d = g.stripData[t];
        QVector<double> xs(int(d.size())), ys(int(d.size()));
        for (int i = 0; i < int(d.size()); ++i) {
            xs[i] = i;
            ys[i] = d[i];
        }
        g.stripGraphs[t]->setData(xs, ys, true);
        g.stripGraphs[t]->setPen(QPen(colourOf(g.traceColours[t]), 1));
    }
    replotTraces(g);
}

QString projectDirQ()
{
    if (!projectDirOverride.empty())
        return QString::fromStdString(projectDirOverride);
    return QCoreApplication::applicationDirPath();
}

QString resolvePath(const std::string &file)
{
    QString f = QString::fromLocal8Bit(file.c_str());
    if (QDir::isAbsolutePath(f))
        return f;
    return QDir(projectDirQ()).filePath(f);
}

// The resource file parsed once; panels are taken out of it as they are loaded.
struct LoadedResource
{
    QString path;
    std::unique_ptr<QWidget> root;
};
LoadedResource resourceCache;

QWidget *takePanelWidget(const QString &path, int resourceId)
{
    const QString name = panelName(resourceId);
    if (name.isEmpty())
        return nullptr;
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
        if (!f.open(QIODevice::ReadOnly))
            return nullptr;
        PanelLoader loader;
        std::unique_ptr<QWidget> root(loader.load(&f));
        if (!root)
            return nullptr;
        resourceCache.path = path;
        resourceCache.root = std::move(root);
        w = findIn(resourceCache.root.get());
    }
    if (w)
        w->setParent(nullptr);
    return w;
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

bool setupCtrl(PanelState &p, int handle, int id, QWidget *w)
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
    const std::string cbName = w->property("callback").toString().toStdString();
    if (!cbName.empty()) {
        c->cb = lookupCtrlCallback(cbName);
        if (!c->cb) {
            std::fprintf(stderr, "panel resource: unknown callback %s on %s\n", cbName.c_str(),
                ctrlName(id));
            return false;
        }
        c->cbName = cbName;
    }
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
    return true;
}

int ringIndexOf(QComboBox *cb, int value)
{
    for (int i = 0; i < cb->count(); ++i)
        if (cb->itemData(i).toInt() == value)
            return i;
    return -1;
}

QWidget *panelOf(CtrlState &c)
{
    PanelState *p = findPanel(c.panel);
    return p ? p->w.data() : nullptr;
}

QPoint posInPanel(CtrlState &c)
{
    QWidget *pw = panelOf(c);
    QWidget *parent = c.w->parentWidget();
    if (!pw || !parent || parent == pw)
        return c.w->pos();
    return parent->mapTo(pw, c.w->pos());
}

void moveInPanel(CtrlState &c, int left, int top)
{
    QWidget *pw = panelOf(c);
    QWidget *parent = c.w->parentWidget();
    QPoint target(left, top);
    if (pw && parent && parent != pw)
        target = parent->mapFrom(pw, target);
    QPoint delta = target - c.w->pos();
    c.w->move(target);
    if (c.label)
        c.label->move(c.label->pos() + delta);
}

int setNumeric(CtrlState &c, double v)
{
    QWidget *w = c.w;
    QSignalBlocker block(w);
    if (auto *sb = qobject_cast<QSpinBox *>(w))
        sb->setValue(int(std::lround(v)));
    else if (auto *db = qobject_cast<QDoubleSpinBox *>(w)) {
        db->setValue(v);
        c.exactValue = std::clamp(v, db->minimum(), db->maximum());
        c.exactValid = true;
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        sl->setValue(int(std::lround(v)));
        if (c.readout)
            c.readout->setText(QString::number(sl->value()));
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        const int value = int(std::lround(v));
        int idx = ringIndexOf(combo, value);
        if (idx < 0) {
            // A value the ring does not list (a sensor set up elsewhere) is shown as it is,
            // so that reading the panel back does not replace it with the previous item.
            combo->addItem(QString::number(value), value);
            idx = combo->count() - 1;
        }
        combo->setCurrentIndex(idx);
    } else if (auto *ab = qobject_cast<QAbstractButton *>(w)) {
        ab->setChecked(v != 0.0);
        updateSwitchText(c);
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        c.numValue = v;
        le->setText(formatNumber(v, c.precision));
    } else if (auto *lab = qobject_cast<QLabel *>(w)) {
        lab->setText(formatNumber(v, c.precision));
    } else {
        return UIE_BAD_RESOURCE;
    }
    return 0;
}

int getNumeric(CtrlState &c, double *v)
{
    QWidget *w = c.w;
    if (auto *sb = qobject_cast<QSpinBox *>(w))
        *v = sb->value();
    else if (auto *db = qobject_cast<QDoubleSpinBox *>(w))
        *v = c.exactValid ? c.exactValue : db->value();
    else if (auto *sl = qobject_cast<QSlider *>(w))
        *v = sl->value();
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        *v = combo->currentIndex() < 0 ? 0 : combo->currentData().toInt();
    else if (auto *ab = qobject_cast<QAbstractButton *>(w))
        *v = ab->isChecked() ? 1 : 0;
    else if (qobject_cast<QLineEdit *>(w))
        *v = c.numValue;
    else
        return UIE_BAD_RESOURCE;
    return 0;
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
    if (!QFileInfo::exists(path))
        return UIE_NO_FILE;
    QWidget *w = takePanelWidget(path, resourceId);
    if (!w)
        return UIE_BAD_RESOURCE;
    const int handle = nextPanelHandle++;
    PanelState &p = panels[handle];
    p.w = w;
    p.resId = resourceId;
    p.parent = parentPanel;
    bool ok = true;
    const char *pname = panelName(resourceId);
    for (int id = 1; id < CTRL_COUNT; ++id) {
        if (std::string(ctrlPanelName(id)) != pname)
            continue;
        auto *cw = w->findChild<QWidget *>(ctrlName(id));
        if (!cw) {
            std::fprintf(stderr, "panel resource: control %s missing\n", ctrlName(id));
            ok = false;
            continue;
        }
        ok = setupCtrl(p, handle, id, cw) && ok;
    }
    const std::string pcb = w->property("callback").toString().toStdString();
    if (!pcb.empty()) {
        p.cb = lookupPanelCallback(pcb);
        if (!p.cb) {
            std::fprintf(stderr, "panel resource: unknown panel callback %s\n", pcb.c_str());
            ok = false;
        }
    }
    if (!ok) {
        delete w;
        panels.erase(handle);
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
        w->setWindowTitle(w->windowTitle());
        w->setFixedSize(w->size());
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
    QWidget *w = it->second.w;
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
    if (p->parent > 0)
        p->w->raise();
    return 0;
}

int HidePanel(int panel)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    p->w->hide();
    return 0;
}

int SetPanelPos(int panel, int top, int left)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    p->w->move(left, top);
    return 0;
}

int GetPanelAttribute(int panel, int attr, int *value)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    switch (attr) {
    case ATTR_LEFT:
        *value = p->w->x();
        return 0;
    case ATTR_TOP:
        *value = p->w->y();
        return 0;
    case ATTR_WIDTH:
        *value = p->w->width();
        return 0;
    case ATTR_HEIGHT:
        *value = p->w->height();
        return 0;
    case ATTR_VISIBLE:
        *value = p->w->isHidden() ? 0 : 1;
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
        p->w->move(value, p->w->y());
        return 0;
    case ATTR_TOP:
        p->w->move(p->w->x(), value);
        return 0;
    case ATTR_VISIBLE:
        p->w->setVisible(value != 0);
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
// Values

int SetCtrlVal(int panel, int control, int value)
{
    return SetCtrlVal(panel, control, double(value));
}
int SetCtrlVal(int panel, int control, unsigned value)
{
    return SetCtrlVal(panel, control, double(value));
}
int SetCtrlVal(int panel, int control, std::uint16_t value)
{
    return SetCtrlVal(panel, control, double(value));
}

int SetCtrlVal(int panel, int control, double value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    return setNumeric(*c, value);
}

int SetCtrlVal(int panel, int control, const char *value)
{
    return SetCtrlVal(panel, control, std::string(value ? value : ""));
}

int SetCtrlVal(int panel, int control, const std::string &value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    const QString text = fromCp1252(value);
    QWidget *w = c->w;
    QSignalBlocker block(w);
    if (auto *le = qobject_cast<QLineEdit *>(w)) {
        le->setText(text);
        le->setCursorPosition(0);
    } else if (auto *te = qobject_cast<QPlainTextEdit *>(w)) {
        te->setPlainText(text);
    } else if (auto *lab = qobject_cast<QLabel *>(w)) {
        lab->setText(text);
        if (control > CTRL_COUNT)
            lab->adjustSize();
    } else if (auto *ab = qobject_cast<QAbstractButton *>(w)) {
        ab->setText(text);
    } else {
        return UIE_BAD_RESOURCE;
    }
    return 0;
}

int GetCtrlVal(int panel, int control, double *value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    return getNumeric(*c, value);
}

int GetCtrlVal(int panel, int control, float *value)
{
    double d = 0;
    int r = GetCtrlVal(panel, control, &d);
    if (r == 0)
        *value = float(d);
    return r;
}

int GetCtrlVal(int panel, int control, int *value)
{
    double d = 0;
    int r = GetCtrlVal(panel, control, &d);
    if (r == 0)
        *value = int(std::lround(d));
    return r;
}

int GetCtrlVal(int panel, int control, std::uint16_t *value)
{
    double d = 0;
    int r = GetCtrlVal(panel, control, &d);
    if (r == 0)
        *value = std::uint16_t(std::lround(d));
    return r;
}

int GetCtrlVal(int panel, int control, std::string *value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    QWidget *w = c->w;
    if (auto *le = qobject_cast<QLineEdit *>(w))
        *value = toCp1252(le->text());
    else if (auto *te = qobject_cast<QPlainTextEdit *>(w))
        *value = toCp1252(te->toPlainText());
    else if (auto *lab = qobject_cast<QLabel *>(w))
        *value = toCp1252(lab->text());
    else if (auto *ab = qobject_cast<QAbstractButton *>(w))
        *value = toCp1252(ab->text());
    else if (auto *combo = qobject_cast<QComboBox *>(w))
        *value = toCp1252(combo->currentText());
    else
        return UIE_BAD_RESOURCE;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Attributes

int SetCtrlAttribute(int panel, int control, int attr, int value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    QWidget *w = c->w;
    switch (attr) {
    case ATTR_DIMMED:
        w->setEnabled(value == 0);
        if (c->label)
            c->label->setEnabled(value == 0);
        if (c->readout)
            c->readout->setEnabled(value == 0);
        return 0;
    case ATTR_VISIBLE:
        w->setVisible(value != 0);
        if (c->label)
            c->label->setVisible(value != 0);
        if (c->readout)
            c->readout->setVisible(value != 0);
        if (value)
            w->raise(); // a help box shown over a page stays on top of it
        return 0;
    case ATTR_LEFT:
        moveInPanel(*c, value, posInPanel(*c).y());
        return 0;
    case ATTR_TOP:
        moveInPanel(*c, posInPanel(*c).x(), value);
        return 0;
    case ATTR_WIDTH:
        w->resize(value, w->height());
        return 0;
    case ATTR_HEIGHT:
        w->resize(w->width(), value);
        return 0;
    case ATTR_TEXT_COLOR:
        c->textColour = value;
        applyStyle(*c);
        return 0;
    case ATTR_TEXT_BGCOLOR:
        c->bgColour = value;
        applyStyle(*c);
        return 0;
    case ATTR_TEXT_BOLD:
        c->bold = value != 0;
        applyStyle(*c);
        return 0;
    case ATTR_FRAME_COLOR:
        c->frameColour = value;
        applyStyle(*c);
        return 0;
    case ATTR_TEXT_POINT_SIZE: {
        // Panel layouts are in pixels, and so are the sizes the program gives its texts.
        QFont f = w->font();
        f.setPixelSize(value);
        w->setFont(f);
        if (auto *lab = qobject_cast<QLabel *>(w); lab && control > CTRL_COUNT)
            lab->adjustSize();
        return 0;
    }
    case ATTR_PRECISION:
        c->precision = value;
        if (auto *db = qobject_cast<QDoubleSpinBox *>(w)) {
            QSignalBlocker block(db);
            db->setDecimals(value);
        } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
            le->setText(formatNumber(c->numValue, value));
        }
        return 0;
    case ATTR_POINTS_PER_SCREEN:
        if (!c->graph)
            return UIE_BAD_RESOURCE;
        c->graph->pointsPerScreen = value < 1 ? 1 : value;
        for (auto &d : c->graph->stripData)
            while (int(d.size()) > c->graph->pointsPerScreen)
                d.pop_front();
        c->graph->plot->xAxis->setRange(0, c->graph->pointsPerScreen - 1);
        return 0;
    case ATTR_NUM_TRACES:
        if (!c->graph)
            return UIE_BAD_RESOURCE;
        setNumTraces(*c->graph, value);
        return 0;
    case ATTR_XREVERSE:
        if (!c->graph)
            return UIE_BAD_RESOURCE;
        c->graph->plot->xAxis->setRangeReversed(value != 0);
        return 0;
    default:
        return UIE_BAD_RESOURCE;
    }
}

int SetCtrlAttribute(int panel, int control, int attr, const std::string &value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    switch (attr) {
    case ATTR_TEXT_FONT: {
        // The run-time's own font names stand for the application font.
        QFont f = c->w->font();
        if (value.rfind("NI", 0) != 0)
            f.setFamily(QString::fromStdString(value));
        c->w->setFont(f);
        return 0;
    }
    case ATTR_ON_TEXT:
        c->onText = fromCp1252(value);
        updateSwitchText(*c);
        return 0;
    case ATTR_OFF_TEXT:
        c->offText = fromCp1252(value);
        updateSwitchText(*c);
        return 0;
    default:
        return UIE_BAD_RESOURCE;
    }
}

int GetCtrlAttribute(int panel, int control, int attr, int *value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    QWidget *w = c->w;
    switch (attr) {
    case ATTR_DIMMED:
        *value = w->isEnabled() ? 0 : 1;
        return 0;
    case ATTR_VISIBLE:
        *value = w->isHidden() ? 0 : 1;
        return 0;
    case ATTR_LEFT:
        *value = posInPanel(*c).x();
        return 0;
    case ATTR_TOP:
        *value = posInPanel(*c).y();
        return 0;
    case ATTR_WIDTH:
        *value = w->width();
        return 0;
    case ATTR_HEIGHT:
        *value = w->height();
        return 0;
    case ATTR_TEXT_COLOR:
        *value = c->textColour;
        return 0;
    case ATTR_TEXT_BGCOLOR:
        *value = c->bgColour;
        return 0;
    case ATTR_TEXT_BOLD:
        *value = c->bold ? 1 : 0;
        return 0;
    case ATTR_FRAME_COLOR:
        *value = c->frameColour;
        return 0;
    case ATTR_TEXT_POINT_SIZE:
        *value = w->font().pixelSize() > 0 ? w->font().pixelSize() : w->font().pointSize();
        return 0;
    case ATTR_PRECISION:
        *value = c->precision;
        return 0;
    case ATTR_POINTS_PER_SCREEN:
        *value = c->graph ? c->graph->pointsPerScreen : 0;
        return 0;
    case ATTR_NUM_TRACES:
        *value = c->graph ? int(c->graph->stripGraphs.size()) : 0;
        return 0;
    case ATTR_XREVERSE:
        *value = c->graph && c->graph->plot->xAxis->rangeReversed() ? 1 : 0;
        return 0;
    default:
        return UIE_BAD_RESOURCE;
    }
}

int GetCtrlBoundingRect(int panel, int control, int *top, int *left, int *height, int *width)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    QPoint p = posInPanel(*c);
    *top = p.y();
    *left = p.x();
    *height = c->w->height();
    *width = c->w->width();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Rings and text boxes

int ClearListCtrl(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    auto *combo = c ? qobject_cast<QComboBox *>(c->w.data()) : nullptr;
    if (!combo)
        return UIE_BAD_HANDLE;
    QSignalBlocker block(combo);
    combo->clear();
    return 0;
}

int InsertListItem(int panel, int control, int index, const std::string &label, int value)
{
    CtrlState *c = findCtrl(panel, control);
    auto *combo = c ? qobject_cast<QComboBox *>(c->w.data()) : nullptr;
    if (!combo)
        return UIE_BAD_HANDLE;
    QSignalBlocker block(combo);
    if (index < 0 || index > combo->count())
        index = combo->count();
    combo->insertItem(index, fromCp1252(label), value);
    return 0;
}

int ReplaceListItem(int panel, int control, int index, const std::string &label, int value)
{
    CtrlState *c = findCtrl(panel, control);
    auto *combo = c ? qobject_cast<QComboBox *>(c->w.data()) : nullptr;
    if (!combo)
        return UIE_BAD_HANDLE;
    if (index < 0 || index >= combo->count())
        return UIE_BAD_RESOURCE;
    QSignalBlocker block(combo);
    combo->setItemText(index, fromCp1252(label));
    combo->setItemData(index, value);
    return 0;
}

int GetNumListItems(int panel, int control, int *count)
{
    CtrlState *c = findCtrl(panel, control);
    auto *combo = c ? qobject_cast<QComboBox *>(c->w.data()) : nullptr;
    if (!combo)
        return UIE_BAD_HANDLE;
    *count = combo->count();
    return 0;
}

int GetListItemLabel(int panel, int control, int index, std::string *label)
{
    CtrlState *c = findCtrl(panel, control);
    auto *combo = c ? qobject_cast<QComboBox *>(c->w.data()) : nullptr;
    if (!combo || index < 0 || index >= combo->count())
        return UIE_BAD_HANDLE;
    *label = toCp1252(combo->itemText(index));
    return 0;
}

int ResetTextBox(int panel, int control, const std::string &text)
{
    return SetCtrlVal(panel, control, text);
}

int ReplaceTextBoxLine(int panel, int control, int line, const std::string &text)
{
    CtrlState *c = findCtrl(panel, control);
    auto *te = c ? qobject_cast<QPlainTextEdit *>(c->w.data()) : nullptr;
    if (!te || line < 0)
        return UIE_BAD_HANDLE;
    QStringList lines = te->toPlainText().split('\n');
    if (te->toPlainText().isEmpty())
        lines.clear();
    while (lines.size() <= line)
        lines.append(QString());
    lines[line] = fromCp1252(text);
    QSignalBlocker block(te);
    te->setPlainText(lines.join('\n'));
    return 0;
}

int GetTextBoxLine(int panel, int control, int line, std::string *text)
{
    CtrlState *c = findCtrl(panel, control);
    auto *te = c ? qobject_cast<QPlainTextEdit *>(c->w.data()) : nullptr;
    if (!te)
        return UIE_BAD_HANDLE;
    QStringList lines = te->toPlainText().split('\n');
    if (line < 0 || line >= lines.size())
        return UIE_BAD_RESOURCE;
    *text = toCp1252(lines[line]);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Dynamic controls and pictures

int NewCtrl(int panel, int style, const std::string &label, int top, int left)
{
    PanelState *p = findPanel(panel);
    if (!p || style != CTRL_TEXT_MSG)
        return UIE_BAD_HANDLE;
    auto *lab = new QLabel(p->w);
    lab->setText(fromCp1252(label));
    lab->move(left, top);
    lab->adjustSize();
    lab->show();
    const int id = p->nextDynamicId++;
    auto c = std::make_unique<CtrlState>();
    c->w = lab;
    c->panel = panel;
    c->id = id;
    c->kind = "textmsg";
    p->ctrls[id] = std::move(c);
    return id;
}

int DisplayImageFile(int panel, int control, const std::string &fileName)
{
    CtrlState *c = findCtrl(panel, control);
    auto *lab = c ? qobject_cast<QLabel *>(c->w.data()) : nullptr;
    if (!lab)
        return UIE_BAD_HANDLE;
    QPixmap pm(resolvePath(fileName));
    if (pm.isNull())
        return UIE_NO_FILE;
    lab->setPixmap(pm);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Graphs

namespace {
GraphState *graphOf(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    return c ? c->graph.get() : nullptr;
}
} // namespace

int DeleteGraphPlot(int panel, int control, int plotHandle)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    auto removeOne = [g](int h) {
        if (auto it = g->graphs.find(h); it != g->graphs.end()) {
            g->plot->removeGraph(it->second);
            g->graphs.erase(it);
        }
        if (auto it = g->rects.find(h); it != g->rects.end()) {
            g->plot->removeItem(it->second);
            g->rects.erase(it);
        }
    };
    if (plotHandle == -1) {
        std::vector<int> all;
        for (auto &r : g->plots)
            all.push_back(r.handle);
        for (int h : all)
            removeOne(h);
        g->plots.clear();
    } else {
        removeOne(plotHandle);
        std::erase_if(
            g->plots, [plotHandle](const PlotRecord &r) { return r.handle == plotHandle; });
    }
    replot(*g);
    return 0;
}

int SetGraphCursor(int panel, int control, int cursor, double x, double y)
{
    GraphState *g = graphOf(panel, control);
    if (!g || cursor < 1 || cursor > 3)
        return UIE_BAD_HANDLE;
    const int i = cursor - 1;
    g->cursorX[i] = x;
    g->cursorY[i] = y;
    g->cursor[i]->point1->setCoords(x, 0);
    g->cursor[i]->point2->setCoords(x, 1);
    g->cursor[i]->setVisible(true);
    replot(*g);
    return 0;
}

int PlotRectangle(
    int panel, int control, double x1, double y1, double x2, double y2, int colour, int fillColour)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    auto *rect = new QCPItemRect(g->plot);
    rect->topLeft->setCoords(std::min(x1, x2), std::max(y1, y2));
    rect->bottomRight->setCoords(std::max(x1, x2), std::min(y1, y2));
    rect->setPen(QPen(colourOf(colour)));
    rect->setBrush(QBrush(colourOf(fillColour)));
    rect->setSelectable(false);
    const int h = g->nextHandle++;
    g->rects[h] = rect;
    g->plots.push_back({ PlotRecord::RECT, h, colour, fillColour, 0, { x1, x2 }, { y1, y2 } });
    replot(*g);
    return h;
}

int PlotXY(
    int panel, int control, const double *x, const double *y, int n, int lineStyle, int colour)
{
    GraphState *g = graphOf(panel, control);
    if (!g || n < 0)
        return UIE_BAD_HANDLE;
    QCPGraph *graph = g->plot->addGraph();
    QVector<double> xs(x, x + n), ys(y, y + n);
    graph->setData(xs, ys, true);
    graph->setPen(QPen(colourOf(colour), lineStyle == VAL_THICK_LINE ? 2 : 1));
    const int h = g->nextHandle++;
    g->graphs[h] = graph;
    g->plots.push_back({ PlotRecord::XY, h, colour, 0, lineStyle, { x, x + n }, { y, y + n } });
    replot(*g);
    return h;
}

int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max)
{
    GraphState *g = graphOf(panel, control);
    if (!g)
        return UIE_BAD_HANDLE;
    QCPAxis *a = axis == VAL_XAXIS ? g->plot->xAxis : g->plot->yAxis;
    if (mode == VAL_MANUAL && a->range() == QCPRange(min, max))
        return 0; // nothing to redraw
    if (mode == VAL_MANUAL)
        a->setRange(min, max);
    else
        a->rescale();
    replot(*g);
    return 0;
}

int PlotStripChart(int panel, int control, const double *values, int count, int start, int skip)
{
    GraphState *g = graphOf(panel, control);
    if (!g || !g->strip)
        return UIE_BAD_HANDLE;
    const int traces = int(g->stripGraphs.size());
    const int step = skip + 1;
    for (int i = start; i + traces <= start + count; i += traces * step) {
        for (int t = 0; t < traces; ++t) {
            auto &d = g->stripData[t];
            d.push_back(values[i + t]);
            if (int(d.size()) > g->pointsPerScreen)
                d.pop_front();
        }
    }
    refreshStrip(*g);
    return 0;
}

int ClearStripChart(int panel, int control)
{
    GraphState *g = graphOf(panel, control);
    if (!g || !g->strip)
        return UIE_BAD_HANDLE;
    for (auto &d : g->stripData)
        d.clear();
    refreshStrip(*g);
    return 0;
}

int SetTraceAttribute(int panel, int control, int trace, int attr, int value)
{
    GraphState *g = graphOf(panel, control);
    if (!g || !g->strip || attr != ATTR_TRACE_COLOR || trace < 1
        || trace > int(g->stripGraphs.size()))
        return UIE_BAD_HANDLE;
    if (g->traceColours[trace - 1] != value) {
        g->traceColours[trace - 1] = value;
        g->stripGraphs[trace - 1]->setPen(QPen(colourOf(value), 1));
    }
    return 0;
}

GraphInfo GetGraphInfo(int panel, int control)
{
    GraphInfo info;
    GraphState *g = graphOf(panel, control);
    if (!g)
        return info;
    info.plots = g->plots;
    for (int i = 0; i < 3; ++i) {
        info.cursorX[i] = g->cursorX[i];
        info.cursorY[i] = g->cursorY[i];
    }
    info.xMin = g->plot->xAxis->range().lower;
    info.xMax = g->plot->xAxis->range().upper;
    info.yMin = g->plot->yAxis->range().lower;
    info.yMax = g->plot->yAxis->range().upper;
    info.xReversed = g->plot->xAxis->rangeReversed();
    if (g->strip) {
        info.pointsPerScreen = g->pointsPerScreen;
        info.numTraces = int(g->stripGraphs.size());
        for (auto &d : g->stripData)
            info.traces.emplace_back(d.begin(), d.end());
        info.traceColours = g->traceColours;
    }
    return info;
}

// ---------------------------------------------------------------------------------------------
// Popups

void SetPopupHooks(PopupHooks hooks) { popupHooks = std::move(hooks); }

int ConfirmPopup(const std::string &title, const std::string &message)
{
    if (popupHooks.confirm)
        return popupHooks.confirm(title, message);
    auto answer = QMessageBox::question(QApplication::activeWindow(), fromCp1252(title),
        fromCp1252(message), QMessageBox::Yes | QMessageBox::No);
    return answer == QMessageBox::Yes ? 1 : 0;
}

int FileSelectPopup(const FileSelectRequest &req, std::string *path)
{
    if (popupHooks.fileSelect)
        return popupHooks.fileSelect(req, path);
    const QString dir = QDir(QString::fromLocal8Bit(req.defaultDir.c_str()))
                            .filePath(QString::fromLocal8Bit(req.defaultFile.c_str()));
    const QString filter = QString::fromLocal8Bit(req.filter.c_str());
    QFileDialog::Options opts;
    if (!req.allowMakeDir)
        opts |= QFileDialog::ReadOnly;
    QString chosen;
    if (req.buttonLabel == VAL_LOAD_BUTTON)
        chosen = QFileDialog::getOpenFileName(
            QApplication::activeWindow(), fromCp1252(req.title), dir, filter, nullptr, opts);
    else
        chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), fromCp1252(req.title),
            dir, filter, nullptr, opts | QFileDialog::DontConfirmOverwrite);
    if (chosen.isEmpty())
        return 0;
    *path = chosen.toLocal8Bit().toStdString();
    return QFileInfo::exists(chosen) ? 1 : 2;
}

// ---------------------------------------------------------------------------------------------
// Files, dates, directories

int GetProjectDir(std::string *dir)
{
    *dir = projectDirQ().toLocal8Bit().toStdString();
    return 0;
}

void SetProjectDir(const std::string &dir) { projectDirOverride = dir; }

int SavePanelImage(int panel, const std::string &fileName)
{
    PanelState *p = findPanel(panel);
    if (!p)
        return UIE_BAD_HANDLE;
    return p->w->grab().save(QString::fromLocal8Bit(fileName.c_str())) ? 0 : UIE_WRITE_FAILED;
}

std::string DateStr() { return QDate::currentDate().toString("MM-dd-yyyy").toStdString(); }
std::string TimeStr() { return QTime::currentTime().toString("HH:mm:ss").toStdString(); }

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
