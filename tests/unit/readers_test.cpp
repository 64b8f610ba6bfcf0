// Every reader of a file the user picks, against what is not a file or cannot be read: each
// turns it down with its own result and a reason, none blocks, none throws.
#include "calib/calib.h"
#include "link/com232.h"
#include "platform/textfile.h"
#include "recorder/recorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#ifdef __linux__
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Reader
{
    const char *name;
    // Reads path; true when it succeeded, else *why holds the reader's reason.
    std::function<bool(const std::string &path, std::string *why)> read;
};

const Reader readers[] = {
    { "parameter file",
        [](const std::string &p, std::string *why) {
            std::array<std::uint16_t, PARAFILE_NUMBERS> n {};
            return ReadParaFile(p, n.data(), why) == 1;
        } },
    { "linearisation file",
        [](const std::string &p, std::string *why) {
            std::array<std::uint16_t, 2048> v {};
            const int rc = ReadLinTable(p, 2048, v.data(), why);
            EXPECT_TRUE(rc == 0 || rc == LIN_NO_FILE) << "a file that is not read is no file";
            return rc == 0;
        } },
    { "recorder file",
        [](const std::string &p, std::string *why) {
            RecFileContent c;
            return ReadRecFile(p, &c, why) == 1;
        } },
    { "array file",
        [](const std::string &p, std::string *why) {
            std::uint32_t v[30] = {};
            const int rc = FileToArray(p, v, 30);
            *why = rc == -1 ? "cannot be read" : "content";
            return rc == 0;
        } },
};

class Readers : public ::testing::Test
{
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path()
            / ("tvex_readers_" + std::to_string(std::random_device {}()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
};

// Before, a FIFO blocked the program for good in open, and the linearisation file's reader let
// the library's exception for a read error (EIO) or a folder end the program.
TEST_F(Readers, WhatIsNoReadableFileIsTurnedDownWithAReason)
{
    struct Case
    {
        const char *what;
        std::string path;
        const char *reason; // the system's reason where nullptr
        int err;
    };
    std::vector<Case> cases = {
        { "a folder", dir.string(), "a folder, not a file", 0 },
        { "nothing there", (dir / "missing.dat").string(), nullptr, ENOENT },
    };
#ifdef __linux__
    const std::string fifo = (dir / "fifo.dat").string();
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    cases.push_back({ "a FIFO nobody writes to", fifo, "a FIFO, not a file", 0 });
    cases.push_back({ "a device", "/dev/null", "a device, not a file", 0 });
    // A regular file whose read fails: the first bytes of this process's memory are unmapped.
    cases.push_back({ "a read error", "/proc/self/mem", nullptr, EIO });
#endif
    for (const Reader &r : readers) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.what);
            std::string why;
            bool ok = true;
            EXPECT_NO_THROW(ok = r.read(c.path, &why));
            EXPECT_FALSE(ok);
            if (std::string(r.name) == "array file")
                EXPECT_EQ("cannot be read", why);
            else
                EXPECT_EQ(c.reason ? std::string(c.reason) : std::strerror(c.err), why);
        }
    }
}

} // namespace
