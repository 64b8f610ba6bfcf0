// The main window as a person sees it: nothing lies over a control in any state the program
// reaches, and a window smaller than the panel scrolls instead of cutting the panel off.
#include "missing_device.h"
#include "program_fixture.h"
#include "views/views.h"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QScrollBar>

#include <map>
#include <set>

namespace {

class WindowTest : public ProgramTest
{
protected:
    // Every control widget of the five panels, by widget.
    std::map<QWidget *, std::string> controls() const
    {
        std::map<QWidget *, std::string> out;
        for (int panel : { pPA, pPara1, pPara2, pRec, pCalib })
            for (int id = 1; id < CTRL_COUNT; ++id)
                if (QWidget *w = CtrlWidget(panel, id))
                    out[w] = w->objectName().toStdString();
        return out;
    }

    // The control a widget under the pointer belongs to (its own widget or a child of it).
    static QWidget *ownerOf(QWidget *hit, const std::map<QWidget *, std::string> &all)
    {
        for (QWidget *w = hit; w; w = w->parentWidget())
            if (all.count(w))
                return w;
        return hit;
    }

    // Names the visible controls on which another widget lies, with what lies there. Samples
    // a grid over each control; what the panel finds under a point is what a click there
    // reaches. Decorations are backgrounds and lie under what they frame; a help box that is
    // showing belongs in front of the page it explains.
    std::vector<std::string> covered(const char *state) const
    {
        const auto all = controls();
        QWidget *top = PanelWidget(pPA); // the whole panel, whatever part the window shows
        const std::set<std::string> front = { "PA_HELPTEXT1", "PA_HELPTEXT2" };
        std::vector<std::string> found;
        for (const auto &[w, name] : all) {
            if (!w->isVisibleTo(top) || w->property("kind").toString() == "decoration")
                continue;
            for (int i = 1; i < 8; ++i)
                for (int j = 1; j < 4; ++j) {
                    const QPoint local(w->width() * i / 8, w->height() * j / 4);
                    QWidget *hit = top->childAt(w->mapTo(top, local));
                    QWidget *owner = hit ? ownerOf(hit, all) : nullptr;
                    if (owner == w)
                        continue;
                    const std::string by = !owner ? "nothing"
                        : all.count(owner)        ? all.at(owner)
                                                  : owner->objectName().toStdString();
                    if (front.count(by))
                        continue;
                    found.push_back(std::string(state) + ": " + name + " under " + by);
                    i = 8;
                    break;
                }
        }
        return found;
    }

    static void runBriefly(void (*liveView)())
    {
        QTimer::singleShot(0, [] { stop_flag = 1; });
        liveView();
    }
};

// The analog group's frame, shown after RESET MAX/MIN, was raised over it and took its clicks.
TEST_F(WindowTest, NoControlLiesUnderAnotherInAnyStateTheProgramReaches)
{
    startSim();
    startProgram();
    std::vector<std::string> found;
    auto walk = [&](const char *state) {
        const auto c = covered(state);
        found.insert(found.end(), c.begin(), c.end());
    };
    walk("start");
    parameter[14] = 4; // the analog group shown
    SetPanelValues();
    ASSERT_TRUE(isVisible(pPA, PA_ButtonReset));
    walk("analog group");
    runBriefly(PushRUN);
    walk("after RUN");
    runBriefly(PushVIDEO);
    walk("after VIDEO");
    SetCtrlAttribute(pCalib, CALIB_WriteXFLASH, ATTR_VISIBLE, 1); // the service code
    for (int page : { pPara2, pRec, pCalib, pPara1 }) {
        ShowPage(page);
        walk(PanelWidget(page)->objectName().toLocal8Bit().constData());
    }
    // A help box over a page, and the page switched under it: the box stays in front.
    SetCtrlAttribute(pPA, PA_HELPTEXT1, ATTR_LEFT, 120);
    SetCtrlAttribute(pPA, PA_HELPTEXT1, ATTR_TOP, 150);
    SetCtrlAttribute(pPA, PA_HELPTEXT1, ATTR_VISIBLE, 1);
    walk("help box over PARA1");
    ShowPage(pPara2);
    walk("help box, then PARA2");
    parameter[14] = 0;
    SetPanelValues();
    walk("analog group hidden");
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// At 1366 x 768 or a scale factor of 1.5 the fixed-size window was larger than the screen and its
// bottom (status line, COM port) was cut off.
TEST_F(WindowTest, ASmallWindowScrollsAndALargeOneKeepsThePanelInItsCorner)
{
    startProgram({ { missingDevice(), "missing" } });
    QWidget *panel = PanelWidget(pPA);
    auto *window = qobject_cast<QAbstractScrollArea *>(panel->window());
    ASSERT_NE(nullptr, window);
    const QSize panelSize = panel->size();
    ASSERT_EQ(QSize(1010, 740), panelSize);
    // The offscreen screen is smaller than the panel, as a laptop's is.
    const QSize screen = window->screen()->availableGeometry().size();
    ASSERT_TRUE(screen.width() < panelSize.width() || screen.height() < panelSize.height());
    EXPECT_LE(window->width(), screen.width()) << "the window starts within the screen";
    EXPECT_LE(window->height(), screen.height());

    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    auto rectOf = [](int control) {
        int top = 0, left = 0, height = 0, width = 0;
        GetCtrlBoundingRect(pPA, control, &top, &left, &height, &width);
        return QRect(left, top, width, height);
    };
    const QRect status = rectOf(PA_STATUS), comRing = rectOf(PA_DropDCom);

    window->resize(700, 450);
    settle();
    EXPECT_TRUE(window->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(window->verticalScrollBar()->isVisible());
    EXPECT_EQ(panelSize, panel->size()) << "the panel keeps its size";
    EXPECT_EQ(status, rectOf(PA_STATUS)) << "and its coordinates";
    // Scrolled to the end, the bottom of the panel is in view.
    window->horizontalScrollBar()->setValue(window->horizontalScrollBar()->maximum());
    window->verticalScrollBar()->setValue(window->verticalScrollBar()->maximum());
    settle();
    const QRect view = window->viewport()->rect();
    for (int control : { PA_STATUS, PA_DropDCom }) {
        QWidget *w = widget(pPA, control);
        const QRect inView(w->mapTo(window->viewport(), QPoint(0, 0)), w->size());
        EXPECT_TRUE(view.intersects(inView)) << w->objectName().toStdString();
        EXPECT_GE(view.bottom(), inView.bottom()) << w->objectName().toStdString();
    }

    window->resize(1400, 1000);
    settle();
    EXPECT_FALSE(window->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(window->verticalScrollBar()->isVisible());
    EXPECT_EQ(QPoint(0, 0), panel->mapTo(window, QPoint(0, 0))) << "the panel at its place";
    EXPECT_EQ(status, rectOf(PA_STATUS));
    EXPECT_EQ(comRing, rectOf(PA_DropDCom));
}

} // namespace

namespace {

// The CCD-OPERATION switch cut its text to "ALOG-DIGITAL-CONV.-MO", and BINARY and ZOOM said
// nothing of what they do.
TEST_F(WindowTest, SwitchTextsFitWholeAndTheGraphTogglesExplainThemselves)
{
    for (tvsim::Model model : { tvsim::Model::M1, tvsim::Model::M2 }) {
        SCOPED_TRACE(tvsim::modelInfo(model).name);
        tvsim::SimConfig cfg;
        cfg.model = model;
        startSim(cfg);
        startProgram();
        auto *sw = qobject_cast<QPushButton *>(widget(pPara2, PARA2_BINSWopmode));
        ASSERT_NE(nullptr, sw);
        for (int on : { 0, 1 }) {
            SetCtrlVal(pPara2, PARA2_BINSWopmode, on);
            const QString text = sw->text();
            EXPECT_GT(text.size(), 10);
            EXPECT_LE(sw->sizeHint().width(), sw->width()) << text.toStdString();
        }
        for (int control : { PA_TOGGButtonRaw, PA_TOGGButtonZoom })
            EXPECT_GT(widget(pPA, control)->toolTip().size(), 30)
                << widget(pPA, control)->objectName().toStdString();
        TearDown();
    }
}

} // namespace
