// Panel services: input events of the controls routed to the program's callbacks.
#include "platform/panelstate.h"

#include <QCoreApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>

#include <memory>
#include <vector>

namespace panelsvc {

EventObserver eventObserver;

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

} // namespace

void panelsvc::routeInput(QWidget *w, int panel, int control, bool withChildren)
{
    router()->targets.insert(w, { panel, control });
    w->installEventFilter(router());
    if (!withChildren)
        return;
    for (QWidget *child : w->findChildren<QWidget *>())
        if (!router()->targets.contains(child)) {
            router()->targets.insert(child, { panel, control });
            child->installEventFilter(router());
        }
}

void panelsvc::unrouteInput(int panel)
{
    auto &targets = router()->targets;
    for (auto i = targets.begin(); i != targets.end();)
        if (i.value().panel == panel)
            i = targets.erase(i);
        else
            ++i;
}

void SetEventObserver(EventObserver observer) { eventObserver = std::move(observer); }
