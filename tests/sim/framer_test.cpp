// Cutting requests out of the incoming byte stream.
#include "frames.h"

#include <gtest/gtest.h>

using tvsim::RequestFramer;

namespace {

// Bytes 0 and 1 hold the 0x00 0x55 pair that opens a frame, and the tag sits in the last of the 36
// bytes, so a frame cut short or taken in the wrong order fails the byte comparison.
std::vector<std::uint8_t> echoFrame(std::uint8_t tag)
{
    std::vector<std::uint8_t> f(36, 0);
    f[1] = 0x55;
    f[3] = 5;
    f[35] = tag;
    return f;
}

struct Feed
{
    // Seconds on a clock the test makes up: the framer is handed the time with the data, so no
    // case has to wait.
    double t;
    std::vector<std::uint8_t> bytes;
};

struct Expect
{
    bool stray;
    std::vector<std::uint8_t> bytes;
};

struct FramerCase
{
    const char *name;
    std::vector<Feed> feeds;
    double tickAt; // a final tick, to flush quiet stray bytes
    std::vector<Expect> expect;
};

std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n may not exceed a.size(). Combined with tail it cuts a middle piece: tail(head(f1, 20), 5) is
// bytes 5 to 19.
std::vector<std::uint8_t> head(const std::vector<std::uint8_t> &a, std::size_t n)
{
    return { a.begin(), a.begin() + long(n) };
}

std::vector<std::uint8_t> tail(const std::vector<std::uint8_t> &a, std::size_t from)
{
    return { a.begin() + long(from), a.end() };
}

} // namespace

TEST(RequestFramer, CutsFramesAndStrayRuns)
{
    const auto f1 = echoFrame(1), f2 = echoFrame(2);
    // The quiet time counts from the last byte, not the first: the split frame takes 0.7 s in all,
    // but its pauses of 0.3 and 0.4 s stay under 0.5. The stalled one pauses for 0.6 s, so its 20
    // bytes come out as one stray run ahead of f2.
    const std::vector<FramerCase> cases = {
        { "whole frame", { { 0.0, f1 } }, 0.0, { { false, f1 } } },
        { "dummy byte before the frame", { { 0.0, { 0x00 } }, { 0.1, f1 } }, 0.1,
            { { true, { 0x00 } }, { false, f1 } } },
        { "dummy byte in the same burst", { { 0.0, cat({ 0x00 }, f1) } }, 0.0,
            { { true, { 0x00 } }, { false, f1 } } },
        { "line noise before the frame", { { 0.0, cat({ 0x13, 0xFF, 0x55 }, f1) } }, 0.0,
            { { true, { 0x13, 0xFF, 0x55 } }, { false, f1 } } },
        { "zero not followed by 0x55", { { 0.0, cat({ 0x00, 0x12 }, f1) } }, 0.0,
            { { true, { 0x00, 0x12 } }, { false, f1 } } },
        { "two frames back to back", { { 0.0, cat(f1, f2) } }, 0.0,
            { { false, f1 }, { false, f2 } } },
        { "frame split with short pauses",
            { { 0.0, head(f1, 5) }, { 0.3, tail(head(f1, 20), 5) }, { 0.7, tail(f1, 20) } }, 0.7,
            { { false, f1 } } },
        { "stalled frame dropped, next one taken", { { 0.0, head(f1, 20) }, { 0.6, f2 } }, 0.6,
            { { true, head(f1, 20) }, { false, f2 } } },
        { "lone stray byte reported once the line is quiet", { { 0.0, { 0x7E } } }, 0.6,
            { { true, { 0x7E } } } },
        { "lone stray byte not reported too early", { { 0.0, { 0x7E } } }, 0.4, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RequestFramer fr(0.5);
        std::vector<RequestFramer::Event> ev;
        for (const auto &f : c.feeds)
            fr.feed(f.bytes.data(), f.bytes.size(), f.t, ev);
        // Appends to the same list as feed, so the order of events is checked across both calls.
        fr.tick(c.tickAt, ev);
        // Fatal on purpose: the loop below indexes c.expect by the event number.
        ASSERT_EQ(ev.size(), c.expect.size());
        for (std::size_t i = 0; i < ev.size(); ++i) {
            EXPECT_EQ(ev[i].stray, c.expect[i].stray) << "event " << i;
            EXPECT_EQ(ev[i].bytes, c.expect[i].bytes) << "event " << i;
        }
    }
}

TEST(RequestFramer, DeadlineFollowsTheLastByte)
{
    RequestFramer fr(0.5);
    std::vector<RequestFramer::Event> ev;
    // A negative deadline means that no bytes are waiting.
    EXPECT_LT(fr.nextDeadline(), 0.0);
    const auto f = echoFrame(1);
    fr.feed(f.data(), 10, 1.0, ev);
    EXPECT_DOUBLE_EQ(fr.nextDeadline(), 1.5);
    // Bytes 10 to 35 complete the frame. The event keeps both ends of its arrival: firstByte from
    // the first feed, time from this one.
    fr.feed(f.data() + 10, 26, 1.2, ev);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_LT(fr.nextDeadline(), 0.0);
    EXPECT_DOUBLE_EQ(ev[0].firstByte, 1.0);
    EXPECT_DOUBLE_EQ(ev[0].time, 1.2);
}
