/*
 * Builds the window that steers a simulated sensor in a demo run: edits of the object, the signal
 * and the line faults go straight to the VirtualSensor. Width in pixels and size in micrometres
 * show the same quantity, tied by umPerPixel_; the handler of one box rewrites the other with its
 * signals blocked, then applyObject sends the result. OpenSensorWindow creates the window, then
 * polls with a timer until the main window is visible, puts a reopen button into it and places the
 * two side by side.
 */
#include "sensorwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tvdemo {

namespace {

// Micrometres in, text in millimetres out: 12500 gives "12.500 mm".
QString millimetres(double um) { return QString::number(um / 1000.0, 'f', 3) + " mm"; }

// The parent owns the box. A value set later is clamped to lo..hi and rounded to the decimals, so
// reading it back may differ from what was set.
QDoubleSpinBox *newSpin(QWidget *parent, const char *name, double lo, double hi, int decimals)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    // valueChanged then waits until typing is finished (Return or loss of focus), so a half-typed
    // number never reaches the sensor.
    s->setKeyboardTracking(false);
    s->setAlignment(Qt::AlignRight);
    return s;
}

} // namespace

// The controls take their start values from the sensor's configuration before their signals are
// connected, so filling them sends nothing. The objectEdited call at the end sends the first
// placement, once the labels it writes to exist.
SensorWindow::SensorWindow(tvsim::VirtualSensor &sensor, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , sensor_(sensor)
{
    const tvsim::SimConfig cfg = sensor.config();
    const tvsim::ModelInfo &model = tvsim::modelInfo(cfg.model);
    const double pixels = model.ccdvirtpixel;
    // Set before the controls are built: the intro text, the range of the size box and the
    // conversions between width and size depend on it.
    umPerPixel_ = tvsim::trueUmPerPixel(cfg.model);

    setObjectName("SensorWindow");
    setWindowTitle(
        QString("Virtual sensor T-VEX-MR-%1 (simulated, not a real device)")
            .arg(cfg.model == tvsim::Model::Unknown ? QString("?") : QString(model.name)));
    // An open sensor window does not keep the application running once its main window is closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // A fixed width, the texts wrapped; on a low screen the content scrolls.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName("sensorScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so its wrapped labels break at the visible
    // edge and only the height can overflow.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    // Kept because wholeHeight measures this widget's layout; the scroll area around it can be
    // smaller than its content.
    content_ = content;
    scroll->setWidget(content);
    setFixedWidth(WIDTH);
    auto *top = new QVBoxLayout(content);

    // %1 stands twice in the text, and the first arg fills both places.
    auto *intro = new QLabel(QString("This window stands for what lies in front of the simulated "
                                     "sensor. Its line has %1 pixels; one pixel is %2 \u00B5m of "
                                     "the light band (nominal %3 \u00B5m: %4 over %1 pixels).")
                                 .arg(model.ccdvirtpixel)
                                 .arg(umPerPixel_, 0, 'f', 4)
                                 .arg(tvsim::nominalUmPerPixel(cfg.model), 0, 'f', 4)
                                 .arg(millimetres(model.workingRangeUm)),
        content);
    intro->setWordWrap(true);
    top->addWidget(intro);

    // The object.
    auto *objBox = new QGroupBox("Object in the light band", content);
    auto *objForm = new QFormLayout(objBox);
    objForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    position_ = newSpin(objBox, "position", 0.0, pixels, 1);
    position_->setSuffix(" pixel");
    width_ = newSpin(objBox, "width", 0.0, pixels, 2);
    width_->setSuffix(" pixel");
    size_ = newSpin(objBox, "size", 0.0, pixels * umPerPixel_, 1);
    size_->setSuffix(" \u00B5m");
    // The configuration holds the centre and width as fractions of the line: on 4000 pixels, 0.5
    // and 0.25 become 2000.0 and 1000.00. The size is then derived from the width as the box
    // rounded it.
    position_->setValue(cfg.objectPos * pixels);
    width_->setValue(cfg.objectWidth * pixels);
    size_->setValue(width_->value() * umPerPixel_);
    objForm->addRow("Centre", position_);
    objForm->addRow("Width", width_);
    objForm->addRow("Size", size_);
    auto *gauges = new QVBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto *b = new QPushButton(
            QString("Gauge %1: %2").arg(i + 1).arg(millimetres(model.gaugeUm[i])), objBox);
        b->setObjectName(QString("gauge%1").arg(i + 1));
        // i is captured by value, since the loop is long over when the button is clicked.
        connect(b, &QPushButton::clicked, this, [this, i] { placeGauge(i); });
        gauges->addWidget(b);
    }
    objForm->addRow("Put in", gauges);
    inBand_ = new QLabel(objBox);
    inBand_->setObjectName("inBand");
    inBand_->setWordWrap(true);
    objForm->addRow(inBand_);
    top->addWidget(objBox);
    connect(position_, &QDoubleSpinBox::valueChanged, this, [this] { objectEdited(); });
    connect(width_, &QDoubleSpinBox::valueChanged, this, [this] { objectEdited(); });
    connect(size_, &QDoubleSpinBox::valueChanged, this, [this] { sizeEdited(); });

    // The signal.
    auto *sigBox = new QGroupBox("Signal", content);
    auto *sigForm = new QFormLayout(sigBox);
    sigForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    // The upper limit is an eighth of full scale: 4000 counts would allow up to 500.0.
    noise_ = newSpin(sigBox, "noise", 0.0, model.fullScale / 8.0, 1);
    noise_->setSuffix(" ADC counts");
    noise_->setValue(cfg.noise);
    sigForm->addRow("Video noise", noise_);
    drift_ = new QCheckBox("back and forth, 12 s period", sigBox);
    drift_->setObjectName("drift");
    drift_->setChecked(cfg.drift);
    sigForm->addRow("Drift", drift_);
    top->addWidget(sigBox);
    connect(noise_, &QDoubleSpinBox::valueChanged, this, [this](double v) { sensor_.setNoise(v); });
    connect(drift_, &QCheckBox::toggled, this, [this](bool on) { sensor_.setDrift(on); });

    // The line.
    auto *lineBox = new QGroupBox("Line faults", content);
    auto *lineForm = new QFormLayout(lineBox);
    lineForm->setRowWrapPolicy(QFormLayout::WrapAllRows);
    silent_ = new QCheckBox("the sensor answers nothing", lineBox);
    silent_->setObjectName("silent");
    lineForm->addRow("Silent", silent_);
    auto *lateRow = new QHBoxLayout;
    late_ = new QCheckBox("every answer comes", lineBox);
    late_->setObjectName("late");
    lateMs_ = new QSpinBox(lineBox);
    lateMs_->setObjectName("lateMs");
    // Starts at 1 because no delay is expressed by clearing the box beside it, not by a 0 here.
    lateMs_->setRange(1, 10000);
    lateMs_->setValue(2000);
    lateMs_->setSuffix(" ms late");
    lateRow->addWidget(late_);
    lateRow->addWidget(lateMs_);
    lateRow->addStretch();
    lineForm->addRow("Late", lateRow);
    wrongSync_ = new QCheckBox("answers begin with 0x0055, not 0x00AA", lineBox);
    wrongSync_->setObjectName("wrongSync");
    lineForm->addRow("Wrong sync", wrongSync_);
    auto *dropRow = new QHBoxLayout;
    drop_ = new QCheckBox("one answer in", lineBox);
    drop_->setObjectName("drop");
    dropEvery_ = new QSpinBox(lineBox);
    dropEvery_->setObjectName("dropEvery");
    dropEvery_->setRange(1, 1000);
    dropEvery_->setValue(5);
    dropRow->addWidget(drop_);
    dropRow->addWidget(dropEvery_);
    dropRow->addWidget(new QLabel("is missing", lineBox));
    dropRow->addStretch();
    lineForm->addRow("Drop", dropRow);
    unplug_ = new QPushButton("Unplug the line", lineBox);
    unplug_->setObjectName("unplug");
    plugIn_ = new QPushButton("Plug in again", lineBox);
    plugIn_->setObjectName("plugIn");
    // The line starts connected. From here on just one of the two buttons is enabled at a time;
    // unplug and a successful plugIn swap them.
    plugIn_->setEnabled(false);
    lineState_ = new QLabel("connected", lineBox);
    lineState_->setObjectName("lineState");
    lineState_->setWordWrap(true);
    auto *unplugRow = new QHBoxLayout;
    unplugRow->addWidget(unplug_);
    unplugRow->addWidget(plugIn_);
    lineForm->addRow("USB adapter", unplugRow);
    lineForm->addRow(lineState_);
    top->addWidget(lineBox);
    // The fault controls share one handler, which reads them afresh, so it does not matter which
    // of them changed.
    for (QCheckBox *c : { silent_, late_, wrongSync_, drop_ })
        connect(c, &QCheckBox::toggled, this, [this] { applyFaults(); });
    connect(lateMs_, &QSpinBox::valueChanged, this, [this] { applyFaults(); });
    connect(dropEvery_, &QSpinBox::valueChanged, this, [this] { applyFaults(); });
    connect(unplug_, &QPushButton::clicked, this, [this] { unplug(); });
    connect(plugIn_, &QPushButton::clicked, this, [this] { plugIn(); });

    objectEdited();
}

// The size is set with signals blocked and sizeEdited is then called by hand. That gives exactly
// one update, even when the box already holds the gauge's size and would emit no signal.
void SensorWindow::placeGauge(int index)
{
    const tvsim::ModelInfo &model = tvsim::modelInfo(sensor_.config().model);
    // An index other than 0 means the second gauge, so the array is not read past its two used
    // entries.
    const double um = model.gaugeUm[index == 0 ? 0 : 1];
    {
        const QSignalBlocker block(size_);
        size_->setValue(um);
    }
    sizeEdited();
    // Comes after sizeEdited, which writes its own text into the same label.
    inBand_->setText(QString("Gauge %1 is in the band: %2 (%3 \u00B5m).")
                         .arg(index == 0 ? 1 : 2)
                         .arg(millimetres(um))
                         .arg(um, 0, 'f', 0));
}

// Here the width leads. At 7.5 µm per pixel, 100.25 pixels are 751.875 µm; the size box rounds
// this to 751.9, and that is the size the sensor gets.
void SensorWindow::objectEdited()
{
    {
        const QSignalBlocker block(size_);
        size_->setValue(width_->value() * umPerPixel_);
    }
    applyObject();
    inBand_->setText(QString("An object of %1 (%2 pixel wide).")
                         .arg(millimetres(size_->value()))
                         .arg(width_->value(), 0, 'f', 2));
}

// Here the size leads and the width is only its rounded display: at 50 µm per pixel, 1001.3 µm
// shows as 20.03 pixels while the sensor gets 1001.3.
void SensorWindow::sizeEdited()
{
    {
        // Without the block, the new width would call objectEdited, which would write the rounded
        // value back: 20.03 pixels at 50 µm would turn a typed 1001.3 into 1001.5. The braces end
        // the block before the sensor is updated.
        const QSignalBlocker block(width_);
        width_->setValue(size_->value() / umPerPixel_);
    }
    applyObject();
    inBand_->setText(QString("An object of %1 (%2 pixel wide).")
                         .arg(millimetres(size_->value()))
                         .arg(width_->value(), 0, 'f', 2));
}

// The units differ on purpose of the call: the centre goes in pixels, the size in micrometres.
void SensorWindow::applyObject()
{
    // The size is the exact value (the width box rounds it to its decimals).
    sensor_.placeObject(position_->value(), size_->value());
}

// Builds the complete set of faults from the controls each time, so faults can be combined and
// clearing a box removes its fault. Changing a number whose box is clear still sends 0 for it.
void SensorWindow::applyFaults()
{
    tvsim::Faults f;
    f.silent = silent_->isChecked();
    // Milliseconds to seconds: the initial 2000 gives 2.0 when the box is checked.
    f.delaySec = late_->isChecked() ? lateMs_->value() / 1000.0 : 0.0;
    f.wrongSync = wrongSync_->isChecked();
    f.dropEveryNth = drop_->isChecked() ? dropEvery_->value() : 0;
    sensor_.setFaults(f);
}

void SensorWindow::unplug()
{
    // Pulled out as a USB adapter is: the device goes, and comes back under the same
    // adapter identity (another device name) when it is plugged in again.
    sensor_.unplug();
    unplug_->setEnabled(false);
    plugIn_->setEnabled(true);
    lineState_->setText("unplugged: the program says the line is lost and waits for it");
}

void SensorWindow::plugIn()
{
    std::string error;
    // On failure the buttons stay as they are, so "Plug in again" can be pressed once more, and
    // the label shows the reason.
    if (!sensor_.plugIn(&error)) {
        lineState_->setText(QString("not plugged in: %1").arg(QString::fromStdString(error)));
        return;
    }
    unplug_->setEnabled(true);
    plugIn_->setEnabled(false);
    lineState_->setText(QString("plugged in again as %1: the program opens it by itself")
                            .arg(QString::fromStdString(sensor_.slavePath())));
}

// Wrapped labels grow taller as they get narrower, so the height is asked for at the fixed WIDTH.
// activate first brings a pending layout up to date, so the answer fits the current texts.
int SensorWindow::wholeHeight() const
{
    QLayout *l = content_->layout();
    l->activate();
    return l->hasHeightForWidth() ? l->totalHeightForWidth(WIDTH) : l->totalSizeHint().height();
}

// Puts this window at the right of the main one, which is moved or narrowed only when both do not
// fit. Example: on a 1280 pixel wide area at x = 0, with a main frame 1000 wide at the left edge
// and 400 for this window, the main frame shrinks to 880 and this window starts at x = 880.
void SensorWindow::placeBeside(QWidget *mainWindow)
{
    const QScreen *screen
        = mainWindow->screen() ? mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frames: the main window's as its window manager drew it; this one's the same.
    const QRect mainFrame = mainWindow->frameGeometry();
    const QRect mainInner = mainWindow->geometry();
    // QRect's right and bottom are inclusive (left + width - 1), which cancels out in these
    // differences but needs the + 1 where an outer edge is computed below. A window without a
    // frame yet gives margins of 0.
    const QMargins m(mainInner.left() - mainFrame.left(), mainInner.top() - mainFrame.top(),
        mainFrame.right() - mainInner.right(), mainFrame.bottom() - mainInner.bottom());
    const int ownOuter = WIDTH + m.left() + m.right();
    int mainOuterRight = mainFrame.right() + 1;
    if (mainOuterRight + ownOuter > area.right() + 1) {
        // Too little room beside it: the main window starts at the left edge and, where that
        // is not enough, gives up width (it scrolls).
        const int mainOuterWidth = std::min(mainFrame.width(), area.width() - ownOuter);
        // resize takes the size without the frame and move the position with it, so the margins
        // come off the width here. The inner width stays at least 200.
        mainWindow->resize(
            std::max(200, mainOuterWidth - m.left() - m.right()), mainWindow->height());
        mainWindow->move(area.left(), mainFrame.top());
        mainOuterRight = area.left() + std::max(200 + m.left() + m.right(), mainOuterWidth);
    }
    // Content taller than the screen scrolls: with 768 pixels available and a frame of 28 above
    // and 4 below, the height ends at 736.
    const int height = std::min(wholeHeight(), area.height() - m.top() - m.bottom());
    resize(WIDTH, height);
    // The right edge of the screen wins: where the main window cannot shrink far enough, this
    // window overlaps it instead of leaving the screen.
    move(std::min(mainOuterRight, area.right() + 1 - ownOuter), area.top());
}

// The caller owns the result. The timer is a child of the window, which is also the context of its
// connection, so destroying the window ends the polling.
std::unique_ptr<SensorWindow> OpenSensorWindow(tvsim::VirtualSensor &sensor)
{
    auto w = std::make_unique<SensorWindow>(sensor);
    SensorWindow *window = w.get();
    // Beside the main window once it is up and framed, and again when its frame arrives.
    auto *wait = new QTimer(window);
    wait->setInterval(50);
    // Shared pointers, because the counters must outlive this function and keep their values from
    // one tick to the next.
    auto ticks = std::make_shared<int>(0), placed = std::make_shared<int>(0);
    QObject::connect(wait, &QTimer::timeout, window, [window, wait, ticks, placed] {
        QWidget *main = nullptr;
        for (QWidget *t : QApplication::topLevelWidgets())
            if (t->objectName() == "PA_window" && t->isVisible())
                main = t;
        if (!main) {
            if (++*ticks > 600) // the program did not come up in 30 s
                wait->stop();
            return;
        }
        // Only before the first placement, so that later ticks add no second button. It goes on
        // the scrolled content, whose coordinates it is positioned in.
        if (*placed == 0)
            if (auto *scroll = qobject_cast<QScrollArea *>(main); scroll && scroll->widget())
                AddReopenButton(scroll->widget(), window);
        window->placeBeside(main);
        // The window manager frames both windows a little later: placed again meanwhile.
        if (++*placed > 40)
            wait->stop();
    });
    // Started before the window is shown, but the first tick needs a running event loop.
    wait->start();
    // Shown at once, at the screen's right edge, until the main window is there to go beside.
    window->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // 40 pixels of the height stay free: an area 1040 high allows at most 1000.
        window->resize(SensorWindow::WIDTH, std::min(window->wholeHeight(), area.height() - 40));
        window->move(area.right() + 1 - SensorWindow::WIDTH - 8, area.top());
    }
    window->show();
    return w;
}

// The panel owns the button, while the window is the context of the click, so the connection goes
// when the window is destroyed.
QPushButton *AddReopenButton(QWidget *panel, SensorWindow *window)
{
    auto *b = new QPushButton("SENSOR WINDOW", panel);
    b->setObjectName("demo_reopenSensorWindow");
    b->setToolTip("Open the virtual sensor's window again (demo run only).");
    b->setGeometry(870, 66, 130, 26); // in the info strip, in view when the window scrolls
    QObject::connect(b, &QPushButton::clicked, window, [window, b] {
        // Read before show() changes it. A hidden window is placed beside the main one again; a
        // visible one is just raised and keeps its position.
        const bool shown = window->isVisible();
        if (!shown)
            window->placeBeside(b->window());
        window->show();
        window->raise();
        window->activateWindow();
        // The window manager maps it again where it likes: placed once more when it has.
        if (!shown)
            for (int ms : { 150, 600 })
                QTimer::singleShot(ms, window, [window, b] { window->placeBeside(b->window()); });
    });
    // A child added to a parent that is already visible stays hidden until it is shown itself.
    b->show();
    return b;
}

} // namespace tvdemo
