// The recorder file byte for byte, the file services with their failures, and the time
// displays of the recorder page.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/rs232.h"
#include "recorder/recorder.h"
#include "shell/shell.h"

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>

#ifdef __linux__
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// Binary mode hands over "\r\n" and the byte 0xB5 unchanged, which the byte-for-byte comparisons
// depend on. A file that cannot be opened reads as an empty string, so a missing file shows up as
// a failed comparison and not as an exception.
std::string readFile(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A folder of its own for one test, gone with its content when the object leaves scope. It takes
// the name of the running test from googletest, so it must be created inside a test body: outside
// one, current_test_info() is null.
class TempDir
{
public:
    TempDir()
    {
        path_ = fs::temp_directory_path()
            / ("tvex_rec_" + std::to_string(std::random_device {}()) + "_"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left under the same name, since a leftover file
        // would be extended and not started afresh.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        // The overload with an error code does not throw on a file system error. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string &name) const { return path_ / name; }

private:
    fs::path path_;
};

// --- the file format -------------------------------------------------------------------------

TEST(RecorderFile, HeaderBytesByModeAsWholeFiles)
{
    struct Case
    {
        const char *name;
        RecHeaderValues v;
        std::string expected;
    };
    // Offset is the word minus 32767, slope is the word divided by 1024: 32517 gives -250, 1264
    // gives 1.234375, and 0xFFFFFFFF gives 4194303.999, which single precision rounds to 4194304.
    // The literals carry "\xB5" as one raw byte; the escape ends there because the following 'm'
    // is no hex digit.
    const Case cases[] = {
        { "mode 0, the five-column header", { "12-17-2026", "13:25:20", 0.5, 3, 1024, 32767, 0 },
            "Date:\t12-17-2026\r\n"
            "Time:\t13:25:20\r\n"
            "Time-Increment[s]:\t0.5\r\n"
            "Number of Samples:\t3\r\n"
            "Offset-Value [\xB5m]:\t0\r\n"
            "Slope-Value [\xB5m/pixel]:\t1\r\n"
            "M-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n" },
        { "mode 2, four columns, a negative offset",
            { "01-02-2027", "00:00:09", 0.1, 65535, 1264, 32767 - 250, 2 },
            "Date:\t01-02-2027\r\n"
            "Time:\t00:00:09\r\n"
            "Time-Increment[s]:\t0.1\r\n"
            "Number of Samples:\t65535\r\n"
            "Offset-Value [\xB5m]:\t-250\r\n"
            "Slope-Value [\xB5m/pixel]:\t1.234375\r\n"
            "M-VALUE\tE-LEFT\tE-RIGHT\tEDGES\r\n" },
        { "mode 3, three columns with the byte 0xB5, the largest slope in single precision",
            { "12-31-2026", "23:59:59", 86400.0, 0, 0xFFFFFFFFu, 0, 3 },
            "Date:\t12-31-2026\r\n"
            "Time:\t23:59:59\r\n"
            "Time-Increment[s]:\t86400\r\n"
            "Number of Samples:\t0\r\n"
            "Offset-Value [\xB5m]:\t-32767\r\n"
            "Slope-Value [\xB5m/pixel]:\t4194304\r\n"
            "M-VAL[\xB5m]\tM-VALUE\tEDGES\r\n" },
    };
    TempDir dir;
    for (const Case &c : cases) {
        const fs::path file = dir / "RECORD.DAT";
        // The cases share one folder and one file name. Opening an existing file extends it, so
        // without this each header would follow the one before.
        fs::remove(file);
        std::string why;
        const auto items = RecHeaderItems(c.v);
        EXPECT_EQ(11u, items.size()) << c.name << ": every label and value its own append";
        ASSERT_EQ(1, OpenRecFile(file.string(), &why)) << why;
        // The items carry their own tabs and line ends. Appended in order with nothing between
        // them, they must add up to the expected file.
        for (const std::string &item : items)
            ASSERT_EQ(1, AppendRecFile(item, &why)) << why;
        CloseRecFile();
        EXPECT_EQ(c.expected, readFile(file)) << c.name;
    }
}

// Only modes 2 and 3 have a column line of their own; any other number, up to the largest 16-bit
// one, falls back to the five columns.
TEST(RecorderFile, ColumnHeaderOfEveryOtherModeHasFiveColumns)
{
    const std::string five = "M-VALUE\tE-LEFT\tE-RIGHT\tEDGES\tM-VAL[um]\r\n";
    for (std::uint16_t mode : { 0, 1, 4, 5, 65535 })
        EXPECT_EQ(five, RecColumnHeader(mode)) << "mode " << mode;
}

TEST(RecorderFile, NumbersArePlainDecimalsWithoutExponent)
{
    struct Case
    {
        std::uint32_t slopeWord;
        const char *slope;
    };
    // Each word is divided by 1024, and the text is the shortest that still reads back as the same
    // single precision value. 123456789 becomes 123456792 in single precision, hence
    // 120563.2734375, for which "120563.27" is enough.
    const Case slopes[] = {
        { 1, "0.0009765625" }, // %g gives an exponent
        { 1024, "1" }, { 1000, "0.9765625" }, { 102400, "100" }, { 0, "0" },
        { 123456789, "120563.27" }, // single precision: 120563.2734375
        { 0x7FFFFFFFu, "2097152" }, // 2097151.999 rounds to single precision
    };
    for (const Case &c : slopes) {
        RecHeaderValues v;
        v.slopeWord = c.slopeWord;
        v.offsetWord = YOFFSET;
        // Item 9 is the slope value together with its line end; the index depends on the order in
        // which RecHeaderItems returns its parts.
        EXPECT_EQ(std::string(c.slope) + "\r\n", RecHeaderItems(v)[9]) << c.slopeWord;
    }
    // Doubles keep their own precision here: 0.1 must not show the digits it would get by passing
    // through single precision. 1e-5 is the case where %g would switch to an exponent.
    EXPECT_EQ("0.01", RecDecimal(0.01));
    EXPECT_EQ("0.1", RecDecimal(0.1));
    EXPECT_EQ("7351", RecDecimal(7351.0));
    EXPECT_EQ("0", RecDecimal(0.0));
    EXPECT_EQ("0.00001", RecDecimal(1e-5));
}

TEST(RecorderFile, OffsetIsTheWordPairMinusTheZeroPoint)
{
    // The difference has to be signed and wider than 16 bits: 0 gives -32767, and 0x00010000 is
    // 65536 - 32767 = 32769, where the low word alone would give -32767.
    const std::pair<std::uint32_t, const char *> cases[] = {
        { 32767, "0" }, { 0, "-32767" }, { 32766, "-1" }, { 65535, "32768" },
        { 0x00010000u, "32769" }, // the high word counts
    };
    for (const auto &[word, text] : cases) {
        RecHeaderValues v;
        v.offsetWord = word;
        EXPECT_EQ(std::string(text) + "\r\n", RecHeaderItems(v)[7]) << word;
    }
}

TEST(RecorderFile, SampleLineHoldsFiveSignedValues)
{
    EXPECT_EQ("512\t480\t544\t2\t853\r\n", RecSampleLine(512, 480, 544, 2, 853));
    // The limits of the columns: 65535 must not turn into -1, while the last value is a signed
    // 32-bit number, so the bit pattern 0x80000000 prints as -2147483648.
    EXPECT_EQ("65535\t0\t65535\t0\t-2147483648\r\n",
        RecSampleLine(65535, 0, 65535, 0, std::int32_t(0x80000000u)));
    EXPECT_EQ("0\t0\t0\t0\t0\r\n", RecSampleLine(0, 0, 0, 0, 0));
}

// --- file services ---------------------------------------------------------------------------

TEST(RecorderFileServices, AppendsCreateThenExtendTheFile)
{
    TempDir dir;
    const std::string file = (dir / "a.dat").string();
    std::string why;
    ASSERT_EQ(1, OpenRecFile(file, &why)) << why;
    ASSERT_EQ(1, AppendRecFile("one\r\n", &why));
    // Every append is in the file at once, not when the file is closed.
    EXPECT_EQ("one\r\n", readFile(file));
    ASSERT_EQ(1, AppendRecFile("two\r\n", &why));
    EXPECT_EQ("one\r\ntwo\r\n", readFile(file));
    CloseRecFile();
    // A second recording into a file that is there appends to it.
    ASSERT_EQ(1, OpenRecFile(file, &why)) << why;
    ASSERT_EQ(1, AppendRecFile("three\r\n", &why));
    CloseRecFile();
    EXPECT_EQ("one\r\ntwo\r\nthree\r\n", readFile(file));
    ASSERT_EQ(1, RemoveRecFile(file, &why));
    EXPECT_FALSE(fs::exists(file));
    // The file is already gone, so the second removal must fail and fill in the reason.
    EXPECT_EQ(0, RemoveRecFile(file, &why));
    EXPECT_EQ("No such file or directory", why);
}

TEST(RecorderFileServices, FailedAppendsSayWhy)
{
    TempDir dir;
    fs::create_directory(dir / "folder");
    struct Case
    {
        std::string path, reason;
    };
    std::vector<Case> cases = {
        { (dir / "missing" / "RECORD.DAT").string(), "No such file or directory" },
        { (dir / "folder").string(), "a folder, not a file" },
    };
#ifdef __linux__
    // A FIFO without a reader would block the program for good in an open for writing.
    const std::string fifo = (dir / "fifo.dat").string();
    // Fatal on failure, since without the FIFO the case would test a path where nothing exists.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    cases.push_back({ fifo, "a FIFO, not a file" });
#endif
    if (fs::exists("/dev/full"))
        cases.push_back({ "/dev/full", "a device, not a file" });
    for (const Case &c : cases) {
        std::string why;
        EXPECT_EQ(0, OpenRecFile(c.path, &why)) << c.path;
        EXPECT_EQ(c.reason, why) << c.path;
        // After a failed open no recording is active, so the append must return 0 as well and not
        // fall back on the path.
        EXPECT_EQ(0, AppendRecFile("1\t2\t3\t4\t5\r\n", &why)) << "nothing open: " << c.path;
    }
}

#ifdef __linux__
// A disk that takes only part of a line: the part is cut off again, the lines before stay.
TEST(RecorderFileServices, LineTakenInPartIsCutOff)
{
    TempDir dir;
    const std::string file = (dir / "full.dat").string();
    std::string why;
    ASSERT_EQ(1, OpenRecFile(file, &why)) << why;
    ASSERT_EQ(1, AppendRecFile(std::string(90, 'x') + "\r\n", &why));
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with EFBIG, whose text is checked below.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered. The hard limit stays as copied, so the old value can be set
    // again without special rights.
    rlimit small = old;
    small.rlim_cur = 100; // the file may grow to 100 bytes: 8 more
    setrlimit(RLIMIT_FSIZE, &small);
    const int r = AppendRecFile("512\t480\t544\t2\t853\r\n", &why);
    // The limit holds for the whole process, so it is lifted before the checks; a failing check
    // may itself have to write to a file. That is why the result is kept in r first.
    setrlimit(RLIMIT_FSIZE, &old);
    CloseRecFile();
    EXPECT_EQ(0, r);
    EXPECT_EQ("File too large", why);
    EXPECT_EQ(std::string(90, 'x') + "\r\n", readFile(file));
}
#endif

// The file used to be opened by its path for every line: after a delete the lines went into a
// new file without a header, after a replace into the other file.
TEST(RecorderFileServices, AFileGoneOrReplacedTakesNoMoreLines)
{
    struct Case
    {
        const char *name;
        // Called while the recording is open. It changes what the path refers to and leaves the
        // lines written so far readable under kept.
        std::function<void(const fs::path &file, const fs::path &kept)> change;
        const char *reason;
    };
    const Case cases[] = {
        { "deleted", // a second name keeps the deleted file's lines readable
            [](const fs::path &f, const fs::path &k) {
                // The link has to come before the removal: it keeps the content reachable once the
                // first name is gone.
                fs::create_hard_link(f, k);
                fs::remove(f);
            },
            "no longer there (deleted or renamed)" },
        { "renamed", [](const fs::path &f, const fs::path &k) { fs::rename(f, k); },
            "no longer there (deleted or renamed)" },
        { "replaced",
            [](const fs::path &f, const fs::path &k) {
                fs::rename(f, k);
                // The temporary stream is flushed and closed at the end of this statement, so the
                // other file is complete before the recorder looks at the path again.
                std::ofstream(f, std::ios::binary) << "someone else's\r\n";
            },
            "replaced by another file" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Both names lie in the same folder and so on one file system, which hard links and a
        // plain rename need.
        const fs::path file = dir / "RECORD.DAT", kept = dir / "kept.dat";
        std::string why;
        ASSERT_EQ(1, OpenRecFile(file.string(), &why)) << why;
        ASSERT_EQ(1, AppendRecFile("1\t2\t3\t4\t5\r\n", &why));
        // Shows that the check passes on an untouched file, so the 0 further down comes from the
        // change alone.
        EXPECT_EQ(1, CheckRecFile(&why));
        c.change(file, kept);
        EXPECT_EQ(0, CheckRecFile(&why));
        EXPECT_EQ(0, AppendRecFile("6\t7\t8\t9\t10\r\n", &why));
        // Compares the reason left by the append, the last call to write into why.
        EXPECT_EQ(c.reason, why);
        CloseRecFile();
        EXPECT_EQ("1\t2\t3\t4\t5\r\n", readFile(kept)) << "the line before stays, none after";
        // Only the replaced case has a file at the old path here. It must hold its own line and
        // nothing from the recorder.
        if (fs::exists(file)) {
            EXPECT_EQ("someone else's\r\n", readFile(file)) << "the other file is not touched";
        }
    }
}

TEST(RecorderFileServices, WriteErrorTextsNameTheFileAndTheReason)
{
    // The status text carries the whole path, the box text only the part after the last slash or
    // backslash, whatever the platform.
    EXPECT_EQ("Data-Recorder write error - /tmp/r/RECORD.DAT: Is a directory",
        RecWriteErrorStatus("/tmp/r/RECORD.DAT", "Is a directory"));
    EXPECT_EQ("DATA-REC. WRITE ERROR - RECORD.DAT: Is a directory",
        RecWriteErrorBox("/tmp/r/RECORD.DAT", "Is a directory"));
    EXPECT_EQ("DATA-REC. WRITE ERROR - RECORD.DAT: Permission denied",
        RecWriteErrorBox("C:\\data\\RECORD.DAT", "Permission denied"));

    // A long path gives way at its front; the status text stays within its 72 characters.
    const std::string longPath = "/home/line-3/measurements/sensor-setup/2026/week-51/RECORD.DAT";
    const std::string s = RecWriteErrorStatus(longPath, "No space left on device");
    // Uncut, the text would have 28 + 62 + 25 = 115 characters. With prefix and reason kept whole,
    // 19 remain for the path: "..." and its last 16 characters, "ek-51/RECORD.DAT".
    EXPECT_EQ(72u, s.size());
    EXPECT_EQ(0u, s.find("Data-Recorder write error - ..."));
    EXPECT_NE(std::string::npos, s.find("/RECORD.DAT: No space left on device")) << s;
}

// --- the page --------------------------------------------------------------------------------

class RecorderPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetComPorts({});
        // A fatal failure here skips InitVars and the test body, but TearDown still runs.
        ASSERT_EQ(0, LoadPanels());
        InitVars();
    }
    void TearDown() override { DiscardPanels(); }

    // Days, hours, minutes, seconds as the page shows them. Each starts at -1, which no expected
    // span contains, so a control that could not be read does not pass for a zero.
    static std::vector<int> shownSpan()
    {
        std::vector<int> v;
        for (int c : { REC_DAYS, REC_HOURS, REC_MINUTES, REC_SECONDS }) {
            int x = -1;
            GetCtrlVal(pRec, c, &x);
            v.push_back(x);
        }
        return v;
    }
    static bool dimmed(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, ATTR_DIMMED, &v);
        return v != 0;
    }
    static bool visible(int panel, int control)
    {
        int v = 0;
        GetCtrlAttribute(panel, control, ATTR_VISIBLE, &v);
        return v != 0;
    }
    // As typed into the input: the value changes and its callback runs.
    static void enterSamples(int n)
    {
        // Qt emits the change signal only when the value really differs, so entering the number
        // already shown runs no callback. Tests that need a callback must change the value.
        qobject_cast<QSpinBox *>(CtrlWidget(pRec, REC_NUMsample))->setValue(n);
    }
    static void enterIncrement(double s)
    {
        qobject_cast<QDoubleSpinBox *>(CtrlWidget(pRec, REC_NUMinctime))->setValue(s);
    }
};

TEST_F(RecorderPageTest, CalcRecTimeSplitsDaysHoursMinutesSeconds)
{
    const std::pair<long long, std::vector<int>> cases[] = {
        { 0, { 0, 0, 0, 0 } },
        { 59, { 0, 0, 0, 59 } },
        { 60, { 0, 0, 1, 0 } },
        { 3599, { 0, 0, 59, 59 } },
        { 3600, { 0, 1, 0, 0 } },
        { 86399, { 0, 23, 59, 59 } },
        { 86400 + 1, { 1, 0, 0, 1 } },
        { 10 * 86400 + 5 * 3600 + 7 * 60 + 3, { 10, 5, 7, 3 } },
    };
    for (const auto &[s, span] : cases) {
        CalcRecTime(s);
        EXPECT_EQ(span, shownSpan()) << s << " s";
    }
}

TEST_F(RecorderPageTest, ExpectedDurationFollowsBothInputsWithinTheirLimits)
{
    // The product loses its fraction and is not rounded: 101 x 0.5 = 50.5 shows 50, and below 101
    // x 1.5 = 151.5 shows 2 min 31 s.
    enterSamples(101); // at the resource's 0.5 s: 50.5 s, truncated
    EXPECT_EQ((std::vector<int> { 0, 0, 0, 50 }), shownSpan());
    enterIncrement(1.5);
    EXPECT_EQ((std::vector<int> { 0, 0, 2, 31 }), shownSpan());
    enterSamples(7);
    enterIncrement(0.33); // 2.31 s
    EXPECT_EQ((std::vector<int> { 0, 0, 0, 2 }), shownSpan());

    // At 32000 samples and at an increment of 3600 s the displays stay as they are.
    enterSamples(32000);
    EXPECT_EQ((std::vector<int> { 0, 0, 0, 2 }), shownSpan());
    // 31999 is the largest count that still updates the displays: 31999 x 0.33 = 10559.67 s, or 2
    // h 55 min 59 s.
    enterSamples(31999); // 10559.67 s
    EXPECT_EQ((std::vector<int> { 0, 2, 55, 59 }), shownSpan());
    enterIncrement(3600.0);
    EXPECT_EQ((std::vector<int> { 0, 2, 55, 59 }), shownSpan());
    enterIncrement(3599.0);
    // 115164401 s in all: 1332 days leave 79601 s, 22 hours of that leave 401 s, or 6 min 41 s.
    EXPECT_EQ((std::vector<int> { 1332, 22, 6, 41 }), shownSpan()) << "31999 x 3599 s";

    // 31999 samples a day apart is beyond an int of seconds; it still shows whole.
    enterIncrement(3600.0);
    // Each input checks only its own limit, so a day's increment still counts when the sample
    // number changes. The number goes down to 1 first because entering 31999 again would be no
    // change and run no callback. The product, 2764713600 s, exceeds 2147483647.
    enterSamples(1);
    enterIncrement(86400.0);
    enterSamples(31999);
    EXPECT_EQ((std::vector<int> { 31999, 0, 0, 0 }), shownSpan());
}

TEST_F(RecorderPageTest, ServiceCodeUnlocksTheXFlashTransferOnly)
{
    // The starting state is required: were the button already visible or the slope enabled, the
    // checks after the code would prove nothing.
    ASSERT_FALSE(visible(pCalib, CALIB_WriteXFLASH));
    ASSERT_TRUE(dimmed(pCalib, CALIB_SLOPE));
    enterSamples(10);
    enterIncrement(7350.0);
    EXPECT_FALSE(visible(pCalib, CALIB_WriteXFLASH));
    // Neighbours of the code must not count. 7351.5 would unlock if the increment were cut to a
    // whole number before the comparison.
    enterIncrement(7351.5);
    EXPECT_FALSE(visible(pCalib, CALIB_WriteXFLASH));
    EXPECT_TRUE(dimmed(pCalib, CALIB_SLOPE));
    // Still the span from entering 10 samples, as the increments since then lie above the display
    // limit.
    const auto before = shownSpan();

    enterIncrement(7351.0);
    EXPECT_TRUE(visible(pCalib, CALIB_WriteXFLASH));
    // Visible and dimmed are separate attributes; the button can be used only when it is both
    // shown and not dimmed.
    EXPECT_FALSE(dimmed(pCalib, CALIB_WriteXFLASH));
    EXPECT_FALSE(dimmed(pCalib, CALIB_SLOPE));
    EXPECT_EQ(before, shownSpan()) << "7351 is above 3600: the displays stay";
    double inc = 0;
    GetCtrlVal(pRec, REC_NUMinctime, &inc);
    EXPECT_EQ(7351.0, inc) << "the increment itself stays what was entered";
}

} // namespace
