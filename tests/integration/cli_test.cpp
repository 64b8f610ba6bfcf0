// tvexctl against the virtual sensor: the frames it sends beside the window's for the same task,
// its verdicts and exit codes, all with no display.
#include "calib/calib.h"
#include "link/com232.h"
#include "params/params.h"
#include "program_fixture.h"
#include "recorder/recorder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <array>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Outcome of one child run, checked by the tests through its exit code and both output texts. A
// run that never finished keeps code -1 and empty texts, and a crashed one gets -1001, so neither
// can pass for the 0, 1, 2 or 3 the tests expect.
struct CliRun
{
    int code = -1;
    std::string out, err;
};

// tvexctl as a child process with no display at all.
CliRun tvexctl(const QStringList &args)
{
    QProcess p;
    // The child starts from the test's own environment minus these three variables. Without the
    // removal it would inherit a display or a Qt platform set for the test process, and a tool
    // that needs one would go unnoticed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + "/tvexctl", args);
    CliRun r;
    // A hung child may not block the suite: after 60 s it is killed, and the second wait lets it
    // end before the QProcess is destroyed. A program that could not be started also comes through
    // here, since waitForFinished returns false for it.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode() means something only after a normal exit, so a crash is given a number of its
    // own.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1001;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// A request as it went over the line: command, argument and data words (stray runs as -1).
struct Frame
{
    // A stray run becomes -1, which keeps its place in the sequence without passing for a framed
    // command.
    int command;
    int argument;
    std::array<std::uint16_t, 15> data;
    // Compares command, argument and all 15 data words; expectSameFrames relies on it for full
    // comparisons.
    bool operator==(const Frame &) const = default;
};

// Copies the sensor's log into plain values, so the result can still be compared after the sensor
// has been stopped. Stray entries get argument 0 and zeroed data, which makes two of them compare
// equal whatever bytes they held.
std::vector<Frame> framesOf(const tvsim::VirtualSensor &s)
{
    std::vector<Frame> out;
    for (const auto &e : s.requestLog())
        out.push_back(e.stray ? Frame { -1, 0, {} } : Frame { e.command, e.argument, e.data });
    return out;
}

// GoogleTest prints a mismatching Frame with this operator instead of raw bytes. It has to stay in
// the namespace of Frame to be found by argument-dependent lookup.
std::ostream &operator<<(std::ostream &os, const Frame &f)
{
    os << f.command << "/" << f.argument << " [";
    for (auto w : f.data)
        os << w << " ";
    return os << "]";
}

using Words = std::array<std::uint16_t, 30>;

// Writes one decimal word per line, 30 lines in all; sampleSet() gives "600\n1\n0\n2\n" and so on.
std::string fileText(const Words &w)
{
    std::string text;
    for (auto v : w)
        text += std::to_string(v) + "\n";
    return text;
}

// A parameter set the panels show as it is: the sensor's defaults with a few words moved.
Words sampleSet()
{
    // By the names the tests below expect, word 0 is POWER (600), word 5 E-END (1000) and word 6
    // TEACH-VALUE (480). Word 28 comes to 32792.
    return { 600, 1, 0, 2, 10, 1000, 480, 30, 40, 4, 0, 1, 0, 1, 0, 50, 70, 0, 1, 0, 0, 0, 0, 0, 0,
        0, 1100, 0, 32767 + 25, 0 };
}

class CliTest : public ProgramTest
{
protected:
    // GoogleTest builds a new fixture object for each test, so each starts with an empty directory
    // that is deleted with the fixture. The check that "get" leaves no file behind depends on
    // this.
    QTemporaryDir dir;

    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }
    std::string write(const char *name, const Words &w) const
    {
        // The temporary stream is destroyed at the end of this statement, so the file is complete
        // and closed before a child process opens it.
        std::ofstream(path(name)) << fileText(w);
        return path(name);
    }
    // A linearisation table of n signed corrections that differs in every entry.
    std::string writeTable(const char *name, int n) const
    {
        std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
        // The values run from -2000 to 2000: entry 0 is -2000, entry 1 is -1963, and entry 109
        // wraps to 4033 % 4001 - 2000 = -1968. As 37 and 4001 have no common factor, no value
        // repeats within the first 4001 entries, so a block written to the wrong place shows.
        // Binary mode keeps "\r\n" exactly as given.
        for (int i = 0; i < n; ++i)
            f << (i * 37) % 4001 - 2000 << "\r\n";
        return path(name);
    }
    // Needs a started sensor, because the port is the path of its slave side. The list is taken by
    // value, so the caller's arguments stay as they were.
    QStringList withPort(QStringList args) const
    {
        return args << "--port" << QString::fromStdString(sim->slavePath());
    }
    // The window, started on its own sensor, does `task`; its request log from start-up on.
    std::vector<Frame> windowFrames(const std::function<void()> &task)
    {
        startSim();
        startProgram();
        task();
        // The log is copied before EndProgram(), so nothing sent while the window closes can count
        // as part of the task.
        const std::vector<Frame> frames = framesOf(*sim);
        EndProgram();
        DiscardPanels();
        // pPA is a global panel handle; it is cleared so that it does not go on naming a panel
        // that has just been discarded.
        pPA = 0;
        sim->stop();
        return frames;
    }
    // Counterpart of windowFrames(): a new sensor, one tvexctl run, then its log. The child has
    // ended by the time the log is read, so no request can still be on its way. The outcome goes
    // to *run, which must not be null.
    std::vector<Frame> cliFrames(QStringList args, CliRun *run)
    {
        startSim();
        *run = tvexctl(withPort(args));
        const std::vector<Frame> frames = framesOf(*sim);
        sim->stop();
        return frames;
    }
};

// A GET request carries the program's own words of the frame: before the first read they are
// the window's panel values, not the sensor's, so only their command and argument are compared.
void expectSameFrames(const std::vector<Frame> &window, const std::vector<Frame> &cli)
{
    // With unequal lengths the loop would index past the end of cli. The ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(window.size(), cli.size());
    for (std::size_t i = 0; i < window.size(); ++i) {
        SCOPED_TRACE(i);
        // Start-up takes log entries 0 to 9: dummy byte, echo, hardware, two parameter frames,
        // four blocks, firmware text. The GETs before the first read are therefore entries 3 and
        // 4, and the limit of 5 covers just these. A later GET, such as the one of the task
        // itself, must match in its data words too.
        const bool get = window[i].command == CMD_GET_RAM || window[i].command == CMD_GET_EEPROM;
        if (get && i < 5) {
            EXPECT_EQ(window[i].command, cli[i].command);
            EXPECT_EQ(window[i].argument, cli[i].argument);
        } else {
            EXPECT_EQ(window[i], cli[i]);
        }
    }
}

// Runs each task twice, through the window's callbacks and through tvexctl, each time on a new
// sensor, and compares the two request logs entry by entry.
TEST_F(CliTest, EachSubcommandSendsTheFramesOfTheWindowsProcedure)
{
    const std::string file = write("set.cfg", sampleSet());
    const std::string table = writeTable("lin.dat", 2048);
    struct Case
    {
        const char *name;
        QStringList args;
        std::function<void()> window;
    };
    // Builds a window task for one memory: choose it in the global target, then call the Get
    // button's callback directly, as a click would. The inner lambda copies the memory, since it
    // runs long after get() has returned.
    const auto get = [](int memory) {
        return [memory] {
            target = memory;
            CC_BTNGet(pPA, PA_BTNGet, EV_COMMIT, nullptr, 0, 0);
        };
    };
    // The window has no direct way from file to sensor here: Get with target DATFILE loads the
    // file into the panels, then Send passes the panel values on. Both callbacks work from the
    // global target, so it has to be set anew before each of them.
    const auto send = [this, file](int memory) {
        return [this, file, memory] {
            // The hook stands in for the file dialog: it hands over the path and returns 1 for a
            // file chosen.
            SetPopupHooks({ {}, [file](const FileSelectRequest &, std::string *p) {
                               *p = file;
                               return 1;
                           } });
            target = DATFILE;
            CC_BTNGet(pPA, PA_BTNGet, EV_COMMIT, nullptr, 0, 0);
            target = memory;
            CC_BTNSend(pPA, PA_BTNSend, EV_COMMIT, nullptr, 0, 0);
        };
    };
    // "identify" has an empty window task because start-up alone already sends its frames.
    // "compare" is held against a plain Get from RAM, as the comparison with the file adds no
    // traffic.
    const Case cases[] = {
        { "identify", { "identify" }, [] {} },
        { "get", { "get" }, get(RAM) },
        { "get --eeprom", { "get", "--eeprom" }, get(EEPROM) },
        { "compare", { "compare", QString::fromStdString(file) }, get(RAM) },
        { "send", { "send", QString::fromStdString(file) }, send(RAM) },
        { "send --eeprom", { "send", QString::fromStdString(file), "--eeprom" }, send(EEPROM) },
        { "teach", { "teach", "300" },
            [] {
                // Setting the control does not run its callback, so the edit is committed by hand
                // before the Teach button is pressed.
                SetCtrlVal(pPara2, PARA2_NEDITTeach, 300);
                CC_NEDITTeach(pPara2, PARA2_NEDITTeach, EV_COMMIT, nullptr, 0, 0);
                CC_ButtonTeach(pPara2, PARA2_ButtonTeach, EV_COMMIT, nullptr, 0, 0);
            } },
        { "flash", { "flash", QString::fromStdString(table), "--service-code", "7351" },
            [table] {
                SetPopupHooks({ {}, [table](const FileSelectRequest &, std::string *p) {
                                   *p = table;
                                   return 1;
                               } });
                CC_WriteXFLASH(pCalib, CALIB_WriteXFLASH, EV_COMMIT, nullptr, 0, 0);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Frame> window = windowFrames(c.window);
        CliRun run;
        const std::vector<Frame> cli = cliFrames(c.args, &run);
        // Only an unfinished run is ruled out here, not a non-zero exit: "compare" rightly ends
        // with 3 when the file differs from the sensor.
        EXPECT_NE(-1, run.code) << run.err;
        if (c.args[0] == "flash") {
            EXPECT_EQ(0, run.code) << run.err;
            // The 2048 table entries go out 8 to a block, which makes 256 writes; with 10 start-up
            // entries and one erase the log holds 267.
            EXPECT_EQ(10u + 1 + 256, cli.size()) << "start-up, the erase, every block";
        }
        // Without this lower bound two empty or broken-off logs would count as equal.
        ASSERT_GE(cli.size(), 10u) << "start-up: dummy byte, echo, hardware, 2 frames, 4 blocks, "
                                      "firmware text";
        expectSameFrames(window, cli);
    }
}

// Reads the bytes unchanged. A file that cannot be opened yields an empty text, so a caller
// comparing two files must also check that there is content.
std::string fileContent(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

// Without its date and time lines, which tell when it was made.
std::string withoutWhen(std::string text)
{
    for (const char *label : { "Date:", "Time:" }) {
        // Cuts from the label through the end of its line, for the first place each label occurs;
        // a text without the label is left alone.
        const std::size_t at = text.find(label);
        if (at != std::string::npos)
            text.erase(at, text.find('\n', at) + 1 - at);
    }
    return text;
}

TEST_F(CliTest, RecordSendsTheRecorderPagesFramesAndWritesTheSameFile)
{
    const std::string windowFile = path("window.dat"), cliFile = path("cli.dat");
    // The lambda may capture by reference because windowFrames() runs it before returning. Its log
    // is read as soon as the callback returns, so the recording has to be finished by then.
    const std::vector<Frame> window = windowFrames([&] {
        SetCtrlVal(pRec, REC_NUMsample, 4);
        SetCtrlVal(pRec, REC_NUMinctime, 0.2);
        rec_fname = windowFile;
        CC_CBTNStartRecord(pRec, REC_CBTNStartRecord, EV_COMMIT, nullptr, 0, 0);
    });
    CliRun run;
    const std::vector<Frame> cli = cliFrames(
        { "record", "--samples", "4", "--increment", "0.2", "-o", QString::fromStdString(cliFile) },
        &run);
    EXPECT_EQ(0, run.code) << run.err;
    expectSameFrames(window, cli);
    // Equal logs could still share a wrong number of samples, so the four requests are counted
    // separately.
    EXPECT_EQ(4, std::count_if(cli.begin(), cli.end(), [](const Frame &f) {
        return f.command == CMD_RECORD;
    }));
    EXPECT_EQ(withoutWhen(fileContent(windowFile)), withoutWhen(fileContent(cliFile)));
    // Two missing files would also compare equal above; finding the date line proves that the tool
    // wrote one.
    EXPECT_NE(std::string::npos, fileContent(cliFile).find("Date:\t"));
}

TEST_F(CliTest, RecordWithTheLinePulledExitsOneAndKeepsEverySampleThatCame)
{
    tvsim::Faults pulled;
    // Start-up has nine answers because its dummy byte gets none. The line is then gone after the
    // twelfth reply, with three of the ten samples taken.
    pulled.vanishAfterReplies = 9 + 3; // start-up's answers, then three samples
    startSim({}, pulled);
    const CliRun r = tvexctl(withPort({ "record", "--samples", "10", "--increment", "0.05", "-o",
        QString::fromStdString(path("rec.dat")) }));
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("after 3 of 10 samples")) << r.err;
    RecFileContent content;
    std::string reason;
    ASSERT_EQ(1, ReadRecFile(path("rec.dat"), &content, &reason)) << reason;
    // The file holds three rows while its sample count still gives the ten that were asked for, so
    // a reader must not take that count as the number of rows.
    EXPECT_EQ(3u, content.rows.size());
    EXPECT_EQ(10u, content.samples);
}

TEST_F(CliTest, TeachPrintsTheSetpointTheSensorHoldsAfterwards)
{
    startSim();
    const CliRun r = tvexctl(withPort({ "teach", "300", "--json" }));
    ASSERT_EQ(0, r.code) << r.err;
    // The expected value is read from word 6 of the sensor's own frame 0, not taken as the 300
    // sent: the tool has to report what the sensor holds.
    EXPECT_EQ("{\"setpoint\": " + std::to_string(sim->ramFrame(0)[6]) + "}\n", r.out);
    // Starts a second sensor in place of the first. With the fault limited to CMD_TEACH, the
    // failure can only come from the teach itself.
    startSim({}, [] {
        tvsim::Faults f; // start-up passes, the teach gets no answer
        f.onlyCommand = CMD_TEACH;
        f.silent = true;
        return f;
    }());
    const CliRun lost = tvexctl(withPort({ "teach", "300" }));
    EXPECT_EQ(1, lost.code);
    EXPECT_NE(std::string::npos, lost.err.find("Timeout RS232-Line!")) << lost.err;
}

TEST_F(CliTest, IdentifyTellsModelFirmwareHardwareAndScale)
{
    tvsim::SimConfig m1;
    m1.model = tvsim::Model::M1;
    startSim(m1);
    auto ram1 = sim->ramFrame(1);
    // The scale is the slope word divided by 1024, so 2048 has to print as 2.0000. The frame is
    // read, changed in one word and written back to keep its other words.
    ram1[11] = 2048; // slope: 2 micrometres per pixel
    sim->setRamFrame(1, ram1);
    const CliRun plain = tvexctl(withPort({ "identify" }));
    EXPECT_EQ(0, plain.code) << plain.err;
    EXPECT_NE(std::string::npos, plain.out.find("model\tT-VEX-MR-M1\n")) << plain.out;
    EXPECT_NE(std::string::npos, plain.out.find("firmware\tT-VEX-MR-M1")) << plain.out;
    EXPECT_NE(std::string::npos, plain.out.find("hardware type\t80\n")) << plain.out;
    // The two escapes are the UTF-8 bytes of the micro sign. The "m" behind them is no hex digit,
    // so it ends the second escape.
    EXPECT_NE(std::string::npos, plain.out.find("scale\t2.0000 \xC2\xB5m/pixel")) << plain.out;
    const CliRun json = tvexctl(withPort({ "identify", "--json" }));
    EXPECT_EQ(0, json.code);
    // Position 0 pins the start of the object and the order of its first keys; the firmware text
    // is left open after the model name. The check below ends in "}" and so pins the scale as the
    // last key.
    EXPECT_EQ(0u, json.out.find("{\"model\": \"T-VEX-MR-M1\", \"firmware\": \"T-VEX-MR-M1"))
        << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"scale_um_per_pixel\": 2.0000}\n"));
}

// Every word at both ends of what a word holds, and in between, into each memory and back.
TEST_F(CliTest, SendThenGetRoundTripsEveryWordAtItsEdges)
{
    startSim();
    Words low {}, high {}, mixed {};
    high.fill(65535);
    // Alternates small and large words: 0, 65534, 2, 65532, up to 28 and 65506. Neighbours differ
    // widely, so swapped or shifted words cannot go unnoticed as they would in the two uniform
    // sets.
    for (int i = 0; i < 30; ++i)
        mixed[i] = std::uint16_t(i % 2 ? 65535 - i : i);
    for (const char *memory : { "", "--eeprom" }) {
        for (const Words *w : { &low, &high, &mixed }) {
            SCOPED_TRACE(std::string(memory) + " first word " + std::to_string((*w)[0]));
            const std::string file = write("edges.cfg", *w);
            QStringList send = { "send", QString::fromStdString(file) };
            QStringList get = { "get", "-o", QString::fromStdString(path("back.cfg")) };
            if (*memory) {
                send << memory;
                get << memory;
            }
            const CliRun sent = tvexctl(withPort(send));
            EXPECT_EQ(0, sent.code) << sent.err;
            const CliRun got = tvexctl(withPort(get));
            EXPECT_EQ(0, got.code) << got.err;
            std::ifstream back(path("back.cfg"));
            std::stringstream text;
            text << back.rdbuf();
            // The whole file is compared with what the program's own ParaFileText() makes of the
            // words sent, so its layout is checked along with the values.
            EXPECT_EQ(ParaFileText(w->data()), text.str());
        }
    }
}

TEST_F(CliTest, GetPrintsThirtyWordsByNameAndWritesTheFileOnlyWithO)
{
    startSim();
    // Words 0 and 5 of this frame, 500 and 1024, come back below as POWER and E-END.
    sim->setRamFrame(0, { 500, 1, 1, 1, 1, 1024, 512, 100, 100, 1, 0, 0, 0, 0, 0 });
    const CliRun r = tvexctl(withPort({ "get" }));
    ASSERT_EQ(0, r.code) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int n = 0;
    while (std::getline(lines, line))
        ++n;
    EXPECT_EQ(30, n);
    // POWER has no unit, yet its line keeps the second tab, so each line can be split into the
    // same three columns.
    EXPECT_EQ(0u, r.out.find("POWER\t500\t\n"));
    EXPECT_NE(std::string::npos, r.out.find("E-END\t1024\tpixel\n"));
    EXPECT_NE(std::string::npos, r.out.find("SLOPE\t"));
    EXPECT_NE(std::string::npos, r.out.find("OFFSET-HIGH\t"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "no file without -o";
}

// The sensor keeps other words than were sent: the read-back says which, exit 3.
TEST_F(CliTest, SendWhoseReadBackDiffersExitsThreeNamingTheWords)
{
    startSim();
    const std::string file = write("set.cfg", sampleSet());
    // Acts as a sensor that alters what it was sent. It must run beside the child, because the
    // change has to fall between the last SEND frame and the read-back.
    std::thread fault([this] {
        // Start-up is 9 framed requests; both SEND frames follow, then the read-back 0.1 s on.
        if (!sim->waitForRequests(11, 20.0))
            return;
        // Reading the frame first keeps the other 13 words as they were sent, so exactly two
        // differences are left to report.
        auto f0 = sim->ramFrame(0);
        f0[0] = 123;  // POWER
        f0[6] = 1000; // TEACH-VALUE
        sim->setRamFrame(0, f0);
    });
    const CliRun r = tvexctl(withPort({ "send", QString::fromStdString(file) }));
    // Joined before the checks: the thread uses the fixture's sensor, and destroying a std::thread
    // that is still joinable ends the program.
    fault.join();
    EXPECT_EQ(3, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("POWER, TEACH-VALUE")) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("POWER\tsent 600\tsensor 123\n")) << r.out;
}

TEST_F(CliTest, CompareExitsThreeOnlyWhenTheSensorDiffers)
{
    startSim();
    // Nothing else writes to the sensor in this test, so the file made here must match it in the
    // next run.
    const CliRun got = tvexctl(withPort({ "get", "-o", QString::fromStdString(path("now.cfg")) }));
    ASSERT_EQ(0, got.code) << got.err;
    const CliRun same = tvexctl(withPort({ "compare", QString::fromStdString(path("now.cfg")) }));
    EXPECT_EQ(0, same.code) << same.err;
    EXPECT_EQ("", same.out);

    Words w {};
    std::uint16_t numbers[30];
    std::string reason;
    ASSERT_EQ(1, ReadParaFile(path("now.cfg"), numbers, &reason));
    std::copy(numbers, numbers + 30, w.begin());
    // One word off by one is the smallest difference there is. Even from 0 it would wrap to 65535
    // and still differ.
    w[5] = std::uint16_t(w[5] - 1); // E-END
    const CliRun differs
        = tvexctl(withPort({ "compare", QString::fromStdString(write("other.cfg", w)), "--json" }));
    EXPECT_EQ(3, differs.code);
    // The whole output is compared, so exactly one object may appear, for the one changed word.
    EXPECT_EQ("{\"name\": \"E-END\", \"file\": " + std::to_string(w[5])
            + ", \"sensor\": " + std::to_string(numbers[5]) + "}\n",
        differs.out);
}

TEST_F(CliTest, FailuresOfTheLineExitOneAndNeverTouchTheFile)
{
    struct Case
    {
        const char *name;
        tvsim::Faults faults;
        QStringList args;
    };
    tvsim::Faults silent;
    silent.silent = true;
    tvsim::Faults getLost; // start-up passes, the GET of the task gets no answer
    getLost.onlyCommand = CMD_GET_RAM;
    // Start-up already sends two RAM GETs, one for each parameter frame, so the third, the first
    // of the task, is the one dropped.
    getLost.dropEveryNth = 3;
    tvsim::Faults vanish;
    // Nine replies go to start-up, so three measurements arrive before the line is gone.
    vanish.vanishAfterReplies = 12;
    const Case cases[] = {
        { "silent sensor", silent, { "identify" } },
        { "GET unanswered", getLost, { "get", "-o", QString::fromStdString(path("x.cfg")) } },
        { "line pulled while measuring", vanish, { "measure", "--seconds", "3" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startSim({}, c.faults);
        const CliRun r = tvexctl(withPort(c.args));
        EXPECT_EQ(1, r.code) << r.err;
        EXPECT_FALSE(r.err.empty());
        sim->stop();
    }
    // Neither an empty nor a partial file may be left behind when the GET fails.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path("x.cfg"))));
}

// Blocks the sensor never confirmed leave the flash wrong for good: exit 1, and which they are.
TEST_F(CliTest, FlashWithLostBlocksExitsOneNamingThem)
{
    tvsim::Faults f;
    // Pairs of page and address. A block covers 8 addresses, so 128 and 136 are neighbours: two
    // failures in a row, one short of the three that end a transfer.
    f.xflashLost = { { 4, 128 }, { 4, 136 } };
    f.xflashMisconfirmed = { { 9, 240 } };
    startSim();
    sim->setFaults(f);
    const std::string table = writeTable("lin.dat", 2048);
    const CliRun r = tvexctl(
        withPort({ "flash", QString::fromStdString(table), "--service-code", "7351", "--json" }));
    EXPECT_EQ(1, r.code) << r.err;
    EXPECT_NE(std::string::npos,
        r.err.find("3 of 256 blocks not confirmed: page 4 address 128, page 4 address 136, page 9 "
                   "address 240"))
        << r.err;
    // Both a lost and a wrongly confirmed block count as not confirmed, hence 256 - 3 = 253. The
    // erase is reported separately, because the old table is gone even though the flash failed.
    EXPECT_NE(std::string::npos,
        r.out.find("{\"flashed\": false, \"erased\": true, \"blocks\": 256, \"confirmed\": 253, "
                   "\"not_confirmed\": [{\"page\": 4, \"address\": 128}, {\"page\": 4, "
                   "\"address\": 136}, {\"page\": 9, \"address\": 240}]}"))
        << r.out;
    EXPECT_NE(std::string::npos, r.err.find("tvexctl: flash 256/256\n")) << "plain progress lines";
    // The blocks around the lost ones were written all the same.
    const std::uint16_t at127 = std::uint16_t((2 * 256 + 127) * 37 % 4001 - 2000 + 32767);
    EXPECT_EQ(at127, sim->xflashPage(4)[127]);
    // 0xFFFF is the erased state: the lost block was never written, while its neighbour one
    // address lower was.
    EXPECT_EQ(0xFFFF, sim->xflashPage(4)[128]);

    // A sensor that stops answering ends the transfer after three blocks in a row.
    startSim();
    tvsim::Faults gone;
    // Loses all 32 blocks of page 3. Page 2 goes through first with 32 confirmed blocks, then
    // three failures in a row end the transfer, which gives "32 of 256".
    for (int a = 0; a <= 248; a += 8)
        gone.xflashLost.push_back({ 3, std::uint16_t(a) });
    sim->setFaults(gone);
    const CliRun g
        = tvexctl(withPort({ "flash", QString::fromStdString(table), "--service-code", "7351" }));
    EXPECT_EQ(1, g.code) << g.err;
    EXPECT_NE(std::string::npos,
        g.err.find("page 3 address 0, page 3 address 8, page 3 address 16; the sensor stopped "
                   "answering"))
        << g.err;
    EXPECT_NE(std::string::npos, g.out.find("X-FLASH\t32 of 256 blocks confirmed\n")) << g.out;

    // An erase the sensor does not answer within its 10 s: no block goes into a flash that may
    // still hold the old table.
    tvsim::Faults slow;
    slow.xflashSlowEraseSec = XFLASH_ERASE_TIMEOUT + 2.0;
    startSim({}, slow);
    const CliRun e
        = tvexctl(withPort({ "flash", QString::fromStdString(table), "--service-code", "7351" }));
    EXPECT_EQ(1, e.code) << e.err;
    EXPECT_NE(std::string::npos, e.err.find("X-FLASH erase not confirmed: nothing written"))
        << e.err;
    // The message alone would not prove it, so the log is searched for write requests.
    for (const auto &entry : sim->requestLog())
        EXPECT_NE(CMD_XFLASH_WRITE, entry.command);
}

TEST_F(CliTest, MeasurePrintsOneLinePerFrame)
{
    startSim();
    const CliRun r = tvexctl(withPort({ "measure", "--seconds", "0.5", "--csv" }));
    ASSERT_EQ(0, r.code) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ("time_s,edges,left,right,mvalue_px,mvalue_mm,tolerance", line);
    int frames = 0;
    while (std::getline(lines, line)) {
        ++frames;
        // Six commas make the seven columns of the header, so a value that is absent must still
        // leave its place.
        EXPECT_EQ(6, std::count(line.begin(), line.end(), ',')) << line;
    }
    // Only a low bound, as the number of frames in half a second depends on the machine.
    EXPECT_GT(frames, 3);
    // Every frame asked for after start-up is a raw measurement request.
    const auto log = framesOf(*sim);
    ASSERT_GT(log.size(), 10u);
    // Entries 0 to 9 are start-up, so the check begins at index 10; the ASSERT before it makes
    // sure that there is something to check.
    for (std::size_t i = 10; i < log.size(); ++i)
        EXPECT_EQ(CMD_GETRAW, log[i].command);
}

TEST_F(CliTest, UsageErrorsExitTwoBeforeTheLineIsTouched)
{
    startSim();
    const QString port = QString::fromStdString(sim->slavePath());
    // Each list is a whole command line, since some cases are about a port that is absent or given
    // together with --demo. The first flash case creates lin.dat while the array is built and the
    // later ones only name it, so it has to stay ahead of them.
    const QStringList cases[] = {
        {},
        { "frobnicate", "--port", port },
        { "send", "--port", port },
        { "send", QString::fromStdString(path("missing.cfg")), "--port", port },
        { "get", "--csv", "--port", port },
        { "identify" },
        { "identify", "--demo", "--port", port },
        { "measure", "--seconds", "soon", "--port", port },
        { "record", "--port", port },
        { "record", "--samples", "0", "--port", port },
        { "teach", "-5", "--port", port },
        // Nobody flashes by accident: the service code is required, and only the right one.
        { "flash", QString::fromStdString(writeTable("lin.dat", 2048)), "--port", port },
        { "flash", QString::fromStdString(path("lin.dat")), "--service-code", "7350", "--port",
            port },
        { "flash", QString::fromStdString(path("lin.dat")), "--service-code", "", "--port", port },
        { "flash", "--service-code", "7351", "--port", port },
        { "get", "--service-code", "7351", "--port", port },
        // A table the sensors cannot take is turned down before the line is touched.
        { "flash", QString::fromStdString(path("missing.dat")), "--service-code", "7351", "--port",
            port },
        { "flash", QString::fromStdString(writeTable("short.dat", 1000)), "--service-code", "7351",
            "--port", port },
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliRun r = tvexctl(args);
        EXPECT_EQ(2, r.code);
        EXPECT_NE(std::string::npos, r.err.find("tvexctl: ")) << r.err;
    }
    // Checked once for all cases together: not even the dummy byte of start-up may have gone out.
    EXPECT_TRUE(sim->requestLog().empty());
    for (const char *sub :
        { "identify", "get", "send", "compare", "record", "teach", "flash", "measure" }) {
        // Help needs no port and ends with 0, unlike the usage errors above.
        const CliRun help = tvexctl({ sub, "--help" });
        EXPECT_EQ(0, help.code);
        EXPECT_NE(std::string::npos, help.out.find(std::string("Usage: tvexctl ") + sub));
    }
    const CliRun all = tvexctl({ "--help" });
    for (const char *sub : { "identify", "get [--eeprom] [-o FILE]", "send FILE [--eeprom]",
             "compare FILE [--eeprom]", "measure [--seconds S] [--csv]",
             "flash LINFILE --service-code CODE", "--json", "--demo" })
        EXPECT_NE(std::string::npos, all.out.find(sub)) << sub;
}

TEST_F(CliTest, PortTakesTheAdaptersByIdName)
{
    tvsim::SimConfig cfg;
    // Puts the simulated USB tree into the test's directory, so the by-id name is made there and
    // not among the machine's own devices.
    cfg.usb.root = dir.path().toStdString();
    startSim(cfg);
    ASSERT_FALSE(sim->byIdPath().empty());
    const CliRun r
        = tvexctl({ "identify", "--port", QString::fromStdString(sim->byIdPath()), "--json" });
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("{\"model\": \"T-VEX-MR-M2\""));
}

TEST_F(CliTest, DemoRunsTheBuiltInSensor)
{
    // No sensor is started and no port given: the answer can only come from the one inside the
    // tool.
    const CliRun r = tvexctl({ "identify", "--demo", "--json" });
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(0u, r.out.find("{\"model\": \"T-VEX-MR-M2\""));
}

} // namespace
