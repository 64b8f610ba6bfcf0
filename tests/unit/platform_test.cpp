// The platform layer on its own, linked with nothing above it: the event pump with the hooks a
// service gives it, deferred calls, and panels bound through the tables a caller hands over.
#include "platform/panels.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::vector<std::string> order; // what ran, in order

void drainEvents()
{
    SetEventPumpHooks({});
    for (int i = 0; i < 3; ++i)
        ProcessSystemEvents();
    order.clear();
}

TEST(EventPump, RunsPendingEventsBeforeTheNotificationsThatAreDue)
{
    drainEvents();
    SetEventPumpHooks({ [] { order.push_back("deliver"); }, nullptr });
    PostDelayedCall(0, [] { order.push_back("event"); });
    ProcessSystemEvents();
    SetEventPumpHooks({});
    EXPECT_EQ((std::vector<std::string> { "event", "deliver" }), order);
}

TEST(EventPump, SleepsThroughTheFrameStillArrivingThenDelivers)
{
    drainEvents();
    SetEventPumpHooks({ [] { order.push_back("deliver"); }, [] { return 0.02; } });
    const double t0 = Timer();
    ProcessSystemEvents();
    const double slept = Timer() - t0;
    SetEventPumpHooks({});
    EXPECT_GE(slept, 0.019) << "one sleep for the rest of the frame, not a wake-up per byte";
    EXPECT_EQ(std::vector<std::string> { "deliver" }, order);
}

TEST(EventPump, DelayedCallEndsTheLoopWithItsCode)
{
    const double t0 = Timer();
    PostDelayedCall(30, [] { QuitUserInterface(7); });
    EXPECT_EQ(7, RunUserInterface());
    EXPECT_GE(Timer() - t0, 0.029);
}

// Every callback name of the panel resource, bound to one function that notes its events.
struct Seen
{
    int panel, control, event;
};
std::vector<Seen> seen;
int noteCtrl(CTRL_CALLBACK_ARGS)
{
    (void)callbackData, (void)eventData1, (void)eventData2;
    seen.push_back({ panel, control, event });
    return 0;
}
int notePanel(PANEL_CALLBACK_ARGS)
{
    (void)callbackData, (void)eventData1, (void)eventData2;
    seen.push_back({ panel, 0, event });
    return 0;
}

class PlatformPanels : public ::testing::Test
{
protected:
    std::vector<std::string> names;
    std::vector<CtrlCallbackEntry> ctrls;
    std::vector<PanelCallbackEntry> panels;
    int handles[5] = {};

    void SetUp() override
    {
        QFile f(QCoreApplication::applicationDirPath() + "/" + "T-VEX-MR-RazavI303.uir");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        std::set<std::string> unique;
        auto it
            = QRegularExpression("name=\"callback\"[^>]*><string>(\\w+)</string>").globalMatch(xml);
        while (it.hasNext())
            unique.insert(it.next().captured(1).toStdString());
        names.assign(unique.begin(), unique.end());
        ASSERT_GT(names.size(), 10u);
    }
    void TearDown() override
    {
        for (int h : handles)
            if (h > 0)
                DiscardPanel(h);
        SetCallbackTables(nullptr, nullptr);
    }
    // Hands over tables of every name but `leaveOut`.
    void handTables(const std::string &leaveOut = "")
    {
        ctrls.clear();
        panels.clear();
        for (const std::string &n : names) {
            if (n == leaveOut)
                continue;
            if (n == "CC_PANEL")
                panels.push_back({ n.c_str(), notePanel });
            else
                ctrls.push_back({ n.c_str(), noteCtrl });
        }
        ctrls.push_back({ nullptr, nullptr });
        panels.push_back({ nullptr, nullptr });
        SetCallbackTables(ctrls.data(), panels.data());
    }
    int load(int slot, int parent, int resId)
    {
        return handles[slot] = LoadPanel(parent, "T-VEX-MR-RazavI303.uir", resId);
    }
};

TEST_F(PlatformPanels, ACallbackMissingFromTheTablesFailsTheLoad)
{
    SetCallbackTables(nullptr, nullptr);
    EXPECT_LT(load(0, 0, PA), 0) << "no tables handed over";
    handTables("CC_BTNRun");
    EXPECT_LT(load(0, 0, PA), 0);
    handTables();
    ASSERT_GT(load(0, 0, PA), 0);
    EXPECT_EQ("CC_BTNRun", CtrlCallbackName(handles[0], PA_BTNRun));
    const int children[] = { PARA1, PARA2, REC, CALIB };
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(load(i + 1, handles[0], children[i]), 0) << "panel " << children[i];
}

TEST_F(PlatformPanels, EventsReachTheHandedTables)
{
    handTables();
    ASSERT_GT(load(0, 0, PA), 0);
    seen.clear();
    PanelWidget(handles[0])->close(); // the close is refused and becomes the panel's event
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(EV_CLOSE, seen[0].event);
    EXPECT_EQ(0, seen[0].control);
}

TEST_F(PlatformPanels, SavePanelImageWritesWhatThePanelShows)
{
    handTables();
    ASSERT_GT(load(0, 0, PA), 0);
    DisplayPanel(handles[0]);
    QTemporaryDir dir;
    const std::string file = dir.filePath("pa.png").toStdString();
    ASSERT_EQ(0, SavePanelImage(handles[0], file));
    const QImage image(QString::fromStdString(file));
    EXPECT_EQ(PanelWidget(handles[0])->size(), image.size());
    EXPECT_EQ(
        UIE_WRITE_FAILED, SavePanelImage(handles[0], dir.filePath("no/such/pa.png").toStdString()));
    EXPECT_EQ(UIE_BAD_HANDLE, SavePanelImage(handles[0] + 100, file));
}

} // namespace
