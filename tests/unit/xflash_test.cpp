// The linearisation table reader, its conversion into linArray and the X-FLASH request frames.
#include "calib/calib.h"
#include "link/com232.h"
#include "platform/panels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string tempPath(const std::string &name)
{
    return ::testing::TempDir() + "xflash-" + std::to_string(::getpid()) + "-" + name;
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::string lines(int n, int first, const char *eol)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += std::to_string(first + i) + eol;
    return s;
}

TEST(LinTable, ReadsWhatATableFileHolds)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::vector<std::uint16_t> want;
    };
    const Case cases[] = {
        { "every separator", "1 2\t3,4\n5\r\n6, 7\n\n\t 8,\t9", { 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "CRLF lines", "10\r\n20\r\n30\r\n", { 10, 20, 30 } },
        { "ends without a line end", "10\n20\n30", { 10, 20, 30 } },
        { "signed corrections", "-1 -100 -32768 +5 -0", { 65535, 65436, 32768, 5, 0 } },
        { "the unsigned ends", "0\n65535\n32768\n007", { 0, 65535, 32768, 7 } },
        { "a byte-order mark",
            "\xEF\xBB\xBF"
            "12\n13\n",
            { 12, 13 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> got(c.want.size(), 0xABCD);
        std::string why;
        ASSERT_EQ(0, ParseLinTable(c.text, int(c.want.size()), got.data(), &why)) << why;
        EXPECT_EQ(c.want, got);
    }
}

TEST(LinTable, RefusesAndSaysWhatAndWhere)
{
    struct Case
    {
        const char *name;
        std::string text;
        int n;
        int rc;
        const char *why;
    };
    const Case cases[] = {
        { "too few", "1 2", 3, LIN_TOO_FEW, "2 values, the sensor takes 3" },
        { "one value", "1", 3, LIN_TOO_FEW, "1 value, the sensor takes 3" },
        { "empty", " \r\n", 3, LIN_TOO_FEW, "0 values, the sensor takes 3" },
        { "too many", "1 2 3 4", 3, LIN_TOO_MANY, "4 values, the sensor takes 3" },
        { "a decimal point", "1\r\n2\r\n3.5\r\n", 3, LIN_BAD_TOKEN,
            "line 3: '3.5' is not an integer" },
        { "letters after digits", "1\n12abc\n3", 3, LIN_BAD_TOKEN,
            "line 2: '12abc' is not an integer" },
        { "a lone sign", "1 - 3", 3, LIN_BAD_TOKEN, "line 1: '-' is not an integer" },
        { "a hex number", "0x10 1 2", 3, LIN_BAD_TOKEN, "line 1: '0x10' is not an integer" },
        { "a semicolon", "1;2 3", 2, LIN_BAD_TOKEN, "line 1: '1;2' is not an integer" },
        { "a long word, shortened", "1\n\nLINEARISATION", 2, LIN_BAD_TOKEN,
            "line 3: 'LINEARISAT...' is not an integer" },
        { "a control byte shown as ?", std::string("1 2\x01 3"), 3, LIN_BAD_TOKEN,
            "line 1: '2?' is not an integer" },
        { "a bad token before the count", "1 x", 3, LIN_BAD_TOKEN,
            "line 1: 'x' is not an integer" },
        { "a bad token after enough values", "1 2 3\nend", 3, LIN_BAD_TOKEN,
            "line 2: 'end' is not an integer" },
        { "just above the range", "1 65536 3", 3, LIN_OUT_OF_RANGE,
            "line 1: 65536 is outside -32768..65535" },
        { "just below the range", "1\n-32769\n3", 3, LIN_OUT_OF_RANGE,
            "line 2: -32769 is outside -32768..65535" },
        { "far beyond the range", "99999999999999999999999", 1, LIN_OUT_OF_RANGE,
            "line 1: 9999999999... is outside -32768..65535" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> got(std::size_t(c.n), 0xABCD);
        std::string why;
        EXPECT_EQ(c.rc, ParseLinTable(c.text, c.n, got.data(), &why));
        EXPECT_EQ(c.why, why);
        EXPECT_EQ(std::vector<std::uint16_t>(std::size_t(c.n), 0xABCD), got) << "values untouched";
    }
}

TEST(LinTable, ReadsAFileOfEitherLength)
{
    const std::string path = tempPath("table.dat");
    writeFile(path, lines(2048, -1000, "\r\n"));
    std::vector<std::uint16_t> got(2048);
    std::string why;
    ASSERT_EQ(0, ReadLinTable(path, 2048, got.data(), &why)) << why;
    EXPECT_EQ(got[0], std::uint16_t(-1000));
    EXPECT_EQ(got[1000], 0);
    EXPECT_EQ(got[2047], 1047);
    // The same file for a sensor with the short table.
    EXPECT_EQ(LIN_TOO_MANY, ReadLinTable(path, 1024, got.data(), &why));
    EXPECT_EQ("2048 values, the sensor takes 1024", why);
    std::remove(path.c_str());

    EXPECT_EQ(LIN_NO_FILE, ReadLinTable(path, 2048, got.data(), &why));
    EXPECT_EQ(std::strerror(ENOENT), why);
}

TEST(LinTable, StatusNamesTheFileWithinTheStatusLine)
{
    EXPECT_EQ("XF-LINEAR.DAT: 2 values, the sensor takes 2048",
        LinFileStatus("/home/op/tables/XF-LINEAR.DAT", "2 values, the sensor takes 2048"));
    EXPECT_EQ("T1.DAT: cannot be opened", LinFileStatus("C:\\tables\\T1.DAT", "cannot be opened"));
    const std::string why = "line 1234: 'LINEARISAT...' is not an integer";
    const std::string s
        = LinFileStatus("/t/linearisation-table-for-the-second-line-sensor.dat", why);
    EXPECT_EQ(72u, s.size());
    EXPECT_EQ(0u, s.find("linearisation-table-f"));
    EXPECT_EQ(s.size() - why.size(), s.find(why)) << s;
}

class LinFileTest : public ::testing::Test
{
protected:
    std::string path = tempPath("XF-LINEAR.DAT");
    std::vector<FileSelectRequest> asked;
    int answer = 1;

    void SetUp() override
    {
        SetPopupHooks({ nullptr, [this](const FileSelectRequest &req, std::string *p) {
                           asked.push_back(req);
                           *p = path;
                           return answer;
                       } });
        for (int i = 0; i < 2048; ++i)
            linArray[i] = 0x1111;
        hwtype = 20160;
        file_name.clear();
    }
    void TearDown() override
    {
        SetPopupHooks({});
        std::remove(path.c_str());
    }
};

TEST_F(LinFileTest, OffsetsEveryValueByTheSensorsZeroAndWraps)
{
    std::string text = "0\n32768\n32769\n65535\n-1\n-32768\n100\n";
    text += lines(2048 - 7, 1, "\n");
    writeFile(path, text);
    ASSERT_EQ(0, ReadLinDataFromFile());
    const std::uint16_t want[] = { 32767, 65535, 0, 32766, 32766, 65535, 32867 };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(want[i], linArray[i]) << "entry " << i;
    EXPECT_EQ(std::uint16_t(2041 + 32767), linArray[2047]);
    EXPECT_EQ(path, file_name);

    ASSERT_EQ(1u, asked.size());
    const FileSelectRequest &r = asked[0];
    EXPECT_EQ("XF-LINEAR.DAT", r.defaultFile);
    EXPECT_EQ("*.dat", r.filter);
    EXPECT_EQ("T-VEX-KS-Series-Linearisation-File", r.title);
    EXPECT_EQ(VAL_LOAD_BUTTON, r.buttonLabel);
    EXPECT_TRUE(r.restrictExt);
    EXPECT_TRUE(r.allowCancel);
}

TEST_F(LinFileTest, ShortTableReplacesOnlyItsOwnEntries)
{
    hwtype = 400;
    writeFile(path, lines(1024, 0, "\r\n"));
    ASSERT_EQ(0, ReadLinDataFromFile());
    EXPECT_EQ(32767, linArray[0]);
    EXPECT_EQ(1023 + 32767, linArray[1023]);
    EXPECT_EQ(0x1111, linArray[1024]);
    EXPECT_EQ(0x1111, linArray[2047]);
}

TEST_F(LinFileTest, CancelOrRefusalLeavesTheTable)
{
    answer = 0;
    EXPECT_EQ(1, ReadLinDataFromFile());
    EXPECT_TRUE(file_name.empty());

    answer = 1;
    writeFile(path, lines(1024, 0, "\n")); // a short table for a sensor that takes 2048
    EXPECT_EQ(LIN_TOO_FEW, ReadLinDataFromFile());
    writeFile(path, lines(2047, 0, "\n") + "x\n");
    EXPECT_EQ(LIN_BAD_TOKEN, ReadLinDataFromFile());
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(0x1111, linArray[i]) << "entry " << i;
}

TEST(XFlashFrames, BlockAndEraseRequestsByteForByte)
{
    for (int i = 0; i < 2048; ++i)
        linArray[i] = std::uint16_t(0x0100 * (i % 256) + i / 256);
    std::memset(szWriteBuf, 0xEE, 36);
    // The last block of page 9: table index 7 * 256 + 248 = 2040.
    FillXFLASHWriteBuf(248, 9);
    const std::vector<std::uint8_t> want = { 0x00, 0x55, 0x00, 102, 0x00, 248, 0x00, 9, //
        0xF8, 0x07, 0xF9, 0x07, 0xFA, 0x07, 0xFB, 0x07, 0xFC, 0x07, 0xFD, 0x07, 0xFE, 0x07, 0xFF,
        0x07, //
        0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE };
    const auto *b = reinterpret_cast<const std::uint8_t *>(szWriteBuf);
    EXPECT_EQ(want, std::vector<std::uint8_t>(b, b + 36));

    // The first block of page 2 starts the table; words 12..17 keep the erase pattern.
    FillXFLASHClearBuf();
    std::vector<std::uint8_t> erase = { 0x00, 0x55, 0x00, 101, 0x00, 0x00 };
    for (int w = 3; w < 18; ++w) {
        erase.push_back(XFLASH_ERASE_PATTERN >> 8);
        erase.push_back(XFLASH_ERASE_PATTERN & 0xFF);
    }
    EXPECT_EQ(erase, std::vector<std::uint8_t>(b, b + 36));
    FillXFLASHWriteBuf(0, 2);
    std::vector<std::uint8_t> first = { 0x00, 0x55, 0x00, 102, 0x00, 0x00, 0x00, 2, //
        0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07,
        0x00 };
    for (std::size_t i = 24; i < 36; ++i)
        first.push_back(erase[i]);
    EXPECT_EQ(first, std::vector<std::uint8_t>(b, b + 36));
}

} // namespace
