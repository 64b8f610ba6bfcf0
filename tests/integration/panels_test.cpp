// Panel services on the real panel resource: event numbering, values, texts, popups, files.
#include "missing_device.h"
#include "program_fixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fstream>

namespace {

// Sends real mouse and key events to the panels of the running program and compares the panel,
// control and event number triples that come back. The fixture's observer appends each triple to
// one list in order of arrival, and the tests clear that list between steps and filter it by
// control. Other tests set values, texts and popup hooks directly and read them back through the
// same panel calls. The tests after the fixture's own need no running program: they work on files
// in temporary folders, and the last one loads an altered copy of the panel resource.
struct Seen
{
    int panel, control, event;
    bool operator==(const Seen &o) const
    {
        return panel == o.panel && control == o.control && event == o.event;
    }
};

class PanelsTest : public ProgramTest
{
protected:
    std::vector<Seen> seen;
    // The observer is installed after startProgram, so events raised during start-up are not in
    // the list and a test begins with it empty.
    void SetUp() override
    {
        startProgram({ { missingDevice(), "missing" } });
        SetEventObserver([this](int p, int c, int e) { seen.push_back({ p, c, e }); });
    }
    // The observer holds a pointer to this fixture, so it is taken out before the base class shuts
    // the program down; events raised while the panels go away then no longer touch the list.
    void TearDown() override
    {
        SetEventObserver({});
        ProgramTest::TearDown();
    }
    // Filters by control number alone and keeps the order of arrival. The panel is not compared,
    // so equal control numbers on two panels would be mixed; a test that needs the panel compares
    // the whole list instead.
    std::vector<int> eventsOf(int control) const
    {
        std::vector<int> ev;
        for (const Seen &s : seen)
            if (s.control == control)
                ev.push_back(s.event);
        return ev;
    }
};

TEST_F(PanelsTest, InputEventsReachCallbacksWithTheirNumbers)
{
    QWidget *stop = widget(pPA, PA_BTNStop);
    // Press and release are sent apart here to show which half gives which event: the click number
    // comes with the press, the commit only with the release.
    QTest::mousePress(stop, Qt::LeftButton);
    EXPECT_EQ(std::vector<int> { EV_LEFT_CLICK }, eventsOf(PA_BTNStop)) << "press before commit";
    QTest::mouseRelease(stop, Qt::LeftButton);
    EXPECT_EQ((std::vector<int> { EV_LEFT_CLICK, EV_COMMIT }), eventsOf(PA_BTNStop));

    seen.clear();
    QTest::mouseClick(widget(pPA, PA_BTNRun), Qt::RightButton);
    EXPECT_EQ(std::vector<int> { EV_RIGHT_CLICK }, eventsOf(PA_BTNRun));

    seen.clear();
    stop->setFocus();
    // A letter key does not activate a push button in Qt, so the key press is expected alone,
    // without a commit.
    QTest::keyClick(stop, Qt::Key_A);
    EXPECT_EQ(std::vector<int> { EV_KEYPRESS }, eventsOf(PA_BTNStop));

    seen.clear();
    QWidget *ring = widget(pPara1, PARA1_DROPevalmode);
    // Qt gives the focus to a widget only once it is visible, so the page is shown before the ring
    // is focused.
    DisplayPanel(pPara1);
    ring->setFocus();
    QTest::keyClick(ring, Qt::Key_Down);
    // One key press on a ring is a complete edit: the key comes first, then the changed value,
    // then the commit.
    EXPECT_EQ((std::vector<int> { EV_KEYPRESS, EV_VAL_CHANGED, EV_COMMIT }),
        eventsOf(PARA1_DROPevalmode));

    seen.clear();
    QTest::mouseClick(widget(pPA, PA_TOGGBTN_Para2), Qt::LeftButton);
    // A toggle differs from a plain button by the value change, which is reported between the
    // press and the commit.
    EXPECT_EQ((std::vector<int> { EV_LEFT_CLICK, EV_VAL_CHANGED, EV_COMMIT }),
        eventsOf(PA_TOGGBTN_Para2));
}

// Two clicks on one button in direct succession must count as two, and clicks on other controls
// must not get lost among them.
TEST_F(PanelsTest, EveryPressOfASeriesArrives)
{
    for (int ctrl : { PA_BTNStop, PA_BTNStop, PA_BTNRun, PA_TOGGBTN_Para2, PA_TOGGBTN_Para1 })
        QTest::mouseClick(widget(pPA, ctrl), ctrl == PA_BTNRun ? Qt::RightButton : Qt::LeftButton);
    // Two clicks give two pairs of press and commit; if the second were taken for a repeat of the
    // first, only one pair would be left.
    EXPECT_EQ((std::vector<int> { EV_LEFT_CLICK, EV_COMMIT, EV_LEFT_CLICK, EV_COMMIT }),
        eventsOf(PA_BTNStop));
    EXPECT_EQ(std::vector<int> { EV_RIGHT_CLICK }, eventsOf(PA_BTNRun));
    // Only the first event matters here. at() throws on an empty list, so a lost click fails the
    // test instead of reading past the end.
    EXPECT_EQ(EV_LEFT_CLICK, eventsOf(PA_TOGGBTN_Para1).at(0));
    // A press on the arrows of a spin box goes to the box, one on its text to the line edit
    // inside it; each arrives once.
    DisplayPanel(pPara1);
    SetCtrlAttribute(pPara1, PARA1_NEDITTolerance, ATTR_DIMMED, 0); // hardware mode 1 dims it
    QWidget *spin = widget(pPara1, PARA1_NEDITTolerance);
    seen.clear();
    // QTest hands the event to the widget it is given, so this press goes to the box itself and
    // the next one to the line edit inside it. Exactly two entries show that neither was lost nor
    // reported a second time by the parent.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, spin->height() / 2));
    QTest::mouseClick(spin->findChild<QLineEdit *>(), Qt::LeftButton);
    EXPECT_EQ((std::vector<int> { EV_LEFT_CLICK, EV_LEFT_CLICK }), eventsOf(PARA1_NEDITTolerance));
    // A text box takes the press on its viewport and hands it on to the box itself.
    SetCtrlAttribute(pPA, PA_HELPTEXT1, ATTR_VISIBLE, 1);
    auto *box = qobject_cast<QPlainTextEdit *>(widget(pPA, PA_HELPTEXT1));
    ASSERT_NE(nullptr, box);
    QTest::mouseClick(box->viewport(), Qt::LeftButton);
    QTest::mouseClick(box->viewport(), Qt::RightButton);
    EXPECT_EQ((std::vector<int> { EV_LEFT_CLICK, EV_RIGHT_CLICK }), eventsOf(PA_HELPTEXT1));
}

TEST_F(PanelsTest, EveryKeyPressOfASeriesArrives)
{
    // Key events made one after the other can share an address and a time stamp; each one is
    // still its own press.
    QWidget *stop = widget(pPA, PA_BTNStop);
    stop->setFocus();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(stop, Qt::Key_A);
    // Telling presses apart by address or time stamp alone could merge some of these, and the list
    // would then be shorter than three.
    EXPECT_EQ((std::vector<int> { EV_KEYPRESS, EV_KEYPRESS, EV_KEYPRESS }), eventsOf(PA_BTNStop));
}

TEST_F(PanelsTest, DimmedControlsGiveNoEvents)
{
    // During RUN the RUN button is dimmed; a press on it must not write a dummy byte into the
    // running exchange, nor a press on the dimmed threshold button stop the loop.
    SetCtrlAttribute(pPA, PA_BTNRun, ATTR_DIMMED, 1);
    SetCtrlAttribute(pPara1, PARA1_NEDITTolerance, ATTR_DIMMED, 1);
    DisplayPanel(pPara1);
    QWidget *spin = widget(pPara1, PARA1_NEDITTolerance);
    // Each button of the mouse is tried on the RUN button, on the spin box and on the line edit
    // inside it, which makes six presses that must leave no entry.
    for (Qt::MouseButton b : { Qt::LeftButton, Qt::RightButton }) {
        QTest::mouseClick(widget(pPA, PA_BTNRun), b);
        QTest::mouseClick(spin, b, {}, QPoint(5, spin->height() / 2));
        QTest::mouseClick(spin->findChild<QLineEdit *>(), b);
    }
    // Space would push an enabled button and Up would step an enabled spin box, so the keyboard
    // path is covered as well as the mouse.
    QTest::keyClick(widget(pPA, PA_BTNRun), Qt::Key_Space);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_TRUE(eventsOf(PA_BTNRun).empty());
    EXPECT_TRUE(eventsOf(PARA1_NEDITTolerance).empty());

    // The counter-check: the same control reports again once undimmed, so the empty lists above
    // come from the dimming and not from an observer that hears nothing.
    SetCtrlAttribute(pPA, PA_BTNRun, ATTR_DIMMED, 0);
    QTest::mouseClick(widget(pPA, PA_BTNRun), Qt::RightButton);
    EXPECT_EQ(std::vector<int> { EV_RIGHT_CLICK }, eventsOf(PA_BTNRun))
        << "undimmed, it acts again";
}

// Values set by the program must stay silent, since otherwise a callback that sets a control would
// set off further callbacks.
TEST_F(PanelsTest, ProgramChangesFireNoCallbacks)
{
    SetCtrlVal(pPara1, PARA1_DROPevalmode, 3);
    SetCtrlVal(pPara1, PARA1_NEDITTolerance, 77);
    SetCtrlVal(pPara2, PARA2_SLIDEpower, 800);
    SetCtrlVal(pPA, PA_TOGGButtonZoom, 1);
    // The whole list is checked, not one control, so an event from a neighbouring control would be
    // noticed too.
    EXPECT_TRUE(seen.empty());
    std::uint16_t v = 0;
    GetCtrlVal(pPara1, PARA1_DROPevalmode, &v);
    EXPECT_EQ(3, v) << "rings hold values";
    GetCtrlVal(pPara2, PARA2_SLIDEpower, &v);
    EXPECT_EQ(800, v);
    // The readout is a separate label, found by its object name: "val_" followed by the name of
    // the slider.
    auto *readout = PanelWidget(pPara2)->findChild<QLabel *>("val_PARA2_SLIDEpower");
    ASSERT_NE(nullptr, readout) << "a slider shows its value";
    EXPECT_EQ("800", readout->text());

    // A real-number input keeps the value the program set, not the digits it shows; a user's
    // edit replaces it.
    const double slope = 1023.0 / 1024.0;
    // 1023/1024 is 0.9990234375 and has an exact binary form. An input that read its value back
    // from fewer shown decimals would return a rounded number, so the comparison below is exact.
    SetCtrlVal(pCalib, CALIB_SLOPE, slope);
    double d = 0;
    GetCtrlVal(pCalib, CALIB_SLOPE, &d);
    EXPECT_EQ(slope, d);
    SetCtrlAttribute(pCalib, CALIB_SLOPE, ATTR_DIMMED, 0);
    DisplayPanel(pCalib);
    QWidget *box = widget(pCalib, CALIB_SLOPE);
    auto *edit = box->findChild<QLineEdit *>();
    // Selecting the old text first makes the typed digits replace it; otherwise they would be
    // inserted into it. Return ends the edit.
    edit->selectAll();
    QTest::keyClicks(edit, "2.5");
    QTest::keyClick(edit, Qt::Key_Return);
    GetCtrlVal(pCalib, CALIB_SLOPE, &d);
    EXPECT_DOUBLE_EQ(2.5, d);

    // A value the ring does not list survives the round trip through the panel.
    SetCtrlVal(pPara1, PARA1_DROPaverage, 3);
    GetCtrlVal(pPara1, PARA1_DROPaverage, &v);
    EXPECT_EQ(3, v);
    // The items are counted while 3 is set, so an entry made for the unlisted 3 is already
    // included. Going on to 16, which the ring lists, must leave the count as it is.
    SetCtrlVal(pPara1, PARA1_DROPaverage, 3);
    int items = 0, before = 0;
    GetNumListItems(pPara1, PARA1_DROPaverage, &items);
    SetCtrlVal(pPara1, PARA1_DROPaverage, 16);
    GetNumListItems(pPara1, PARA1_DROPaverage, &before);
    EXPECT_EQ(items, before) << "listed values add no item";
}

TEST_F(PanelsTest, ClosingTheMainWindowIsAnEventNotAClose)
{
    PanelWidget(pPA)->close();
    // Comparing the whole list shows that closing gives one event only, with control number 0
    // because it belongs to the panel and not to a control.
    EXPECT_EQ((std::vector<Seen> { { pPA, 0, EV_CLOSE } }), seen);
    EXPECT_TRUE(PanelWidget(pPA)->isVisible()) << "the program decides when it ends";
    EXPECT_EQ(0, RunUserInterface()) << "the quit was requested by the close callback";
}

TEST_F(PanelsTest, TextsAreWindows1252AtTheWidgetBoundary)
{
    // Byte B5 is the micro sign and byte 80 the euro sign in Windows-1252. In Latin-1 byte 80 is a
    // control character, so the euro sign tells the two encodings apart.
    SetCtrlVal(pPA, PA_STATUS, std::string("Offset-Value [\xB5m]: \x80"));
    auto *line = qobject_cast<QLineEdit *>(widget(pPA, PA_STATUS));
    ASSERT_NE(nullptr, line);
    EXPECT_EQ(QString::fromUtf8("Offset-Value [µm]: €"), line->text());
    // Reading back must give the same single bytes, not the UTF-8 form in which the two signs take
    // two and three bytes.
    EXPECT_EQ(std::string("Offset-Value [\xB5m]: \x80"), status());
}

TEST_F(PanelsTest, PopupsGoThroughTheSeam)
{
    std::string asked;
    // The first hook answers the question and records its text; the second builds a path from the
    // request and returns 2. Distinct results show that each popup reaches its own hook and passes
    // the answer back unchanged.
    SetPopupHooks({ [&](const std::string &title, const std::string &msg) {
                       asked = title + "|" + msg;
                       return 1;
                   },
        [](const FileSelectRequest &req, std::string *path) {
            *path = req.defaultDir + "/" + req.defaultFile;
            return 2;
        } });
    EXPECT_EQ(1, ConfirmPopup("ATTENTION!", "Really?"));
    EXPECT_EQ("ATTENTION!|Really?", asked);
    FileSelectRequest req;
    req.defaultDir = "/tmp";
    req.defaultFile = "X.DAT";
    std::string path;
    EXPECT_EQ(2, FileSelectPopup(req, &path));
    EXPECT_EQ("/tmp/X.DAT", path);
}

TEST(FileServices, DateAndTimeStrings)
{
    // Only the shape is checked, digits and separators over the full length, so the result does
    // not depend on the clock.
    EXPECT_TRUE(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d\\d\\d$")
                    .match(QString::fromStdString(DateStr()))
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$")
                    .match(QString::fromStdString(TimeStr()))
                    .hasMatch());
}

TEST(FileServices, ArrayFilesRoundTripAndRejectShortOrMalformedFiles)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.cfg").toStdString();
    // The read buffer starts at zero, so numbers that were not read would show in the comparison.
    // The written numbers are multiples of 2185 up to 28 * 2185 = 61180, and the last is replaced
    // below.
    std::uint32_t out[30], in[30] = {};
    for (int i = 0; i < 30; ++i)
        out[i] = std::uint32_t(i * 2185);
    out[29] = 70000; // wider than a word: the reader keeps it, the caller cuts it
    ASSERT_EQ(0, ArrayToFile(path, out, 30, 6));
    std::ifstream f(path);
    std::string first;
    std::getline(f, first);
    EXPECT_EQ("     0", first) << "one number per line in a field of 6";
    ASSERT_EQ(0, FileToArray(path, in, 30));
    // All 30 values are compared as bytes, so 70000 must come back whole and not as 70000 - 65536
    // = 4464.
    EXPECT_EQ(0, std::memcmp(out, in, sizeof out));

    struct Case
    {
        const char *text;
        int result;
    };
    // The good case mixes comma, blank, tab and both line end characters as separators. Each bad
    // case starts with a valid 1, so a reader that stored numbers as it went would overwrite the
    // first 9.
    const Case cases[] = {
        { "1, 2\t3\r\n4", 0 }, { "1 2 3", -2 }, // fewer than asked for
        { "1 2 x 4", -2 },                      // not a number
        { "1 2 99999999999 4", -2 },            // wider than 32 bits
    };
    for (const Case &c : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // it is read.
        std::ofstream(path, std::ios::trunc) << c.text;
        std::uint32_t v[4] = { 9, 9, 9, 9 };
        EXPECT_EQ(c.result, FileToArray(path, v, 4)) << c.text;
        if (c.result != 0) {
            EXPECT_EQ(9u, v[0]) << "a failed read leaves the array alone";
        }
    }
    // A file that cannot be opened gives -1, apart from the -2 for contents that do not fit.
    EXPECT_EQ(-1, FileToArray(dir.filePath("missing").toStdString(), in, 1));
}

TEST(PanelResource, AMissingControlFailsTheLoad)
{
    QTemporaryDir dir;
    QFile src(QCoreApplication::applicationDirPath() + "/" + UIR_FILE);
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    QByteArray xml = src.readAll();
    // Only the copy in the temporary folder gets the changed name, so the program still looks for
    // PA_BTNStop and does not find it.
    xml.replace("name=\"PA_BTNStop\"", "name=\"PA_BTNStopX\"");
    QFile dst(dir.filePath(UIR_FILE));
    ASSERT_TRUE(dst.open(QIODevice::WriteOnly));
    dst.write(xml);
    // Closing writes out what is still buffered; otherwise the load could meet a shortened file.
    dst.close();
    SetProjectDir(dir.path().toStdString());
    SetCallbackTables(ctrlCallbackTable, panelCallbackTable);
    EXPECT_LT(LoadPanel(0, UIR_FILE, PA), 0);
    EXPECT_GT(LoadPanel(0, UIR_FILE, PARA1), 0) << "other panels are whole";
    // The project folder setting outlasts this test while the temporary folder is deleted at its
    // end, so it must not keep pointing there.
    SetProjectDir("");
}

} // namespace
