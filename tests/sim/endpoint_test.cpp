// The virtual sensor through a real pseudo-terminal, seen by a raw client.
#include "raw_client.h"
#include "tvex_sim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>

using namespace tvsim;
using rawclient::Port;
using rawclient::request;
using rawclient::seconds;
using rawclient::word;
using rawclient::Words;

namespace {

// Gives each test one sensor and one client port. The sensor is not started in SetUp, because the
// tests choose their own configuration and some make their own sensors.
class SensorTest : public ::testing::Test
{
protected:
    // A failed assertion in here leaves only this function; the test that called it goes on.
    void startWith(SimConfig cfg)
    {
        sensor = std::make_unique<VirtualSensor>(cfg);
        std::string err;
        ASSERT_TRUE(sensor->start(&err)) << err;
        ASSERT_TRUE(port.open(sensor->slavePath())) << sensor->slavePath();
    }
    void SetUp() override { }
    // The client lets go of the line before the sensor is stopped. The sensor is null in tests
    // that never called startWith.
    void TearDown() override
    {
        port.close();
        if (sensor)
            sensor->stop();
    }

    // The shortest check that the line works: command 5 gets a 36-byte frame. A result of another
    // size means that the answer was missing or cut off.
    std::vector<std::uint8_t> echo(double timeout = 1.0)
    {
        return port.exchange(request(5, 0), 36, timeout);
    }

    std::unique_ptr<VirtualSensor> sensor;
    Port port;
};

// The data that command 101 has to carry to be answered; a single differing word is enough to get
// silence, as the paced command test shows.
Words erasePattern()
{
    Words w;
    w.fill(kXFlashErasePattern);
    return w;
}

} // namespace

TEST_F(SensorTest, StartsAndStopsRepeatedly)
{
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        VirtualSensor s;
        std::string err;
        ASSERT_TRUE(s.start(&err)) << err;
        EXPECT_TRUE(s.running());
        const std::string path = s.slavePath();
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        Port p(path);
        const auto r = p.exchange(request(5, 0), 36, 1.0);
        ASSERT_EQ(r.size(), 36u);
        EXPECT_EQ(word(r, 0), 0x00AA);
        // A second start while running has to report failure and leave the present line alone.
        EXPECT_FALSE(s.start(&err)); // already running
        s.stop();
        s.stop(); // harmless
        EXPECT_FALSE(s.running());
    }
    // Restarting the same object gives a working line again; the destructor stops it.
    VirtualSensor s;
    // The loop above uses a new object each round; here one object goes through start, stop and
    // start.
    ASSERT_TRUE(s.start());
    s.stop();
    ASSERT_TRUE(s.start());
    Port p(s.slavePath());
    EXPECT_EQ(p.exchange(request(5, 0), 36, 1.0).size(), 36u);
}

TEST_F(SensorTest, EveryCommandGetsAWellFormedAnswerPaced)
{
    SimConfig cfg;
    cfg.model = Model::M1;
    cfg.pace = true;
    startWith(cfg);
    Words calib {};
    Words data64 {};
    Words flashWrite {};
    // Word 0 of an X-FLASH write is the page, here 2.
    flashWrite[0] = 2;
    struct Case
    {
        std::uint16_t cmd, arg;
        Words data;
        std::size_t length;
        int word1; // -1: not framed
    };
    // Framed answers are 36 bytes, 18 words, with 0x00AA in word 0 and the command in word 1.
    // Commands 7 and 9 answer without that head, with 72 bytes and with 64 words, so just their
    // length is checked.
    const Case cases[] = {
        { 2, 0, {}, 36, 2 },
        { 2, 1, {}, 36, 2 },
        { 4, 0, {}, 36, 4 },
        { 4, 1, {}, 36, 4 },
        { 5, 0, {}, 36, 5 },
        { 6, 0, sensor->ramFrame(0), 36, 6 },
        { 7, 0, {}, 72, -1 },
        { 8, 0, {}, 36, 8 },
        { 9, 0, data64, 128, -1 },
        { 9, 192, data64, 128, -1 },
        { 10, 0, {}, 36, 10 },
        { 11, 0, {}, 36, 11 },
        { 12, 1, calib, 36, 12 },
        { 12, 0, calib, 36, 12 },
        { 13, 70, {}, 36, 13 },
        { 18, 0, {}, 36, 18 },
        { 101, 0, erasePattern(), 36, 101 },
        { 102, 0, flashWrite, 36, 102 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cmd " << c.cmd << " arg " << c.arg);
        const auto r = port.exchange(request(c.cmd, c.arg, c.data), c.length, 1.5);
        ASSERT_EQ(r.size(), c.length);
        if (c.word1 >= 0) {
            EXPECT_EQ(word(r, 0), 0x00AA);
            EXPECT_EQ(word(r, 1), c.word1);
        }
        // An answer that is too long would otherwise pass, since exchange() was asked for the
        // expected length.
        EXPECT_TRUE(port.drain(0.03).empty()) << "nothing beyond the answer";
    }
    const auto hw = port.exchange(request(10, 0), 36);
    EXPECT_EQ(word(hw, 2), 1);   // ccdtype of M1
    EXPECT_EQ(word(hw, 11), 80); // hwtype

    // Commands without an answer.
    for (std::uint16_t cmd : { 1, 3, 14, 19, 100, 103 }) {
        // Frame 0 gets its own words back, so the write to RAM by command 1 changes nothing for
        // the commands after it.
        Words d = sensor->ramFrame(0);
        EXPECT_TRUE(port.exchange(request(cmd, 0, d), 36, 0.15).empty()) << "cmd " << cmd;
    }
    Words wrongErase = erasePattern();
    // One word off the pattern: the erase that was answered in the table above must now get no
    // reply.
    wrongErase[3] = 1;
    EXPECT_TRUE(port.exchange(request(101, 0, wrongErase), 36, 0.15).empty());
}

TEST_F(SensorTest, PacedAnswersTakeTheLineTime)
{
    SimConfig cfg;
    cfg.pace = true;
    cfg.latencySec = 0.001;
    startWith(cfg);
    // A request and its answer are 72 bytes at 10 bit times each.
    const double t0 = seconds();
    ASSERT_EQ(echo().size(), 36u);
    // At 19200 baud with 10 bits a byte, 72 bytes take 37.5 ms. Only the lower bound is checked,
    // because a busy machine may add any delay.
    EXPECT_GE(seconds() - t0, 72 * kByteTimeSec);
    // A 128-byte block needs 164 byte times in all.
    Words d {};
    const double t1 = seconds();
    ASSERT_EQ(port.exchange(request(9, 0, d), 128).size(), 128u);
    // The 36-byte request and the 128-byte block make 164 bytes, about 85.4 ms at 19200 baud.
    EXPECT_GE(seconds() - t1, 164 * kByteTimeSec);
}

// Runs of paced bytes (the demo's sensor) cost the line's thread a wake-up per run instead of
// per byte; what is answered, and when an answer ends, stay as byte for byte.
TEST_F(SensorTest, PacedRunsGiveTheSameAnswersInRunsAndEndOnTheLinesTime)
{
    SimConfig cfg;
    cfg.pace = true;
    cfg.paceRunBytes = 16;
    startWith(cfg);
    // The reference sensor differs in the run length alone, so its answers must be the same byte
    // for byte.
    SimConfig single = cfg;
    single.paceRunBytes = 1;
    VirtualSensor other(single);
    ASSERT_TRUE(other.start());
    Port otherPort(other.slavePath());
    Words d {};
    const struct
    {
        std::uint16_t cmd;
        std::size_t length;
    } cases[] = { { 5, 36 }, { 8, 36 }, { 7, 72 }, { 9, 128 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "cmd " << c.cmd);
        port.flush();
        // The clock starts before the request is written because the request's 36 bytes count
        // towards the line time checked below.
        const double t0 = seconds();
        // Written and read by hand instead of through exchange(), since the number of separate
        // reads is what is being measured.
        ASSERT_TRUE(port.write(request(c.cmd, 0, d)));
        std::vector<std::uint8_t> got;
        int pieces = 0;
        while (got.size() < c.length && seconds() - t0 < 1.5) {
            pollfd p { port.fd(), POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buf[256];
            if (const ssize_t n = ::read(port.fd(), buf, sizeof buf); n > 0) {
                // Bytes that arrive together are taken by one read, so this count tells runs from
                // single bytes.
                ++pieces;
                got.insert(got.end(), buf, buf + n);
            }
        }
        const double took = seconds() - t0;
        ASSERT_EQ(c.length, got.size());
        EXPECT_GE(took, double(36 + c.length) * kByteTimeSec) << "faster than the line";
        EXPECT_EQ(otherPort.exchange(request(c.cmd, 0, d), c.length), got);
        EXPECT_TRUE(port.drain(0.03).empty()) << "nothing beyond the answer";
        // The length is rounded up to runs of 16 with one more read allowed for a run that gets
        // split: 36 bytes give 51 / 16 + 1 = 4 reads, 128 bytes give 143 / 16 + 1 = 9.
        EXPECT_LE(pieces, int(c.length + 15) / 16 + 1) << "not in runs";
    }
}

TEST_F(SensorTest, ClientCanCloseAndReopenThePort)
{
    startWith({});
    ASSERT_EQ(echo().size(), 36u);
    // A pseudo-terminal reports a hang-up to the sensor's side while no client has it open; the
    // sensor must take that as a pause, not as the end of the line.
    for (int i = 0; i < 3; ++i) {
        port.close();
        ASSERT_TRUE(port.open(sensor->slavePath()));
        ASSERT_EQ(echo().size(), 36u) << "after reopen " << i;
    }
}

TEST_F(SensorTest, LogHoldsRequestsAndStrayBytes)
{
    startWith({});
    ASSERT_TRUE(port.write({ 0x00 })); // the dummy byte
    Words d;
    // The words 1 to 15 all differ, so a swapped or shifted word would show in the log.
    for (int i = 0; i < 15; ++i)
        d[i] = std::uint16_t(i + 1);
    // No flush here: it could throw the dummy byte away before it has left.
    ASSERT_TRUE(port.write(request(5, 0, d)));
    ASSERT_EQ(port.read(36, 1.0).size(), 36u);
    auto garbage = std::vector<std::uint8_t> { 0x13, 0xFF };
    const auto get = request(2, 1);
    // The garbage and the frame go out in one write, so the sensor has to find the frame's start
    // within the bytes it gets.
    garbage.insert(garbage.end(), get.begin(), get.end());
    port.flush();
    ASSERT_TRUE(port.write(garbage));
    ASSERT_EQ(port.read(36, 1.0).size(), 36u);
    // Only framed requests count here: two are waited for, while the log then holds four entries
    // with the stray ones.
    ASSERT_TRUE(sensor->waitForRequests(2, 1.0));

    const auto log = sensor->requestLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].stray);
    EXPECT_EQ(log[0].bytes, std::vector<std::uint8_t> { 0x00 });
    EXPECT_FALSE(log[1].stray);
    EXPECT_EQ(log[1].command, 5);
    EXPECT_EQ(log[1].argument, 0);
    EXPECT_EQ(log[1].data, d);
    EXPECT_TRUE(log[2].stray);
    EXPECT_EQ(log[2].bytes, (std::vector<std::uint8_t> { 0x13, 0xFF }));
    EXPECT_EQ(log[3].command, 2);
    EXPECT_EQ(log[3].argument, 1);
    EXPECT_LE(log[1].timeSec, log[3].timeSec);
    EXPECT_NE(formatLogEntry(log[3]).find("REQ cmd=2 arg=1"), std::string::npos);
    EXPECT_NE(formatLogEntry(log[2]).find("STRAY n=2 13 FF"), std::string::npos);

    sensor->clearLog();
    EXPECT_TRUE(sensor->requestLog().empty());
    // Clearing starts the count afresh as well, so the two requests from before don't satisfy this
    // wait.
    EXPECT_FALSE(sensor->waitForRequests(1, 0.05));
}

// Benchmarks set a program's start against the log: the outside clock must be the log's.
TEST_F(SensorTest, TheLogsClockCanBeReadOutsideAndItsThreadIsNamed)
{
    startWith({});
    const double before = sensor->clockNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(port.write({ 0x00 }));
    const double written = sensor->clockNow();
    // Not exchange(): its flush would drop the lone byte before the sensor reads it.
    ASSERT_TRUE(port.write(request(5, 0)));
    ASSERT_EQ(port.read(36, 1.0).size(), 36u);
    ASSERT_TRUE(sensor->waitForRequests(1, 1.0));
    const auto log = sensor->requestLog();
    ASSERT_EQ(log.size(), 2u);
    // The 30 ms sleep lies between the two readings. A log clock with another origin would miss
    // this bound or the one of 20 ms around the write.
    EXPECT_GE(log[0].timeSec, before + 0.03);
    EXPECT_NEAR(log[0].timeSec, written, 0.02);
    EXPECT_GE(log[1].timeSec, log[0].timeSec);
    EXPECT_LE(log[1].timeSec, sensor->clockNow());

    // Linux lists each thread of the process as a folder here, with the thread's name in comm. One
    // match shows that the name is set and that one sensor has one such thread.
    int named = 0;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        named += name == kThreadName ? 1 : 0;
    }
    EXPECT_EQ(named, 1);
}

TEST_F(SensorTest, StalledFrameIsDroppedAndTheNextOneAnswered)
{
    startWith({});
    const auto part = request(2, 0);
    // Only 20 of the frame's 36 bytes are sent.
    ASSERT_TRUE(port.write({ part.begin(), part.begin() + 20 }));
    // The silence has to make the sensor give up on the part. If it kept it, the first 16 bytes of
    // the next request would complete the frame and that request would be lost.
    EXPECT_TRUE(port.read(36, 0.7).empty());
    ASSERT_EQ(echo().size(), 36u);
    const auto log = sensor->requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].stray);
    EXPECT_EQ(log[0].bytes.size(), 20u);
    EXPECT_EQ(log[1].command, 5);
}

TEST_F(SensorTest, FaultsChangeWhatTheClientSees)
{
    // A check gets the port after the fault is set. The ones that capture this look at the sensor
    // when they run, which is after the start below, not when the table is built.
    struct Case
    {
        const char *name;
        Faults faults;
        std::function<void(Port &)> check;
    };
    // Starts from a Faults with its defaults and changes just what the case names, so that cases
    // don't mix.
    auto faults = [](auto set) {
        Faults f;
        set(f);
        return f;
    };
    const Case cases[] = {
        { "silent", faults([](Faults &f) { f.silent = true; }),
            [](Port &p) { EXPECT_TRUE(p.exchange(request(5, 0), 36, 0.3).empty()); } },
        { "drop every 2nd", faults([](Faults &f) { f.dropEveryNth = 2; }),
            [](Port &p) {
                // The count runs over all commands, not for each by itself: the second and the
                // fourth answer are missing though they belong to different commands.
                EXPECT_EQ(p.exchange(request(5, 0), 36, 0.3).size(), 36u);
                EXPECT_TRUE(p.exchange(request(5, 0), 36, 0.3).empty());
                EXPECT_EQ(p.exchange(request(10, 0), 36, 0.3).size(), 36u);
                EXPECT_TRUE(p.exchange(request(7, 0), 72, 0.3).empty());
            } },
        { "delay", faults([](Faults &f) { f.delaySec = 0.3; }),
            [](Port &p) {
                p.flush();
                p.write(request(5, 0));
                // The delay of 0.3 s ends after this 0.2 s window and within the next one of 0.5
                // s.
                EXPECT_TRUE(p.read(36, 0.2).empty());
                EXPECT_EQ(p.read(36, 0.5).size(), 36u);
            } },
        { "wrong sync", faults([](Faults &f) { f.wrongSync = true; }),
            [](Port &p) {
                const auto r = p.exchange(request(5, 0), 36);
                ASSERT_EQ(r.size(), 36u);
                EXPECT_EQ(word(r, 0), 0x0055);
                EXPECT_EQ(word(r, 1), 5);
            } },
        { "raw frame instead", faults([](Faults &f) { f.wrongKind = 8; }),
            [](Port &p) {
                const auto r = p.exchange(request(5, 0), 36);
                ASSERT_EQ(r.size(), 36u);
                EXPECT_EQ(word(r, 0), 0x00AA);
                EXPECT_EQ(word(r, 1), 8);
                const auto t = p.exchange(request(7, 0), 72, 0.3); // even the text comes framed
                ASSERT_EQ(t.size(), 36u);
                EXPECT_EQ(word(t, 1), 8);
            } },
        { "other normal kind", faults([](Faults &f) { f.wrongKind = 3; }),
            [](Port &p) {
                const auto r = p.exchange(request(10, 0), 36);
                ASSERT_EQ(r.size(), 36u);
                EXPECT_EQ(word(r, 1), 3);
            } },
        { "garbage before", faults([](Faults &f) {
             f.garbageBefore = { 0x13, 0xFF, 0x00 };
         }),
            [](Port &p) {
                // 39 bytes are 3 of garbage and the 36 of the frame. Words go high byte first, so
                // the frame begins with 0x00 and then 0xAA.
                const auto r = p.exchange(request(5, 0), 39);
                ASSERT_EQ(r.size(), 39u);
                EXPECT_EQ(r[0], 0x13);
                EXPECT_EQ(r[1], 0xFF);
                EXPECT_EQ(r[2], 0x00);
                EXPECT_EQ(r[3], 0x00);
                EXPECT_EQ(r[4], 0xAA);
            } },
        { "bursts", faults([](Faults &f) {
             f.burstBytes = 10;
             f.burstGapSec = 0.15;
         }),
            [](Port &p) {
                p.flush();
                p.write(request(5, 0));
                // The 36 bytes leave as 10, 10, 10 and 6 with 0.15 s between them. The first
                // window, to 0.1 s, holds one burst; the second, to 0.2 s, the next; the last two,
                // at about 0.3 and 0.45 s, make the remaining 16.
                EXPECT_EQ(p.read(36, 0.1).size(), 10u);
                EXPECT_EQ(p.read(26, 0.1).size(), 10u);
                EXPECT_EQ(p.read(16, 0.6).size(), 16u);
            } },
        { "extra after", faults([](Faults &f) {
             f.extraAfter = { 1, 2, 3 };
         }),
            [](Port &p) {
                // Asking for more than can come makes the read last its full time, so that bytes
                // in excess would be seen.
                const auto r = p.exchange(request(5, 0), 100, 0.3);
                ASSERT_EQ(r.size(), 39u);
                EXPECT_EQ(word(r, 1), 5);
                EXPECT_EQ(r[36], 1);
                EXPECT_EQ(r[38], 3);
            } },
        { "X-FLASH block lost", faults([](Faults &f) {
             f.xflashLost = { { 3, 16 } };
         }),
            [this](Port &p) {
                Words d {};
                // Word 0 is the page and word 1 the value for the address in the argument, so this
                // is the listed block at page 3, address 16.
                d[0] = 3;
                d[1] = 1234;
                EXPECT_TRUE(p.exchange(request(102, 16, d), 36, 0.3).empty());
                EXPECT_NE(sensor->xflashPage(3)[16], 1234) << "not stored";
                // The same address on another page is not listed.
                d[0] = 4;
                const auto r = p.exchange(request(102, 16, d), 36);
                ASSERT_EQ(r.size(), 36u);
                EXPECT_EQ(sensor->xflashPage(4)[16], 1234);
            } },
        { "X-FLASH block misconfirmed", faults([](Faults &f) {
             f.xflashMisconfirmed = { { 5, 248 } };
         }),
            [this](Port &p) {
                Words d {};
                d[0] = 5;
                d[1] = 4321;
                const auto r = p.exchange(request(102, 248, d), 36);
                ASSERT_EQ(r.size(), 36u);
                EXPECT_EQ(word(r, 1), 102);
                EXPECT_EQ(word(r, 3), 240); // the address with bit 3 flipped
                EXPECT_EQ(word(r, 4), 5);
                // The block is stored neither at the address asked for nor at the one confirmed.
                EXPECT_NE(sensor->xflashPage(5)[248], 4321);
                EXPECT_NE(sensor->xflashPage(5)[240], 4321);
            } },
        { "short", faults([](Faults &f) { f.shortBy = 4; }),
            [](Port &p) {
                // Four bytes are missing from each kind of answer: 36 - 4 = 32 for a frame and 128
                // - 4 = 124 for a raw block.
                EXPECT_EQ(p.exchange(request(5, 0), 100, 0.3).size(), 32u);
                Words d {};
                EXPECT_EQ(p.exchange(request(9, 0, d), 200, 0.3).size(), 124u);
            } },
        { "only the hardware reply", faults([](Faults &f) {
             f.onlyCommand = 10;
             f.garbageBefore = { 0x42 };
             f.dropEveryNth = 2;
         }),
            [](Port &p) {
                // Command 5 stays as it is and isn't counted either. Of the replies to command 10
                // the first comes with the garbage byte, 37 bytes, the second is dropped and the
                // third comes again.
                EXPECT_EQ(p.exchange(request(5, 0), 100, 0.3).size(), 36u);
                EXPECT_EQ(p.exchange(request(10, 0), 100, 0.3).size(), 37u);
                EXPECT_EQ(p.exchange(request(5, 0), 100, 0.3).size(), 36u);
                EXPECT_TRUE(p.exchange(request(10, 0), 100, 0.3).empty()) << "2nd hardware reply";
                EXPECT_EQ(p.exchange(request(10, 0), 100, 0.3).size(), 37u);
            } },
    };
    startWith({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sensor->setFaults(c.faults);
        c.check(port);
        // The cases share one sensor, so each has to leave it healthy: the faults are cleared,
        // late bytes are read away, and a failed echo ends the test before it can spoil the next
        // case.
        sensor->setFaults({});
        port.drain(0.05);
        ASSERT_EQ(echo().size(), 36u) << "healthy again";
    }
}

TEST_F(SensorTest, LineVanishesAfterAnswers)
{
    startWith({});
    Faults f;
    // Two echoes are answered; the third request finds the line gone.
    f.vanishAfterReplies = 2;
    sensor->setFaults(f);
    ASSERT_EQ(echo().size(), 36u);
    ASSERT_EQ(echo().size(), 36u);
    EXPECT_TRUE(echo(0.5).empty());
    EXPECT_TRUE(port.hungUp());
    EXPECT_TRUE(sensor->vanished());
    EXPECT_FALSE(sensor->running());
    // A sensor whose line vanished no longer runs, but it is stopped before it is started again.
    sensor->stop();
    // A fresh start brings a new line.
    std::string err;
    ASSERT_TRUE(sensor->start(&err)) << err;
    // The same faults would take the new line away after two answers too.
    sensor->setFaults({});
    ASSERT_TRUE(port.open(sensor->slavePath()));
    EXPECT_EQ(echo().size(), 36u);
}

TEST_F(SensorTest, LineVanishesOnDemand)
{
    startWith({});
    ASSERT_EQ(echo().size(), 36u);
    sensor->vanish();
    EXPECT_TRUE(sensor->vanished());
    EXPECT_TRUE(echo(0.3).empty());
    EXPECT_TRUE(port.hungUp());
    port.close();
    // The old path is not reopened here: with tests running in parallel another sensor may
    // already own that pseudo-terminal number.
    sensor->vanish(); // twice is harmless
    sensor->stop();
    // The log outlives both the line and the stop, so a test can still look at what was asked.
    EXPECT_TRUE(sensor->requestLog().size() >= 1u);
}

TEST_F(SensorTest, OutputModesSendRecorderFrames)
{
    SimConfig cfg;
    cfg.streamPeriodSec = 0.05;
    cfg.triggerPeriodSec = 0.15;
    startWith(cfg);
    // Switches the output mode over the line, as a client would, by sending RAM frame 1 back with
    // word 2 changed.
    auto setMode = [&](std::uint16_t mode) {
        Words f1 = sensor->ramFrame(1);
        f1[2] = mode;
        // Counted before the write: the sensor may log the request before we look.
        std::size_t framed = 0;
        for (const auto &e : sensor->requestLog())
            framed += e.stray ? 0 : 1;
        // Command 1 has no answer, so the log is the one sign that the sensor has taken the new
        // mode.
        port.write(request(1, 1, f1)); // SEND to RAM, frame 1
        ASSERT_TRUE(sensor->waitForRequests(framed + 1, 5.0));
        // Frames of the former mode may still be under way and would be counted for the new one.
        port.drain(0.02);
        port.flush();
    };
    auto countFrames = [&](double sec) {
        auto bytes = port.drain(sec);
        // The window may close in the middle of a frame: take the rest of that frame too.
        if (bytes.size() % 36) {
            // Example: 100 bytes are two frames and 28 bytes of a third, so 8 more are read.
            // Without them the rest would shift the frames of the next count.
            const auto rest = port.read(36 - bytes.size() % 36, 1.0);
            bytes.insert(bytes.end(), rest.begin(), rest.end());
        }
        EXPECT_EQ(bytes.size() % 36, 0u);
        int n = 0;
        for (std::size_t off = 0; off + 36 <= bytes.size(); off += 36) {
            // The low bytes of words 0 and 1: the sync 0xAA and the recorder's command word 18.
            EXPECT_EQ(bytes[off + 1], 0xAA);
            EXPECT_EQ(bytes[off + 3], 18);
            ++n;
        }
        return n;
    };
    EXPECT_EQ(countFrames(0.3), 0); // mode 0: polls only
    setMode(2);
    const int streamed = countFrames(0.5);
    // A period of 0.05 s gives about 10 frames in 0.5 s. The bounds are wide because the timing
    // depends on the machine's load.
    EXPECT_GE(streamed, 5);
    EXPECT_LE(streamed, 12);
    setMode(1);
    const int triggered = countFrames(0.6);
    // Every 0.15 s makes about 4 frames in 0.6 s.
    EXPECT_GE(triggered, 2);
    EXPECT_LE(triggered, 5);
    // Polls are still answered while the sensor streams.
    setMode(4);
    port.write(request(10, 0));
    bool sawHardware = false;
    const auto bytes = port.drain(0.3);
    // The answer to command 10 may lie anywhere among the streamed frames. The steps of 36 work
    // because the sensor doesn't put it into the middle of one.
    for (std::size_t off = 0; off + 36 <= bytes.size(); off += 36)
        sawHardware |= bytes[off + 3] == 10;
    EXPECT_TRUE(sawHardware);
    setMode(0);
    port.drain(0.1);
    EXPECT_EQ(countFrames(0.2), 0);
}

TEST_F(SensorTest, TriggerPulsesSendOneRecorderFrameEachInMode1Only)
{
    SimConfig cfg;
    cfg.triggerPeriodSec = 0; // no simulated trigger: only the pulses below
    startWith(cfg);
    // Sets the mode through the API instead of the line, so no request takes part in what is
    // measured.
    auto setMode = [&](std::uint16_t mode) {
        Words f1 = sensor->ramFrame(1);
        f1[2] = mode;
        sensor->setRamFrame(1, f1);
    };
    sensor->trigger(); // mode 0: a pulse does nothing
    EXPECT_TRUE(port.drain(0.2).empty());

    setMode(1);
    EXPECT_TRUE(port.drain(0.3).empty()) << "no frame without a pulse";
    sensor->trigger();
    auto bytes = port.read(36, 1.0);
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(word(bytes, 0), 0x00AA);
    EXPECT_EQ(word(bytes, 1), 18);
    // The pulses come faster than a frame can be sent and must be counted, not merged into one: 2
    // x 36 = 72 bytes.
    sensor->trigger();
    sensor->trigger();
    bytes = port.drain(0.3);
    EXPECT_EQ(bytes.size(), 72u) << "two pulses, two frames";

    setMode(2); // streams by itself; a pulse adds nothing and is not kept for later
    sensor->trigger();
    // Takes the streamed frames away, so that a frame seen in mode 1 could come only from the
    // pulse given in mode 2.
    port.drain(0.2);
    setMode(1);
    EXPECT_TRUE(port.drain(0.3).empty());
}

TEST_F(SensorTest, RecorderFramesCanCarryCommandWord19)
{
    SimConfig cfg;
    cfg.recordAs19 = true;
    startWith(cfg);
    // The request still carries 18; just the word in the answer changes.
    const auto r = port.exchange(request(18, 0), 36);
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(word(r, 1), 19);
}

TEST_F(SensorTest, StateIsSharedWithTheApi)
{
    startWith({});
    Words f0 = sensor->ramFrame(0);
    f0[5] = 1024;
    f0[3] = 2; // width
    sensor->setRamFrame(0, f0);
    sensor->setObject(0.5, 0.125);
    auto r = port.exchange(request(8, 0), 36);
    ASSERT_EQ(r.size(), 36u);
    // With 1024 in word 5, an object width of 0.125 is 0.125 x 1024 = 128, give or take 4.
    EXPECT_NEAR(word(r, 4), 128, 4);
    const auto video = sensor->videoSignal();
    Words d {};
    // The argument is the first pixel of the block and word 0 of the data the source, 0 here. The
    // 64 words answered are therefore elements 128 to 191 of the video signal.
    r = port.exchange(request(9, 128, d), 128);
    ASSERT_EQ(r.size(), 128u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(word(r, i), video[128 + i]);
    Words flash {};
    flash[0] = 3;
    flash[1] = 4711;
    // A block written over the line must show up in the page that the API returns, at the address
    // in the argument.
    port.exchange(request(102, 16, flash), 36);
    EXPECT_EQ(sensor->xflashPage(3)[16], 4711);
    // The stored curve the API reports is the one the line serves as source 1.
    const auto curve = sensor->thresholdCurveEE();
    d[0] = 1;
    r = port.exchange(request(9, 128, d), 128);
    ASSERT_EQ(r.size(), 128u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(word(r, i), curve[128 + i]) << i;
    EXPECT_NE(curve[128], video[128]); // the object's shadow is not in the stored curve
    EXPECT_EQ(sensor->config().model, Model::M2);
}

TEST_F(SensorTest, AnEepromWrittenThroughTheApiIsServedWhileRamKeepsItsWords)
{
    startWith({});
    const Words ram = sensor->ramFrame(1);
    // Just two of the words are changed, so the loop below also shows that the others are served
    // as they were.
    Words ee = sensor->eepromFrame(1);
    ee[0] = 77;
    ee[13] = 32700;
    sensor->setEepromFrame(1, ee);
    // Command 4 reads the EEPROM and command 2 the RAM. In both answers the 15 data words start at
    // word 3.
    auto r = port.exchange(request(4, 1), 36);
    ASSERT_EQ(r.size(), 36u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(word(r, 3 + i), ee[i]) << i;
    r = port.exchange(request(2, 1), 36);
    ASSERT_EQ(r.size(), 36u);
    EXPECT_EQ(word(r, 3), ram[0]);
    EXPECT_EQ(sensor->ramFrame(1), ram);
    EXPECT_EQ(sensor->eepromFrame(0), sensor->ramFrame(0)) << "the other frame is untouched";
}

TEST(SensorLine, RawAt19200BeforeTheClientSetsAnything)
{
    // Opens the line as a second party and only reads its settings. O_NOCTTY keeps it from
    // becoming the test's controlling terminal, and O_NONBLOCK keeps the open from waiting for a
    // carrier.
    auto expectRaw = [](const std::string &path) {
        SCOPED_TRACE(path);
        // A plain open without tcsetattr: whatever the line is set to came from the sensor.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios t {};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        // Echo would send the sensor's own bytes back to it, line mode would hold bytes until a
        // newline, and signal characters would be taken out of the data.
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        // Output processing could put a carriage return before each 0x0A byte and so lengthen an
        // answer.
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        // These would alter binary data on its way in: 0x0D turned into 0x0A or the reverse, 0x11
        // and 0x13 swallowed as flow control, and the top bit cut off, which makes 0xAA into 0x2A.
        EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IXON | ISTRIP), 0u);
        EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
        // No parity, one stop bit and no hardware flow control: with the start bit that is 10 bit
        // times a byte.
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_EQ(cfgetispeed(&t), speed_t(B19200));
        EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    };
    {
        VirtualSensor s;
        ASSERT_TRUE(s.start());
        expectRaw(s.slavePath());
    }
    // A serial device: a pty pair whose slave starts cooked, as a fresh tty does.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char name[256] = {};
    ASSERT_EQ(::ttyname_r(slave, name, sizeof name), 0);
    termios cooked {};
    ::tcgetattr(slave, &cooked);
    // Makes sure that the line really starts with echo on; otherwise the check after startOnDevice
    // would prove nothing.
    ASSERT_NE(cooked.c_lflag & ECHO, 0u);
    ::close(slave);
    VirtualSensor s;
    ASSERT_TRUE(s.startOnDevice(name));
    expectRaw(name);
    s.stop();
    ::close(master);
}

TEST_F(SensorTest, ApiCallsWhileTheClientTalks)
{
    startWith({});
    std::atomic<bool> done { false };
    // Calls the API from a second thread without a pause for the line, while the client's requests
    // are being answered.
    std::thread poker([&] {
        int i = 0;
        while (!done) {
            sensor->setObject(0.3 + 0.001 * (i % 100), 0.2);
            (void)sensor->ramFrame(i & 1);
            (void)sensor->requestLog();
            Faults f;
            f.extraAfter = {};
            // The faults set here have no effect on the answers, so each exchange below still has
            // to bring a full frame.
            sensor->setFaults(f);
            ++i;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(port.exchange(request(8, 0), 36).size(), 36u) << i;
    done = true;
    // The thread uses the fixture's sensor, so it has to end before TearDown stops that sensor.
    poker.join();
}

TEST(SensorOnDevice, ServesASerialDeviceAndNoticesItGoing)
{
    // A pty pair stands in for a null-modem cable: the sensor gets the slave as its device.
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    char name[256] = {};
    ASSERT_EQ(::ttyname_r(slave, name, sizeof name), 0);
    ::close(slave);
    Port cable;
    // The client works on the master side, the far end of the cable, while the sensor opens the
    // slave by its name.
    cable.adopt(master);

    VirtualSensor s;
    std::string err;
    ASSERT_TRUE(s.startOnDevice(name, &err)) << err;
    EXPECT_EQ(s.slavePath(), name);
    const auto hw = cable.exchange(request(10, 0), 36);
    ASSERT_EQ(hw.size(), 36u);
    EXPECT_EQ(word(hw, 2), 101);

    cable.close(); // the cable is pulled
    // The sensor notices the loss on its own thread, so the test looks every 10 ms for up to about
    // a second.
    for (int i = 0; i < 100 && !s.vanished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(s.vanished());
    s.stop();

    VirtualSensor missing;
    EXPECT_FALSE(missing.startOnDevice("/dev/does-not-exist", &err));
    // The message has to name the device, so that a user can tell which path was wrong.
    EXPECT_NE(err.find("/dev/does-not-exist"), std::string::npos);
}

namespace {

// A folder of its own standing for the machine's root, removed at the end.
struct FakeRoot
{
    FakeRoot()
    {
        char tmpl[] = "/tmp/tvex-root-XXXXXX";
        path = ::mkdtemp(tmpl) ? tmpl : "";
    }
    ~FakeRoot()
    {
        // Passing an error code keeps a failed removal from throwing out of the destructor, and an
        // empty path is left alone.
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// before the next line runs.
void writeFile(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// Returns the first line without its newline, or an empty string if the file is missing.
std::string readFile(const std::string &path)
{
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    return s;
}

} // namespace

TEST_F(SensorTest, AnAdapterHoldsAnswersUntilAPacketFillsOrItsTimerRunsOut)
{
    FakeRoot root;
    SimConfig cfg;
    cfg.usb.root = root.path;
    cfg.usb.latencyTimer = true;
    cfg.usb.latencyMs = 200; // long enough that no slow machine blurs the bounds below
    startWith(cfg);
    const std::string timer = sensor->latencyTimerFile();
    ASSERT_EQ(root.path + "/sys/bus/usb-serial/devices/"
            + std::filesystem::path(sensor->slavePath()).filename().string() + "/latency_timer",
        timer);
    EXPECT_EQ("200", readFile(timer)) << "the timer as the driver sets it at plug-in";

    // A 36-byte answer is shorter than a packet: it waits for the timer.
    double t0 = seconds();
    ASSERT_EQ(echo().size(), 36u);
    // The timer starts no earlier than the request, so the full 200 ms must have passed.
    EXPECT_GE(seconds() - t0, 0.2);

    // The 72-byte firmware text: one full packet at once, the last 10 bytes after the timer.
    port.flush();
    t0 = seconds();
    ASSERT_TRUE(port.write(request(7, 0)));
    // 62 bytes are the data of one full packet; of the 72 bytes 10 remain, too few to fill
    // another.
    EXPECT_EQ(port.read(62, 1.0).size(), 62u);
    EXPECT_LT(seconds() - t0, 0.15) << "a full packet does not wait";
    EXPECT_EQ(port.read(10, 1.0).size(), 10u);
    EXPECT_GE(seconds() - t0, 0.2);

    // Whoever lowers the timer in its file speeds the next answer up.
    writeFile(timer, "1\n");
    t0 = seconds();
    ASSERT_EQ(echo().size(), 36u);
    // The 200 ms timer would break this bound, so the new value has been taken from the file
    // without a restart.
    EXPECT_LT(seconds() - t0, 0.15);
}

TEST_F(SensorTest, UnpluggedAndPluggedInAgainTheAdapterIsANewDeviceWithTheSameIdentity)
{
    FakeRoot root;
    SimConfig cfg;
    cfg.usb.root = root.path;
    cfg.usb.latencyTimer = true;
    cfg.usb.latencyMs = 16;
    startWith(cfg);
    const std::string link = root.path + "/dev/serial/by-id/" + cfg.usb.id;
    const std::string first = sensor->slavePath();
    EXPECT_EQ(link, sensor->byIdPath());
    EXPECT_EQ(first, std::filesystem::read_symlink(link).string());
    ASSERT_EQ(echo().size(), 36u);
    Words frame = sensor->ramFrame(0);
    // A mark in RAM, looked for after the adapter is back to tell a replugged adapter from a
    // restarted sensor.
    frame[0] = 777;
    sensor->setRamFrame(0, frame);
    // Lowered so that the 16 read after plugging in again can only come from a fresh device.
    writeFile(sensor->latencyTimerFile(), "1\n");

    sensor->unplug();
    EXPECT_TRUE(sensor->vanished());
    EXPECT_TRUE(echo(0.3).empty());
    EXPECT_TRUE(port.hungUp());
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the by-id link goes with the adapter";
    EXPECT_TRUE(sensor->latencyTimerFile().empty());
    port.close();

    std::string err;
    ASSERT_TRUE(sensor->plugIn(&err)) << err;
    EXPECT_FALSE(sensor->plugIn()) << "it is plugged in already";
    EXPECT_TRUE(sensor->running());
    // The first start doesn't count: this is the number of times the adapter came back.
    EXPECT_EQ(1u, sensor->plugIns());
    const std::string second = sensor->slavePath();
    EXPECT_NE(first, second) << "back under another name";
    EXPECT_EQ(second, std::filesystem::read_symlink(link).string()) << "the link follows it";
    EXPECT_EQ("16", readFile(sensor->latencyTimerFile())) << "a new device starts at 16 ms";
    ASSERT_TRUE(port.open(second));
    EXPECT_EQ(echo().size(), 36u);
    EXPECT_EQ(777, sensor->ramFrame(0)[0]) << "the sensor itself stayed powered";

    // The fault does the same by itself: gone after two answers, back a moment later.
    Faults f;
    // Counted from here, the two echoes below use the fault up and the third request meets a dead
    // line.
    f.replugAfterReplies = 2;
    f.replugGapSec = 0.05;
    sensor->setFaults(f);
    ASSERT_EQ(echo().size(), 36u);
    ASSERT_EQ(echo().size(), 36u);
    EXPECT_TRUE(echo(0.3).empty());
    // The return happens in the background after the gap, so it is polled for, at 5 ms a step for
    // about a second at most.
    for (int i = 0; i < 200 && sensor->plugIns() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(2u, sensor->plugIns());
    EXPECT_NE(second, sensor->slavePath());
    ASSERT_TRUE(port.open(sensor->slavePath()));
    // Two answers were enough to set the fault off before, so two more on the new line show that
    // it isn't armed again.
    EXPECT_EQ(echo().size(), 36u) << "and answers for good: the fault is spent";
    EXPECT_EQ(echo().size(), 36u);

    sensor->stop();
    // is_symlink looks at the link itself, so a dangling one would be noticed.
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "nothing left behind";
    // After the stop slavePath() still gives the last name, from which the folder to look for is
    // built.
    EXPECT_FALSE(std::filesystem::exists(root.path + "/sys/bus/usb-serial/devices/"
        + std::filesystem::path(sensor->slavePath()).filename().string()));
}
