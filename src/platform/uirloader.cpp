// The panel resource read with a stream reader: widgets made as the elements come, properties
// set through the meta-object, label buddies bound once every widget is there.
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

namespace {

QWidget *newWidget(QStringView cls, QWidget *parent)
{
    if (cls == u"QWidget")
        return new QWidget(parent);
    if (cls == u"QLabel")
        return new QLabel(parent);
    if (cls == u"QPushButton")
        return new QPushButton(parent);
    if (cls == u"QLineEdit")
        return new QLineEdit(parent);
    if (cls == u"QFrame")
        return new QFrame(parent);
    if (cls == u"QGroupBox")
        return new QGroupBox(parent);
    if (cls == u"QComboBox")
        return new RingBox(parent);
    if (cls == u"QSpinBox")
        return new QSpinBox(parent);
    if (cls == u"QDoubleSpinBox")
        return new QDoubleSpinBox(parent);
    if (cls == u"QCheckBox")
        return new QCheckBox(parent);
    if (cls == u"QRadioButton")
        return new QRadioButton(parent);
    if (cls == u"QSlider")
        return new QSlider(parent);
    if (cls == u"QPlainTextEdit")
        return new QPlainTextEdit(parent);
    if (cls == u"QCustomPlot")
        return new QCustomPlot(parent);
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

    std::unique_ptr<QWidget> read(std::string *error)
    {
        std::unique_ptr<QWidget> root;
        if (x_.readNextStartElement()) {
            if (x_.name() != u"ui")
                fail("the top element is <" + x_.name().toString().toStdString() + ">, not <ui>");
            while (ok() && x_.readNextStartElement()) {
                if (x_.name() == u"widget" && !root)
                    root.reset(readWidget(nullptr));
                else
                    x_.skipCurrentElement();
            }
        }
        if (ok() && x_.hasError())
            fail("line " + std::to_string(x_.lineNumber()) + ": " + x_.errorString().toStdString());
        if (ok() && !root)
            fail("no widget in the form");
        if (ok())
            bindBuddies(root.get());
        if (!ok()) {
            *error = fault_;
            return nullptr;
        }
        return root;
    }

private:
    QXmlStreamReader x_;
    std::string fault_;
    std::vector<std::pair<QLabel *, QString>> buddies_;

    bool ok() const { return fault_.empty(); }
    void fail(const std::string &why)
    {
        if (fault_.empty())
            fault_ = why;
    }
    std::string where() const { return "line " + std::to_string(x_.lineNumber()) + ": "; }

    // At <widget>: the widget with its properties and children (it goes with its parent, or to
    // the caller when it is the top one).
    QWidget *readWidget(QWidget *parent)
    {
        const QString cls = x_.attributes().value(QLatin1String("class")).toString();
        QWidget *w = newWidget(cls, parent);
        if (!w) {
            fail(where() + "unknown widget class " + cls.toStdString());
            return nullptr;
        }
        w->setObjectName(x_.attributes().value(QLatin1String("name")).toString());
        QStringList items;
        Value currentIndex;
        while (ok() && x_.readNextStartElement()) {
            if (x_.name() == u"property") {
                const QString name = x_.attributes().value(QLatin1String("name")).toString();
                const bool stdset = x_.attributes().value(QLatin1String("stdset")) != u"0";
                const Value v = readPropertyValue();
                if (!ok())
                    break;
                if (stdset && name == u"currentIndex" && qobject_cast<QComboBox *>(w))
                    currentIndex = v; // once the items are there
                else
                    setProperty(w, name, v, stdset);
            } else if (x_.name() == u"item") {
                items.append(readItemText());
            } else if (x_.name() == u"widget") {
                readWidget(w);
            } else {
                x_.skipCurrentElement();
            }
        }
        if (auto *combo = qobject_cast<QComboBox *>(w)) {
            combo->addItems(items);
            if (currentIndex.v.isValid())
                combo->setCurrentIndex(currentIndex.v.toInt());
        }
        if (!ok() && !parent)
            delete w;
        return ok() ? w : nullptr;
    }

    // At <item>: the text of a ring's item.
    QString readItemText()
    {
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
        bool good = false;
        const int n = x_.readElementText().trimmed().toInt(&good);
        if (!good)
            fail(where() + "not a whole number");
        return n;
    }

    bool readBool() { return x_.readElementText().trimmed() == u"true"; }

    // A string's text as Designer's own reader takes it: runs of bare white space between
    // lines drop out, so a string of line ends alone is empty.
    QString readText()
    {
        QString text;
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

    void setProperty(QWidget *w, const QString &name, const Value &v, bool stdset)
    {
        if (stdset && name == u"buddy") {
            if (auto *label = qobject_cast<QLabel *>(w))
                buddies_.emplace_back(label, v.v.toString());
            return;
        }
        const QByteArray key = name.toLatin1();
        const int index = stdset ? w->metaObject()->indexOfProperty(key.constData()) : -1;
        if (index < 0) {
            w->setProperty(key.constData(), v.v);
            return;
        }
        const QMetaProperty p = w->metaObject()->property(index);
        QVariant value = v.v;
        if (v.isEnum && p.isEnumType()) {
            bool good = false;
            const QByteArray keys = value.toString().toLatin1();
            const int n = p.isFlagType() ? p.enumerator().keysToValue(keys.constData(), &good)
                                         : p.enumerator().keyToValue(keys.constData(), &good);
            if (!good) {
                fail(w->objectName().toStdString() + ": " + name.toStdString() + ": unknown value "
                    + keys.toStdString());
                return;
            }
            value = n;
        }
        if (!p.write(w, value))
            fail(w->objectName().toStdString() + ": " + name.toStdString()
                + ": the value does not fit");
    }

    void bindBuddies(QWidget *root)
    {
        for (const auto &[label, name] : buddies_) {
            QWidget *scope = label->parentWidget() ? label->parentWidget() : root;
            QWidget *buddy = scope->findChild<QWidget *>(name);
            if (!buddy)
                buddy = root->findChild<QWidget *>(name);
            if (buddy)
                label->setBuddy(buddy);
        }
    }
};

} // namespace

std::unique_ptr<QWidget> ReadPanelResource(QIODevice &in, std::string *error)
{
    return FormReader(in).read(error);
}

} // namespace panelsvc
