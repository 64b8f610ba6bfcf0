// Panel services: markers beside controls, a control's text for a value, and edit watches.
#include "platform/ctrlmarks.h"
#include "platform/panelstate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cmath>
#include <map>
#include <utility>

using namespace panelsvc;

namespace {

// Draws a round marker at a control's top right corner and keeps the control's own tooltip apart
// from the marker's. SetCtrlMark creates the label on first use and stores it in marks; after
// that, MarkFollower calls place whenever the control moves, shows or hides. The other functions
// read or set tooltips, format a value as the control would show it, and report edits. The size
// goes with the 5px border radius in the style sheet: half of 10 makes a circle.
constexpr int MARK_SIZE = 10;

struct MarkState
{
    // QPointer turns null when Qt deletes the widget, so an entry can outlive its panel without
    // leaving a dangling pointer.
    QPointer<QWidget> ctrl;
    QPointer<QLabel> mark;
    QString ownTip; // the control's tooltip without the marker's
    std::string tip;
    bool on = false;
};

// Keyed by panel and control. Entries are not erased; one whose control is gone is replaced when
// that key is next marked.
std::map<std::pair<int, int>, MarkState> marks;

void place(MarkState &m)
{
    if (!m.ctrl || !m.mark)
        return;
    QWidget *w = m.ctrl;
    QWidget *parent = w->parentWidget();
    // Lets the marker stick out 3 pixels: a control at x 100 with width 80 gets it at 173, ending
    // at 183. In a parent 180 wide, the limit below pulls it back to 170.
    int x = w->x() + w->width() - MARK_SIZE + 3;
    int y = w->y() - 3;
    if (parent)
        x = std::min(x, parent->width() - MARK_SIZE);
    m.mark->setGeometry(std::max(0, x), std::max(0, y), MARK_SIZE, MARK_SIZE);
    // Asks isHidden, not isVisible, so a control on a page that is off screen keeps its marker
    // ready for when the page appears.
    m.mark->setVisible(m.on && !w->isHidden());
    if (m.mark->isVisibleTo(parent))
        m.mark->raise();
}

// Keeps a marker beside its control when the control is shown, hidden or moved.
class MarkFollower : public QObject
{
public:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        // ShowToParent and HideToParent come whether or not the panel is on screen; a move of
        // a control on a hidden page arrives when the page is shown.
        switch (ev->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ZOrderChange:
            for (auto &[key, m] : marks)
                if (m.ctrl == obj)
                    place(m);
            break;
        default:
            break;
        }
        // False lets the control still handle the event itself.
        return false;
    }
};

MarkFollower *follower()
{
    // One filter serves all controls and is never deleted, so it outlives every widget it is
    // installed on.
    static auto *f = new MarkFollower;
    return f;
}

QString formatNumber(double v, int decimals)
{
    return QString::number(v, 'f', decimals < 0 ? 0 : decimals);
}

} // namespace

int SetCtrlMark(int panel, int control, int on, const std::string &tooltip)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    auto it = marks.find({ panel, control });
    if (it == marks.end() || !it->second.ctrl) {
        if (!on)
            return 0; // never marked: nothing to take back
        MarkState m;
        m.ctrl = c->w;
        // Must be read before the marker's text is added below, or that text would become part of
        // the control's own.
        m.ownTip = c->w->toolTip();
        // As a sibling of the control, the label can lie over its edge, and it is deleted with
        // their parent.
        m.mark = new QLabel(c->w->parentWidget());
        m.mark->setObjectName("mark_" + c->w->objectName());
        m.mark->setStyleSheet("QLabel { background-color: #FF8C00; border: 1px solid #A04000; "
                              "border-radius: 5px; }");
        m.mark->setFocusPolicy(Qt::NoFocus);
        c->w->installEventFilter(follower());
        it = marks.insert_or_assign({ panel, control }, std::move(m)).first;
    }
    MarkState &m = it->second;
    m.on = on != 0;
    m.tip = on ? tooltip : std::string();
    const QString tip = fromCp1252(m.tip);
    m.mark->setToolTip(tip);
    // Built from ownTip each time, so repeated calls replace the marker's line instead of piling
    // up lines.
    if (m.on)
        m.ctrl->setToolTip(m.ownTip.isEmpty() ? tip : m.ownTip + "\n" + tip);
    else
        m.ctrl->setToolTip(m.ownTip);
    place(m);
    return 0;
}

int GetCtrlMark(int panel, int control, int *on, std::string *tooltip)
{
    if (!findCtrl(panel, control))
        return UIE_BAD_HANDLE;
    auto it = marks.find({ panel, control });
    const bool marked = it != marks.end() && it->second.ctrl && it->second.on;
    if (on)
        *on = marked ? 1 : 0;
    if (tooltip)
        *tooltip = marked ? it->second.tip : std::string();
    return 0;
}

int SetCtrlTooltip(int panel, int control, const std::string &tooltip)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    const QString own = fromCp1252(tooltip);
    auto it = marks.find({ panel, control });
    if (it != marks.end() && it->second.ctrl) {
        // A marked control takes the new text through ownTip; set directly on the widget, it would
        // be lost at the next SetCtrlMark.
        it->second.ownTip = own;
        SetCtrlMark(panel, control, it->second.on, it->second.tip);
    } else {
        c->w->setToolTip(own);
    }
    return 0;
}

// Gives the text as displayed, including the marker's line if there is one.
int GetCtrlTooltip(int panel, int control, std::string *tooltip)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    *tooltip = toCp1252(c->w->toolTip());
    return 0;
}

QWidget *CtrlMarkWidget(int panel, int control)
{
    auto it = marks.find({ panel, control });
    return it == marks.end() ? nullptr : it->second.mark.data();
}

// Formats the given value without changing what the control holds.
int GetCtrlValueText(int panel, int control, double value, std::string *text)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    QWidget *w = c->w;
    QString t;
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        const int v = int(std::lround(value));
        t = QString::number(v);
        // Looks for the item whose data equals the rounded value, not its position; without a
        // match the number itself is the text.
        for (int i = 0; i < combo->count(); ++i)
            if (combo->itemData(i).toInt() == v) {
                t = combo->itemText(i);
                break;
            }
    } else if (c->kind == "binswitch") {
        // Tested by kind ahead of the button case, so a switch shows its own two texts and not
        // "on" or "off".
        t = value != 0.0 ? c->onText : c->offText;
    } else if (auto *db = qobject_cast<QDoubleSpinBox *>(w)) {
        t = formatNumber(value, db->decimals());
    } else if (qobject_cast<QSpinBox *>(w) || qobject_cast<QSlider *>(w)) {
        t = QString::number(std::lround(value));
    } else if (qobject_cast<QAbstractButton *>(w)) {
        t = value != 0.0 ? "on" : "off";
    } else {
        t = formatNumber(value, c->precision);
    }
    *text = toCp1252(t);
    return 0;
}

int WatchCtrlEdits(int panel, int control, CtrlEditFn fn)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c || !fn)
        return UIE_BAD_HANDLE;
    // Connected after the panel's own connections, so the control's callback sees the edit
    // first (slots run in the order they were connected).
    QWidget *w = c->w;
    auto edited = [panel, control, fn]() { fn(panel, control); };
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // activated comes only from the user's choice, so setting a combo box from code does not
        // call fn. The valueChanged signals below also fire for values set by code.
        QObject::connect(combo, &QComboBox::activated, combo, edited);
    } else if (auto *sb = qobject_cast<QSpinBox *>(w)) {
        QObject::connect(sb, &QSpinBox::valueChanged, sb, edited);
    } else if (auto *db = qobject_cast<QDoubleSpinBox *>(w)) {
        QObject::connect(db, &QDoubleSpinBox::valueChanged, db, edited);
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        QObject::connect(sl, &QSlider::valueChanged, sl, edited);
        // The release gives one more call after a drag, even if the value did not change at that
        // moment.
        QObject::connect(sl, &QSlider::sliderReleased, sl, edited);
    } else if (auto *ab = qobject_cast<QAbstractButton *>(w)) {
        QObject::connect(ab, &QAbstractButton::clicked, ab, edited);
    } else {
        return UIE_BAD_RESOURCE;
    }
    return 0;
}
