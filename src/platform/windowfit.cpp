// Top-level windows inside the free area of the screen, and the wheel only where the user
// clicked into a control.
#include "platform/windowfit.h"
#include "platform/panels.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Fits the window again whenever the window manager's frame around it changes (it is known
// only some time after the window is shown); a size the user gives the window later stays.
class FrameWatch : public QObject
{
public:
    explicit FrameWatch(QWidget *window)
        : QObject(window)
        , window_(window)
    {
        window->installEventFilter(this);
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, [this] { check(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            ticks_ = 0;
            timer_.start(); // the frame comes with the window manager's next answers
        }
        if (e->type() == QEvent::Show || e->type() == QEvent::Move)
            check();
        return false;
    }

private:
    void check()
    {
        if (++ticks_ > 60)
            timer_.stop(); // three seconds: the window manager has long framed it
        if (!window_ || !window_->isVisible())
            return;
        const QMargins m = WindowFrameMargins(window_);
        if (m == known_)
            return;
        known_ = m;
        // A larger size given to the window since it was fitted (by the program, the user) stays;
        // a window manager that had to make it smaller has not made it fit the frame yet.
        const QSize fitted = window_->property("fittedSize").toSize();
        if (window_->width() <= fitted.width() && window_->height() <= fitted.height())
            FitWindowToScreen(window_, m);
    }

    QPointer<QWidget> window_;
    QTimer timer_;
    QMargins known_;
    int ticks_ = 0;
};

// The wheel over a ring, a numeric or a slider that the user has not clicked or tabbed into
// goes to the window, which scrolls: a value changes only where the user meant it to.
class WheelGuard : public QObject
{
protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() != QEvent::Wheel || !obj->isWidgetType())
            return false;
        if (static_cast<QWidget *>(obj)->hasFocus())
            return false;
        // Not taken here: Qt hands the wheel on to the parents, up to the scroll area.
        ev->ignore();
        return true;
    }
};

} // namespace

// A window manager's frame as a guess until the frame is known: a title bar and thin borders.
// Without a window manager's platform there is none.
QMargins GuessedWindowFrame()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal")
        return {};
    const int title = QFontMetrics(QGuiApplication::font()).height() + 12;
    return { 4, title, 4, 4 };
}

QMargins WindowFrameMargins(const QWidget *window)
{
    const QRect f = window->frameGeometry(), g = window->geometry();
    return { g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
        f.bottom() - g.bottom() };
}

void FitWindowToScreen(QWidget *window, const QMargins &frame)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The frame counts: a window whose inside fits but whose title bar comes on top starts
    // with its bottom (the status line, the COM port) off the screen.
    const QRect area = screen->availableGeometry();
    const QSize room(
        area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    const QSize size = window->size().boundedTo(room);
    if (size != window->size())
        window->resize(size);
    window->setProperty("fittedSize", size);
    const QSize outer(
        size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
    const QPoint at = window->isVisible() ? window->frameGeometry().topLeft() : window->pos();
    const QPoint inside(std::clamp(at.x(), area.left(), area.right() + 1 - outer.width()),
        std::clamp(at.y(), area.top(), area.bottom() + 1 - outer.height()));
    if (inside != at || !window->isVisible())
        window->move(inside); // a window's position is its frame's
    if (!window->property("frameWatched").toBool()) {
        window->setProperty("frameWatched", true);
        new FrameWatch(window);
    }
    // Where the panel must scroll, it shows its bottom: the status line and the COM port.
    if (auto *scroll = qobject_cast<QScrollArea *>(window)) {
        QScrollBar *bar = scroll->verticalScrollBar();
        QTimer::singleShot(0, bar, [bar] { bar->setValue(bar->maximum()); });
    }
}

void GuardWheel(QWidget *w)
{
    static WheelGuard *guard = new WheelGuard;
    const bool takesWheel = qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
        || qobject_cast<QAbstractSlider *>(w);
    if (!takesWheel)
        return;
    // Focus from a click or Tab only: the wheel itself gives none.
    w->setFocusPolicy(Qt::StrongFocus);
    w->installEventFilter(guard);
}
