// What the sensor holds, under a real X server: a person's clicks on COMPARE and its copy
// button, on LINE MONITOR and its pause, clear and save buttons, the keys that open and close
// both, and the close question answered in the real dialog after the window manager's close.
#include "onscreen_fixture.h"
#include "platform/ctrlmarks.h"
#include "platform/toolwin.h"
#include "views/views.h"
#include "xinput.h"

#include <X11/keysym.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <functional>

namespace {

// Clicks and types on the main window and on its two tool windows, COMPARE and LINE MONITOR, and
// checks the effect both in the windows' text and in the simulator's own frames and request log.
// The handles pCompare and pLineMon are tested for being above 0 before a window is used, since
// the windows open only on demand. A tool window is moved clear of the main window before its
// buttons are clicked, because the X server gives a click to whatever lies on top. Modal questions
// are answered either by popup hooks or, for the real dialog, by a timer that runs inside the
// dialog's event loop.
enum { CMP_READ, CMP_PICK, CMP_COPY, CMP_LOAD, CMP_CLOSE };
// Button positions counted from 0, as ToolButtonWidget and GetToolButtonChecked take them; the
// order has to match the buttons in the monitor window.
enum { MON_PAUSE, MON_CLEAR, MON_SAVE, MON_CLOSE };

class SensorStateInputTest : public OnScreenTest
{
protected:
    // A tool window shown beside the main window, where it covers none of its controls.
    static void exposeBeside(int window)
    {
        QWidget *w = ToolWindowWidget(window);
        ASSERT_NE(nullptr, w);
        w->resize(900, 230); // the screen is 1024 high; the main window takes 740 of it
        // With the main window ending near 740, this one starts near 760 and its 230 pixels end
        // near 990, still on the screen.
        w->move(0, PanelWidget(pPA)->window()->frameGeometry().bottom() + 20);
        ASSERT_TRUE(realinput::exposeWindow(w));
    }

    static std::string windowText(int window)
    {
        std::string t;
        GetToolWindowText(window, &t);
        return t;
    }
    static int lines() { return LineMonitorLineCount(); }

    // Counts the RAM reads the simulator received from log index `from` on, leaving out stray
    // entries. A test that notes the log's size first can count just the requests that follow.
    int gets(std::size_t from = 0) const
    {
        const auto log = sim->requestLog();
        int n = 0;
        for (std::size_t i = from; i < log.size(); ++i)
            n += !log[i].stray && log[i].command == CMD_GET_RAM ? 1 : 0;
        return n;
    }

    // Clicks the button of the dialog that comes up modal once it is on screen, from inside the
    // dialog's own event loop. A dialog that never shows its button fails the test instead of
    // hanging it.
    static void answerDialogLater(QMessageBox::StandardButton answer, bool *answered)
    {
        // The timer lives on the heap because this function returns before the dialog exists; each
        // way out of the handler that ends the polling also deletes it. `answered` points into the
        // caller, which therefore has to wait for the answer before it returns.
        auto *timer = new QTimer;
        timer->setInterval(20);
        // Shared with the handler, so the start time outlasts this function.
        auto started = std::make_shared<double>(Timer());
        QObject::connect(timer, &QTimer::timeout, [timer, answer, answered, started] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // No question yet: the next tick looks again, for up to 10 s.
            if (!box) {
                if (Timer() - *started > 10.0) {
                    ADD_FAILURE() << "no question came";
                    timer->deleteLater();
                    timer->stop();
                }
                return;
            }
            // Stopped before the wait and the click below, which both process events; the question
            // is to be handled once.
            timer->stop();
            timer->deleteLater();
            QAbstractButton *b = box->button(answer);
            if (!b || !QTest::qWaitForWindowExposed(box, 5000)) {
                ADD_FAILURE() << "the question has no such button on screen";
                // Rejecting ends the dialog's event loop, so the test goes on to fail instead of
                // blocking.
                box->reject();
                return;
            }
            realinput::slowClick(b);
            *answered = true;
            // A click that did not reach the button must not leave the test hanging.
            QTimer::singleShot(3000, box, [box] {
                // The dialog is the context object of this single shot, so once it is destroyed
                // the handler no longer runs.
                ADD_FAILURE() << "the click did not answer the question";
                box->reject();
            });
        });
        timer->start();
    }
};

TEST_F(SensorStateInputTest, ClicksOnCompareAndOnItsCopyButtonPutTheRamIntoTheEeprom)
{
    // The simulator is started ahead of startOnScreen() so that its EEPROM can be altered before
    // the program runs.
    startSim();
    std::array<std::uint16_t, 15> e0 = sim->eepromFrame(0);
    // One changed word in one frame is what the window later reports as "differ in 1".
    e0[3] = 0;
    sim->setEepromFrame(0, e0);
    startOnScreen();

    realinput::slowClick(widget(pPA, PA_BTNCompare));
    ASSERT_TRUE(realinput::waitUntil([] {
        return pCompare > 0 && windowText(pCompare).find("differ in 1") != std::string::npos;
    })) << (pCompare > 0 ? windowText(pCompare) : "no window");
    exposeBeside(pCompare);

    int asked = 0;
    // Counts and answers in one step: the first question gets 1, which lets the copy go ahead.
    SetPopupHooks({ [&asked](const std::string &, const std::string &) { return ++asked; }, {} });
    realinput::slowClick(ToolButtonWidget(pCompare, CMP_COPY));
    // Read from the simulator itself, so the copy is proven apart from what the window claims.
    ASSERT_TRUE(realinput::waitUntil([this] { return sim->eepromFrame(0) == sim->ramFrame(0); }));
    EXPECT_EQ(1, asked);
    ASSERT_TRUE(realinput::waitUntil(
        [] { return windowText(pCompare).find("RAM and EEPROM agree") != std::string::npos; }));

    realinput::slowClick(ToolButtonWidget(pCompare, CMP_CLOSE));
    EXPECT_TRUE(realinput::waitUntil([] { return !ToolWindowVisible(pCompare); }));
}

TEST_F(SensorStateInputTest, TheMonitorsButtonsPauseClearAndSave)
{
    startOnScreen();
    realinput::slowClick(widget(pPA, PA_BTNMonitor));
    ASSERT_TRUE(realinput::waitUntil([] { return pLineMon > 0 && ToolWindowVisible(pLineMon); }));
    exposeBeside(pLineMon);

    const int before = lines();
    realinput::slowClick(widget(pPA, PA_BTNGet));
    // One GET sends two RAM requests, so four new lines means at least two per request.
    ASSERT_TRUE(realinput::waitUntil([&] { return lines() >= before + 4; }));

    auto pauseDown = [] {
        int down = 0;
        GetToolButtonChecked(pLineMon, MON_PAUSE, &down);
        return down == 1;
    };
    realinput::slowClick(ToolButtonWidget(pLineMon, MON_PAUSE));
    ASSERT_TRUE(realinput::waitUntil(pauseDown));
    const int paused = lines();
    const std::size_t logAt = sim->requestLog().size();
    realinput::slowClick(widget(pPA, PA_BTNGet));
    // The paused monitor cannot show that the GET is over, so the simulator's log has to: two RAM
    // reads since logAt, and the program idle again.
    ASSERT_TRUE(realinput::waitUntil([&] { return gets(logAt) == 2 && stop_flag == 1; }));
    realinput::waitUntil([] { return false; }, 300); // the GET's second frame and its pause
    EXPECT_EQ(paused, lines()) << "a paused monitor records nothing";

    realinput::slowClick(ToolButtonWidget(pLineMon, MON_PAUSE));
    ASSERT_TRUE(realinput::waitUntil([&] { return !pauseDown(); }));
    // Resuming adds a single line that stands for everything missed: 10 lines before the pause's
    // end become 11.
    ASSERT_EQ(paused + 1, lines());
    EXPECT_NE(std::string::npos, LineMonitorLine(lines() - 1).find("line events not recorded"));

    realinput::slowClick(ToolButtonWidget(pLineMon, MON_CLEAR));
    EXPECT_TRUE(realinput::waitUntil([] { return lines() == 0; }));
    realinput::slowClick(widget(pPA, PA_BTNGet));
    ASSERT_TRUE(realinput::waitUntil([&] { return lines() >= 4; }));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("line.txt").toStdString();
    // Only the file dialog is hooked here; the path is captured by copy, so the hook does not
    // depend on the local variable.
    SetPopupHooks({ nullptr, [path](const FileSelectRequest &req, std::string *p) {
                       EXPECT_EQ("TVEXline.txt", req.defaultFile);
                       *p = path;
                       return 2;
                   } });
    realinput::slowClick(ToolButtonWidget(pLineMon, MON_SAVE));
    // rfind with position 0 matches only at the start of the text.
    ASSERT_TRUE(realinput::waitUntil([] { return windowText(pLineMon).rfind("Saved ", 0) == 0; }))
        << windowText(pLineMon);
    long size = 0;
    EXPECT_EQ(1, GetFileInfo(path, &size));
    EXPECT_GT(size, 100);
}

TEST_F(SensorStateInputTest, KeysOpenBothWindowsAndEscapeClosesThem)
{
    startOnScreen();
    realinput::typeChord(widget(pPA, PA_BTNStop), { XK_Alt_L, XK_m });
    ASSERT_TRUE(realinput::waitUntil([] { return pLineMon > 0 && ToolWindowVisible(pLineMon); }));
    EXPECT_EQ(1, LineMonitorOn());
    ASSERT_TRUE(realinput::exposeWindow(ToolWindowWidget(pLineMon)));
    // The key goes to the window's text body, so Escape has to work without a button having the
    // focus.
    realinput::typeKey(ToolBodyWidget(pLineMon), XK_Escape);
    ASSERT_TRUE(realinput::waitUntil([] { return !ToolWindowVisible(pLineMon); }));
    EXPECT_EQ(0, LineMonitorOn()) << "a closed monitor takes the tap off the line";

    realinput::typeChord(widget(pPA, PA_BTNStop), { XK_Alt_L, XK_c });
    // The shortcut alone has to produce a result, not just the window. The EEPROM is left
    // unaltered in this test, so the two memories agree.
    ASSERT_TRUE(realinput::waitUntil([] {
        return pCompare > 0 && ToolWindowVisible(pCompare)
            && windowText(pCompare).find("RAM and EEPROM agree") != std::string::npos;
    }));
    ASSERT_TRUE(realinput::exposeWindow(ToolWindowWidget(pCompare)));
    realinput::typeKey(ToolBodyWidget(pCompare), XK_Escape);
    EXPECT_TRUE(realinput::waitUntil([] { return !ToolWindowVisible(pCompare); }));
}

TEST_F(SensorStateInputTest, AKeyboardEditMarksAndTheCloseQuestionTakesAPersonsAnswer)
{
    startOnScreen();
    SetPopupHooks({}); // the real dialog
    // One step down in the ring changes a single parameter, hence the "1 change not sent" expected
    // below.
    realinput::typeKey(widget(pPara1, PARA1_DROPevalmode), XK_Down);
    ASSERT_TRUE(realinput::waitUntil([] {
        int on = 0;
        GetCtrlMark(pPara1, PARA1_DROPevalmode, &on, nullptr);
        return on == 1;
    }));
    QWidget *mark = CtrlMarkWidget(pPara1, PARA1_DROPevalmode);
    ASSERT_NE(nullptr, mark);
    EXPECT_TRUE(mark->isVisible());
    std::string text;
    GetCtrlVal(pPA, PA_UNSENT, &text);
    EXPECT_EQ("1 change not sent", text);

    bool answered = false;
    // Set up before the close request, because the question blocks in its own event loop once it
    // is open.
    answerDialogLater(QMessageBox::No, &answered);
    realinput::closeWindow(PanelWidget(pPA));
    // The 15 s limit is longer than the helper's 10 s, so a question that never comes is reported
    // by the helper first.
    ASSERT_TRUE(realinput::waitUntil(
        [&] { return answered && !QApplication::activeModalWidget(); }, 15000));
    // Gives a shutdown that wrongly followed the No time to show up.
    realinput::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(IsComOpen(com)) << "no: the program stays";
    EXPECT_TRUE(PanelWidget(pPA)->isVisible());

    // Without this reset the next wait could take the first answer for the second.
    answered = false;
    answerDialogLater(QMessageBox::Yes, &answered);
    realinput::closeWindow(PanelWidget(pPA));
    ASSERT_TRUE(realinput::waitUntil(
        [&] { return answered && !QApplication::activeModalWidget(); }, 15000));
    EXPECT_TRUE(realinput::waitUntil([] { return !IsComOpen(com); })) << "yes: the program ends";
}

} // namespace
