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
    // Places the window beside `mainWindow` on its screen, not over it: the main window gives up
    // width on the right where the screen has too little beside it.
    void placeBeside(QWidget *mainWindow);

    static constexpr int WIDTH = 300; // fixed: texts wrap instead of widening the window
    // The height that shows everything without scrolling.
    int wholeHeight() const;

private:
    void objectEdited(); // position or width in pixels changed
    void sizeEdited();   // size in micrometres changed
    void applyObject();  // the controls into the simulator
    void applyFaults();
    void unplug();
    void plugIn();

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
    QPushButton *plugIn_;
    QLabel *lineState_;
    QWidget *content_;
};

// Makes the window; it lives until the returned pointer goes. It shows itself beside the
// program's main window once that is shown (the window whose object name is
// `mainWindowName`), and a button on the main window's panel `mainPanel` opens it again after
// it was closed.
std::unique_ptr<SensorWindow> OpenSensorWindow(tvsim::VirtualSensor &sensor);
// The button "SENSOR WINDOW" on the panel widget: shows and raises the window again.
QPushButton *AddReopenButton(QWidget *panel, SensorWindow *window);

} // namespace tvdemo
