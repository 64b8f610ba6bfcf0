/*
 * Sorts incoming bytes into complete requests and stray runs with a small state machine kept
 * between calls, so a request may arrive in pieces. feed() first lets tick() settle whatever went
 * stale, then takes each byte by state: inside a frame, after a held-back 0x00, or idle. tick()
 * and flush() end unfinished input, and nextDeadline() tells the caller when tick() is due. Events
 * are appended to out in stream order.
 */
#include "frames.h"

namespace tvsim {

void RequestFramer::addStray(std::uint8_t b, double t)
{
    if (stray_.empty())
        strayTime_ = t;
    stray_.push_back(b);
}

void RequestFramer::emitStray(std::vector<Event> &out)
{
    if (stray_.empty())
        return;
    Event e;
    e.stray = true;
    e.time = strayTime_;
    e.firstByte = strayTime_;
    e.bytes.swap(stray_);
    stray_.clear();
    out.push_back(std::move(e));
}

void RequestFramer::feed(const std::uint8_t *p, std::size_t n, double t, std::vector<Event> &out)
{
    // The gap is judged against the previous byte before new ones are taken; otherwise bytes after
    // a long pause would complete a stalled frame.
    tick(t, out);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = p[i];
        if (inFrame_) {
            frame_.push_back(b);
            if (frame_.size() == kFrameBytes) {
                Event e;
                e.time = t;
                e.firstByte = frameStart_;
                e.bytes.swap(frame_);
                frame_.clear();
                out.push_back(std::move(e));
                inFrame_ = false;
            }
        } else if (pendingZero_) {
            if (b == 0x55) {
                pendingZero_ = false;
                // Earlier stray bytes go out before the frame. For 13 00 55, the 13 becomes a
                // stray run and the frame is timed from its 00.
                emitStray(out);
                inFrame_ = true;
                frameStart_ = pendingZeroTime_;
                frame_.assign({ 0x00, 0x55 });
            } else if (b == 0x00) {
                // The earlier zero was not a sync; this one may be.
                addStray(0x00, pendingZeroTime_);
                pendingZeroTime_ = t;
            } else {
                pendingZero_ = false;
                addStray(0x00, pendingZeroTime_);
                addStray(b, t);
            }
        } else if (b == 0x00) {
            pendingZero_ = true;
            pendingZeroTime_ = t;
        } else {
            addStray(b, t);
        }
    }
    if (n > 0)
        lastByte_ = t;
}

void RequestFramer::tick(double t, std::vector<Event> &out)
{
    if (t - lastByte_ <= gap_)
        return;
    if (inFrame_) {
        // A stalled frame is thrown away; its bytes are reported as stray.
        inFrame_ = false;
        emitStray(out);
        // emitStray() has just emptied stray_, so the swap also leaves frame_ empty, and the run
        // keeps the time of its first byte.
        strayTime_ = frameStart_;
        stray_.swap(frame_);
        frame_.clear();
        emitStray(out);
    }
    if (pendingZero_) {
        pendingZero_ = false;
        addStray(0x00, pendingZeroTime_);
    }
    emitStray(out);
}

double RequestFramer::nextDeadline() const
{
    if (inFrame_ || pendingZero_ || !stray_.empty())
        return lastByte_ + gap_;
    return -1.0;
}

void RequestFramer::flush(double t, std::vector<Event> &out)
{
    (void)t;
    if (inFrame_) {
        inFrame_ = false;
        emitStray(out);
        strayTime_ = frameStart_;
        stray_.swap(frame_);
        frame_.clear();
    }
    if (pendingZero_) {
        pendingZero_ = false;
        addStray(0x00, pendingZeroTime_);
    }
    emitStray(out);
}

} // namespace tvsim
