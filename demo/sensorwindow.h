// The virtual sensor's own window in the demo run: the object in the light band (position and
// width in pixels, its size in micrometres at the sensor's true scale, two gauge objects to
// swap between), the video noise, the drift and the line faults of the simulator. It talks to
// the simulator only, never to the program's panels.
#pragma once

#include "tvex_sim.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tvdemo {

class SensorWindow : public QWidget
{
public:
    explicit SensorWindow(tvsim::VirtualSensor &sensor, QWidget *parent = nullptr);

    // Puts gauge 0 or 1 of the model into the band at the position shown.
    void placeGauge(int index);

private:
    void objectEdited(); // position or width in pixels changed
    void sizeEdited();   // size in micrometres changed
    void applyObject();  // the controls into the simulator
    void applyFaults();
    void unplug();

    tvsim::VirtualSensor &sensor_;
    double umPerPixel_;
    QDoubleSpinBox *position_;
    QDoubleSpinBox *width_;
    QDoubleSpinBox *size_;
    QLabel *inBand_;
    QDoubleSpinBox *noise_;
    QCheckBox *drift_;
    QCheckBox *silent_;
    QCheckBox *late_;
    QSpinBox *lateMs_;
    QCheckBox *wrongSync_;
    QCheckBox *drop_;
    QSpinBox *dropEvery_;
    QPushButton *unplug_;
    QLabel *lineState_;
};

// Opens the window beside the program's main window; it lives until the returned pointer goes.
std::unique_ptr<SensorWindow> OpenSensorWindow(tvsim::VirtualSensor &sensor);

} // namespace tvdemo
