// A person's clicks on GET, RESET and SEND while RUN runs, and on the threshold SAVE, under a
// real X server: the nested exchange's reply is never drawn and only confirmed data is taken.
#include "onscreen_fixture.h"
#include "views/views.h"
#include "xinput.h"

#include <QComboBox>
#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace {

// Starts the program against a simulated sensor and supplies a timer-driven click that lands while
// a RUN loop is still busy.
class LinkInputTest : public OnScreenTest
{
protected:
    void startOnScreen(tvsim::SimConfig cfg = {})
    {
        startSim(cfg);
        // The simulator must exist before its frame can be edited, and the edit precedes the
        // on-screen start so that the Reset case finds its button.
        std::array<std::uint16_t, 15> f0 = sim->ramFrame(0);
        f0[11] = 2; // an analog-output mode that shows RESET MAX/MIN
        sim->setRamFrame(0, f0);
        OnScreenTest::startOnScreen();
    }

    // Runs `act` once, from inside the running loop's event processing, as soon as `ready`.
    static void once(std::function<bool()> ready, std::function<void()> act)
    {
        // Owned by the application: a timer whose moment never came goes with it.
        auto *timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(2);
        QObject::connect(timer, &QTimer::timeout, [timer, ready, act] {
            if (!ready())
                return;
            // Stopping comes before act() because act processes events itself; a timer still
            // running would fire again inside it and repeat the click.
            timer->stop();
            timer->deleteLater();
            act();
        });
        timer->start();
    }

    // RUN counts as over only when the flag is 1 and its button is usable again.
    static bool runIdle() { return stop_flag == 1 && !isDimmed(pPA, PA_BTNRun); }
};

struct Nested
{
    const char *name;
    int control;
    // True when at least five more requests must follow the click; Get is the one case where RUN
    // ends instead.
    bool runGoesOn;
    // The text the status line must still show once RUN is idle.
    const char *status;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const Nested &c, std::ostream *os) { *os << c.name; }

const Nested nested[] = {
    { "Get", PA_BTNGet, false, "Timeout RS232-Line!" },
    { "Reset", PA_ButtonReset, true, "Reset of analog-output Max/Min OK!" },
    { "Send", PA_BTNSend, true, "Parameter-frames sent and verified! - Line Ok!" },
};

class NestedClickTest : public LinkInputTest, public ::testing::WithParamInterface<Nested>
{
};

TEST_P(NestedClickTest, AClickDuringRunDrawsNoReplyOfItsOwn)
{
    const Nested &c = GetParam();
    tvsim::SimConfig cfg;
    cfg.pace = true;
    startOnScreen(cfg);
    const std::uint16_t setpoint = sim->ramFrame(0)[6];
    // Stays -1 until the click has been made, so the wait below cannot end on the idle state
    // before RUN starts.
    int atClick = -1;
    once([this] { return rawRequests() >= 4; },
        [&] {
            realinput::slowClick(widget(pPA, c.control));
            // Read after the click returns, so requests sent during it do not count as RUN going
            // on. With 6 here, STOP is clicked once 11 are reached; in the Get case that moment
            // must not come.
            atClick = rawRequests();
            once([&, this] { return rawRequests() >= atClick + 5; },
                [] { realinput::slowClick(widget(pPA, PA_BTNStop)); });
        });
    // Both clicks are armed before this one, since they have to fire while RUN's loop is
    // processing events.
    realinput::slowClick(widget(pPA, PA_BTNRun));
    ASSERT_TRUE(realinput::waitUntil([&] { return atClick >= 0 && runIdle(); }, 8000));
    EXPECT_EQ(c.runGoesOn, rawRequests() >= atClick + 5) << "RUN went on after the click";
    EXPECT_EQ(c.status, [] {
        std::string s;
        GetCtrlVal(pPA, PA_STATUS, &s);
        return s;
    }());

    int drawn = 0;
    for (int k = 0; k < 100; ++k) {
        // Each point takes six doubles, so point 3 starts at element 18. A point whose six values
        // are all zero counts as not drawn.
        const double *p = arrayNORM + 6 * k;
        if (std::none_of(p, p + 6, [](double v) { return v != 0.0; }))
            continue;
        ++drawn;
        // A reply of the nested exchange drawn as a sample would put other values into these two
        // places.
        EXPECT_EQ(setpoint, p[2]) << "point " << k;
        EXPECT_EQ(double(Mvalue), p[3]) << "point " << k << ": the object holds still";
    }
    // Without a minimum the loop above would pass on an empty array.
    EXPECT_GE(drawn, 3);
    EXPECT_EQ(setpoint, parameter[9]);
}

// The generator's result becomes the test name suffix, so names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Buttons, NestedClickTest, ::testing::ValuesIn(nested),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LinkInputTest, SaveClickedWhileTheSaveReplyIsLostKeepsThePreviousCurve)
{
    startOnScreen();
    ShowPage(pPara2);
    auto *ring = qobject_cast<QComboBox *>(widget(pPara2, PARA2_DROPvthdmode));
    ASSERT_NE(nullptr, ring);
    SetCtrlVal(pPara2, PARA2_DROPvthdmode, 1); // AUTO
    // The callback is called by hand to deliver the commit that goes with the choice of AUTO; the
    // next check proves SAVE became usable.
    CC_DROPvthdmode(pPara2, PARA2_DROPvthdmode, EV_COMMIT, nullptr, 0, 0);
    ASSERT_FALSE(isDimmed(pPara2, PARA2_CBTNSaveThreshold));
    int asked = 0;
    // The first question is answered with 1, which is yes, and the same counter shows whether a
    // second one was asked.
    SetPopupHooks({ [&asked](const std::string &, const std::string &) { return ++asked; }, {} });
    std::vector<std::uint16_t> previous(thdArrayEE, thdArrayEE + 256);
    const std::uint16_t percent = parameter[19];
    tvsim::Faults lose;
    lose.onlyCommand = CMD_SAVE_AUTOTHD;
    // With 1 every matching exchange is hit, while commands other than the save are left alone.
    lose.dropEveryNth = 1;
    sim->setFaults(lose);
    // Marks the end of the log so far, so that requests from the start-up are not counted below.
    const std::size_t before = sim->requestLog().size();

    realinput::slowClick(widget(pPara2, PARA2_CBTNSaveThreshold));
    ASSERT_TRUE(realinput::waitUntil([&] {
        std::string s;
        GetCtrlVal(pPA, PA_STATUS, &s);
        return s == "No confirmation of the threshold save - previous curve kept!";
    }));
    EXPECT_EQ(1, asked) << "one click asks once";
    EXPECT_EQ(previous, std::vector<std::uint16_t>(thdArrayEE, thdArrayEE + 256));
    EXPECT_EQ(percent, parameter[19]);
    int saves = 0;
    const auto log = sim->requestLog();
    for (std::size_t i = before; i < log.size(); ++i)
        saves += !log[i].stray && log[i].command == CMD_SAVE_AUTOTHD ? 1 : 0;
    // The save is sent once and not repeated after its reply is lost.
    EXPECT_EQ(1, saves);
}

// Regression: with frame 0 unanswered and frame 1 answered, GET read "Parameter-frame received!
// - Line Ok!" and took frame 1 beside a stale frame 0.
TEST_F(LinkInputTest, GetClickedWhileFrameZeroIsLostTakesNeitherFrame)
{
    startOnScreen();
    std::array<std::uint16_t, 15> f1 = sim->ramFrame(1);
    // Makes a wrongly taken frame 1 visible: without the difference, the word comparison below
    // would pass even if GET had stored it.
    f1[0] = std::uint16_t(f1[0] + 7); // the sensor's frame 1 now differs from the program's
    sim->setRamFrame(1, f1);
    const std::vector<std::uint16_t> set(parameter, parameter + 34);
    tvsim::Faults lost;
    lost.silent = true;
    lost.onlyCommand = CMD_GET_RAM;
    // Only the request for frame 0 goes unanswered; frame 1 would still be answered if GET asked
    // for it.
    lost.onlyArgument = 0;
    sim->setFaults(lost);
    const std::size_t before = sim->requestLog().size();

    realinput::slowClick(widget(pPA, PA_BTNGet));
    ASSERT_TRUE(realinput::waitUntil([] {
        std::string s;
        GetCtrlVal(pPA, PA_STATUS, &s);
        return s == "Timeout-RS-232... para0 did not come - no frame taken!";
    }));
    // Words 0 to 2 are left out of the comparison.
    for (int k = 3; k < 34; ++k)
        EXPECT_EQ(set[k], parameter[k]) << "word " << k;
    int gets = 0;
    const auto log = sim->requestLog();
    for (std::size_t i = before; i < log.size(); ++i)
        gets += !log[i].stray && log[i].command == CMD_GET_RAM ? 1 : 0;
    EXPECT_EQ(1, gets) << "frame 1 is not asked for";
}

} // namespace
