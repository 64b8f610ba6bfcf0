// The panel resource reader against Qt's own form loader: the same widget tree, property for
// property, and one line for a resource that is not right.
#include "platform/eventloop.h"
#include "platform/panelstate.h"
#include "platform/progpanels.h"
#include "platform/uirloader.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMetaProperty>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <QUiLoader>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using panelsvc::ReadPanelResource;

// Qt's loader with the two classes the panels make their own way.
class ReferenceLoader : public QUiLoader
{
public:
    // The loader calls this for the widgets it meets in the form. Only the two intercepted classes
    // are made here; other names go to the base, which makes and names the widget itself.
    QWidget *createWidget(const QString &className, QWidget *parent, const QString &name) override
    {
        QWidget *w = nullptr;
        if (className == "QCustomPlot")
            w = new QCustomPlot(parent);
        else if (className == "QComboBox")
            w = new panelsvc::RingBox(parent);
        else
            return QUiLoader::createWidget(className, parent, name);
        // The two branches above bypass the base implementation, so the name has to be set here.
        // Without it both the name comparison and lookups by objectName would miss these widgets.
        w->setObjectName(name);
        return w;
    }
};

// Gives null when the file cannot be opened or the loader rejects it. Otherwise the caller owns
// the top widget and, through it, the whole tree.
std::unique_ptr<QWidget> referenceTree(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    // QUiLoader takes its plugin directories from the library paths while it is constructed. They
    // are therefore emptied just around the constructor and put back before load(), so that other
    // plugin lookups still find theirs.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths({}); // no designer plugins
    ReferenceLoader loader;
    QCoreApplication::setLibraryPaths(libraryPaths);
    return std::unique_ptr<QWidget>(loader.load(&f));
}

// Readable form of a value for failure messages. Types without a string conversion, such as a
// rectangle, go through QDebug; the temporary stream ends with its statement, so the string is
// complete when it is returned.
std::string text(const QVariant &v)
{
    if (v.canConvert<QString>())
        return v.toString().toStdString();
    QString s;
    QDebug(&s) << v;
    return s.toStdString();
}

// Every property Qt declares for the widget and every dynamic one, the children in order.
void expectSameTree(QWidget *ours, QWidget *ref, const std::string &path)
{
    // The path grows by one name per level, so a child B of the top widget A is reported as
    // "/A/B".
    const std::string where = path + "/" + ref->objectName().toStdString();
    SCOPED_TRACE(where);
    // The property loop below reads both widgets by the indexes of one meta-object, which only
    // makes sense for equal classes. A mismatch ends this call and leaves out the subtree.
    ASSERT_STREQ(ref->metaObject()->className(), ours->metaObject()->className());
    EXPECT_EQ(ref->objectName(), ours->objectName());
    EXPECT_EQ(ref->isHidden(), ours->isHidden());
    // A widget not shown yet counts as hidden just like one hidden on purpose. This attribute
    // tells them apart, and it matters later: showing the parent also shows the children that were
    // not hidden explicitly.
    EXPECT_EQ(ref->testAttribute(Qt::WA_WState_ExplicitShowHide),
        ours->testAttribute(Qt::WA_WState_ExplicitShowHide));
    const QMetaObject *mo = ref->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!p.isReadable())
            continue;
        const QVariant a = p.read(ours), b = p.read(ref);
        if (b.metaType().flags() & QMetaType::PointerToQObject)
            continue; // each tree's own parts
        if (b.metaType() == QMetaType::fromType<QIcon>()
            || b.metaType() == QMetaType::fromType<QPixmap>()) {
            // no equality of their own: none is set by the resource
            EXPECT_TRUE(a.value<QIcon>().isNull() && b.value<QIcon>().isNull()) << p.name();
            continue;
        }
        EXPECT_TRUE(a == b) << p.name() << ": " << text(a) << " instead of " << text(b);
    }
    // The names come in the order in which they were first set, so this compares the order as well
    // as the set of names.
    EXPECT_EQ(ref->dynamicPropertyNames(), ours->dynamicPropertyNames());
    for (const QByteArray &name : ref->dynamicPropertyNames()) {
        const QVariant a = ours->property(name), b = ref->property(name);
        if (b.metaType().flags() & QMetaType::PointerToQObject)
            continue;
        // Equality of QVariant can hold across numeric types, an int 1 being equal to a double
        // 1.0. A dynamic property has no declared type to fix this, so the type is compared too.
        EXPECT_TRUE(a == b && a.metaType() == b.metaType())
            << name.constData() << ": " << text(a) << " instead of " << text(b);
    }
    // Item texts are not properties of the box, so the loops above do not see them.
    if (auto *combo = qobject_cast<QComboBox *>(ref)) {
        auto *mine = qobject_cast<QComboBox *>(ours);
        ASSERT_EQ(combo->count(), mine->count());
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_EQ(combo->itemText(i), mine->itemText(i));
    }
    // The buddy is not a property either. The two buddies are different objects in different
    // trees, so they are compared by name.
    if (auto *label = qobject_cast<QLabel *>(ref)) {
        QWidget *buddy = qobject_cast<QLabel *>(ours)->buddy();
        EXPECT_EQ(label->buddy() ? label->buddy()->objectName() : QString(),
            buddy ? buddy->objectName() : QString());
    }
    // Direct children are paired by position, which also checks their order; the recursion reaches
    // the deeper ones. The size is asserted first because the loop indexes both lists.
    const QList<QWidget *> a = ours->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    const QList<QWidget *> b = ref->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i)
        expectSameTree(a[i], b[i], where);
}

TEST(PanelResourceReader, BuildsTheWidgetTreeQtsFormLoaderBuilds)
{
    const QString path = QCoreApplication::applicationDirPath() + "/" + UIR_FILE;
    const std::unique_ptr<QWidget> ref = referenceTree(path);
    ASSERT_TRUE(ref);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::string error;
    const std::unique_ptr<QWidget> ours = ReadPanelResource(f, &error);
    ASSERT_TRUE(ours) << error;
    EXPECT_EQ(ref->findChildren<QWidget *>().size(), ours->findChildren<QWidget *>().size());
    expectSameTree(ours.get(), ref.get(), "");
}

TEST(PanelResourceReader, AFaultyResourceGivesNoWidgetsAndSaysWhatIsWrong)
{
    const char *head = "<?xml version=\"1.0\"?>\n<ui version=\"4.0\">\n";
    // The last field is a piece of text expected somewhere in the message, not the whole message.
    const struct
    {
        const char *name;
        std::string xml;
        const char *says;
    } cases[] = {
        { "not XML", "{ \"panels\": [] }", "line 1" },
        { "cut short", std::string(head) + "<widget class=\"QWidget\" name=\"A\">\n<widget",
            "Premature end" },
        { "another document", "<?xml version=\"1.0\"?><html/>", "not <ui>" },
        { "no widget", std::string(head) + "</ui>", "no widget" },
        { "an unknown class",
            std::string(head)
                + "<widget class=\"QWidget\" name=\"A\"><widget class=\"QDial\" name=\"B\"/>"
                  "</widget></ui>",
            "unknown widget class QDial" },
        { "an unknown enum value",
            std::string(head)
                + "<widget class=\"QFrame\" name=\"F\"><property name=\"frameShape\">"
                  "<enum>QFrame::Round</enum></property></widget></ui>",
            "F: frameShape: unknown value QFrame::Round" },
        { "a number that is none",
            std::string(head)
                + "<widget class=\"QSpinBox\" name=\"S\"><property name=\"value\">"
                  "<number>7x</number></property></widget></ui>",
            "not a whole number" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = QByteArray::fromStdString(c.xml);
        QBuffer in(&bytes);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        std::string error;
        // Both halves count: no widget may come back, and the message must name the cause.
        EXPECT_FALSE(ReadPanelResource(in, &error));
        EXPECT_NE(std::string::npos, error.find(c.says)) << error;
    }
}

int ctrlCalls = 0;
int noteCtrl(int, int, int, void *, int, int)
{
    ++ctrlCalls;
    return 0;
}
int notePanel(int, int, void *, int, int) { return 0; }

// Searches the widgets that exist without asking the panel services, since asking for a panel's
// widget builds it and would spoil the check.
bool widgetNamed(const char *name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (w->objectName() == name)
            return true;
    return false;
}

TEST(PanelResourceReader, APanelIsBuiltWhenFirstAddressedOrInTheNextPause)
{
    const QString path = QCoreApplication::applicationDirPath() + "/" + UIR_FILE;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::set<std::string> names;
    // Takes the callback names from the raw text, so the tables fit whatever the resource binds.
    // The set drops repeats and owns the strings that the table entries point into, so it has to
    // outlive both tables.
    auto it = QRegularExpression("name=\"callback\"[^>]*><string>(\\w+)</string>")
                  .globalMatch(QString::fromUtf8(f.readAll()));
    while (it.hasNext())
        names.insert(it.next().captured(1).toStdString());
    std::vector<CtrlCallbackEntry> ctrls; // every name in both tables
    std::vector<PanelCallbackEntry> panels;
    for (const std::string &n : names) {
        ctrls.push_back({ n.c_str(), noteCtrl });
        panels.push_back({ n.c_str(), notePanel });
    }
    // An entry of null pointers closes each table.
    ctrls.push_back({ nullptr, nullptr });
    panels.push_back({ nullptr, nullptr });
    SetCallbackTables(ctrls.data(), panels.data());

    const int pa = LoadPanel(0, UIR_FILE, PA), para1 = LoadPanel(pa, UIR_FILE, PARA1);
    const int stats = LoadPanel(0, UIR_FILE, STATS), rec = LoadPanel(pa, UIR_FILE, REC);
    ASSERT_GT(pa, 0);
    ASSERT_GT(para1, 0);
    ASSERT_GT(stats, 0);
    ASSERT_GT(rec, 0);
    // Loading alone gives valid handles but no widgets yet.
    EXPECT_FALSE(widgetNamed("PA") || widgetNamed("PARA1") || widgetNamed("STATS"));
    SetCallbackTables(nullptr, nullptr); // the callbacks were bound at the load

    // A page addressed first brings its panel along, and lies hidden on it.
    QWidget *page = PanelWidget(para1);
    ASSERT_TRUE(page);
    EXPECT_EQ(PanelWidget(pa), page->parentWidget());
    EXPECT_TRUE(page->isHidden());
    EXPECT_TRUE(CtrlWidget(para1, PARA1_DROPtrigmode));
    EXPECT_FALSE(widgetNamed("STATS"));
    // Starts from zero so that only calls caused by the click count. The tables are already
    // withdrawn here, so a call proves the earlier binding.
    ctrlCalls = 0;
    QTest::mouseClick(CtrlWidget(pa, PA_BTNGet), Qt::LeftButton);
    EXPECT_LT(0, ctrlCalls);

    Delay(0.1); // the first pause builds the rest
    EXPECT_TRUE(widgetNamed("STATS"));
    EXPECT_TRUE(widgetNamed("REC"));
    ASSERT_TRUE(PanelWidget(stats));
    EXPECT_EQ("STATS_window", PanelWidget(stats)->window()->objectName());

    // A page not built yet goes with its panel as a built one does.
    SetCallbackTables(ctrls.data(), panels.data());
    // Loaded after the pause, so this page is still unbuilt when its panel is discarded.
    const int calib = LoadPanel(pa, UIR_FILE, CALIB);
    ASSERT_GT(calib, 0);
    DiscardPanel(pa);
    EXPECT_FALSE(PanelWidget(calib));
    EXPECT_FALSE(PanelWidget(para1));
    // Gives the deferred building another chance; the discarded page must not turn up after all.
    Delay(0.1);
    EXPECT_FALSE(widgetNamed("CALIB"));
    for (int h : { stats, rec, calib, para1 })
        DiscardPanel(h);
    // The tables are local vectors, so the services must not keep pointers to them beyond this
    // test.
    SetCallbackTables(nullptr, nullptr);
}

} // namespace
