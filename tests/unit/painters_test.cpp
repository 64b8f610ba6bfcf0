// The drawing shortcuts draw what stock QCustomPlot and QLineEdit draw. Two main panels are
// loaded, one drawing with every shortcut and one with none; each step of one table is done on
// both and the screens compared, control by control. The steps follow one another on the same
// panels, so that the shortcuts' kept pictures and partial repaints are what is compared. The
// same program runs again at a device pixel ratio of 2 (QT_SCALE_FACTOR=2).
#include "platform/paint/shortcuts.h"
#include "platform/panels.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

int ignoreCtrl(CTRL_CALLBACK_ARGS)
{
    (void)panel, (void)control, (void)event, (void)callbackData, (void)eventData1, (void)eventData2;
    return 0;
}
int ignorePanel(PANEL_CALLBACK_ARGS)
{
    (void)panel, (void)event, (void)callbackData, (void)eventData1, (void)eventData2;
    return 0;
}

// The queued redraws and the repaints they ask for.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What the screen shows of a control: the window's own picture, as the repaints left it, in
// device pixels. Read from the window's store: the screen's grab of a window at a device pixel
// ratio of 2 covers only the first quarter of it.
QImage onScreen(QWidget *w)
{
    QWidget *win = w->window();
    const QImage *store = win->backingStore()
        ? dynamic_cast<const QImage *>(win->backingStore()->paintDevice())
        : nullptr;
    const qreal dpr = win->devicePixelRatioF();
    const QPoint at = w->mapTo(win, QPoint(0, 0));
    if (!store || store->size() != (QSizeF(win->size()) * dpr).toSize()) {
        ADD_FAILURE() << "no picture of the whole window";
        return {};
    }
    if (!win->rect().contains(QRect(at, w->size()))) {
        ADD_FAILURE() << qPrintable(w->objectName()) << " lies outside its window";
        return {};
    }
    return store->copy(QRectF(QPointF(at) * dpr, QSizeF(w->size()) * dpr).toRect())
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels two pictures differ in (all of them when the sizes differ). The graphs draw
// without antialiasing: the same pixels are asked for, not nearly the same.
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return a.width() * a.height() + b.width() * b.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class Painters : public ::testing::Test
{
protected:
    std::vector<std::string> names;
    std::vector<CtrlCallbackEntry> ctrls;
    std::vector<PanelCallbackEntry> panelTable;
    int ours = 0, stock = 0;

    void SetUp() override
    {
        ASSERT_TRUE(panelsvc::paint::ShortcutsBuiltIn());
        QFile f(QCoreApplication::applicationDirPath() + "/T-VEX-MR-RazavI303.uir");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        std::set<std::string> unique;
        auto it
            = QRegularExpression("name=\"callback\"[^>]*><string>(\\w+)</string>").globalMatch(xml);
        while (it.hasNext())
            unique.insert(it.next().captured(1).toStdString());
        names.assign(unique.begin(), unique.end());
        for (const std::string &n : names) {
            if (n == "CC_PANEL")
                panelTable.push_back({ n.c_str(), ignorePanel });
            else
                ctrls.push_back({ n.c_str(), ignoreCtrl });
        }
        ctrls.push_back({ nullptr, nullptr });
        panelTable.push_back({ nullptr, nullptr });
        SetCallbackTables(ctrls.data(), panelTable.data());
        ASSERT_TRUE(panelsvc::paint::SetStockDrawing(nullptr));
        ours = LoadPanel(0, "T-VEX-MR-RazavI303.uir", PA);
        ASSERT_TRUE(panelsvc::paint::SetStockDrawing("1"));
        stock = LoadPanel(0, "T-VEX-MR-RazavI303.uir", PA);
        panelsvc::paint::SetStockDrawing(nullptr);
        ASSERT_GT(ours, 0);
        ASSERT_GT(stock, 0);
        ASSERT_TRUE(showWhole(ours));
        ASSERT_TRUE(showWhole(stock));
    }
    void TearDown() override
    {
        for (int h : { ours, stock })
            if (h > 0)
                DiscardPanel(h);
        SetCallbackTables(nullptr, nullptr);
        panelsvc::paint::SetStockDrawing(nullptr);
    }
    static bool showWhole(int panel)
    {
        QWidget *win = PanelWidget(panel)->window();
        win->resize(PanelWidget(panel)->size());
        DisplayPanel(panel);
        const bool exposed = QTest::qWaitForWindowExposed(win);
        settle();
        return exposed;
    }
    // What the stock panel does, it does without shortcuts: a display takes its painter at its
    // first value.
    void onStock(const std::function<void(int)> &act)
    {
        panelsvc::paint::SetStockDrawing("1");
        act(stock);
        panelsvc::paint::SetStockDrawing(nullptr);
    }
};

// One step of the table: what is done on a panel, and the control whose picture is compared.
struct Step
{
    std::string what;
    int control;
    std::function<void(int)> act;
};

void showOnly(int panel, int graph)
{
    for (const int g : { PA_VIDEOGRAPH, PA_ROLLGRAPH })
        SetCtrlAttribute(panel, g, ATTR_VISIBLE, g == graph);
}

std::vector<Step> displaySteps()
{
    struct Look
    {
        int control;
        double value;
        int attr, attrValue;      // a look set before the value; -1: as the resource has it
        Qt::Alignment align = {}; // set before the display's first value
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, centre = Qt::AlignCenter;
    const Look looks[] = {
        { PA_MVALUE_MM, 0.5, -1, 0 },
        { PA_MVALUE_MM, 32.768, -1, 0 },
        { PA_MVALUE_MM, -4.5, ATTR_TEXT_BGCOLOR, 0x008000 },
        { PA_MVALUE_MM, 1234.567, ATTR_TEXT_BGCOLOR, 0xFF0000 },
        { PA_MVALUE_MM, 0.25, ATTR_TEXT_BGCOLOR, 0x008000 }, // a colour shown before
        { PA_MVALUE_MM, 1e15, ATTR_TEXT_BGCOLOR, 0xFF0000 }, // too long: the line edit's own
        { PA_MVALUE_MM, 3.5, ATTR_TEXT_BGCOLOR, 0x008000 },
        { PA_MVALUE, 2047, ATTR_TEXT_BGCOLOR, 0xFF0000 },
        { PA_MVALUE, 4095, ATTR_TEXT_COLOR, 0x0000FF },
        { PA_EDGELEFT, 7, -1, 0 },
        { PA_EDGELEFT, 1023, ATTR_TEXT_BOLD, 1 },
        { PA_EDGELEFT, 11, ATTR_DIMMED, 1 },
        { PA_ANAMIN, std::nan(""), -1, 0 },
        { PA_ANAMIN, -std::numeric_limits<double>::infinity(), -1, 0 },
        { PA_STATUS, 42, ATTR_TEXT_BOLD, 1 },
        { PA_STATUS, -43, ATTR_TEXT_BOLD, 0 },
        { PA_EDGERIGHT, 1, -1, 0, left },
        { PA_EDGERIGHT, -10.0, ATTR_TEXT_BGCOLOR, 0x008000 },
        { PA_TOLUP_MM, 7, -1, 0, centre },
        { PA_TOLUP_MM, 1234, ATTR_TEXT_BGCOLOR, 0xFF0000 },
    };
    std::vector<Step> steps;
    for (const Look &l : looks)
        steps.push_back({ "display " + std::to_string(l.control) + " shows "
                + std::to_string(l.value),
            l.control, [l](int panel) {
                SetCtrlAttribute(panel, l.control, ATTR_VISIBLE, 1);
                if (l.attr >= 0)
                    SetCtrlAttribute(panel, l.control, l.attr, l.attrValue);
                if (l.align)
                    qobject_cast<QLineEdit *>(CtrlWidget(panel, l.control))->setAlignment(l.align);
                SetCtrlVal(panel, l.control, l.value);
            } });
    // A text of its own, then a number again.
    steps.push_back({ "display with a text", PA_MVALUE,
        [](int panel) { SetCtrlVal(panel, PA_MVALUE, "no edge"); } });
    steps.push_back({ "display with a number after a text", PA_MVALUE,
        [](int panel) { SetCtrlVal(panel, PA_MVALUE, 12.0); } });
    return steps;
}

std::vector<Step> graphSteps()
{
    std::vector<Step> steps;
    // Bars with edges at every fraction of a pixel, one outlined in another colour, a sliver.
    steps.push_back({ "bars", PA_BARGRAPH, [](int panel) {
                         SetAxisScalingMode(panel, PA_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1000);
                         DeleteGraphPlot(panel, PA_BARGRAPH, -1);
                         for (int i = 0; i < 6; ++i)
                             PlotRectangle(panel, PA_BARGRAPH, 37.3 + 151.7 * i, 0.05 + 0.013 * i,
                                 101.9 + 151.7 * i, 0.4 + 0.09 * i, 0xFF0000, 0xFF0000);
                         PlotRectangle(panel, PA_BARGRAPH, 500, 0.5, 700, 0.9, 0x0000FF, 0x00FF00);
                         PlotRectangle(panel, PA_BARGRAPH, 810, 0.1, 810.2, 0.9, 0, 0);
                     } });
    steps.push_back({ "bars moved", PA_BARGRAPH, [](int panel) {
                         DeleteGraphPlot(panel, PA_BARGRAPH, -1);
                         PlotRectangle(
                             panel, PA_BARGRAPH, 120.4, 0.25, 330.6, 1.0, 0xFF0000, 0xFF0000);
                         PlotRectangle(panel, PA_BARGRAPH, 400, 0.0, 600, 0.35, 0x00FF00, 0x00FF00);
                     } });
    // Cursors wherever they fall between pixels, at and past the axis rect's ends, over a bar.
    const double xs[] = { 500, 500.3, 500.5, 500.8, 450.3, 300, 0, 1000, -1, 1001, -5, 1003 };
    int cursor = 0;
    for (const double x : xs) {
        const int which = 1 + cursor++ % 3;
        steps.push_back(
            { "cursor " + std::to_string(which) + " at " + std::to_string(x), PA_BARGRAPH,
                [which, x](int panel) { SetGraphCursor(panel, PA_BARGRAPH, which, x, 0); } });
    }
    // The video graph's lines, thin and thick.
    steps.push_back({ "video lines", PA_VIDEOGRAPH, [](int panel) {
                         showOnly(panel, PA_VIDEOGRAPH);
                         const double x[4] = { 0, 300.5, 700.25, 1000 };
                         const double y[4] = { 100, 900, 450.5, 1020 };
                         DeleteGraphPlot(panel, PA_VIDEOGRAPH, -1);
                         PlotXY(panel, PA_VIDEOGRAPH, x, y, 4, VAL_THICK_LINE, 0xFF0000);
                         PlotXY(panel, PA_VIDEOGRAPH, x, y + 1, 3, VAL_THIN_LINE, 0x008000);
                         SetGraphCursor(panel, PA_VIDEOGRAPH, 1, 512.5, 0);
                     } });
    // The left axis moved: a range whose labels take another margin is drawn whole, the others
    // move the axis alone; labels of every width, negative, with decimals and an exponent.
    struct Move
    {
        double lo, hi;
    };
    const Move moves[] = { { 472, 660 }, { 480.5, 668.25 }, { 400, 600 }, { 401, 601 },
        { 850, 1100 }, { 851, 1099 }, { -30, 80 }, { -45.5, 64.5 }, { -1060, -890 },
        { -1000, -800 }, { 0.1, 0.37 }, { 0.12, 0.39 }, { 1.0e6, 1.3e6 }, { 1.05e6, 1.35e6 } };
    for (const int graph : { PA_VIDEOGRAPH, PA_ROLLGRAPH })
        for (const Move &m : moves)
            steps.push_back({ "left axis of " + std::to_string(graph) + " from "
                    + std::to_string(m.lo) + " to " + std::to_string(m.hi),
                graph, [graph, m](int panel) {
                    showOnly(panel, graph);
                    SetAxisScalingMode(panel, graph, VAL_LEFT_YAXIS, VAL_MANUAL, m.lo, m.hi);
                } });
    // The strip chart's traces and its dotted grid: three traces, points far off the range and
    // missing ones, scrolling by a few points at a time, and a zoom that moves the grid.
    steps.push_back({ "strip chart traces", PA_ROLLGRAPH, [](int panel) {
                         showOnly(panel, PA_ROLLGRAPH);
                         SetAxisScalingMode(
                             panel, PA_ROLLGRAPH, VAL_LEFT_YAXIS, VAL_MANUAL, 0, 1024);
                         SetCtrlAttribute(panel, PA_ROLLGRAPH, ATTR_NUM_TRACES, 3);
                         SetCtrlAttribute(panel, PA_ROLLGRAPH, ATTR_POINTS_PER_SCREEN, 120);
                         SetTraceAttribute(panel, PA_ROLLGRAPH, 2, ATTR_TRACE_COLOR, 0x0000FF);
                         SetTraceAttribute(panel, PA_ROLLGRAPH, 3, ATTR_TRACE_COLOR, 0x008000);
                         ClearStripChart(panel, PA_ROLLGRAPH);
                         std::vector<double> v;
                         for (int i = 0; i < 90; ++i) {
                             v.push_back(512 + 400 * std::sin(i / 7.0));
                             v.push_back(i % 17 == 0 ? 1e6 : 300 + 7.3 * i);
                             v.push_back(i % 23 == 5 ? std::nan("") : 800 - (i % 9) * 40.5);
                         }
                         PlotStripChart(panel, PA_ROLLGRAPH, v.data(), int(v.size()), 0, 0);
                     } });
    for (int frame = 0; frame < 4; ++frame)
        steps.push_back({ "strip chart scrolled, frame " + std::to_string(frame), PA_ROLLGRAPH,
            [frame](int panel) {
                std::vector<double> v;
                for (int i = 0; i < 5; ++i) {
                    const int k = 90 + frame * 5 + i;
                    v.push_back(512 + 400 * std::sin(k / 7.0));
                    v.push_back(-5e5 + k);
                    v.push_back(600 + (k % 4) * 100.25);
                }
                PlotStripChart(panel, PA_ROLLGRAPH, v.data(), int(v.size()), 0, 0);
                SetAxisScalingMode(panel, PA_ROLLGRAPH, VAL_LEFT_YAXIS, VAL_MANUAL,
                    100 + 37.5 * frame, 900 + 37.5 * frame);
            } });
    steps.push_back({ "strip chart with one trace", PA_ROLLGRAPH, [](int panel) {
                         SetCtrlAttribute(panel, PA_ROLLGRAPH, ATTR_NUM_TRACES, 1);
                         SetCtrlAttribute(panel, PA_ROLLGRAPH, ATTR_POINTS_PER_SCREEN, 101);
                     } });
    return steps;
}

// Ours are done and taken first, then the stock panel's: a plain control's change of look makes
// the displays take their pictures anew, and ours would not show the looks they keep.
TEST_F(Painters, EachStepShowsWhatStockDrawingShows)
{
    std::vector<Step> steps = displaySteps();
    for (Step &s : graphSteps())
        steps.push_back(std::move(s));
    std::vector<QImage> shown;
    for (const Step &s : steps) {
        s.act(ours);
        settle();
        shown.push_back(onScreen(CtrlWidget(ours, s.control)));
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        SCOPED_TRACE(s.what);
        onStock(s.act);
        settle();
        const QImage plain = onScreen(CtrlWidget(stock, s.control));
        EXPECT_EQ(0, differingPixels(shown[i], plain));
    }
}

// The switch: a list of names switches those off, 1 or all every one, nothing none; a name not
// known is refused, and the names known beside it are switched off all the same.
TEST(DrawShortcuts, TheSwitchNamesWhatItSwitchesOff)
{
    using panelsvc::paint::Shortcut;
    struct Case
    {
        const char *value;
        bool known;
        std::set<std::string> off;
    };
    const std::set<std::string> all { "repaint", "displays" };
    const Case cases[] = { { nullptr, true, {} }, { "", true, {} }, { "0", true, {} },
        { "1", true, all }, { "all", true, all }, { "displays", true, { "displays" } },
        { "displays,repaint", true, all }, { "repaint,nonsense", false, { "repaint" } },
        { "yes", false, {} } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        EXPECT_EQ(c.known, panelsvc::paint::SetStockDrawing(c.value));
        std::set<std::string> off;
        for (int i = 0; i < panelsvc::paint::kShortcutCount; ++i)
            if (!panelsvc::paint::ShortcutOn(Shortcut(i)))
                off.insert(panelsvc::paint::ShortcutName(Shortcut(i)));
        EXPECT_EQ(c.off, off);
    }
    panelsvc::paint::SetStockDrawing(nullptr);
}

} // namespace
