// Wire format of the sensor side: 36-byte frames of 18 big-endian words, and the assembler
// that cuts requests out of the incoming byte stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvsim {

inline constexpr std::size_t kFrameBytes = 36;
inline constexpr std::uint16_t kRequestSync = 0x0055;
inline constexpr std::uint16_t kReplySync = 0x00AA;

using Frame = std::array<std::uint8_t, kFrameBytes>;

inline std::uint16_t wordAt(const std::uint8_t *bytes, std::size_t word)
{
    return static_cast<std::uint16_t>((bytes[2 * word] << 8) | bytes[2 * word + 1]);
}

inline void putWord(std::uint8_t *bytes, std::size_t word, std::uint16_t v)
{
    bytes[2 * word] = static_cast<std::uint8_t>(v >> 8);
    bytes[2 * word + 1] = static_cast<std::uint8_t>(v & 0xFF);
}

// A reply frame: sync 0x00AA, the command word, then words 2..17 as given.
inline std::vector<std::uint8_t> makeReply(
    std::uint16_t command, const std::array<std::uint16_t, 16> &words)
{
    std::vector<std::uint8_t> out(kFrameBytes);
    putWord(out.data(), 0, kReplySync);
    putWord(out.data(), 1, command);
    for (std::size_t i = 0; i < 16; ++i)
        putWord(out.data(), 2 + i, words[i]);
    return out;
}

// Normal reply (kind 1): word 2 is 0, the 15 data words go into words 3..17.
inline std::vector<std::uint8_t> makeNormalReply(
    std::uint16_t command, const std::array<std::uint16_t, 15> &data)
{
    std::array<std::uint16_t, 16> w {};
    for (std::size_t i = 0; i < 15; ++i)
        w[1 + i] = data[i];
    return makeReply(command, w);
}

// Cuts 36-byte requests that begin 0x00 0x55 out of a byte stream. Bytes outside a frame are
// collected as stray runs; a frame whose bytes stop coming for longer than the gap is dropped
// (its bytes become a stray run). Times are in seconds on any monotonic clock.
class RequestFramer
{
public:
    struct Event
    {
        bool stray = false;
        double time = 0.0;      // arrival of the last byte (frame) or of the first (stray run)
        double firstByte = 0.0; // arrival of the first byte
        std::vector<std::uint8_t> bytes;
    };

    explicit RequestFramer(double gapSec = 0.5)
        : gap_(gapSec)
    {
    }

    // Feeds bytes that arrived at time t; completed frames and stray runs go to out.
    void feed(const std::uint8_t *p, std::size_t n, double t, std::vector<Event> &out);
    // Drops a stalled frame and emits a quiet stray run once the line has been idle.
    void tick(double t, std::vector<Event> &out);
    // The time at which tick() has something to do, or a negative value.
    double nextDeadline() const;
    // Everything pending becomes a stray run now.
    void flush(double t, std::vector<Event> &out);
    bool inFrame() const { return inFrame_; }

private:
    void addStray(std::uint8_t b, double t);
    void emitStray(std::vector<Event> &out);

    double gap_;
    bool inFrame_ = false;
    bool pendingZero_ = false; // a 0x00 that may begin a sync word
    double pendingZeroTime_ = 0.0;
    std::vector<std::uint8_t> frame_;
    double frameStart_ = 0.0;
    std::vector<std::uint8_t> stray_;
    double strayTime_ = 0.0;
    double lastByte_ = 0.0;
};

} // namespace tvsim
