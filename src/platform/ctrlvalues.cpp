// Panel services: control values and attributes (rings, text boxes and dynamic controls are in
// ctrllists.cpp).
#include "platform/panelstate.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

using namespace panelsvc;

// Must run after each change of the checked state or of either text, as the button itself holds
// just the one text now shown. Controls of another kind are left alone.
void panelsvc::updateSwitchText(CtrlState &c)
{
    if (c.kind != "binswitch")
        return;
    auto *b = qobject_cast<QPushButton *>(c.w.data());
    if (b)
        b->setText(b->isChecked() ? c.onText : c.offText);
}

// Each raise puts a widget above its siblings, so the last front control in p.ctrls ends on top.
// Widgets already destroyed or hidden are passed over.
void panelsvc::raiseFrontCtrls(PanelState &p)
{
    for (auto &[id, c] : p.ctrls)
        if (c->front && c->w && !c->w->isHidden())
            c->w->raise();
}

namespace {

// setStyleSheet replaces the whole sheet, so it is rebuilt from all the stored fields each time;
// setting only the changed property would lose the others. A negative colour adds no rule.
void applyStyle(CtrlState &c)
{
    QString css;
    if (c.textColour >= 0)
        css += QString("color: %1;").arg(colourOf(c.textColour).name());
    if (c.bgColour >= 0)
        css += QString("background-color: %1;").arg(colourOf(c.bgColour).name());
    // Comes after the background rule on purpose: the later declaration wins, so a decoration's
    // frame colour covers its text background colour.
    if (c.frameColour >= 0 && c.kind == "decoration")
        css += QString("background-color: %1; border: 1px solid %1;")
                   .arg(colourOf(c.frameColour).name());
    if (c.bold)
        css += "font-weight: bold;";
    // Once a display is attached, it takes the style in place of the widget.
    if (c.display)
        c.display->setStyleSheet(css);
    else
        c.w->setStyleSheet(css);
}

QString formatNumber(double v, int precision)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    // A negative precision counts as 0 decimals.
    const int decimals = precision < 0 ? 0 : precision;
    // The values of the displays, written as QString::number writes them (rounded half away
    // from zero on the exact value, "-0" as "0") without its locale machinery: the value in
    // units of the last digit, whose fraction is exact below 2^50, and the product's rounding
    // error to tell a true half from one that the product made.
    static constexpr double kScale[] = { 1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9 };
    // Ten or more decimals lie past the end of kScale; HUGE_VAL sends them to the QString::number
    // path below.
    const double scaled = decimals < 10 ? v * kScale[decimals] : HUGE_VAL;
    // 1e15 lies just under 2^50 (about 1.126e15), so what passes has an exact fraction and at most
    // 16 digits.
    if (!(std::abs(scaled) < 1e15))
        return QString::number(v, 'f', decimals);
    const double whole = std::trunc(scaled), frac = std::abs(scaled - whole);
    bool up = frac > 0.5;
    if (frac == 0.5) {
        // 2.675 at 2 decimals: the double lies just below 2.675, yet the product rounds to exactly
        // 267.5. fma gives the lost part, about -1.8e-14, so the result stays 2.67. For 0.125 the
        // product 12.5 is exact, the error is 0 and it becomes 0.13.
        const double error = std::fma(v, kScale[decimals], -scaled);
        // The error's sign is turned for negative v, because the digits are made from the
        // magnitude: -0.125 gives -0.13, just as 0.125 gives 0.13.
        up = (v < 0 ? -error : error) >= 0;
    }
    char digits[24];
    // Rounding up is done on the integer, so carries need no care: 9.996 at 2 decimals is 999 + 1
    // = 1000, which gives "10.00".
    char *digitsEnd
        = std::to_chars(digits, digits + sizeof digits, std::uint64_t(std::abs(whole)) + up).ptr;
    // before is the number of digits left of the point; zero or less means the value is below 1
    // and needs zeros filled in.
    const int len = int(digitsEnd - digits), before = len - decimals;
    char buf[48];
    char *out = buf;
    // The sign comes from v, not from the rounded digits: -0.001 at 2 decimals reads "-0.00",
    // while -0.0 gets no sign.
    if (v < 0)
        *out++ = '-';
    if (before <= 0) {
        *out++ = '0';
        *out++ = '.';
        // 0.05 at 3 decimals has the digits "50", so before is -1: "0." is followed by one filled
        // zero and then "50", giving "0.050".
        out = std::fill_n(out, -before, '0');
        out = std::copy(digits, digitsEnd, out);
    } else {
        out = std::copy(digits, digits + before, out);
        if (decimals > 0) {
            *out++ = '.';
            out = std::copy(digits + before, digitsEnd, out);
        }
    }
    return QString::fromLatin1(buf, out - buf);
}

// Matches on the item's value, not its text. When two items share a value the first one wins; -1
// means none has it.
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

// Callers see positions relative to the panel, even for a control that sits inside an inner
// container. When the panel is gone or is the direct parent, the widget's own position is used.
QPoint posInPanel(CtrlState &c)
{
    QWidget *pw = panelOf(c);
    QWidget *parent = c.w->parentWidget();
    if (!pw || !parent || parent == pw)
        return c.w->pos();
    return parent->mapTo(pw, c.w->pos());
}

// The reverse of posInPanel: in a container at (100, 50), a target of (130, 60) becomes (30, 10)
// in the parent's coordinates.
void moveInPanel(CtrlState &c, int left, int top)
{
    QWidget *pw = panelOf(c);
    QWidget *parent = c.w->parentWidget();
    QPoint target(left, top);
    if (pw && parent && parent != pw)
        target = parent->mapFrom(pw, target);
    // Taken before the move, since pos() changes with it. The label may have another place but
    // shifts by the same amount, so its offset to the control is kept.
    QPoint delta = target - c.w->pos();
    c.w->move(target);
    if (c.label)
        c.label->move(c.label->pos() + delta);
}

} // namespace

namespace {

// Read-only line edits that show values get the painter above at their first value.
paint::DisplayRepaint *displayOf(CtrlState &c, QLineEdit *le)
{
    // Attaches once, and later calls return the same painter. An editable line edit, or one of
    // another kind, gets none and is written directly.
    if (!c.display && le->isReadOnly() && (c.kind == "numdisplay" || c.kind == "string"))
        c.display = paint::AttachDisplayRepaint(le);
    return c.display;
}

// A control other than a display changed its look or place: it may lie under a display.
void noteLookChange(const CtrlState &c)
{
    if (!c.display)
        paint::NoteLookChange();
}

int setNumeric(CtrlState &c, double v)
{
    // A display takes a value at every frame of a live view: no widget of its own is touched
    // until it is painted.
    if (c.display) {
        // The number is formatted only when the display does not show it at this precision yet.
        if (!c.display->showsNumber(v, c.precision))
            c.display->setNumber(v, c.precision, formatNumber(v, c.precision));
        // Stored even when nothing is redrawn, because getNumeric reads numValue and not the shown
        // text.
        c.numValue = v;
        return 0;
    }
    QWidget *w = c.w;
    // Values set by the program must not reach the slots that react to a user's change.
    QSignalBlocker block(w);
    if (auto *sb = qobject_cast<QSpinBox *>(w))
        sb->setValue(int(std::lround(v)));
    else if (auto *db = qobject_cast<QDoubleSpinBox *>(w)) {
        db->setValue(v);
        // The spin box rounds to its decimals, so the finer value is kept beside it: with 2
        // decimals, 1.23456 shows as 1.23 but reads back as 1.23456. The clamp keeps it within the
        // limits the box itself applies.
        c.exactValue = std::clamp(v, db->minimum(), db->maximum());
        c.exactValid = true;
    } else if (auto *sl = qobject_cast<QSlider *>(w)) {
        // The slider limits the value to its range, and the readout is written from sl->value() so
        // that both agree.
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
        // Any value but zero checks the button. With its signals blocked, the switch text has to
        // be refreshed by hand.
        ab->setChecked(v != 0.0);
        updateSwitchText(c);
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        // Keeps the full value, as the text below is rounded to the precision.
        c.numValue = v;
        if (paint::DisplayRepaint *d = displayOf(c, le)) {
            d->setNumber(v, c.precision, formatNumber(v, c.precision));
        } else {
            le->setText(formatNumber(v, c.precision));
            le->setCursorPosition(0); // a number too long for the box shows its start
        }
    } else if (auto *lab = qobject_cast<QLabel *>(w)) {
        // Nothing is stored for a label: it shows a number, but getNumeric has no case for it and
        // returns UIE_BAD_RESOURCE.
        lab->setText(formatNumber(v, c.precision));
    } else {
        return UIE_BAD_RESOURCE;
    }
    return 0;
}

int getNumeric(CtrlState &c, double *v)
{
    QWidget *w = c.w;
    // Must come before the widget tests: while a display is attached, numValue is the current
    // value and the line edit's text may be behind.
    if (c.display) {
        *v = c.numValue;
        return 0;
    }
    // A ring with no current item reads as 0, the same as an item whose value is 0. On failure *v
    // is not written.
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
// Values

int SetCtrlVal(int panel, int control, int value)
{
    // The integer overloads all go through double, which holds every 32-bit and 16-bit integer
    // exactly.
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
    // A null pointer clears the text; std::string could not be built from it.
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
    // Line edits and text boxes are left out, so only labels, buttons and the like report a change
    // of look here.
    if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QPlainTextEdit *>(w))
        noteLookChange(*c);
    if (auto *le = qobject_cast<QLineEdit *>(w)) {
        // Attaches the painter if this is the control's first value. numValue is not touched, so a
        // numeric read still gives the last number set, not this text.
        if (paint::DisplayRepaint *d = displayOf(*c, le))
            d->textSetElsewhere();
        le->setText(text);
        le->setCursorPosition(0);
    } else if (auto *te = qobject_cast<QPlainTextEdit *>(w)) {
        te->setPlainText(text);
    } else if (auto *lab = qobject_cast<QLabel *>(w)) {
        lab->setText(text);
        // Only labels with ids above CTRL_COUNT grow with their text; the others keep the size
        // they have.
        if (control > CTRL_COUNT)
            lab->adjustSize();
    } else if (auto *ab = qobject_cast<QAbstractButton *>(w)) {
        // onText and offText stay as they are, so on a binary switch the next updateSwitchText
        // overwrites this text.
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
    // The caller's variable is written on success only, so a default put there beforehand survives
    // a failure. The int and 16-bit versions do the same.
    if (r == 0)
        *value = float(d);
    return r;
}

int GetCtrlVal(int panel, int control, int *value)
{
    double d = 0;
    int r = GetCtrlVal(panel, control, &d);
    // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (r == 0)
        *value = int(std::lround(d));
    return r;
}

int GetCtrlVal(int panel, int control, std::uint16_t *value)
{
    double d = 0;
    int r = GetCtrlVal(panel, control, &d);
    // The cast wraps modulo 65536: -1 becomes 65535 and 65537 becomes 1.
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
    // Numbers go to the display without updating the line edit, so the display's own text is the
    // one to return.
    if (auto *le = qobject_cast<QLineEdit *>(w))
        *value = toCp1252(c->display ? c->display->text() : le->text());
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

void panelsvc::applyDimmed(CtrlState &c)
{
    // Two independent reasons dim a control: the program's flag and the count of holds. It is
    // enabled only when the flag is off and no hold is left.
    const bool on = !c.dimmed && c.dimHolds == 0;
    c.w->setEnabled(on);
    if (c.label)
        c.label->setEnabled(on);
    if (c.readout)
        c.readout->setEnabled(on);
}

int HoldCtrlDimmed(int panel, int control, int hold)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    // Holds nest: after two holds, the first release still leaves the control dimmed. A release
    // without a hold is ignored, so the count never goes negative.
    if (hold)
        ++c->dimHolds;
    else if (c->dimHolds > 0)
        --c->dimHolds;
    applyDimmed(*c);
    return 0;
}

int GetCtrlDimHolds(int panel, int control)
{
    CtrlState *c = findCtrl(panel, control);
    // A missing control looks the same as one without holds.
    return c ? c->dimHolds : 0;
}

int SetCtrlAttribute(int panel, int control, int attr, int value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    QWidget *w = c->w;
    if (!c->graph)
        noteLookChange(*c);
    switch (attr) {
    case ATTR_DIMMED:
        // The flag is remembered during a hold: clearing it then changes nothing on screen until
        // the last hold is released.
        c->dimmed = value != 0;
        applyDimmed(*c);
        return 0;
    case ATTR_VISIBLE:
        w->setVisible(value != 0);
        if (c->label)
            c->label->setVisible(value != 0);
        if (c->readout)
            c->readout->setVisible(value != 0);
        // Only what belongs in front is raised: a decoration made visible after the controls
        // it frames would lie over them and take their clicks.
        if (value && c->front)
            w->raise();
        return 0;
    case ATTR_LEFT:
        // The other coordinate is read back in panel coordinates and passed on unchanged, so only
        // one axis moves; the label goes along.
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
        // Stored for every kind of control, though only spin boxes with decimals and line edits
        // redraw at once.
        c->precision = value;
        if (auto *db = qobject_cast<QDoubleSpinBox *>(w)) {
            // setDecimals may round the box's value and signal a change the user did not make.
            // exactValue is left alone, so the finer value still reads back.
            QSignalBlocker block(db);
            db->setDecimals(value);
        } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
            if (c->display) {
                // Shown again from numValue rather than from the old text, so going from 1 decimal
                // to 3 brings back the digits that were hidden.
                c->display->setNumber(c->numValue, value, formatNumber(c->numValue, value));
            } else {
                le->setText(formatNumber(c->numValue, value));
                le->setCursorPosition(0);
            }
        }
        return 0;
    case ATTR_POINTS_PER_SCREEN:
    case ATTR_NUM_TRACES:
    case ATTR_XREVERSE:
        return setGraphAttribute(*c, attr, value);
    default:
        return UIE_BAD_RESOURCE;
    }
}

int SetCtrlAttribute(int panel, int control, int attr, const std::string &value)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    noteLookChange(*c);
    switch (attr) {
    case ATTR_TEXT_FONT: {
        // The run-time's own font names stand for the application font.
        QFont f = c->w->font();
        // rfind with position 0 tests only the start of the name. A name starting with "NI" leaves
        // the family unchanged.
        if (value.rfind("NI", 0) != 0)
            f.setFamily(QString::fromStdString(value));
        c->w->setFont(f);
        return 0;
    }
    case ATTR_ON_TEXT:
        // Both texts are stored whatever the state; the one for the other state appears when the
        // switch is next turned.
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
    // Reads the widget, not the dimmed flag, so a control that is only held, or whose parent is
    // disabled, also reports 1.
    case ATTR_DIMMED:
        *value = w->isEnabled() ? 0 : 1;
        return 0;
    // isHidden tells whether the control itself was hidden; isVisible would also be false whenever
    // the panel is not on screen.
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
    // Returned as stored, so a negative colour, which applyStyle treats as none, comes back
    // unchanged.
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
    case ATTR_NUM_TRACES:
    case ATTR_XREVERSE:
        return getGraphAttribute(*c, attr, value);
    default:
        return UIE_BAD_RESOURCE;
    }
}

int GetCtrlBoundingRect(int panel, int control, int *top, int *left, int *height, int *width)
{
    CtrlState *c = findCtrl(panel, control);
    if (!c)
        return UIE_BAD_HANDLE;
    // The rectangle is the control's widget alone, in panel coordinates; its label and readout are
    // not included.
    QPoint p = posInPanel(*c);
    *top = p.y();
    *left = p.x();
    *height = c->w->height();
    *width = c->w->width();
    return 0;
}
