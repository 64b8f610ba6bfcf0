// The endpoint's inner state, shared by the thread that serves the line (endpoint.cpp) and the
// calls of the API (sensor.cpp). Only these two files include it.
#pragma once

#include "firmware.h"
#include "frames.h"
#include "tvex_sim.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tvsim {

namespace endpoint {
inline constexpr std::size_t kLogLimit = 100000;
// Puts a terminal into raw 19200 8N1 with no flow control.
bool makeRaw(int fd, std::string *error);
void closeFd(int &fd);
// A pseudo-terminal pair, the slave raw before anyone opens it, so no byte is ever echoed or
// translated; the master non-blocking.
bool openPty(int *master, int *slave, std::string *name, std::string *error);
} // namespace endpoint

struct VirtualSensor::Impl
{
    explicit Impl(const SimConfig &c)
        : cfg(c)
        , fw(c)
    {
    }

    // Shared with API callers, under mu.
    mutable std::mutex mu;
    mutable std::condition_variable cv; // log growth, vanish done
    SimConfig cfg;
    Firmware fw;
    Faults faults;
    unsigned long answersMade = 0, answersQueued = 0, answersSent = 0; // since setFaults
    std::vector<LogEntry> log;
    std::size_t framedCount = 0;
    std::function<void(const LogEntry &)> logCb;
    std::string path;
    bool vanishReq = false;
    bool vanishedFlag = false;
    // The adapter: its by-id link and latency timer file while plugged in, the requests of
    // unplug() and plugIn() and their answers.
    std::string byId, latencyFile;
    bool unplugged = false;
    bool unplugReq = false, plugReq = false, plugDone = false, plugOk = false;
    double replugGap = -1.0; // with unplugReq: plug in again this much later (-1: on request)
    std::string plugError;
    unsigned plugs = 0;
    int triggersPending = 0; // trigger() pulses the endpoint thread has not served yet
    bool active = false;

    // Owned by the endpoint thread while it runs.
    int line = -1;      // pty master or the serial device
    int keptSlave = -1; // keeps the slave side open across the client's close and reopen
    int wake[2] = { -1, -1 };
    std::thread thread;
    std::atomic<bool> stopReq { false };
    std::chrono::steady_clock::time_point t0;

    struct OutByte
    {
        std::uint8_t b;
        double due;
        bool endOfAnswer;
    };
    std::deque<OutByte> outq;
    double lineFree = 0.0;
    bool writeBlocked = false;
    double vanishSince = -1.0;
    double nextAuto = -1.0;
    RequestFramer framer { kFrameGapSec };
    double replugAt = -1.0;
    int nextMaster = -1, nextSlave = -1; // the device the adapter comes back as
    std::string nextPath;
    std::size_t held = 0;     // bytes at the back of outq waiting in the adapter for their packet
    double packetFlush = 0.0; // when the adapter's latency timer sends that packet

    double now() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }

    void poke() const
    {
        if (wake[1] >= 0) {
            const char c = 1;
            [[maybe_unused]] ssize_t n = ::write(wake[1], &c, 1);
        }
    }

    bool begin(std::string *error);
    void run();
    void lineGone(); // with mu held
    // With mu held: the adapter's by-id link and latency timer file for the device in path.
    bool showAdapter(std::string *error);
    void hideAdapter();
    void pullOut();                    // with mu held
    bool plugBack(std::string *error); // with mu held
    int adapterLatencyMs() const;      // with mu held
    void throughAdapter(double at);    // with mu held
    void answer(std::vector<std::uint8_t> bytes, bool framed, double ready, double t,
        std::uint16_t command = 0, std::uint16_t argument = 0);
    void schedule(const std::vector<std::uint8_t> &all, double ready, const Faults &f, double t);
    void writeDue(double t);
    double nextWriteDue() const;
    void handleEvents(std::vector<RequestFramer::Event> &events, double t);
    void autonomous(double t);
};

} // namespace tvsim
