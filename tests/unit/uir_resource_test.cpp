// Structure of the panel resource. The panel services bind every control by objectName, kind and
// callback name at load time, so a typo or a misplaced control in the .uir would otherwise only
// show up as a dead control in the running program.
#include "platform/ctrlids.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

struct Rect
{
    int x = 0, y = 0, w = 0, h = 0;
    // The comparisons are strict, so rectangles that only touch do not intersect: with x 0 and
    // width 10 against x 10, the test 10 < 10 fails.
    bool intersects(const Rect &o) const
    {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

// Turns Qt strings into std::string, which the test macros can print in their messages.
std::string str(const QString &s) { return s.toStdString(); }

// Looks only at the widget's own property elements, not at those of nested widgets. When nothing
// matches it returns a null element, on which further child lookups give null elements and empty
// text, so the helpers below can chain calls without checking.
QDomElement property(const QDomElement &widget, const QString &name)
{
    for (QDomElement p = widget.firstChildElement("property"); !p.isNull();
         p = p.nextSiblingElement("property")) {
        if (p.attribute("name") == name)
            return p;
    }
    return {};
}

// Tells an absent property from one that is present but empty or zero, which the value readers
// below cannot do.
bool hasProperty(const QDomElement &w, const QString &name) { return !property(w, name).isNull(); }

QString stringProp(const QDomElement &w, const QString &name)
{
    return property(w, name).firstChildElement("string").text();
}

// An absent property, one stored under another tag, or text that is no number all read as 0. Where
// 0 would be a valid value, a test has to ask hasProperty first.
int intProp(const QDomElement &w, const QString &name)
{
    return property(w, name).firstChildElement("number").text().toInt();
}

// Integer spin boxes and sliders store a number element, double spin boxes a double element. Both
// are accepted, so a value written as the number 100 reads as 100.0; an absent property gives 0.
double doubleProp(const QDomElement &w, const QString &name)
{
    const QDomElement p = property(w, name);
    const QDomElement d = p.firstChildElement("double");
    return d.isNull() ? p.firstChildElement("number").text().toDouble() : d.text().toDouble();
}

// The fallback stands for what the widget does when the resource does not mention the property, so
// callers pass true for "visible" and false for "checked". A property that is present counts as
// true only when its text is exactly "true".
bool boolProp(const QDomElement &w, const QString &name, bool fallback)
{
    const QDomElement p = property(w, name);
    return p.isNull() ? fallback : p.firstChildElement("bool").text() == "true";
}

// Coordinates are relative to the parent widget. A missing rectangle comes out as all zeros, which
// the checks for a positive width and height then catch.
Rect geometry(const QDomElement &w)
{
    const QDomElement r = property(w, "geometry").firstChildElement("rect");
    return { r.firstChildElement("x").text().toInt(), r.firstChildElement("y").text().toInt(),
        r.firstChildElement("width").text().toInt(), r.firstChildElement("height").text().toInt() };
}

// Returns direct children in document order. Widgets nested deeper, for instance inside a group
// box, are not included.
std::vector<QDomElement> childWidgets(const QDomElement &parent)
{
    std::vector<QDomElement> out;
    for (QDomElement w = parent.firstChildElement("widget"); !w.isNull();
         w = w.nextSiblingElement("widget"))
        out.push_back(w);
    return out;
}

// The parsed resource with its indexes. The elements in the maps are handles into the tree of doc,
// not copies of it. A non-empty error means the maps were not filled.
struct Resource
{
    QDomDocument doc;
    QDomElement top;
    std::map<QString, QDomElement> panels;                       // by panel name
    // One flat map over all panels, so a name used on two panels keeps only its last entry. The
    // uniqueness test therefore walks the tree instead of relying on this map.
    std::map<QString, std::pair<QString, QDomElement>> controls; // name -> (panel, widget)
    QString error;
};

const Resource &resource()
{
    // The lambda runs once, on the first call, and the tests then share the result. Both failure
    // paths return early with the reason in error, for the fixture to report.
    static const Resource r = [] {
        Resource res;
        QFile f(QStringLiteral(TVEX_UIR_PATH));
        if (!f.open(QIODevice::ReadOnly)) {
            res.error = "cannot open " + f.fileName();
            return res;
        }
        QString msg;
        int line = 0;
        if (!res.doc.setContent(f.readAll(), &msg, &line)) {
            res.error = QString("XML error line %1: %2").arg(line).arg(msg);
            return res;
        }
        res.top = res.doc.documentElement().firstChildElement("widget");
        for (const QDomElement &p : childWidgets(res.top)) {
            res.panels[p.attribute("name")] = p;
            // Only direct children of a panel are entered. A control moved into a nested widget
            // drops out of the map and is reported as missing, although it is still in the file.
            for (const QDomElement &c : childWidgets(p))
                res.controls[c.attribute("name")] = { p.attribute("name"), c };
        }
        return res;
    }();
    return r;
}

struct Addressed
{
    const char *panel;
    const char *name;
};

const std::vector<Addressed> &addressedControls()
{
    // The macro turns each pair of the control list into two strings. The # operator does not
    // expand its argument, so the panel PA becomes "PA" and not its number, and the test list
    // follows the list in the header without a second copy.
    static const std::vector<Addressed> list = {
#define TVEX_LIST_CTRL(panel, name) { #panel, #name },
        TVEX_CONTROLS(TVEX_LIST_CTRL)
#undef TVEX_LIST_CTRL
    };
    return list;
}

// The pieces are joined into one string and split at single blanks, so each piece but the last
// must end with a blank. Without it two names merge into one and both are reported. A new callback
// has to be added here as well as in the resource.
const QStringList kCallbacks = QStringLiteral(
    "CC_PANEL CC_BTNRun CC_BTNStop CC_BTNVideo CC_ButtonReset CC_BTNGet CC_BTNSend CC_RBTRam "
    "CC_RBTEeprom CC_RBTFile CC_DropDCom CC_TOGGBTN_Para1 CC_TOGGBTN_Para2 CC_TOGGBTN_Recorder "
    "CC_TOGGBTN_Calib CC_NEDITEdgeLeft CC_NEDITEdgeRight CC_HelpText1 CC_HelpText2 CC_GRAPHVideo "
    "CC_GRAPHData CC_GRAPHRaw CC_TOGGButtonZoom CC_TOGGButtonRaw CC_DROPevalmode CC_DROPtrigmode "
    "CC_DROPhardware CC_DROPpolarity CC_DROPaverage CC_DROPanaMode CC_NEDITToleranceUP "
    "CC_NEDITTolerance CC_SLIDEpower CC_DROP_Filtertype CC_BINSWopmode CC_SLIDEVideoThreshold "
    "CC_DROPvthdmode CC_CBTNGetThreshold CC_CBTNSaveThreshold CC_NEDITTeach CC_ButtonTeach "
    "CC_NUMsample CC_NUMinctime CC_DROPrs232mode CC_CBTNStartRecord CC_PICBTNStopRecord "
    "CC_PICBTNrecfile CC_CheckStep1 CC_CheckStep2 CC_ButtonAcceptObject1 CC_ButtonAcceptObject2 "
    "CC_ButtonDoFit CC_ButtonSaveCalValues CC_DiscardCalibration CC_WriteXFLASH CC_ReadXFLASH "
    "CC_BTNCompare CC_BTNMonitor "
    "CC_TOGGPauseRoll CC_TOGGPauseVideo CC_BTNSavePicture CC_BTNSaveData CC_TOGGStats "
    "CC_BTNStatsReset CC_STATSPANEL CC_TOGGReplay CC_REPLAYPANEL CC_BTNReplayOpen "
    "CC_NUMReplaySample CC_BTNReplayFirst CC_BTNReplayBack CC_TOGGReplayPlay CC_BTNReplayNext "
    "CC_BTNReplayLast CC_BTNReplayClose CC_BTNReplayExport")
                                   .split(' ');

// Ring values are the values the program reads, not item indexes.
std::vector<int> ringValues(const QDomElement &ring)
{
    // Item i of the ring stands for entry i of this list. An entry that is no integer is recorded
    // as a failure but still added as 0, so the positions of the others hold. A missing list
    // splits into one empty entry and is reported the same way.
    std::vector<int> values;
    for (const QString &v : stringProp(ring, "itemValues").split(',')) {
        bool ok = false;
        values.push_back(v.trimmed().toInt(&ok));
        if (!ok)
            ADD_FAILURE() << "ring " << str(ring.attribute("name")) << ": bad value '" << str(v)
                          << "'";
    }
    return values;
}

int ringItemCount(const QDomElement &ring)
{
    int n = 0;
    for (QDomElement i = ring.firstChildElement("item"); !i.isNull();
         i = i.nextSiblingElement("item"))
        ++n;
    return n;
}

// The value the program reads from a control right after loading.
double initialValue(const QDomElement &w)
{
    const QString kind = stringProp(w, "kind");
    if (kind == "ring") {
        // With the values 0,1,5 and current index 2 the result is 5, not 2. An index outside the
        // list gives -1, which matches none of the expected defaults.
        const std::vector<int> values = ringValues(w);
        const int index = intProp(w, "currentIndex");
        return index >= 0 && index < int(values.size()) ? values[index] : -1.0;
    }
    if (kind == "numeric" || kind == "slider")
        return doubleProp(w, "value");
    // The remaining kinds are read as a switch: 1 when checked, otherwise 0.
    return boolProp(w, "checked", false) ? 1.0 : 0.0;
}

class UirResource : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the maps without
    // asking again whether the file was read.
    void SetUp() override { ASSERT_TRUE(resource().error.isEmpty()) << str(resource().error); }
    const Resource &r = resource();
};

TEST_F(UirResource, HoldsTheSevenPanelsWithTheirResourceIds)
{
    const QDomElement ui = r.doc.documentElement();
    EXPECT_EQ(str(ui.tagName()), "ui");
    EXPECT_EQ(str(ui.attribute("version")), "4.0");
    EXPECT_EQ(str(r.top.attribute("class")), "QWidget");
    EXPECT_EQ(str(r.top.attribute("name")), "TVEXPanels");

    const std::map<QString, int> expected = { { "PA", PA }, { "PARA1", PARA1 }, { "PARA2", PARA2 },
        { "REC", REC }, { "CALIB", CALIB }, { "STATS", STATS }, { "REPLAY", REPLAY } };
    // Together with the lookup of each expected name below, the equal count rules out an extra or
    // a repeated panel.
    ASSERT_EQ(childWidgets(r.top).size(), expected.size());
    for (const auto &[name, id] : expected) {
        SCOPED_TRACE(str(name));
        // Has to be fatal, because at() on the next line throws for a missing name.
        ASSERT_EQ(r.panels.count(name), 1u);
        const QDomElement p = r.panels.at(name);
        EXPECT_EQ(str(p.attribute("class")), "QWidget");
        EXPECT_EQ(intProp(p, "resourceId"), id);
        EXPECT_FALSE(stringProp(p, "windowTitle").isEmpty());
        EXPECT_GT(geometry(p).w, 0);
        EXPECT_GT(geometry(p).h, 0);
    }

    const QDomElement pa = r.panels.at("PA");
    EXPECT_EQ(str(stringProp(pa, "windowTitle")), "T-VEX-MR-Razud");
    EXPECT_EQ(str(stringProp(pa, "callback")), "CC_PANEL");
    // The smallest size equals the designed size, so the window cannot be made smaller than its
    // layout of fixed positions.
    const QDomElement minSize = property(pa, "minimumSize").firstChildElement("size");
    EXPECT_EQ(minSize.firstChildElement("width").text().toInt(), geometry(pa).w);
    EXPECT_EQ(minSize.firstChildElement("height").text().toInt(), geometry(pa).h);

    // The pages are placed at left 8, top 105 of PA and must fit there.
    for (const char *page : { "PARA1", "PARA2", "REC", "CALIB" }) {
        const Rect g = geometry(r.panels.at(page));
        // A page 470 wide and 335 high would need a PA of at least 478 by 440.
        EXPECT_LE(8 + g.w, geometry(pa).w) << page;
        EXPECT_LE(105 + g.h, geometry(pa).h) << page;
    }

    const QDomElement custom
        = ui.firstChildElement("customwidgets").firstChildElement("customwidget");
    EXPECT_EQ(str(custom.firstChildElement("class").text()), "QCustomPlot");
    EXPECT_EQ(str(custom.firstChildElement("extends").text()), "QWidget");
    EXPECT_EQ(str(custom.firstChildElement("header").text()), "qcustomplot.h");
}

TEST_F(UirResource, EveryAddressedControlIsOnItsPanelOnce)
{
    // a name used twice anywhere in the tree would make the lookup by name ambiguous
    std::map<QString, int> seen;
    // A std::function, because the lambda calls itself by name. The walk covers the top widget and
    // each level of widgets directly nested below it, so it also finds repeated names that the
    // control map would hide. Two unnamed widgets count as a repeat as well.
    std::function<void(const QDomElement &)> walk = [&](const QDomElement &w) {
        ++seen[w.attribute("name")];
        for (const QDomElement &c : childWidgets(w))
            walk(c);
    };
    walk(r.top);
    for (const auto &[name, count] : seen)
        EXPECT_EQ(count, 1) << "widget name used more than once: " << str(name);

    for (const Addressed &c : addressedControls()) {
        SCOPED_TRACE(c.name);
        const auto it = r.controls.find(c.name);
        // Ends the test at the first missing control, since the lines below dereference the
        // iterator.
        ASSERT_NE(it, r.controls.end()) << "missing";
        EXPECT_EQ(str(it->second.first), c.panel);
        EXPECT_FALSE(stringProp(it->second.second, "kind").isEmpty()) << "no kind";
    }
}

TEST_F(UirResource, EachKindUsesItsWidgetClassAndSettings)
{
    // Which widget classes each kind may use. Only "numeric" has a choice, for whole and
    // fractional values. A new kind needs an entry here, or its controls fail as unknown.
    const std::map<QString, QStringList> classes = { { "command", { "QPushButton" } },
        { "toggle", { "QPushButton" } }, { "binswitch", { "QPushButton" } },
        { "radio", { "QRadioButton" } }, { "ring", { "QComboBox" } },
        { "numeric", { "QSpinBox", "QDoubleSpinBox" } }, { "numdisplay", { "QLineEdit" } },
        { "string", { "QLineEdit" } }, { "slider", { "QSlider" } }, { "checkbox", { "QCheckBox" } },
        { "textbox", { "QPlainTextEdit" } }, { "textmsg", { "QLabel" } },
        { "picture", { "QLabel" } }, { "decoration", { "QFrame" } }, { "graph", { "QCustomPlot" } },
        { "stripchart", { "QCustomPlot" } } };

    int checked = 0;
    for (const auto &[name, entry] : r.controls) {
        const QDomElement &w = entry.second;
        const QString kind = stringProp(w, "kind");
        if (kind.isEmpty())
            continue; // labels, group frames
        SCOPED_TRACE(str(name) + " (" + str(kind) + ")");
        ++checked;
        // Fatal, because at() would throw for an unknown kind.
        ASSERT_EQ(classes.count(kind), 1u) << "unknown kind";
        EXPECT_TRUE(classes.at(kind).contains(w.attribute("class"))) << str(w.attribute("class"));

        const bool checkable = boolProp(w, "checkable", false);
        if (kind == "command") {
            EXPECT_FALSE(checkable);
        }
        if (kind == "toggle" || kind == "binswitch") {
            EXPECT_TRUE(checkable);
        }
        if (kind == "binswitch") {
            EXPECT_FALSE(stringProp(w, "onText").isEmpty());
            EXPECT_FALSE(stringProp(w, "offText").isEmpty());
            // The caption must already fit the starting state: a switch that starts checked shows
            // its onText, otherwise its offText.
            EXPECT_EQ(stringProp(w, "text"),
                stringProp(w, checkable && boolProp(w, "checked", false) ? "onText" : "offText"));
        }
        if (kind == "radio") { // the program sets the three memory buttons itself
            // Radio buttons with one parent switch each other off by default. The fallback is
            // therefore true, so a resource that leaves the property out fails too.
            EXPECT_FALSE(boolProp(w, "autoExclusive", true));
        }
        if (kind == "numeric") {
            // with tracking on, typing "1024" would commit 1, 10, 102 and 1024
            EXPECT_FALSE(boolProp(w, "keyboardTracking", true));
            // A spin box moves a value outside its limits to the nearest one, so the program would
            // start with another number than the resource shows.
            EXPECT_LE(doubleProp(w, "minimum"), doubleProp(w, "value"));
            EXPECT_GE(doubleProp(w, "maximum"), doubleProp(w, "value"));
        }
        if (kind == "slider") {
            // A QSlider is vertical unless told otherwise, so the property must be written out; if
            // it is absent the text is empty and the check fails.
            EXPECT_EQ(
                str(property(w, "orientation").firstChildElement("enum").text()), "Qt::Horizontal");
            EXPECT_LE(intProp(w, "minimum"), intProp(w, "value"));
            EXPECT_GE(intProp(w, "maximum"), intProp(w, "value"));
        }
        if (kind == "numdisplay" || kind == "string" || kind == "textbox") {
            EXPECT_TRUE(boolProp(w, "readOnly", false));
        }
        if (kind == "numdisplay") {
            // Asked first, because an absent precision would read as 0 and pass the check below.
            ASSERT_TRUE(hasProperty(w, "precision"));
            EXPECT_GE(intProp(w, "precision"), 0);
        }
        if (kind == "graph" || kind == "stripchart") {
            // Asked for one by one, because an absent limit would read as 0 and could still pass
            // as one end of a range. The limits must differ, or the axis would have no extent.
            for (const char *p : { "xMin", "xMax", "yMin", "yMax", "xLabel", "yLabel" })
                EXPECT_TRUE(hasProperty(w, p)) << p;
            EXPECT_LT(doubleProp(w, "xMin"), doubleProp(w, "xMax"));
            EXPECT_LT(doubleProp(w, "yMin"), doubleProp(w, "yMax"));
        }
        if (kind == "stripchart") {
            EXPECT_GT(intProp(w, "pointsPerScreen"), 1);
            EXPECT_GT(intProp(w, "traces"), 0);
        }
    }
    // Keeps the test from passing on too little: if controls lost their kind, the loop would skip
    // them as labels and the count would drop below the number of addressed controls.
    EXPECT_GE(checked, int(addressedControls().size()));
}

TEST_F(UirResource, EveryCallbackIsKnownAndBoundExactlyOnce)
{
    // Maps each callback name to the panels and controls that carry it. It is then checked both
    // ways: no name outside the known list, and no listed name without an owner.
    std::map<QString, std::vector<QString>> bound;
    for (const auto &[name, panel] : r.panels)
        if (hasProperty(panel, "callback"))
            bound[stringProp(panel, "callback")].push_back(name);
    for (const auto &[name, entry] : r.controls)
        if (hasProperty(entry.second, "callback"))
            bound[stringProp(entry.second, "callback")].push_back(name);

    for (const auto &[cb, owners] : bound) {
        EXPECT_TRUE(kCallbacks.contains(cb))
            << "unknown callback " << str(cb) << " on " << str(owners.front());
        // With several owners the message gives the callback, while the unknown-name check above
        // shows the first owner.
        EXPECT_EQ(owners.size(), 1u) << str(cb) << " bound more than once";
    }
    for (const QString &cb : kCallbacks)
        EXPECT_EQ(bound.count(cb), 1u) << "callback bound to no control: " << str(cb);
}

TEST_F(UirResource, RingsListOneIntegerValuePerItem)
{
    int rings = 0;
    for (const auto &[name, entry] : r.controls) {
        const QDomElement &w = entry.second;
        if (stringProp(w, "kind") != "ring")
            continue;
        SCOPED_TRACE(str(name));
        ++rings;
        const std::vector<int> values = ringValues(w);
        EXPECT_GT(ringItemCount(w), 0);
        EXPECT_EQ(int(values.size()), ringItemCount(w));
        // The set drops repeats, so the values 0,1,1 leave 2 entries against 3. With a repeat, a
        // value would no longer point to a single item.
        EXPECT_EQ(std::set<int>(values.begin(), values.end()).size(), values.size())
            << "duplicate value";
        const int index = intProp(w, "currentIndex");
        EXPECT_GE(index, 0);
        EXPECT_LT(index, ringItemCount(w));
    }
    // Guards against a loop that found no ring at all and so checked nothing.
    EXPECT_GT(rings, 0);
}

// Start-up reads the controls over the parameter defaults, so both must agree.
TEST_F(UirResource, InitialValuesAreTheParameterDefaults)
{
    // For rings these are the values behind the chosen item, not its index. When a parameter
    // default changes, this table and the resource have to change with it.
    const std::vector<std::pair<const char *, double>> defaults = { { "PA_NEDITEdgeLeft", 1 },
        { "PA_NEDITEdgeRight", 1024 }, { "PARA1_DROPevalmode", 1 }, { "PARA1_DROPtrigmode", 0 },
        { "PARA1_DROPhardware", 1 }, { "PARA1_DROPpolarity", 1 }, { "PARA1_DROPaverage", 1 },
        { "PARA1_DROPanaMode", 0 }, { "PARA1_NEDITToleranceUP", 100 },
        { "PARA1_NEDITTolerance", 100 }, { "PARA2_SLIDEpower", 500 },
        { "PARA2_SLIDEVideoThreshold", 40 }, { "PARA2_DROPvthdmode", 0 },
        { "PARA2_DROP_Filtertype", 0 }, { "PARA2_BINSWopmode", 0 }, { "PARA2_NEDITTeach", 512 },
        { "REC_DROPrs232mode", 0 }, { "CALIB_SLOPE", 1.0 }, { "CALIB_OFFSET", 0.0 } };
    for (const auto &[name, value] : defaults) {
        ASSERT_EQ(r.controls.count(name), 1u) << name;
        EXPECT_DOUBLE_EQ(initialValue(r.controls.at(name).second), value) << name;
    }
}

TEST_F(UirResource, StartStateShowsOnePageOneGraphAndRam)
{
    // Collects the names that start checked, in the order given. Comparing the whole list with the
    // expected one shows both that exactly one button is on and which one it is.
    auto checkedOf = [&](std::initializer_list<const char *> names) {
        std::vector<std::string> on;
        for (const char *n : names)
            if (boolProp(r.controls.at(n).second, "checked", false))
                on.push_back(n);
        return on;
    };
    // Controls count as shown unless the resource hides them, hence the fallback true. A name
    // missing from the resource makes at() throw, which fails the test.
    auto visibleOf = [&](std::initializer_list<const char *> names) {
        std::vector<std::string> shown;
        for (const char *n : names)
            if (boolProp(r.controls.at(n).second, "visible", true))
                shown.push_back(n);
        return shown;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(checkedOf({ "PA_TOGGBTN_Para1", "PA_TOGGBTN_Para2", "PA_TOGGBTN_Recorder",
                  "PA_TOGGBTN_Calib" }),
        V { "PA_TOGGBTN_Para1" });
    EXPECT_EQ(checkedOf({ "PA_RBTRam", "PA_RBTEeprom", "PA_RBTFile" }), V { "PA_RBTRam" });
    EXPECT_EQ(
        visibleOf({ "PA_VIDEOGRAPH", "PA_ROLLGRAPH", "PA_SAMPLEGRAPH" }), V { "PA_VIDEOGRAPH" });
    // analog-output mode 0 starts without the max/min group; help boxes open on demand only
    EXPECT_EQ(visibleOf({ "PA_ANAGROUP", "PA_ANAOUT", "PA_ANAMAX", "PA_ANAMIN", "PA_ButtonReset",
                  "PA_HELPTEXT1", "PA_HELPTEXT2", "PA_TOGGButtonZoom", "CALIB_WriteXFLASH" }),
        V {});
}

TEST_F(UirResource, LabelsBelongToAControlAndFollowItsState)
{
    int labels = 0;
    for (const auto &[name, entry] : r.controls) {
        if (!name.startsWith("lbl_"))
            continue;
        SCOPED_TRACE(str(name));
        ++labels;
        // Cuts off the four characters of the prefix, so "lbl_CALIB_SLOPE" would belong to
        // CALIB_SLOPE.
        const QString target = name.mid(4);
        const auto it = r.controls.find(target);
        ASSERT_NE(it, r.controls.end()) << "label of no control";
        EXPECT_EQ(it->second.first, entry.first) << "label on another panel";
        EXPECT_EQ(str(entry.second.attribute("class")), "QLabel");
        EXPECT_EQ(
            str(property(entry.second, "buddy").firstChildElement("cstring").text()), str(target));
        // Label and control are separate widgets in the file, so a control that starts hidden
        // would otherwise leave its caption standing alone. The same goes for the enabled state
        // below.
        EXPECT_EQ(
            boolProp(entry.second, "visible", true), boolProp(it->second.second, "visible", true));
        EXPECT_EQ(
            boolProp(entry.second, "enabled", true), boolProp(it->second.second, "enabled", true));
    }
    EXPECT_GT(labels, 0);
}

TEST_F(UirResource, ControlsStayInsideTheirPanelWithoutOverlapping)
{
    // The area the pages cover on PA. It starts at the same 8, 105 as in the page size check and
    // reaches to 478, 440.
    const Rect pageArea { 8, 105, 470, 335 };
    // These graphs share one place, and only one of them is visible at the start, so overlap among
    // them is wanted.
    const std::set<QString> stacked = { "PA_VIDEOGRAPH", "PA_ROLLGRAPH", "PA_SAMPLEGRAPH" };
    // parked on the page area and raised when shown
    const std::set<QString> floating = { "PA_HELPTEXT1", "PA_HELPTEXT2" };

    for (const auto &[panelName, panel] : r.panels) {
        const Rect pg = geometry(panel);
        // Starts empty for each panel, because coordinates count from the panel's own corner. Each
        // control is compared with those placed before it, so a pair is looked at once.
        std::vector<std::pair<QString, Rect>> placed;
        for (const QDomElement &w : childWidgets(panel)) {
            const QString name = w.attribute("name");
            const Rect g = geometry(w);
            SCOPED_TRACE(str(name));
            EXPECT_TRUE(hasProperty(w, "geometry"));
            EXPECT_GT(g.w, 0);
            EXPECT_GT(g.h, 0);
            EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.w <= pg.w && g.y + g.h <= pg.h)
                << "outside its panel";
            // Stands after the size and bounds checks, so floating boxes must still fit their
            // panel; they are spared only the page area and overlap checks.
            if (floating.count(name))
                continue;
            if (panelName == "PA") {
                EXPECT_FALSE(g.intersects(pageArea)) << "in the page area of PA";
            }
            // group boxes, frames and separators surround other controls by design
            const QString cls = w.attribute("class");
            // They are left out of the overlap check and are not added to the placed list, so the
            // controls inside them do not collide with them either.
            if (cls == "QGroupBox" || cls == "QFrame")
                continue;
            // a control that follows one of the stacked graphs stands where the others' do
            auto stacks = [&](const QString &n) {
                // True for a stacked graph and for a control that follows one. The lookup cannot
                // fail, as the names come from the same panel children that filled the map.
                return stacked.count(n) > 0
                    || stacked.count(stringProp(r.controls.at(n).second, "follows")) > 0;
            };
            for (const auto &[other, og] : placed) {
                // Two graphs may overlap, and so may two followers, as their counts are equal (1
                // and 1, or 0 and 0). A graph and a follower give 1 and 0 and are still compared,
                // so a follower may not cover a graph.
                if (stacks(name) && stacks(other) && stacked.count(name) == stacked.count(other))
                    continue;
                EXPECT_FALSE(g.intersects(og)) << "overlaps " << str(other);
            }
            placed.emplace_back(name, g);
        }
    }
}

// A control that follows a graph is shown and hidden with it, so it starts as the graph does.
TEST_F(UirResource, FollowersNameAGraphOfTheirPanel)
{
    int followers = 0;
    for (const auto &[name, entry] : r.controls) {
        const QString graph = stringProp(entry.second, "follows");
        if (graph.isEmpty())
            continue;
        SCOPED_TRACE(str(name));
        ++followers;
        const auto it = r.controls.find(graph);
        // Fatal, because the checks below read the control through this iterator.
        ASSERT_NE(it, r.controls.end()) << "follows no control";
        EXPECT_EQ(it->second.first, entry.first) << "follows a control of another panel";
        EXPECT_TRUE(
            QStringList({ "graph", "stripchart" }).contains(stringProp(it->second.second, "kind")));
        EXPECT_EQ(
            boolProp(entry.second, "visible", true), boolProp(it->second.second, "visible", true));
    }
    // A fixed number, so a lost "follows" entry is noticed; it has to be raised when another
    // control follows a graph.
    EXPECT_EQ(followers, 2) << "the two pause toggles";
}

// ov.bmp lies beside the resource; the info box shows it unscaled in PA_LOGO.
TEST_F(UirResource, LogoBitmapFitsItsPictureControl)
{
    QFile f(QFileInfo(QStringLiteral(TVEX_UIR_PATH)).absolutePath() + "/ov.bmp");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << str(f.fileName());
    const QByteArray bmp = f.readAll();
    // The 14-byte file header and the 40-byte info header make 54 bytes. The fields read below end
    // at byte 34, so the check also keeps those reads inside the data.
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    const auto *d = reinterpret_cast<const uchar *>(bmp.constData());
    // BMP fields are little-endian, so they are converted explicitly and not read as native
    // integers. Width and height are signed: a bitmap stored top-down has a negative height and
    // fails the comparison with the control.
    const int width = qFromLittleEndian<qint32>(d + 18);
    const int height = qFromLittleEndian<qint32>(d + 22);
    EXPECT_EQ(qFromLittleEndian<quint16>(d + 28), 24); // bits per pixel
    EXPECT_EQ(qFromLittleEndian<quint32>(d + 30), 0u); // uncompressed
    // The header carries the file's own length, so a cut or padded file shows up here.
    EXPECT_EQ(qFromLittleEndian<quint32>(d + 2), quint32(bmp.size()));

    const Rect logo = geometry(r.controls.at("PA_LOGO").second);
    const Rect strip = geometry(r.controls.at("PA_INFOFRAME").second);
    // The picture is not scaled, so its size must match the control exactly, to the pixel.
    EXPECT_EQ(width, logo.w);
    EXPECT_EQ(height, logo.h);
    EXPECT_LE(logo.y + logo.h, strip.y + strip.h) << "logo runs out of the info strip";
}

} // namespace
