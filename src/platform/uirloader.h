// The panel resource, a Designer form: read into a tree of what it describes, and widgets built
// from any part of that tree when they are needed, with the widget classes and properties the
// program's panels use. No form-builder library (nor the OpenGL libraries it pulls in) is loaded
// at start-up. Only the files of src/platform/ and the tests include this header.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QIODevice;
struct QMetaObject;

namespace panelsvc {

struct FormClass; // a widget class the reader knows

// One widget of the form with its properties, already checked against its class: building it
// cannot fail.
struct FormNode
{
    struct Property
    {
        QByteArray name;
        QVariant value;
        int index = -1; // in the class's meta-object; -1: a property of the program's own
    };
    const FormClass *cls = nullptr;
    QString name;
    std::vector<Property> properties; // in the order of the form
    QStringList items;                // a ring's item texts
    QVariant currentIndex;            // a ring's, set once the items are there
    QString buddy;                    // a label's
    std::vector<FormNode> children;

    const QMetaObject *metaObject() const;
    // The value the form gives the property, invalid when it gives none.
    QVariant property(const char *name) const;
    // A widget below this one by name, the direct children first, as QObject::findChild looks.
    const FormNode *find(const QString &name) const;
};

// The form's tree, or nullptr and the fault in `error` (without the file's name).
std::unique_ptr<FormNode> ParsePanelResource(QIODevice &in, std::string *error);
// The widget of `node` with everything below it, label buddies bound within it. QComboBox
// comes as the panels' RingBox, QCustomPlot as itself.
QWidget *BuildFormWidgets(const FormNode &node, QWidget *parent);
// Both at once: the form's top widget.
std::unique_ptr<QWidget> ReadPanelResource(QIODevice &in, std::string *error);

} // namespace panelsvc
