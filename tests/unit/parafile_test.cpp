// The parameter file: its bytes, the round trip, what the reader turns down and how a failed
// write leaves the old file.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "shell/shell.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using Numbers = std::array<std::uint16_t, PARAFILE_NUMBERS>;

// Binary mode keeps carriage returns, so line ends can be compared byte for byte. A file that
// cannot be opened reads as an empty string, the same as an empty file.
std::string readBytes(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The tests use it to put a recognisable old content in place
// before a save is tried.
void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool exists(const std::string &path) { return QFileInfo::exists(QString::fromStdString(path)); }

// n numbers, one per line, counting up from 1.
std::string numbersText(int n, const char *eol = "\n")
{
    std::string text;
    // The last number gets its line end too, which is why the case without a final line end cuts
    // one character off.
    for (int i = 1; i <= n; ++i)
        text += std::to_string(i) + eol;
    return text;
}

// Gives each test a temporary folder of its own, removed with everything in it when the fixture
// object goes. path() only joins the name to the folder and creates nothing.
class ParaFile : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }
};

// --- the file's text --------------------------------------------------------------------------

TEST(ParaFileText, SixCharacterFieldsOneNumberPerLine)
{
    Numbers n {};
    n[0] = 0;
    n[1] = 7;
    n[2] = 65535;
    n[29] = 123;
    const std::string text = ParaFileText(n.data());
    const std::string eol = PARAFILE_EOL;
    // Numbers are right-aligned with blanks in six columns, so even 65535 leaves one blank in
    // front. With a one-character line end the first three lines take 3 * 7 = 21 characters.
    EXPECT_EQ(
        "     0" + eol + "     7" + eol + " 65535" + eol, text.substr(0, 3 * (6 + eol.size())));
    EXPECT_EQ("   123" + eol, text.substr(text.size() - 6 - eol.size()));
    // The exact length rules out a heading, a trailer or an extra blank line.
    EXPECT_EQ(30 * (6 + eol.size()), text.size());
}

TEST(ParaFileReader, AcceptsEitherLineEndAnySpacingAndCutsToSixteenBits)
{
    Numbers expected {};
    for (int i = 0; i < 30; ++i)
        expected[i] = std::uint16_t(i + 1);
    // Three numbers on one line, a blank line, then 4 to 30. Each multiple of 3 is preceded by
    // tab, blank and CR LF, the others by a single blank, so 6, 9, ... 30 open new lines.
    std::string spaced = "  1\t2   3\n\n";
    for (int i = 4; i <= 30; ++i)
        spaced += (i % 3 ? " " : "\t \r\n") + std::to_string(i);
    struct Case
    {
        const char *name;
        std::string text;
    };
    const Case same[] = {
        { "line feeds", numbersText(30) },
        { "carriage return and line feed", numbersText(30, "\r\n") },
        { "no line end after the last", numbersText(30).substr(0, numbersText(30).size() - 1) },
        { "fields of the program's width", ParaFileText(expected.data()) },
        { "any spacing", spaced },
        { "byte-order mark in front", "\xEF\xBB\xBF" + numbersText(30) },
    };
    for (const Case &c : same) {
        SCOPED_TRACE(c.name);
        // Starts as zeros, which differ from 1 to 30 at each place, so a number that is not stored
        // shows up.
        Numbers got {};
        std::string reason;
        ASSERT_EQ(1, ParseParaFile(c.text, got.data(), &reason)) << reason;
        EXPECT_EQ(expected, got);
    }

    // Hand-edited numbers above 65535 keep their low 16 bits.
    std::string wide = "000042 65536 70000 4294967295\n" + numbersText(26);
    // Four numbers in front and 26 counted ones make the required 30.
    Numbers got {};
    std::string reason;
    ASSERT_EQ(1, ParseParaFile(wide, got.data(), &reason)) << reason;
    // Leading zeros do not switch to octal, where 42 would have read as 34.
    EXPECT_EQ(42, got[0]);
    EXPECT_EQ(0, got[1]);
    // 70000 is 0x11170; without its upper bits 0x1170 = 4464 is left.
    EXPECT_EQ(70000 - 65536, got[2]);
    EXPECT_EQ(65535, got[3]);
    EXPECT_EQ(26, got[29]);
}

// A refusal must return 0, give the exact reason with the line and the offending word, and leave
// the caller's array as it was.
TEST(ParaFileReader, TurnsDownMalformedFilesAndKeepsTheOutput)
{
    const std::string thirty = numbersText(30);
    // Without white space between them the thirty numbers are one single word. The message shows
    // its first 12 characters, up to "6,", and then three dots.
    std::string comma;
    for (int i = 1; i <= 30; ++i)
        comma += std::to_string(i) + ",";
    struct Case
    {
        const char *name;
        std::string text;
        // The whole text is compared, so rewording a message in the reader means changing it here
        // as well.
        const char *reason;
    };
    // Most bad words are padded to 30 words in all, so the count alone would not turn the file
    // down. The '#' after thirty good numbers shows that a word is checked before it is counted as
    // one too many. 4294967296 is 2^32, one above the largest number accepted. The escaped
    // question marks keep the two of them and the quote from forming a trigraph, and the split
    // literal keeps the 5 from joining the hex escape before it.
    const Case cases[] = {
        { "empty", "", "only 0 numbers, 30 expected" },
        { "only white space", " \r\n\t\n", "only 0 numbers, 30 expected" },
        { "one short", numbersText(29), "only 29 numbers, 30 expected" },
        { "one too many", numbersText(31), "more than 30 numbers" },
        { "a word", "1\n2\nabc\n" + numbersText(27), "line 3: 'abc' is not an unsigned integer" },
        { "negative", "-5\n" + numbersText(29), "line 1: '-5' is not an unsigned integer" },
        { "with a sign", "+5 " + numbersText(29), "line 1: '+5' is not an unsigned integer" },
        { "a fraction", numbersText(29) + "12.5\n", "line 30: '12.5' is not an unsigned integer" },
        { "hexadecimal", "0x10\n" + numbersText(29), "line 1: '0x10' is not an unsigned integer" },
        { "commas", comma, "line 1: '1,2,3,4,5,6,...' is not an unsigned integer" },
        { "a comment after the numbers", thirty + "# saved on line 3\n",
            "line 31: '#' is not an unsigned integer" },
        { "beyond 32 bits", "4294967296\n" + numbersText(29),
            "line 1: '4294967296' is out of range" },
        { "a byte that is no text", "1\n\x01\x02\n" + numbersText(28),
            "line 2: '\?\?' is not an unsigned integer" },
        { "half a byte-order mark",
            "\xEF"
            "5\n"
                + numbersText(29),
            "line 1: '?5' is not an unsigned integer" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Numbers got;
        // A pattern that none of the inputs contains, so a number stored before the bad word was
        // met would be noticed.
        got.fill(0xBEEF);
        std::string reason;
        EXPECT_EQ(0, ParseParaFile(c.text, got.data(), &reason));
        EXPECT_EQ(c.reason, reason);
        for (std::uint16_t v : got)
            ASSERT_EQ(0xBEEF, v) << "a malformed file gives no numbers";
    }
}

// --- files -----------------------------------------------------------------------------------

TEST_F(ParaFile, WrittenSetsReadBackUnchangedAtTheRangeEdges)
{
    Numbers zeros {}, ones, tops, steps, alternating;
    ones.fill(1);
    tops.fill(65535);
    for (int i = 0; i < 30; ++i) {
        // The last step is 29 * 2259 = 65511, just inside 16 bits, so the fields run from one
        // digit to five.
        steps[i] = std::uint16_t(i * 2259);
        alternating[i] = i % 2 ? 65535 : 0;
    }
    const std::string file = path("set.cfg");
    // All sets go to the same name: the first save creates the file and the later ones replace it.
    for (const Numbers *set : { &zeros, &ones, &tops, &steps, &alternating }) {
        std::string reason;
        ASSERT_EQ(1, WriteParaFile(file, set->data(), &reason)) << reason;
        EXPECT_EQ(ParaFileText(set->data()), readBytes(file));
        Numbers back;
        // No set consists of sevens, so the comparison cannot pass on what the array held before.
        back.fill(7);
        ASSERT_EQ(1, ReadParaFile(file, back.data(), &reason)) << reason;
        EXPECT_EQ(*set, back);
    }
    // Hidden entries are listed as well, since a temporary file may have a name that starts with a
    // dot.
    EXPECT_EQ(QStringList { "set.cfg" },
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << "no temporary file is left behind";
}

TEST_F(ParaFile, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    Numbers set;
    set.fill(4321);
    std::string reason, folder;

    // No folder to write into (root cannot write there either).
    const std::string missing = path("no-such-folder/TVEXpara.cfg");
    // The optional last argument receives the folder that could not be written to, separate from
    // the system's reason.
    EXPECT_EQ(0, WriteParaFile(missing, set.data(), &reason, &folder));
    EXPECT_EQ(path("no-such-folder"), folder);
    EXPECT_EQ(std::strerror(ENOENT), reason);
    EXPECT_FALSE(exists(missing));

    // The complete new file cannot replace a folder of the same name; it is cleaned up.
    const std::string sameName = path("folder.cfg");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(sameName)));
    // Emptied so that the text of the failure before cannot satisfy the next check.
    reason.clear();
    EXPECT_EQ(0, WriteParaFile(sameName, set.data(), &reason));
    EXPECT_EQ("a folder, not a file", reason);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(sameName)).isDir());
    EXPECT_EQ(QStringList({ "folder.cfg" }),
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
#ifdef __linux__
    // A FIFO chosen as the file is not silently replaced by one.
    const std::string fifo = path("fifo.cfg");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    EXPECT_EQ(0, WriteParaFile(fifo, set.data(), &reason));
    EXPECT_EQ("a FIFO, not a file", reason);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(fifo)).exists());
    // Existence alone would also hold for a regular file put in its place; this shows that the
    // FIFO itself is still there.
    EXPECT_FALSE(QFileInfo(QString::fromStdString(fifo)).isFile());
#endif
}

// The temporary file was NAME.tmp: a user's file of that name was overwritten and removed.
TEST_F(ParaFile, AUsersFilesBesideTheTargetAreNeverTouched)
{
    Numbers set;
    set.fill(17);
    const std::string file = path("TVEXpara.cfg");
    writeBytes(file, "the old set\n");
    writeBytes(file + ".tmp", "the user's own notes\n");
    // A folder under the .tmp name would make a save fail if it still used that name for its
    // temporary file.
    ASSERT_TRUE(QDir().mkdir(dir.filePath("other.cfg.tmp")));
    std::string reason;
    ASSERT_EQ(1, WriteParaFile(file, set.data(), &reason)) << reason;
    ASSERT_EQ(1, WriteParaFile(path("other.cfg"), set.data(), &reason)) << reason;
    EXPECT_EQ(ParaFileText(set.data()), readBytes(file));
    EXPECT_EQ("the user's own notes\n", readBytes(file + ".tmp"));
    EXPECT_TRUE(QFileInfo(dir.filePath("other.cfg.tmp")).isDir());
    // The four are the two saved files, the user's notes and the folder.
    EXPECT_EQ(4,
        int(QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .size()))
        << "nothing left beside them";
}

#ifdef __linux__
// A save through a symbolic link used to replace the link with a plain file.
TEST_F(ParaFile, ASymbolicLinkIsWrittenThroughToItsTarget)
{
    Numbers set;
    set.fill(4242);
    ASSERT_TRUE(QDir().mkdir(dir.filePath("sets")));
    const std::string target = path("sets/line-3.cfg");
    writeBytes(target, "the old set\n");
    ::chmod(target.c_str(), 0640);
    const std::string link = path("TVEXpara.cfg");
    // A relative link counts from the folder the link is in, not from the working directory of the
    // program, so the save has to resolve it that way.
    ASSERT_EQ(0, ::symlink("sets/line-3.cfg", link.c_str()));
    const std::string chain = path("chain.cfg"); // a link to the link
    ASSERT_EQ(0, ::symlink(link.c_str(), chain.c_str()));
    const std::string dangling = path("new.cfg"); // its target is not there yet
    ASSERT_EQ(0, ::symlink("sets/new-target.cfg", dangling.c_str()));

    for (const std::string &via : { link, chain, dangling }) {
        SCOPED_TRACE(via);
        std::string reason;
        ASSERT_EQ(1, WriteParaFile(via, set.data(), &reason)) << reason;
        EXPECT_TRUE(QFileInfo(QString::fromStdString(via)).isSymLink()) << "the link stays";
        // Reading goes through the link as well, so this looks at the target's content.
        EXPECT_EQ(ParaFileText(set.data()), readBytes(via));
    }
    EXPECT_EQ(ParaFileText(set.data()), readBytes(target));
    EXPECT_EQ(ParaFileText(set.data()), readBytes(path("sets/new-target.cfg")));
    struct stat st
    {
    };
    ASSERT_EQ(0, ::stat(target.c_str(), &st));
    // The mask drops the file type bits. A new file swapped in for the old one has a mode of its
    // own, so the save has to carry 0640 over.
    EXPECT_EQ(0640u, st.st_mode & 07777) << "the file keeps its permissions";
}

// What a child process reports back through a pipe; "skip: why" when it cannot set up.
std::string inChild(const std::function<std::string()> &work)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "skip: no pipe";
    // The child gets a copy of the test's memory: what the work changes there, user id and mounts
    // included, does not reach the parent. Only the returned string comes back.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The child leaves through _exit right after its answer, so no destructor runs in it.
        // Otherwise its copy of the fixture would delete the temporary folder while the parent
        // still needs it.
        const std::string out = work();
        const ssize_t w = ::write(fds[1], out.data(), out.size());
        ::_exit(w == ssize_t(out.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n = 0;
    // The read ends only when no write end is open, so the parent has to close its own first.
    // Reading comes before waitpid because a child with more to say than the pipe holds would
    // block in write.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// A folder where no new file can be made: the error names it and the old file stays whole.
TEST_F(ParaFile, AFolderWithoutCreateRightsGivesAClearErrorAndKeepsTheOldFile)
{
    Numbers set;
    set.fill(999);
    const std::string file = path("TVEXpara.cfg");
    writeBytes(file, "the old set\n");
    ::chmod(file.c_str(), 0666);
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    // Root may create anywhere: the save runs in a child that has given up root.
    const std::string got = inChild([&] {
        // The group goes first: once the user id is no longer root, the group can no longer be
        // changed.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return std::string("skip: cannot drop root");
        // An ordinary user owns the folder and takes the write right away here. After root was
        // given up this call has no effect, but the folder is root's with mode 0755 and bars the
        // child anyway. The parent restores 0755 afterwards so that the folder can be removed.
        if (::geteuid() != 0)
            ::chmod(dir.path().toLocal8Bit().constData(), 0555);
        std::string reason, folder;
        const int r = WriteParaFile(file, set.data(), &reason, &folder);
        return std::to_string(r) + "|" + folder + "|" + reason;
    });
    // rfind with position 0 matches only at the start, so a reason that merely contains the word
    // does not skip the test.
    if (got.rfind("skip:", 0) == 0)
        GTEST_SKIP() << got;
    EXPECT_EQ("0|" + dir.path().toStdString() + "|" + std::strerror(EACCES), got);
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    EXPECT_EQ("the old set\n", readBytes(file));
}

// A full file system: the old file stays whole and nothing is left behind.
TEST_F(ParaFile, AFullFileSystemKeepsTheOldFile)
{
    Numbers set;
    set.fill(31);
    const std::string mount = path("small");
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(mount)));
    // The private setting comes before the tmpfs, or the new mount could spread to the parent's
    // view. The mount goes away with the child, so nothing needs unmounting.
    const std::string got = inChild([&] {
        // A small file system of its own, seen only by this child.
        if (::unshare(CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tvex-full", mount.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("skip: no private tmpfs: ") + std::strerror(errno);
        const std::string file = mount + "/TVEXpara.cfg";
        // The old file has to be in place before the filler takes the rest of the space.
        writeBytes(file, "the old set\n");
        std::string fill(4096, 'x');
        std::FILE *f = std::fopen((mount + "/filler").c_str(), "wb");
        // Flushing after each block makes the lack of space show at once instead of staying in the
        // stdio buffer. The loop ends at the first write or flush that fails.
        while (f && std::fwrite(fill.data(), 1, fill.size(), f) == fill.size()
            && std::fflush(f) == 0) { }
        if (f)
            std::fclose(f);
        std::string reason;
        const int r = WriteParaFile(file, set.data(), &reason);
        // The names are collected here because the parent cannot see this mount. Each gets a blank
        // in front, so a search for " .TVEXpara" matches only the beginning of a name.
        std::string left;
        for (const auto &e : std::filesystem::directory_iterator(mount))
            left += " " + e.path().filename().string();
        return std::to_string(r) + "|" + reason + "|" + readBytes(file) + "|" + left;
    });
    if (got.rfind("skip:", 0) == 0)
        GTEST_SKIP() << got;
    const std::string full = std::strerror(ENOSPC);
    // The part up to the last bar has a fixed order. The names after it come in whatever order the
    // directory gives, so they are searched one by one.
    EXPECT_EQ("0|" + full + "|the old set\n|", got.substr(0, got.rfind('|') + 1));
    const std::string left = got.substr(got.rfind('|') + 1);
    EXPECT_NE(std::string::npos, left.find(" TVEXpara.cfg")) << left;
    EXPECT_NE(std::string::npos, left.find(" filler")) << left;
    EXPECT_EQ(std::string::npos, left.find(" .TVEXpara")) << "no temporary file left: " << left;
}
#endif

TEST_F(ParaFile, AFailedReadSaysWhyAndGivesNoNumbers)
{
    Numbers got;
    // Stays through all three failed reads and is checked once at the end.
    got.fill(9);
    std::string reason;
    EXPECT_EQ(0, ReadParaFile(path("none.cfg"), got.data(), &reason));
    EXPECT_EQ(std::strerror(ENOENT), reason);
    EXPECT_EQ(0, ReadParaFile(dir.path().toStdString(), got.data(), &reason));
    EXPECT_EQ("a folder, not a file", reason);
    writeBytes(path("short.cfg"), numbersText(12, "\r\n"));
    EXPECT_EQ(0, ReadParaFile(path("short.cfg"), got.data(), &reason));
    EXPECT_EQ("only 12 numbers, 30 expected", reason);
    for (std::uint16_t v : got)
        EXPECT_EQ(9, v);
}

// --- the set through the panels -----------------------------------------------------------------

class ParaFilePanels : public ParaFile
{
protected:
    // The panels must be loaded first, because InitVars takes parameter words from their controls.
    void SetUp() override
    {
        ASSERT_EQ(0, LoadPanels());
        InitVars();
    }
    void TearDown() override { DiscardPanels(); }
    static std::string status()
    {
        std::string s;
        GetCtrlVal(pPA, PA_STATUS, &s);
        return s;
    }
};

TEST_F(ParaFilePanels, TheDefaultSetIsWrittenByteForByte)
{
    // Frame 0 from power (word 3) to the threshold mode (word 17), then frame 1 from the FIXED
    // threshold (word 18) to the offset's high word (word 33).
    const unsigned defaults[30] = { 500, 1, 1, 1, 1, 1024, 512, 100, 100, 1, 0, 0, 0, 1, 0, 40, 70,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 1024, 0, 32767, 0 };
    // Word 29 has no line: entries 15 to 25 are words 18 to 28, and the last four are words 30 to
    // 33.
    std::string expected;
    for (unsigned v : defaults) {
        char field[8];
        std::snprintf(field, sizeof field, "%6u", v);
        expected += field;
        expected += PARAFILE_EOL;
    }
    // SendParaToFile takes no argument; the target is this global.
    file_name = path("TVEXpara.cfg");
    ASSERT_EQ(1, SendParaToFile());
    const std::string bytes = readBytes(file_name);
    EXPECT_EQ(expected, bytes);
    EXPECT_EQ("   500", bytes.substr(0, 6)) << "line 1 holds word 3";
    EXPECT_EQ("     0" + std::string(PARAFILE_EOL),
        bytes.substr(bytes.size() - 6 - std::strlen(PARAFILE_EOL)))
        << "line 30 holds word 33";
    EXPECT_EQ("Parameter-File saved: TVEXpara.cfg", status());
}

TEST_F(ParaFilePanels, TheStatusLineNamesTheFileAndKeepsTheReasonWhenTheNameIsLong)
{
    // The name alone has 94 characters, more than the 72 the status line may have, so it must be
    // shortened.
    file_name = path("missing/") + std::string(90, 'n') + ".cfg";
    EXPECT_EQ(0, SendParaToFile());
    const std::string s = status();
    EXPECT_LE(s.size(), 72u);
    // The name loses its front, so the extension stays readable.
    EXPECT_EQ(0u, s.find("...nnn")) << s;
    EXPECT_NE(std::string::npos, s.find("n.cfg not saved: cannot create a file in ")) << s;
    // The folder is named before the system's reason, its end kept.
    EXPECT_EQ(s.size() - 8, s.rfind("/missing")) << s;
}

} // namespace
