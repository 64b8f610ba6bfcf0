// SEND and GET with FILE selected, through real clicks, with the dialogs answered by hooks.
#include "pages_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Distinct from the sensor's defaults and in range for M2, so a refresh changes nothing.
const PagesTest::Words edited0 = { 250, 1, 0, 3, 12, 900, 640, 25, 35, 8, 2, 4, 1, 0, 0 };
// Words 11 and 12 are the low and high half of the slope times 1024, so 1536 stands for 1.5. Words
// 13 and 14 hold the offset plus 32767 in the same way, so 32747 stands for -20.
const PagesTest::Words edited1 = { 120, 70, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1536, 0, 32767 - 20, 0 };

// Binary mode keeps the carriage returns, which the comparisons rely on. A file that cannot be
// opened gives an empty string.
std::string readBytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces any old contents. The folder must exist, as none is created.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Runs the program against the simulated sensor with FILE as the selected memory. The tests set
// what the file dialog returns and how the overwrite question is answered, click SEND or GET, and
// then look at the file, the status line, the recorded dialogs and the sensor's request log.
class FileTest : public PagesTest
{
protected:
    QTemporaryDir dir;
    std::string chosen;                      // what the file dialog answers
    std::vector<FileSelectRequest> requests; // what it was asked
    // Title and message of each overwrite question, in order; an empty list proves that none was
    // asked.
    std::vector<std::pair<std::string, std::string>> questions;
    int answer = 1; // the overwrite question's answer

    void SetUp() override
    {
        chosen = path("TVEXpara.cfg");
        startSim();
        // The frame is put in the simulator before the program starts, because the pages are
        // filled from the sensor's RAM at start-up.
        sim->setRamFrame(0, { 500, 1, 1, 1, 1, 1024, 512, 100, 100, 1, 0, 0, 0, 0, 0 });
        startProgram();
        SetPopupHooks({ [this](const std::string &title, const std::string &message) {
                           questions.push_back({ title, message });
                           return answer;
                       },
            [this](const FileSelectRequest &req, std::string *p) {
                requests.push_back(req);
                *p = chosen;
                // Answers like a dialog: 1 for a path that exists, 2 for a new one. A folder at
                // that path also counts as existing.
                return QFileInfo::exists(QString::fromStdString(chosen)) ? 1 : 2;
            } });
        click(pPA, PA_RBTFile);
        // A fatal failure here keeps the test body from running, so no test goes on with RAM or
        // EEPROM selected by mistake.
        ASSERT_EQ(DATFILE, target);
    }

    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }

    // Puts two frames on the pages as if they had been typed in. Words without a control are left
    // out, so they keep whatever the parameter set holds.
    static void showOnPages(const Words &f0, const Words &f1)
    {
        for (const Carried &c : carried)
            SetCtrlVal(*c.panel, c.control, (c.frame == 0 ? f0 : f1)[c.word]);
        // The two halves are joined before scaling: 1536 with a high half of 0 gives 1536 / 1024 =
        // 1.5.
        SetCtrlVal(pCalib, CALIB_SLOPE, (f1[11] | (f1[12] << 16)) / 1024.0);
        // The stored offset is shifted by 32767 so that it is not negative: 32747 - 32767 gives
        // -20.
        SetCtrlVal(pCalib, CALIB_OFFSET, double(f1[13] | (f1[14] << 16)) - 32767.0);
    }
    // The reverse of showOnPages, word by word. A frame word without a control is not checked here
    // and needs its own comparison.
    static void expectPagesShow(const Words &f0, const Words &f1)
    {
        for (const Carried &c : carried) {
            const Words &f = c.frame == 0 ? f0 : f1;
            EXPECT_EQ(double(f[c.word]), value(*c.panel, c.control))
                << "frame " << c.frame << " data word " << c.word;
        }
        EXPECT_DOUBLE_EQ((f1[11] | (f1[12] << 16)) / 1024.0, value(pCalib, CALIB_SLOPE));
        EXPECT_DOUBLE_EQ(double(f1[13] | (f1[14] << 16)) - 32767.0, value(pCalib, CALIB_OFFSET));
    }
    // Counts complete requests only. Stray bytes are left out so that they cannot upset a before
    // and after comparison.
    std::size_t framedCount() const
    {
        std::size_t n = 0;
        for (const auto &e : sim->requestLog())
            n += e.stray ? 0 : 1;
        return n;
    }
    // The parameter words the file carries, and the panel values, to see that nothing moved.
    static std::vector<double> snapshot()
    {
        // Word i of frame 0 lies at parameter[3 + i] and word i of frame 1 at parameter[18 + i],
        // so this range takes in both frames.
        std::vector<double> s(parameter + 3, parameter + 34);
        for (const Carried &c : carried)
            s.push_back(value(*c.panel, c.control));
        s.push_back(value(pCalib, CALIB_SLOPE));
        s.push_back(value(pCalib, CALIB_OFFSET));
        return s;
    }
};

TEST_F(FileTest, SaveThenLoadRestoresEditedPagesAndTheSetSendsToTheSensor)
{
    parameter[4] = 0; // the flag without a control travels in the file too
    showOnPages(edited0, edited1);
    // The baseline for the request log, taken before the first file action; it must be unchanged
    // after saving and loading.
    const std::size_t before = framedCount();
    click(pPA, PA_BTNSend);
    EXPECT_EQ("Parameter-File saved: TVEXpara.cfg", status());
    EXPECT_TRUE(questions.empty()) << "a new file needs no question";
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("T-VEX-MR-Series Parameter File", requests[0].title);
    EXPECT_EQ(VAL_OK_BUTTON, requests[0].buttonLabel);
    EXPECT_EQ(proj_dir, requests[0].defaultDir);
    EXPECT_EQ("TVEXpara.cfg", requests[0].defaultFile);
    EXPECT_EQ("*.cfg", requests[0].filter);
    EXPECT_TRUE(requests[0].restrictExt);
    EXPECT_FALSE(requests[0].restrictDir);
    EXPECT_EQ(chosen, file_name);

    std::uint16_t numbers[30];
    std::string reason;
    // The saved bytes are parsed again instead of compared as text, so the check covers the
    // numbers and their order. On failure the reason is printed.
    ASSERT_EQ(1, ParseParaFile(readBytes(chosen), numbers, &reason)) << reason;
    // Word 1 has no control, so the 1 in edited0 never reaches the pages. The file gets the 0 set
    // in parameter[4] above, and that is what is expected.
    Words sent0 = edited0;
    sent0[1] = 0;
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(sent0[i], numbers[i]) << "frame 0 data word " << i;
        EXPECT_EQ(edited1[i], numbers[15 + i]) << "frame 1 data word " << i;
    }

    // Other values on the pages, then the file read back over them.
    for (const Carried &c : carried)
        if (c.control != PA_NEDITEdgeRight)
            SetCtrlVal(*c.panel, c.control, 1);
    SetCtrlVal(pCalib, CALIB_SLOPE, 9.0);
    // Set to the opposite of the saved value, so the 0 found after loading can only have come from
    // the file.
    parameter[4] = 1;
    click(pPA, PA_BTNGet);
    EXPECT_EQ("Parameter-File loaded: TVEXpara.cfg", status());
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ("T-VEX-MR-Series-Parameter-File", requests[1].title);
    EXPECT_EQ(VAL_LOAD_BUTTON, requests[1].buttonLabel);
    expectPagesShow(edited0, edited1);
    EXPECT_EQ(0, parameter[4]);
    EXPECT_EQ(before, framedCount()) << "the sensor hears nothing of the file";

    // The loaded set goes to the sensor as it was saved.
    click(pPA, PA_RBTRam);
    click(pPA, PA_BTNSend);
    // Waits for the two frames written to RAM, for at most two seconds, before the sensor's memory
    // is read.
    ASSERT_TRUE(sim->waitForRequests(before + 2, 2.0));
    // Compared with sent0 and not edited0: the flag without a control must arrive as the file held
    // it.
    EXPECT_EQ(sent0, sim->ramFrame(0));
    EXPECT_EQ(edited1, sim->ramFrame(1));
}

TEST_F(FileTest, OverwriteDeclinedWritesNothing)
{
    writeBytes(chosen, "the old set\r\n");
    showOnPages(edited0, edited1);
    // The existing file makes the hook return 1, the program then asks, and 0 declines.
    answer = 0;
    click(pPA, PA_BTNSend);
    ASSERT_EQ(1u, questions.size());
    EXPECT_EQ("ATTENTION!", questions[0].first);
    EXPECT_EQ("Parameter-File already exists - overwrite ?", questions[0].second);
    EXPECT_EQ("the old set\r\n", readBytes(chosen));
    // Declining ends the save without a result, so the text shown at the start of SEND stays.
    EXPECT_EQ("Transmit...", status());

    answer = 1;
    click(pPA, PA_BTNSend);
    EXPECT_EQ(2u, questions.size());
    EXPECT_EQ("Parameter-File saved: TVEXpara.cfg", status());
    // Position 0 means the file now begins with the first number, 250 in a field of six, and
    // nothing of the old text is left in front of it.
    EXPECT_EQ(0u, readBytes(chosen).find("   250"));
}

TEST_F(FileTest, ASaveThatFailsKeepsTheOldFileAndSaysWhy)
{
    // Permissions do not stop root; a folder that is not there, or the file's place taken by a
    // folder, stop everyone.
    chosen = path("gone/TVEXpara.cfg");
    click(pPA, PA_BTNSend);
    const std::string head = "TVEXpara.cfg not saved: cannot create a file in ";
    // find returning 0 means the status begins with this text. What follows depends on the
    // temporary folder, so it is only searched for the folder name.
    EXPECT_EQ(0u, status().find(head)) << status();
    EXPECT_NE(std::string::npos, status().find("/gone")) << "the folder is named: " << status();
    EXPECT_LE(status().size(), 72u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(chosen)));

    chosen = path("TVEXpara.cfg");
    // A folder now stands where the file should go. The hook reports it as existing, yet no
    // overwrite question may follow.
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(chosen)));
    click(pPA, PA_BTNSend);
    EXPECT_TRUE(questions.empty()) << "a folder is no file to overwrite";
    EXPECT_EQ("TVEXpara.cfg not saved: a folder, not a file", status());
    EXPECT_TRUE(QFileInfo(QString::fromStdString(chosen)).isDir());
}

TEST_F(FileTest, AMalformedOrMissingFileChangesNothing)
{
    // Each line is eight bytes: five blanks, one digit and two line end characters. Cutting at a
    // multiple of 8 therefore leaves whole lines, for example 29 * 8 = 232 bytes for 29 numbers.
    std::string thirty;
    for (int i = 0; i < 30; ++i)
        thirty += "     1\r\n";
    struct Case
    {
        const char *name;
        const char *content; // nullptr: no file at all
        std::string reason;
    };
    const std::string shortFile = thirty.substr(0, 29 * 8);
    const std::string word = "   500\r\n  abc\r\n" + thirty.substr(0, 28 * 8);
    const std::string negative = thirty.substr(0, 29 * 8) + "    -1\r\n";
    const std::string longer = thirty + "     1\r\n";
    // The table keeps pointers into the strings above, so those must stay unchanged while it is in
    // use.
    const Case cases[] = {
        { "29 numbers", shortFile.c_str(), "only 29 numbers, 30 expected" },
        { "a word", word.c_str(), "line 2: 'abc' is not an unsigned integer" },
        { "a negative number", negative.c_str(), "line 30: '-1' is not an unsigned integer" },
        { "31 numbers", longer.c_str(), "more than 30 numbers" },
        { "no file", nullptr, std::strerror(ENOENT) },
    };
    ShowPage(pPara1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the case before is removed, so that the case without contents really finds
        // none.
        QFile::remove(QString::fromStdString(chosen));
        if (c.content)
            writeBytes(chosen, c.content);
        // Taken anew for each case, so a change is charged to the file that caused it.
        const std::vector<double> before = snapshot();
        click(pPA, PA_BTNGet);
        EXPECT_EQ("TVEXpara.cfg not loaded: " + c.reason, status());
        EXPECT_EQ(before, snapshot());
    }
}

} // namespace
