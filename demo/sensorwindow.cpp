/*
 * Builds a window whose controls write straight into a running tvsim::VirtualSensor and fills them
 * at the start from its configuration. Width in pixels and size in micrometres are two views of
 * one quantity tied by umPerPixel_, so an edit of one rewrites the other with its signal blocked
 * and then sends the object to the sensor. Noise and drift go through one by one, while a change
 * to a fault control sends a whole new set of faults. The window holds only a reference to the
 * sensor, which must therefore outlive it.
 */
#include "sensorwindow.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace tvdemo {

namespace {

QString millimetres(double um) { return QString::number(um / 1000.0, 'f', 3) + " mm"; }

// The parent owns the returned box, so nothing here deletes it. The object name lets the box be
// found with findChild.
QDoubleSpinBox *newSpin(QWidget *parent, const char *name, double lo, double hi, int decimals)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    s->setDecimals(decimals);
    // Without this, typing 120 would signal 1, 12 and 120 in turn and put three objects before the
    // sensor; now the value is signalled when the entry is finished.
    s->setKeyboardTracking(false);
    s->setAlignment(Qt::AlignRight);
    return s;
}

} // namespace

SensorWindow::SensorWindow(tvsim::VirtualSensor &sensor, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , sensor_(sensor)
{
    const tvsim::SimConfig cfg = sensor.config();
    const tvsim::ModelInfo &model = tvsim::modelInfo(cfg.model);
    const double pixels = model.ccdvirtpixel;
    umPerPixel_ = tvsim::trueUmPerPixel(cfg.model);

    setObjectName("SensorWindow");
    setWindowTitle(
        QString("Virtual sensor T-VEX-MR-%1 (simulated, not a real device)")
            .arg(cfg.model == tvsim::Model::Unknown ? QString("?") : QString(model.name)));
    // The application may quit when its other windows have closed, even while this one is still
    // open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *top = new QVBoxLayout(this);

    auto *intro = new QLabel(QString("This window stands for what lies in front of the simulated "
                                     "sensor. Its line has %1 pixels; one pixel is %2 \u00B5m of "
                                     "the light band (nominal %3 \u00B5m: %4 over %1 pixels).")
                                 .arg(model.ccdvirtpixel)
                                 .arg(umPerPixel_, 0, 'f', 4)
                                 .arg(tvsim::nominalUmPerPixel(cfg.model), 0, 'f', 4)
                                 .arg(millimetres(model.workingRangeUm)),
        this);
    intro->setWordWrap(true);
    top->addWidget(intro);

    // The object.
    auto *objBox = new QGroupBox("Object in the light band", this);
    auto *objForm = new QFormLayout(objBox);
    position_ = newSpin(objBox, "position", 0.0, pixels, 1);
    position_->setSuffix(" pixel");
    width_ = newSpin(objBox, "width", 0.0, pixels, 2);
    width_->setSuffix(" pixel");
    // The upper end is the full pixel range in micrometres, so the size box covers the same
    // objects as the width box.
    size_ = newSpin(objBox, "size", 0.0, pixels * umPerPixel_, 1);
    size_->setSuffix(" \u00B5m");
    // The configuration gives position and width as fractions of the line: 0.5 on a line of 2000
    // pixels would show as 1000. The signals are connected further down, so these calls do not
    // reach the sensor.
    position_->setValue(cfg.objectPos * pixels);
    width_->setValue(cfg.objectWidth * pixels);
    size_->setValue(width_->value() * umPerPixel_);
    objForm->addRow("Centre", position_);
    objForm->addRow("Width", width_);
    objForm->addRow("Size", size_);
    auto *gauges = new QHBoxLayout;
    for (int i = 0; i < 2; ++i) {
        auto *b = new QPushButton(
            QString("Gauge %1: %2").arg(i + 1).arg(millimetres(model.gaugeUm[i])), objBox);
        b->setObjectName(QString("gauge%1").arg(i + 1));
        // The index is captured by value because the loop variable is gone by the time of the
        // click.
        connect(b, &QPushButton::clicked, this, [this, i] { placeGauge(i); });
        gauges->addWidget(b);
    }
    objForm->addRow("Put in", gauges);
    inBand_ = new QLabel(objBox);
    inBand_->setObjectName("inBand");
    objForm->addRow(inBand_);
    top->addWidget(objBox);
    connect(position_, &QDoubleSpinBox::valueChanged, this, [this] { objectEdited(); });
    connect(width_, &QDoubleSpinBox::valueChanged, this, [this] { objectEdited(); });
    connect(size_, &QDoubleSpinBox::valueChanged, this, [this] { sizeEdited(); });

    // The signal.
    auto *sigBox = new QGroupBox("Signal", this);
    auto *sigForm = new QFormLayout(sigBox);
    // The limit is an eighth of the model's full scale, so a full scale of 4096 would allow noise
    // up to 512.
    noise_ = newSpin(sigBox, "noise", 0.0, model.fullScale / 8.0, 1);
    noise_->setSuffix(" ADC counts");
    noise_->setValue(cfg.noise);
    sigForm->addRow("Video noise", noise_);
    drift_ = new QCheckBox("the object drifts back and forth (12 s period)", sigBox);
    drift_->setObjectName("drift");
    drift_->setChecked(cfg.drift);
    sigForm->addRow("Drift", drift_);
    top->addWidget(sigBox);
    connect(noise_, &QDoubleSpinBox::valueChanged, this, [this](double v) { sensor_.setNoise(v); });
    connect(drift_, &QCheckBox::toggled, this, [this](bool on) { sensor_.setDrift(on); });

    // The line.
    auto *lineBox = new QGroupBox("Line faults", this);
    auto *lineForm = new QFormLayout(lineBox);
    silent_ = new QCheckBox("the sensor answers nothing", lineBox);
    silent_->setObjectName("silent");
    lineForm->addRow("Silent", silent_);
    auto *lateRow = new QHBoxLayout;
    late_ = new QCheckBox("every answer comes", lineBox);
    late_->setObjectName("late");
    lateMs_ = new QSpinBox(lineBox);
    lateMs_->setObjectName("lateMs");
    lateMs_->setRange(1, 10000);
    lateMs_->setValue(2000);
    lateMs_->setSuffix(" ms late");
    lateRow->addWidget(late_);
    lateRow->addWidget(lateMs_);
    lateRow->addStretch();
    lineForm->addRow("Late", lateRow);
    wrongSync_ = new QCheckBox("answers begin with 0x0055 instead of 0x00AA", lineBox);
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
    lineState_ = new QLabel("connected", lineBox);
    lineState_->setObjectName("lineState");
    auto *unplugRow = new QHBoxLayout;
    unplugRow->addWidget(unplug_);
    unplugRow->addWidget(lineState_, 1);
    lineForm->addRow("Line vanishes", unplugRow);
    top->addWidget(lineBox);
    // The checkboxes and the two number boxes share one handler, since a number matters only
    // together with its checkbox. Changing a number while its box is unchecked sends the same
    // faults again.
    for (QCheckBox *c : { silent_, late_, wrongSync_, drop_ })
        connect(c, &QCheckBox::toggled, this, [this] { applyFaults(); });
    connect(lateMs_, &QSpinBox::valueChanged, this, [this] { applyFaults(); });
    connect(dropEvery_, &QSpinBox::valueChanged, this, [this] { applyFaults(); });
    connect(unplug_, &QPushButton::clicked, this, [this] { unplug(); });

    // Sends the object as the boxes have rounded it and writes the first text under it. Noise and
    // drift came from the sensor itself, and the faults are first sent when one of their controls
    // changes.
    objectEdited();
}

// An index other than 0 means the second gauge. The centre stays where the position box has it.
void SensorWindow::placeGauge(int index)
{
    const tvsim::ModelInfo &model = tvsim::modelInfo(sensor_.config().model);
    const double um = model.gaugeUm[index == 0 ? 0 : 1];
    {
        // With the signal blocked, sizeEdited() runs once, by the call below. That call is also
        // needed when the box already shows this size, because setValue() then signals nothing.
        const QSignalBlocker block(size_);
        size_->setValue(um);
    }
    sizeEdited();
    // Must follow sizeEdited(), which writes its own text into the same label.
    inBand_->setText(QString("Gauge %1 is in the band: %2 (%3 \u00B5m).")
                         .arg(index == 0 ? 1 : 2)
                         .arg(millimetres(um))
                         .arg(um, 0, 'f', 0));
}

// Also runs for a change of position, where the size is worked out again from the width shown.
void SensorWindow::objectEdited()
{
    {
        // Unblocked, the new size would call sizeEdited(), which would write the width back from a
        // size rounded to one decimal while the user is editing it.
        const QSignalBlocker block(size_);
        size_->setValue(width_->value() * umPerPixel_);
    }
    applyObject();
    inBand_->setText(QString("An object of %1 (%2 pixel wide).")
                         .arg(millimetres(size_->value()))
                         .arg(width_->value(), 0, 'f', 2));
}

// The size leads here. At 7 µm per pixel, 1000 µm shows as a width of 142.86 pixels, while the
// sensor still gets 1000 µm.
void SensorWindow::sizeEdited()
{
    {
        const QSignalBlocker block(width_);
        width_->setValue(size_->value() / umPerPixel_);
    }
    applyObject();
    inBand_->setText(QString("An object of %1 (%2 pixel wide).")
                         .arg(millimetres(size_->value()))
                         .arg(width_->value(), 0, 'f', 2));
}

// The two arguments have different units: the centre in pixels, the size in micrometres.
void SensorWindow::applyObject()
{
    // The size is the exact value (the width box rounds it to its decimals).
    sensor_.placeObject(position_->value(), size_->value());
}

// Starts from default faults each time, so clearing a checkbox also clears its fault in the
// sensor.
void SensorWindow::applyFaults()
{
    tvsim::Faults f;
    f.silent = silent_->isChecked();
    // The box counts milliseconds and the simulator seconds: 2000 becomes 2.0, and 0 means no
    // delay.
    f.delaySec = late_->isChecked() ? lateMs_->value() / 1000.0 : 0.0;
    f.wrongSync = wrongSync_->isChecked();
    // 0 turns dropping off; 5 loses the 5th, 10th and 15th answer and so on.
    f.dropEveryNth = drop_->isChecked() ? dropEvery_->value() : 0;
    sensor_.setFaults(f);
}

// Goes one way only: no control in this window brings the line back, so the button is disabled.
void SensorWindow::unplug()
{
    sensor_.vanish();
    unplug_->setEnabled(false);
    lineState_->setText("gone, as an unplugged adapter; start the demo again to plug it in");
}

std::unique_ptr<SensorWindow> OpenSensorWindow(tvsim::VirtualSensor &sensor)
{
    auto w = std::make_unique<SensorWindow>(sensor);
    // The size must be settled before the move below, which works from the window's width.
    w->adjustSize();
    // There may be no screen at all; the window then stays where the platform puts it. Otherwise
    // it goes to the upper right with a margin of 8: a right edge at 1919 and a width of 500 give
    // x = 1411.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.right() - w->frameGeometry().width() - 8, area.top() + 8);
    }
    w->show();
    return w;
}

} // namespace tvdemo
