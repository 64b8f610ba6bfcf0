// The platform layer on its own, linked with nothing above it: the event pump with the hooks a
// service gives it, deferred calls, and panels bound through the tables a caller hands over.
#include "platform/panels.h"
#include "platform/rs232.h"
#include "platform/serialsys.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <qcustomplot.h>

#include <filesystem>
#include <fstream>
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
TEST(ComOpenFailureText, NamesTheDeviceAndTheReasonWithinTheStatusLine)
{
    struct Case
    {
        const char *what;
        ComOpenFailure failure;
        const char *text;
    };
    const std::string byId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const Case cases[] = {
        { "Cannot open port", { "/dev/ttyUSB0", "Permission denied", "join group dialout" },
            "Cannot open port /dev/ttyUSB0: Permission denied - join group dialout" },
        { "Cannot open port", { "/dev/ttyS0", "No such file or directory", "" },
            "Cannot open port /dev/ttyS0: No such file or directory" },
        { "Invalid port number", { "COM7", "2 ports found", "" },
            "Invalid port number COM7: 2 ports found" },
        { "No serial port found", {}, "No serial port found" },
        // a long device name gives way to its file name, then to its end
        { "Cannot open port", { "/dev/serial/by-id/x-port0", "Device or resource busy", "" },
            "Cannot open port /dev/serial/by-id/x-port0: Device or resource busy" },
        // ... and where a hint says what to do, the system's words go before the name does
        { "Cannot open port", { byId, "Permission denied", "join group dialout" },
            "Cannot open port ...32R_USB_UART_A50285BI-if00-port0: join group dialout" },
        { "Cannot open port", { byId, "No such file or directory", "" },
            "Cannot open port ..._UART_A50285BI-if00-port0: No such file or directory" },
        { "Cannot open port",
            { "/dev/tvex-no-such-device", "No such file or directory", "not plugged in?" },
            "Cannot open port /dev/tvex-no-such-device: not plugged in?" },
        { "Cannot open port", { "/dev/pts/12", "busy", "held by minicom (pid 4242)" },
            "Cannot open port /dev/pts/12: busy - held by minicom (pid 4242)" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.text, ComOpenFailureText(c.what, c.failure, 72));
}

std::vector<ComPortEntry> pluggedIn;
std::vector<ComPortEntry> scanPluggedIn() { return pluggedIn; }

TEST(ComPorts, ARescanAddsNewPortsAtTheEndAndKeepsTheNumbers)
{
    SetComPortScanner(scanPluggedIn);
    pluggedIn = { { "/dev/ttyS0", "built in" }, { "/dev/ttyUSB0", "adapter A" } };
    SetComPorts(ScanComPorts("/dev/pts/3", "virtual sensor"));
    ASSERT_EQ(3u, ComPorts().size());
    EXPECT_EQ("/dev/pts/3", ComPorts()[0].device) << "the chosen device is port 1";

    // Adapter A unplugged, B plugged in: B comes last, and nobody's number changes.
    pluggedIn = { { "/dev/ttyUSB1", "adapter B" }, { "/dev/ttyS0", "built in" } };
    RescanComPorts();
    std::vector<std::string> devices;
    for (const ComPortEntry &e : ComPorts())
        devices.push_back(e.device);
    EXPECT_EQ(
        (std::vector<std::string> { "/dev/pts/3", "/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyUSB1" }),
        devices);
    EXPECT_EQ("adapter B", ComPorts()[3].description);
    SetComPortScanner(nullptr);
    SetComPorts({});
}

TEST(ComPorts, AFailedOpenTellsTheDeviceAndWhy)
{
    QTemporaryDir root; // no services that take new ports run here
    SetSerialSystemRoot(root.path().toStdString());
    // A name of this process's own: the serial open locks the name for a moment, so another
    // test process opening the same missing device would show up as its holder.
    const std::string missing
        = "/dev/tvex-no-such-device-" + std::to_string(QCoreApplication::applicationPid());
    SetComPorts({ { missing, "missing" } });
    EXPECT_EQ(RS_CANNOT_OPEN_PORT, OpenComConfig(1, "", 19200, 0, 8, 1, 4096, 4096));
    const ComOpenFailure f = GetComOpenFailure(1);
    EXPECT_EQ(missing, f.device);
    EXPECT_FALSE(f.reason.empty());
    EXPECT_EQ("not plugged in?", f.hint) << "nothing was denied, the device is missing";
    EXPECT_EQ(RS_INVALID_PORT, OpenComConfig(2, "", 19200, 0, 8, 1, 4096, 4096));
    EXPECT_EQ("COM2", GetComOpenFailure(2).device);
    SetComPorts({});
    SetSerialSystemRoot("");
}

TEST(ComOpenFailure, EachCauseSaysWhatToDo)
{
    struct Case
    {
        const char *name;
        ComOpenProblem problem;
        const char *reason;
        SerialDeviceFacts facts;
        const char *shownReason, *hint, *detailHas;
    };
    const SerialDeviceFacts none;
    SerialDeviceFacts brltty;
    brltty.grabbers = { "ModemManager", "brltty" };
    SerialDeviceFacts held;
    held.access = 1;
    held.holder = "minicom (pid 4242)";
    SerialDeviceFacts dialout;
    dialout.access = 0;
    dialout.group = "dialout";
    SerialDeviceFacts rootOnly = dialout;
    rootOnly.group = "root";
    SerialDeviceFacts usable = dialout;
    usable.access = 1;
    const Case cases[] = {
        { "missing", COM_OPEN_MISSING, "No such file or directory", none,
            "No such file or directory", "not plugged in?", "plug the adapter in" },
        { "missing with brltty running", COM_OPEN_MISSING, "No such file or directory", brltty,
            "No such file or directory", "brltty took it?", "apt remove brltty" },
        // The lock file or the open files name the holder: that is what "busy" means here.
        { "held", COM_OPEN_DENIED, "The device is already locked", held, "busy",
            "held by minicom (pid 4242)", "The device is already locked: minicom (pid 4242)" },
        { "no access", COM_OPEN_DENIED, "Permission denied", dialout, "Permission denied",
            "join group dialout", "sudo usermod -aG dialout $USER" },
        { "no group to join", COM_OPEN_DENIED, "Permission denied", rootOnly, "Permission denied",
            "no access for this user", "no group" },
        { "usable but refused", COM_OPEN_DENIED, "Device or resource busy", usable,
            "Device or resource busy", "in use by another program?", "exclusively" },
        { "other", COM_OPEN_OTHER, "Inappropriate ioctl for device", none,
            "Inappropriate ioctl for device", "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ComOpenFailure f
            = ExplainComOpenFailure(c.problem, "/dev/ttyUSB0", c.reason, c.facts);
        EXPECT_EQ("/dev/ttyUSB0", f.device);
        EXPECT_EQ(c.shownReason, f.reason);
        EXPECT_EQ(c.hint, f.hint);
        EXPECT_NE(std::string::npos, f.detail.find(c.detailHas)) << f.detail;
    }
}

TEST(ComOpenFailure, ServicesThatTakeNewPortsAreNamedOnlyForANewDevice)
{
    struct Case
    {
        std::vector<std::string> grabbers;
        double sincePlugged;
        const char *hint, *detailHas;
    };
    const Case cases[] = {
        { {}, 2.0, "", "" },
        { { "ModemManager" }, 2.0, "ModemManager probing it?", "ID_MM_DEVICE_IGNORE" },
        { { "brltty" }, 0.5, "brltty took it?", "apt remove brltty" },
        { { "ModemManager", "brltty" }, 10.0, "brltty/ModemManager took it?", "AT commands" },
        { { "ModemManager" }, 120.0, "", "" }, // plugged in long ago: not their doing
        { { "ModemManager" }, -1.0, "", "" },  // nobody knows when
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sincePlugged);
        std::string detail;
        EXPECT_EQ(c.hint, PortGrabberText(c.grabbers, c.sincePlugged, &detail));
        EXPECT_NE(std::string::npos, detail.find(c.detailHas)) << detail;
    }
}

// A folder standing for the machine's root, with by-id links made by the test.
class SerialRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        byId = root.filePath("dev/serial/by-id").toStdString();
        std::filesystem::create_directories(byId);
        SetSerialSystemRoot(root.path().toStdString());
        SetComPortScanner(nullptr);
    }
    void TearDown() override
    {
        SetSerialSystemRoot("");
        SetComPorts({});
    }
    void link(const std::string &name, const std::string &target)
    {
        std::filesystem::remove(byId + "/" + name);
        std::filesystem::create_symlink(target, byId + "/" + name);
    }
    static int numberOf(const std::string &device)
    {
        for (std::size_t i = 0; i < ComPorts().size(); ++i)
            if (ComPorts()[i].device == device)
                return int(i + 1);
        return 0;
    }
    QTemporaryDir root;
    std::string byId;
};

TEST_F(SerialRootTest, PortsAreFoundByTheirByIdNameAndKeepTheirNumbers)
{
    // Two character devices every Linux machine has stand in for two adapters.
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/null");
    link("usb-gone-if00-port0", root.filePath("no-such-device").toStdString()); // names nothing
    SetComPorts(ScanComPorts("/dev/serial/by-id/not-here", "selected on the command line"));
    const int a = numberOf("/dev/null");
    ASSERT_GT(a, 1) << "found through its link, after port 1";
    EXPECT_EQ("usb-FTDI_FT232R_USB_UART_A1-if00-port0", ComPorts()[a - 1].identity);
    for (const ComPortEntry &e : ComPorts())
        EXPECT_EQ(std::string::npos, e.identity.find("gone")) << "a dangling link is no port";

    // The adapter comes back as another device: that one goes to the end, and the identity is
    // found there; the old number keeps its device.
    std::filesystem::remove(byId + "/usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    EXPECT_EQ(0, FindComPortByIdentity("usb-FTDI_FT232R_USB_UART_A1-if00-port0"));
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/zero");
    const std::size_t before = ComPorts().size();
    const int back = FindComPortByIdentity("usb-FTDI_FT232R_USB_UART_A1-if00-port0");
    EXPECT_EQ(int(before + 1), back);
    EXPECT_EQ("/dev/zero", ComPorts()[back - 1].device);
    EXPECT_EQ(a, numberOf("/dev/null"));
    EXPECT_EQ(0, FindComPortByIdentity("usb-other-if00-port0")) << "another identity is not it";
    EXPECT_EQ(0, FindComPortByIdentity(""));

    // Another adapter under a listed device name: the number stays, the identity follows.
    link("usb-Prolific_PL2303-if00-port0", "/dev/null");
    RescanComPorts();
    EXPECT_EQ(a, numberOf("/dev/null"));
    EXPECT_EQ("usb-Prolific_PL2303-if00-port0", ComPorts()[a - 1].identity);
}

TEST_F(SerialRootTest, TheProcessesTellWhoHoldsADeviceAndWhichServicesRun)
{
    const auto process = [this](int pid, const std::string &name) {
        const std::string dir = root.filePath("proc/" + QString::number(pid)).toStdString();
        std::filesystem::create_directories(dir + "/fd");
        std::ofstream(dir + "/comm") << name << "\n";
        return dir;
    };
    process(77, "ModemManager");
    std::filesystem::create_symlink("/dev/zero", process(90, "cat") + "/fd/0");
    std::filesystem::create_symlink("/dev/null", process(4242, "minicom") + "/fd/3");
    SerialDeviceFacts facts = GetSerialDeviceFacts("/dev/null");
    EXPECT_EQ("minicom (pid 4242)", facts.holder);
    EXPECT_EQ(std::vector<std::string> { "ModemManager" }, facts.grabbers);
    EXPECT_EQ(1, facts.access) << "anybody may use /dev/null";
    EXPECT_GE(facts.sincePluggedSec, 0.0);

    // Through its by-id link the device is the same.
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/null");
    EXPECT_EQ("minicom (pid 4242)",
        GetSerialDeviceFacts(byId + "/usb-FTDI_FT232R_USB_UART_A1-if00-port0").holder);
    EXPECT_TRUE(GetSerialDeviceFacts("/dev/full").holder.empty());
}

TEST_F(SerialRootTest, ADeviceGivenByItsByIdLinkIsListedOnce)
{
    link("usb-FTDI_FT232R_USB_UART_A1-if00-port0", "/dev/null");
    const std::string given = byId + "/usb-FTDI_FT232R_USB_UART_A1-if00-port0";
    SetComPorts(ScanComPorts(given, "selected on the command line"));
    EXPECT_EQ(given, ComPorts()[0].device);
    EXPECT_EQ("usb-FTDI_FT232R_USB_UART_A1-if00-port0", ComPorts()[0].identity);
    EXPECT_EQ(0, numberOf("/dev/null")) << "its ttyUSB is the same port";
    EXPECT_EQ(1, FindComPortByIdentity("usb-FTDI_FT232R_USB_UART_A1-if00-port0"));
}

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

// --- graphs and displays drawn in place ------------------------------------------------------

QCustomPlot *plotOf(int panel, int control)
{
    return qobject_cast<QCustomPlot *>(CtrlWidget(panel, control));
}

// The queued redraws and the repaints they ask for.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Shows a panel with its window as large as the panel, whatever the screen's size.
bool showWhole(int panel)
{
    QWidget *win = PanelWidget(panel)->window();
    win->resize(PanelWidget(panel)->size());
    DisplayPanel(panel);
    const bool exposed = QTest::qWaitForWindowExposed(win);
    settle();
    return exposed;
}

// What the screen shows of a control: the window's own picture, as the repaints left it.
QImage onScreen(QWidget *w)
{
    QWidget *win = w->window();
    const QPoint at = w->mapTo(win, QPoint(0, 0));
    if (!win->rect().contains(QRect(at, w->size()))) {
        ADD_FAILURE() << qPrintable(w->objectName()) << " lies outside its window";
        return {};
    }
    return win->screen()
        ->grabWindow(win->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// How many pixels two pictures of the same size differ in (all of them when the sizes differ).
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height() + b.width() * b.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST_F(PlatformPanels, PlotsDeletedAndPlottedAgainMoveTheItemsTheyHad)
{
    handTables();
    const int pa = load(0, 0, PA);
    ASSERT_GT(pa, 0);
    QCustomPlot *bar = plotOf(pa, PA_BARGRAPH), *video = plotOf(pa, PA_VIDEOGRAPH);
    std::vector<int> seen;
    auto frame = [&](int i) {
        DeleteGraphPlot(pa, PA_BARGRAPH, -1);
        seen.push_back(PlotRectangle(pa, PA_BARGRAPH, i, 0.25, i + 200, 1.0, 0xFF0000, 0xFF0000));
        seen.push_back(PlotRectangle(pa, PA_BARGRAPH, 400, 0.0, 600, 0.35, 0x00FF00, 0x00FF00));
        SetGraphCursor(pa, PA_BARGRAPH, 1, i + 100, 0.75);
        const double x[3] = { 0, 500, 1000 }, y[3] = { double(i), 200, 100 };
        DeleteGraphPlot(pa, PA_VIDEOGRAPH, -1);
        PlotXY(pa, PA_VIDEOGRAPH, x, y, 3, VAL_THICK_LINE, 0xFF0000);
        PlotXY(pa, PA_VIDEOGRAPH, x, y, 3, VAL_THICK_LINE, 0x008000);
    };
    frame(0);
    std::vector<QCPAbstractItem *> items;
    for (int i = 0; i < bar->itemCount(); ++i)
        items.push_back(bar->item(i));
    const int graphs = video->graphCount();
    for (int i = 1; i <= 300; ++i)
        frame(i);
    ASSERT_EQ(int(items.size()), bar->itemCount()) << "no item made or dropped for a frame";
    for (int i = 0; i < bar->itemCount(); ++i)
        EXPECT_EQ(items[std::size_t(i)], bar->item(i));
    EXPECT_EQ(graphs, video->graphCount());

    const GraphInfo g = GetGraphInfo(pa, PA_BARGRAPH);
    ASSERT_EQ(2u, g.plots.size());
    EXPECT_EQ((std::vector<double> { 300, 500 }), g.plots[0].x) << "the moved bar";
    EXPECT_EQ(0xFF0000, g.plots[0].colour);
    EXPECT_EQ((std::vector<double> { 400, 600 }), g.plots[1].x);
    EXPECT_EQ(400.0, g.cursorX[0]);
    // Each plot has a handle of its own: a handle kept from an earlier frame names nothing now.
    EXPECT_EQ(seen.size(), std::set<int>(seen.begin(), seen.end()).size());
    DeleteGraphPlot(pa, PA_BARGRAPH, seen[0]);
    EXPECT_EQ(2u, GetGraphInfo(pa, PA_BARGRAPH).plots.size());
    DeleteGraphPlot(pa, PA_BARGRAPH, seen.back());
    ASSERT_EQ(1u, GetGraphInfo(pa, PA_BARGRAPH).plots.size());
    EXPECT_EQ(0xFF0000, GetGraphInfo(pa, PA_BARGRAPH).plots[0].colour);

    // A burst of plots deleted at once leaves a few spares, not all of them.
    for (int i = 0; i < 500; ++i)
        PlotRectangle(pa, PA_BARGRAPH, 1, 0, i, 1, 0x00FF00, 0x00FF00);
    EXPECT_EQ(501u, GetGraphInfo(pa, PA_BARGRAPH).plots.size());
    DeleteGraphPlot(pa, PA_BARGRAPH, -1);
    EXPECT_TRUE(GetGraphInfo(pa, PA_BARGRAPH).plots.empty());
    EXPECT_LT(bar->itemCount(), 50);
}

TEST_F(PlatformPanels, APlotLiesOverThoseBeforeItWhateverItemItTakes)
{
    handTables();
    const int pa = load(0, 0, PA);
    ASSERT_GT(pa, 0);
    ASSERT_TRUE(showWhole(pa));
    QCustomPlot *bar = plotOf(pa, PA_BARGRAPH);
    SetAxisScalingMode(pa, PA_BARGRAPH, VAL_XAXIS, VAL_MANUAL, 0, 1000);
    const int red = PlotRectangle(pa, PA_BARGRAPH, 100, 0, 600, 1, 0xFF0000, 0xFF0000);
    PlotRectangle(pa, PA_BARGRAPH, 300, 0, 800, 1, 0x00FF00, 0x00FF00);
    settle();
    const int mid = int(bar->xAxis->coordToPixel(450)), y = bar->axisRect()->center().y();
    EXPECT_EQ(qRgb(0, 0xFF, 0), onScreen(bar).pixel(mid, y)) << "the later plot lies over";
    // The lower one deleted alone and plotted again is the newest: it lies over the other.
    DeleteGraphPlot(pa, PA_BARGRAPH, red);
    PlotRectangle(pa, PA_BARGRAPH, 100, 0, 600, 1, 0xFF0000, 0xFF0000);
    settle();
    EXPECT_EQ(qRgb(0xFF, 0, 0), onScreen(bar).pixel(mid, y));
    // All deleted and plotted again the other way round.
    DeleteGraphPlot(pa, PA_BARGRAPH, -1);
    PlotRectangle(pa, PA_BARGRAPH, 100, 0, 600, 1, 0xFF0000, 0xFF0000);
    PlotRectangle(pa, PA_BARGRAPH, 300, 0, 800, 1, 0x00FF00, 0x00FF00);
    settle();
    EXPECT_EQ(qRgb(0, 0xFF, 0), onScreen(bar).pixel(mid, y));
    EXPECT_EQ(qRgb(0xFF, 0, 0), onScreen(bar).pixel(int(bar->xAxis->coordToPixel(200)), y));
    EXPECT_EQ(qRgb(0xFF, 0xFF, 0xFF), onScreen(bar).pixel(int(bar->xAxis->coordToPixel(900)), y))
        << "nothing is left where no plot is";
}

TEST_F(PlatformPanels, ADisplayShowsItsValueAsTheLineEditItselfDrawsIt)
{
    handTables();
    // Two main panels side by side: one display gets its values through the panel services,
    // its twin in the other panel gets the same text as a plain line edit paints it.
    const int ours = load(0, 0, PA), plain = load(1, 0, PA);
    ASSERT_GT(ours, 0);
    ASSERT_GT(plain, 0);
    ASSERT_TRUE(showWhole(ours));
    ASSERT_TRUE(showWhole(plain));
    struct Case
    {
        int control;
        double value;
        int background; // -1: as the resource has it
    };
    const Case cases[] = {
        { PA_MVALUE_MM, 0.5, -1 }, { PA_MVALUE_MM, 32.768, -1 }, { PA_MVALUE_MM, -4.5, 0x008000 },
        { PA_MVALUE_MM, 1234.567, 0xFF0000 }, { PA_MVALUE, 2047, 0xFF0000 },
        { PA_MVALUE, 4095, 0x008000 }, { PA_EDGELEFT, 7, -1 },
        { PA_ANAMIN, 1e15, -1 }, // too long for the box: the line edit paints it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "control " << c.control << " value " << c.value);
        SetCtrlAttribute(ours, c.control, ATTR_VISIBLE, 1);
        SetCtrlAttribute(plain, c.control, ATTR_VISIBLE, 1);
        if (c.background >= 0) {
            SetCtrlAttribute(ours, c.control, ATTR_TEXT_BGCOLOR, c.background);
            SetCtrlAttribute(plain, c.control, ATTR_TEXT_BGCOLOR, c.background);
        }
        ASSERT_EQ(0, SetCtrlVal(ours, c.control, c.value));
        std::string text;
        GetCtrlVal(ours, c.control, &text);
        auto *twin = qobject_cast<QLineEdit *>(CtrlWidget(plain, c.control));
        twin->setText(QString::fromStdString(text));
        twin->setCursorPosition(0);
        settle();
        EXPECT_EQ(0, differingPixels(onScreen(twin), onScreen(CtrlWidget(ours, c.control))))
            << text;
    }
    // The line edit itself has the text as soon as the user reaches for it.
    SetCtrlVal(ours, PA_MVALUE, 1999.0);
    auto *le = qobject_cast<QLineEdit *>(CtrlWidget(ours, PA_MVALUE));
    QTest::mousePress(le, Qt::LeftButton);
    QTest::mouseRelease(le, Qt::LeftButton);
    EXPECT_EQ("1999", le->text().toStdString());
}

} // namespace
