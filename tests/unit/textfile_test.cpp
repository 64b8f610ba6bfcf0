// Windows-1252 texts and the array and text files, without any widget.
#include "platform/cp1252.h"
#include "platform/textfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fresh directory per test, removed afterwards.
class TextFileTest : public ::testing::Test
{
protected:
    // Every name given to path(), write() and read() is resolved against this directory, so the
    // tests of this fixture touch nothing outside it.
    fs::path dir;
    void SetUp() override
    {
        // The test name makes a leftover directory easy to place, and the random number keeps two
        // runs at the same time apart.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path()
            / (std::string("tvex_textfile_") + info->name() + "_"
                + std::to_string(std::random_device {}()));
        // Removing a path that does not exist is no error here, while a leftover under the same
        // name would upset the tests that count on a file being missing.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const char *name) const { return (dir / name).string(); }
    void write(const char *name, const std::string &bytes) const
    {
        // Binary mode keeps "\n" and "\r\n" as given on every platform, and truncation lets a loop
        // reuse one file name.
        std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string read(const char *name) const
    {
        // A file that cannot be opened gives an empty string, not a failure of its own.
        std::ifstream f(path(name), std::ios::binary);
        return { std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>() };
    }
};

TEST(Cp1252, EveryByteSurvivesTheWayToUnicodeAndBack)
{
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    const std::u16string u = Cp1252ToUtf16(all);
    ASSERT_EQ(256u, u.size());
    EXPECT_EQ(all, Utf16ToCp1252(u));
    EXPECT_EQ(256u, std::set<char16_t>(u.begin(), u.end()).size()) << "no two bytes alike";
}

TEST(Cp1252, SensorTextsMapToTheirCharacters)
{
    struct Case
    {
        unsigned char byte;
        char16_t unicode;
    };
    const Case cases[] = {
        { 0xB5, u'\u00B5' }, // µ of the micrometre displays
        { 0x80, u'\u20AC' },
        { 0x9F, u'\u0178' },
        { 0x8A, u'\u0160' },
        { 0x96, u'\u2013' },
        { 0x81, u'\u0081' }, // a byte the code page leaves free keeps its number
        { 0x41, u'A' },
        { 0xFF, u'\u00FF' },
        { 0x00, u'\0' },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.unicode, Cp1252ToUnicode(c.byte)) << int(c.byte);
        EXPECT_EQ(char(c.byte), UnicodeToCp1252(c.unicode)) << int(c.byte);
    }
    // Characters the code page lacks, a surrogate half among them.
    EXPECT_EQ("a??b",
        Utf16ToCp1252(u"a\u0100\xD83D"
                      u"b"));
}

TEST_F(TextFileTest, ArrayFileHasOneRightAlignedNumberPerLine)
{
    // With a width of 6, the 7 gets five spaces, 123456 fills the field exactly, and 4294967295
    // needs ten characters.
    const std::uint32_t values[] = { 0, 7, 65535, 4294967295u, 123456 };
    ASSERT_EQ(0, ArrayToFile(path("a.cfg"), values, 5, 6));
#ifdef _WIN32
    const char *eol = "\r\n";
#else
    const char *eol = "\n";
#endif
    // A number wider than the field is written whole, not cut to the field.
    const std::string expected = std::string("     0") + eol + "     7" + eol + " 65535" + eol
        + "4294967295" + eol + "123456" + eol;
    EXPECT_EQ(expected, read("a.cfg"));

    std::uint32_t back[5] = {};
    ASSERT_EQ(0, FileToArray(path("a.cfg"), back, 5));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], back[i]) << i;

    const std::uint32_t one[] = { 9 };
    ASSERT_EQ(0, ArrayToFile(path("a.cfg"), one, 1, 1));
    EXPECT_EQ(std::string("9") + eol, read("a.cfg")) << "the file is replaced, not extended";
}

TEST_F(TextFileTest, ReadingAcceptsLfAndCrlfAndRejectsWhatDoesNotFit)
{
    struct Case
    {
        const char *what;
        std::string text;
        // 0 when all three values were read, -2 when the text runs out or holds something that is
        // no 32-bit number. A file that cannot be opened gives -1, checked after the loop.
        int result;
        std::uint32_t first; // what lands in values[0] when the read succeeds
    };
    const Case cases[] = {
        { "LF", "1\n2\n3\n", 0, 1 },
        { "CRLF", "1\r\n2\r\n3\r\n", 0, 1 },
        { "no line end after the last", "1\r\n2\r\n3", 0, 1 },
        { "more than asked for", "4 5 6 7 x", 0, 4 },
        { "largest word", "4294967295 0 0", 0, 4294967295u },
        { "smallest negative", "-2147483648 0 0", 0, 0x80000000u },
        { "short file", "1\n2\n", -2, 0 },
        { "empty file", "", -2, 0 },
        { "one past 32 bits", "4294967296 0 0", -2, 0 },
        { "eleven digits", "10000000000 0 0", -2, 0 },
        { "below the negative range", "-2147483649 0 0", -2, 0 },
        { "a sign alone", "1 - 3", -2, 0 },
    };
    for (const Case &c : cases) {
        write("v.txt", c.text);
        // The 77 shows that a failed read hands nothing over: "1\n2\n" starts with a valid 1, yet
        // v[0] must still be 77.
        std::uint32_t v[3] = { 77, 77, 77 };
        EXPECT_EQ(c.result, FileToArray(path("v.txt"), v, 3)) << c.what;
        EXPECT_EQ(c.result == 0 ? c.first : 77u, v[0]) << c.what;
    }
    std::uint32_t v[1];
    EXPECT_EQ(-1, FileToArray(path("missing.txt"), v, 1));
}

TEST_F(TextFileTest, AppendAddsTheBytesAsTheyAre)
{
    ASSERT_EQ(0, AppendToFile(path("rec.dat"), "a\tb\r\n"));
    // The length is given because the text holds a NUL, at which a plain literal would be cut.
    // These five bytes after the first five make the ten compared below.
    ASSERT_EQ(0, AppendToFile(path("rec.dat"), std::string("\xB5m\n\0z", 5)));
    EXPECT_EQ(std::string("a\tb\r\n\xB5m\n\0z", 10), read("rec.dat"));
    EXPECT_EQ(-1, AppendToFile(path("no/such/dir/rec.dat"), "x"));
}

TEST_F(TextFileTest, FileInfoAndDeleteTakeFilesOnly)
{
    write("f.dat", "12345");
    long size = -1;
    EXPECT_EQ(1, GetFileInfo(path("f.dat"), &size));
    EXPECT_EQ(5, size);
    EXPECT_EQ(1, GetFileInfo(path("f.dat"), nullptr));

    fs::create_directory(dir / "sub");
    // Reset to -1 so that the 0 expected below must come from the call, which writes the size even
    // when it returns 0.
    size = -1;
    EXPECT_EQ(0, GetFileInfo(path("sub"), &size)) << "a directory is not a file";
    EXPECT_EQ(0, size);
    EXPECT_EQ(-1, DeleteFile(path("sub")));
    EXPECT_TRUE(fs::exists(dir / "sub"));

    EXPECT_EQ(0, DeleteFile(path("f.dat")));
    EXPECT_EQ(0, GetFileInfo(path("f.dat"), &size));
    EXPECT_EQ(-1, DeleteFile(path("f.dat"))) << "nothing left to delete";
}

TEST(TextFile, MakePathnameJoinsDirectoryAndFile)
{
    struct Case
    {
        const char *dir, *file, *path;
    };
    // A separator is added only where the directory does not end in one; an empty directory
    // becomes "." and an empty file name leaves the directory alone.
    const Case cases[] = {
        { "/a/b", "f.txt", "/a/b/f.txt" }, { "/a/b/", "f.txt", "/a/b/f.txt" }, { "/", "f", "/f" },
        { "rel", "sub/f", "rel/sub/f" }, { "", "f.txt", "./f.txt" }, { "/a/b", "", "/a/b" },
        { "", "", "." }, { "/a/./b/..", "./f", "/a/./b/.././f" }, // left as given
#ifndef _WIN32
        { "/a/b", "/abs/f", "/abs/f" }, // an absolute file stands alone
#endif
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.path, MakePathname(c.dir, c.file)) << c.dir << " + " << c.file;
}

} // namespace
