// The panel resource read with a stream reader into a tree of widgets to be, each property checked
// against its class's meta-object; the widgets made from the tree, label buddies bound once every
// widget of the part is there.
#include "platform/uirloader.h"

#include "platform/panelstate.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QSize>
#include <QSlider>
#include <QSpinBox>
#include <QXmlStreamReader>

#include <utility>
#include <vector>

namespace panelsvc {

// Turns a Designer form into widgets in two passes that share only the FormNode tree. FormReader
// walks the XML by recursive descent, looks up each widget's FormClass and resolves property names
// to meta-object indexes, so a faulty form is refused before a widget exists. The first fault ends
// its loops, and the half-built tree is dropped. BuildFormWidgets then goes down the finished
// tree, makes each widget through its FormClass, writes the properties in form order and binds
// label buddies last. This pass only reads the tree, so one tree can be built from repeatedly.
struct FormClass
{
    const char16_t *name;
    const QMetaObject *meta;
    QWidget *(*make)(QWidget *parent);
};

namespace {

// Gives each class a function of the same signature, so the table can hold plain pointers. The new
// widget belongs to its parent; with a null parent the caller owns it.
template <class W> QWidget *make(QWidget *parent) { return new W(parent); }

// A class missing here makes the whole form fail to read. The QComboBox row pairs Qt's own
// meta-object with a RingBox, which works because a derived class keeps the property indexes of
// its base; a made class that did not derive from the class of its meta-object would get the wrong
// properties written.
const FormClass formClasses[] = {
    { u"QWidget", &QWidget::staticMetaObject, make<QWidget> },
    { u"QLabel", &QLabel::staticMetaObject, make<QLabel> },
    { u"QPushButton", &QPushButton::staticMetaObject, make<QPushButton> },
    { u"QLineEdit", &QLineEdit::staticMetaObject, make<QLineEdit> },
    { u"QFrame", &QFrame::staticMetaObject, make<QFrame> },
    { u"QGroupBox", &QGroupBox::staticMetaObject, make<QGroupBox> },
    { u"QComboBox", &QComboBox::staticMetaObject, make<RingBox> },
    { u"QSpinBox", &QSpinBox::staticMetaObject, make<QSpinBox> },
    { u"QDoubleSpinBox", &QDoubleSpinBox::staticMetaObject, make<QDoubleSpinBox> },
    { u"QCheckBox", &QCheckBox::staticMetaObject, make<QCheckBox> },
    { u"QRadioButton", &QRadioButton::staticMetaObject, make<QRadioButton> },
    { u"QSlider", &QSlider::staticMetaObject, make<QSlider> },
    { u"QPlainTextEdit", &QPlainTextEdit::staticMetaObject, make<QPlainTextEdit> },
    { u"QCustomPlot", &QCustomPlot::staticMetaObject, make<QCustomPlot> },
};

const FormClass *formClass(QStringView name)
{
    for (const FormClass &c : formClasses)
        if (name == QStringView(c.name))
            return &c;
    return nullptr;
}

// A property's value as the form writes it; enums and flags stay names until the property
// they go to is known.
struct Value
{
    QVariant v;
    bool isEnum = false;
};

class FormReader
{
public:
    explicit FormReader(QIODevice &in)
        : x_(&in)
    {
    }

    std::unique_ptr<FormNode> read(std::string *error)
    {
        std::unique_ptr<FormNode> root;
        if (x_.readNextStartElement()) {
            if (x_.name() != u"ui")
                fail("the top element is <" + x_.name().toString().toStdString() + ">, not <ui>");
            while (ok() && x_.readNextStartElement()) {
                // Only the first widget directly under ui becomes the tree. Later ones are skipped
                // whole, which leaves the reader behind their end tag, where the loop expects it.
                if (x_.name() == u"widget" && !root) {
                    root = std::make_unique<FormNode>();
                    readWidget(*root);
                } else {
                    x_.skipCurrentElement();
                }
            }
        }
        // Broken XML makes readNextStartElement return false just as an end tag does, so the loops
        // end quietly and the error is asked for here. This comes before the check for a root, so
        // an empty input is reported as an XML error and not as a form without a widget.
        if (ok() && x_.hasError())
            fail("line " + std::to_string(x_.lineNumber()) + ": " + x_.errorString().toStdString());
        if (ok() && !root)
            fail("no widget in the form");
        if (!ok()) {
            *error = fault_;
            return nullptr;
        }
        return root;
    }

private:
    QXmlStreamReader x_;
    std::string fault_;

    bool ok() const { return fault_.empty(); }
    void fail(const std::string &why)
    {
        // The first fault is kept, since later ones may only follow from it. Nothing is thrown:
        // the loops ask ok() and stop.
        if (fault_.empty())
            fault_ = why;
    }
    std::string where() const { return "line " + std::to_string(x_.lineNumber()) + ": "; }

    // At <widget>: the widget with its properties and children.
    void readWidget(FormNode &node)
    {
        const QString cls = x_.attributes().value(QLatin1String("class")).toString();
        node.cls = formClass(cls);
        // An unknown class fails the form instead of being skipped, so the nodes of a finished
        // tree have their cls and it can be used without a test.
        if (!node.cls) {
            fail(where() + "unknown widget class " + cls.toStdString());
            return;
        }
        node.name = x_.attributes().value(QLatin1String("name")).toString();
        const bool ring = node.cls->meta->inherits(&QComboBox::staticMetaObject);
        while (ok() && x_.readNextStartElement()) {
            if (x_.name() == u"property") {
                const QString name = x_.attributes().value(QLatin1String("name")).toString();
                // Without the attribute the value is an empty view, which is not "0", so a
                // property counts as the class's own unless the form says stdset="0".
                const bool stdset = x_.attributes().value(QLatin1String("stdset")) != u"0";
                const Value v = readPropertyValue();
                if (!ok())
                    break;
                // An index set on a combo box without items is lost, so a ring's currentIndex
                // waits in the node until buildChildren has added them. A buddy waits too, as it
                // may name a widget not made yet. Neither goes into properties, so
                // FormNode::property does not report them.
                if (stdset && name == u"currentIndex" && ring)
                    node.currentIndex = v.v;
                else if (stdset && name == u"buddy")
                    node.buddy = v.v.toString();
                else
                    addProperty(node, name, v, stdset);
            } else if (x_.name() == u"item") {
                node.items.append(readItemText());
            } else if (x_.name() == u"widget") {
                // The recursion fills only the new child's own members, so the reference from
                // back() stays good until it returns. A later sibling may move the child, but
                // nothing points to it yet.
                node.children.emplace_back();
                readWidget(node.children.back());
            } else {
                x_.skipCurrentElement();
            }
        }
    }

    // At <item>: the text of a ring's item.
    QString readItemText()
    {
        // An item without a text property still yields an empty string and keeps its place;
        // dropping it would shift the items after it against currentIndex.
        QString text;
        while (ok() && x_.readNextStartElement()) {
            if (x_.name() == u"property" && x_.attributes().value(QLatin1String("name")) == u"text")
                text = readPropertyValue().v.toString();
            else
                x_.skipCurrentElement();
        }
        return text;
    }
    // At <property>: its one value element.
    Value readPropertyValue()
    {
        Value v;
        bool seen = false;
        while (ok() && x_.readNextStartElement()) {
            // The first value counts. The loop still has to run to the property's end tag, or the
            // caller would take what is left for elements of the widget.
            if (seen) {
                x_.skipCurrentElement();
                continue;
            }
            seen = true;
            v = readValue();
        }
        if (ok() && !seen)
            fail(where() + "property without a value");
        return v;
    }

    int readInt()
    {
        // Text that is no int, an overflowing number included, gives 0 besides the fault, so
        // callers can use the result and leave the stopping to the next ok().
        bool good = false;
        const int n = x_.readElementText().trimmed().toInt(&good);
        if (!good)
            fail(where() + "not a whole number");
        return n;
    }

    // Anything but "true" in lower case is false, without a fault.
    bool readBool() { return x_.readElementText().trimmed() == u"true"; }

    // A string's text as Designer's own reader takes it: runs of bare white space between
    // lines drop out, so a string of line ends alone is empty.
    QString readText()
    {
        QString text;
        // A nested element is skipped together with its end tag, so the first EndElement seen here
        // is the string's own. Text can come in several pieces and is joined. After an XML error
        // atEnd() holds, which ends the loop.
        while (!x_.atEnd()) {
            const QXmlStreamReader::TokenType t = x_.readNext();
            if (t == QXmlStreamReader::EndElement)
                break;
            if (t == QXmlStreamReader::Characters && !x_.isWhitespace())
                text += x_.text();
            else if (t == QXmlStreamReader::StartElement)
                x_.skipCurrentElement();
        }
        return text;
    }

    // At a value element: string, cstring, number, double, bool, enum, set, rect, size, font.
    Value readValue()
    {
        Value v;
        // A view into the reader, good only until the next read: it is compared before a branch
        // reads on, and the last branch puts it into the fault before skipping the element.
        const QStringView kind = x_.name();
        if (kind == u"string" || kind == u"cstring") {
            v.v = readText();
        } else if (kind == u"number") {
            v.v = readInt();
        } else if (kind == u"double") {
            bool good = false;
            v.v = x_.readElementText().trimmed().toDouble(&good);
            if (!good)
                fail(where() + "not a number");
        } else if (kind == u"bool") {
            v.v = readBool();
        } else if (kind == u"enum" || kind == u"set") {
            v.v = x_.readElementText().trimmed();
            v.isEnum = true;
        } else if (kind == u"rect") {
            // The parts can come in any order: moveLeft and moveTop keep the size, setWidth and
            // setHeight keep the corner. An x of 10 and a width of 80 give left 10 and right 89
            // either way.
            QRect r;
            while (ok() && x_.readNextStartElement()) {
                const QString part = x_.name().toString();
                const int n = readInt();
                if (part == u"x")
                    r.moveLeft(n);
                else if (part == u"y")
                    r.moveTop(n);
                else if (part == u"width")
                    r.setWidth(n);
                else if (part == u"height")
                    r.setHeight(n);
            }
            v.v = r;
        } else if (kind == u"size") {
            QSize s;
            while (ok() && x_.readNextStartElement()) {
                const QString part = x_.name().toString();
                const int n = readInt();
                if (part == u"width")
                    s.setWidth(n);
                else if (part == u"height")
                    s.setHeight(n);
            }
            v.v = s;
        } else if (kind == u"font") {
            // Only what the form names: the rest comes from the parent.
            QFont f;
            while (ok() && x_.readNextStartElement()) {
                const QString part = x_.name().toString();
                if (part == u"bold")
                    f.setBold(readBool());
                else if (part == u"italic")
                    f.setItalic(readBool());
                else if (part == u"pointsize")
                    f.setPointSize(readInt());
                else if (part == u"family")
                    f.setFamilies({ x_.readElementText() });
                else
                    x_.skipCurrentElement();
            }
            v.v = f;
        } else {
            fail(where() + "unknown value <" + kind.toString().toStdString() + ">");
            x_.skipCurrentElement();
        }
        return v;
    }

    // The property checked against the class as far as can be without a widget: a property
    // the class declares gets a value of its type.
    void addProperty(FormNode &node, const QString &name, const Value &v, bool stdset)
    {
        FormNode::Property p { name.toLatin1(), v.v, -1 };
        const QMetaObject *meta = node.cls->meta;
        // With -1 the property goes to setProperty at build time without a check. That holds for
        // stdset="0" and for names the class does not declare; an enum then stays text.
        p.index = stdset ? meta->indexOfProperty(p.name.constData()) : -1;
        if (p.index >= 0) {
            const QMetaProperty mp = meta->property(p.index);
            const std::string what = node.name.toStdString() + ": " + name.toStdString();
            // A flag type takes several names joined by a bar, a plain enum just one.
            // Qt::AlignRight|Qt::AlignVCenter is 2 | 128 and is stored as 130, a number that
            // write() takes for the property.
            if (v.isEnum && mp.isEnumType()) {
                bool good = false;
                const QByteArray keys = v.v.toString().toLatin1();
                const int n = mp.isFlagType() ? mp.enumerator().keysToValue(keys.constData(), &good)
                                              : mp.enumerator().keyToValue(keys.constData(), &good);
                if (!good) {
                    fail(what + ": unknown value " + keys.toStdString());
                    return;
                }
                p.value = n;
            } else if (!p.value.canConvert(mp.metaType())) {
                // The types are compared here and not the contents, which is why buildChildren
                // still looks at the result of write().
                fail(what + ": the value does not fit");
                return;
            }
        }
        node.properties.push_back(std::move(p));
    }
};

void buildChildren(
    const FormNode &node, QWidget *w, std::vector<std::pair<QLabel *, const QString *>> &buddies)
{
    // Children are made in form order, so later siblings lie above earlier ones. Buddies are only
    // collected on the way down; the entries point at strings inside the tree, which must outlive
    // the list.
    w->setObjectName(node.name);
    for (const FormNode::Property &p : node.properties) {
        // A refused write leaves the property as it was and is only logged; the build goes on.
        if (p.index < 0)
            w->setProperty(p.name.constData(), p.value);
        else if (!w->metaObject()->property(p.index).write(w, p.value))
            qWarning("%s: %s: the value does not fit", qPrintable(node.name), p.name.constData());
    }
    if (!node.buddy.isEmpty())
        if (auto *label = qobject_cast<QLabel *>(w))
            buddies.emplace_back(label, &node.buddy);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->addItems(node.items);
        if (node.currentIndex.isValid())
            combo->setCurrentIndex(node.currentIndex.toInt());
    }
    for (const FormNode &child : node.children)
        buildChildren(child, child.cls->make(w), buddies);
}

} // namespace

const QMetaObject *FormNode::metaObject() const { return cls->meta; }

QVariant FormNode::property(const char *key) const
{
    // From the back, so of two entries with one name the later is found, the same one that stands
    // after buildChildren has written both.
    for (auto p = properties.rbegin(); p != properties.rend(); ++p)
        if (p->name == key)
            return p->value;
    return {};
}

const FormNode *FormNode::find(const QString &key) const
{
    // A direct child wins over a widget of the same name deeper under an earlier sibling. The node
    // itself is not looked at, and the result lives only as long as the tree.
    for (const FormNode &c : children)
        if (c.name == key)
            return &c;
    for (const FormNode &c : children)
        if (const FormNode *found = c.find(key))
            return found;
    return nullptr;
}

std::unique_ptr<FormNode> ParsePanelResource(QIODevice &in, std::string *error)
{
    return FormReader(in).read(error);
}

QWidget *BuildFormWidgets(const FormNode &node, QWidget *parent)
{
    std::vector<std::pair<QLabel *, const QString *>> buddies;
    QWidget *top = node.cls->make(parent);
    buildChildren(node, top, buddies);
    // A label may name a widget that comes after it in the form, so this waits until the part is
    // built. The search starts below the label's parent, which prefers a neighbour when a name
    // occurs twice, and then takes in the whole part. A name found nowhere leaves the label
    // without a buddy.
    for (const auto &[label, name] : buddies) {
        QWidget *scope = label->parentWidget() ? label->parentWidget() : top;
        QWidget *buddy = scope->findChild<QWidget *>(*name);
        if (!buddy && scope != top)
            buddy = top->findChild<QWidget *>(*name);
        if (buddy)
            label->setBuddy(buddy);
    }
    return top;
}

std::unique_ptr<QWidget> ReadPanelResource(QIODevice &in, std::string *error)
{
    // The top widget gets no parent, so the unique_ptr can own it; the widgets below go with it as
    // its children.
    const std::unique_ptr<FormNode> form = ParsePanelResource(in, error);
    return form ? std::unique_ptr<QWidget>(BuildFormWidgets(*form, nullptr)) : nullptr;
}

} // namespace panelsvc
