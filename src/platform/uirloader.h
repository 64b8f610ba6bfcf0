// The panel resource, a Designer form, read into widgets: the widget classes and properties the
// program's panels use, with no form-builder library (and the OpenGL libraries it pulls in) to
// load at start-up. Only the files of src/platform/ and the tests include this header.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

class QIODevice;

namespace panelsvc {

// The form's top widget with all its children, or nullptr and the fault in `error` (without
// the file's name). QComboBox comes as the panels' RingBox, QCustomPlot as itself.
std::unique_ptr<QWidget> ReadPanelResource(QIODevice &in, std::string *error);

} // namespace panelsvc
