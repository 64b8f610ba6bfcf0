// The serial endpoint: a thread that reads requests from the line, lets the firmware answer and
// delivers the answers (paced, delayed or damaged as the faults say).
#include "endpoint_impl.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace tvsim {

namespace {

// Adds the flag to those already set. A child process that inherited a descriptor would hold the
// line open after it is closed here.
void setCloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// The read and write loops of the sensor thread end on EAGAIN; on a blocking descriptor they would
// hang there.
void setNonblock(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

} // namespace

namespace endpoint {

// Sets the terminal to raw bytes, 8 data bits, no parity and one stop bit at 19200 baud. A pty
// does not slow down to its baud rate, so the timing of the line comes from schedule(). The error
// text is optional.
bool makeRaw(int fd, std::string *error)
{
    termios t {};
    if (tcgetattr(fd, &t) != 0) {
        if (error)
            *error = std::string("tcgetattr: ") + std::strerror(errno);
        return false;
    }
    cfmakeraw(&t);
    // cfmakeraw() leaves the stop bits, hardware flow control, IXOFF and IXANY as they were. With
    // software flow control on, the data bytes 0x11 and 0x13 would be taken as control characters.
    t.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    // Both at 0 let a read return at once with whatever is there, even nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B19200);
    cfsetospeed(&t, B19200);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        if (error)
            *error = std::string("tcsetattr: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Leaves -1 behind, which the rest of the code takes as no device, so closing twice does no harm.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// On success the caller owns both descriptors. On failure after the pty was opened, both are
// closed and set to -1, and the name is left alone.
bool openPty(int *master, int *slave, std::string *name, std::string *error)
{
    if (::openpty(master, slave, nullptr, nullptr, nullptr) != 0) {
        if (error)
            *error = std::string("openpty: ") + std::strerror(errno);
        return false;
    }
    char buf[256] = {};
    if (!makeRaw(*slave, error) || ::ttyname_r(*slave, buf, sizeof buf) != 0) {
        // makeRaw() may have written its own message already; that one is kept.
        if (error && error->empty())
            *error = std::string("ttyname: ") + std::strerror(errno);
        closeFd(*master);
        closeFd(*slave);
        return false;
    }
    setCloexec(*master);
    setCloexec(*slave);
    // Only the master is used for the thread's reads and writes, so only it must not block.
    setNonblock(*master);
    *name = buf;
    return true;
}

} // namespace endpoint

using namespace endpoint;

// Puts all state of an earlier run back to its start and then launches the thread. The thread must
// come last, because it uses the queue and the framer without a lock.
bool VirtualSensor::Impl::begin(std::string *error)
{
    if (::pipe(wake) != 0) {
        if (error)
            *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // run() empties this pipe by reading until a read fails, which on a blocking pipe would never
    // happen.
    for (int fd : wake) {
        setCloexec(fd);
        setNonblock(fd);
    }
    t0 = std::chrono::steady_clock::now();
    stopReq = false;
    outq.clear();
    lineFree = 0.0;
    writeBlocked = false;
    // Times count from t0 and are not negative, so -1 stands for not set here and in nextAuto and
    // replugAt.
    vanishSince = -1.0;
    nextAuto = -1.0;
    framer = RequestFramer(kFrameGapSec);
    held = 0;
    replugAt = -1.0;
    {
        std::lock_guard lk(mu);
        log.clear();
        framedCount = 0;
        answersMade = answersQueued = answersSent = 0;
        vanishReq = false;
        vanishedFlag = false;
        triggersPending = 0;
        active = true;
    }
    thread = std::thread([this] { run(); });
    return true;
}

// Ends the line for this run: both the current device and one prepared for a replug are closed,
// and queued answers are lost. The callers hold mu, and the thread leaves run() afterwards.
void VirtualSensor::Impl::lineGone()
{
    closeFd(line);
    closeFd(keptSlave);
    closeFd(nextMaster);
    closeFd(nextSlave);
    hideAdapter(); // a line that goes away is an adapter pulled out
    outq.clear();
    unplugged = false; // for good
    vanishedFlag = true;
    vanishReq = false;
    cv.notify_all();
}

// Lays out under the configured root what a USB serial adapter shows in the system: a by-id link
// to the pty and, if wanted, its latency_timer file. An empty root means no adapter files and
// counts as success.
bool VirtualSensor::Impl::showAdapter(std::string *error)
{
    namespace fs = std::filesystem;
    if (cfg.usb.root.empty())
        return true;
    std::error_code ec;
    const fs::path root(cfg.usb.root);
    const fs::path link = root / "dev/serial/by-id" / cfg.usb.id;
    fs::create_directories(link.parent_path(), ec);
    // A link left from before would make create_symlink() fail.
    fs::remove(link, ec);
    fs::create_symlink(path, link, ec);
    if (ec) {
        if (error)
            *error = link.string() + ": " + ec.message();
        return false;
    }
    // Noted as soon as the link exists, so that hideAdapter() can remove it even if the latency
    // file fails.
    byId = link.string();
    if (cfg.usb.latencyTimer) {
        // The directory is named after the last part of the device path: /dev/pts/5 gives
        // devices/5.
        const fs::path dir = root / "sys/bus/usb-serial/devices" / fs::path(path).filename();
        fs::create_directories(dir, ec);
        const fs::path file = dir / "latency_timer";
        std::ofstream(file) << cfg.usb.latencyMs << "\n";
        if (ec || !fs::exists(file)) {
            if (error)
                *error = file.string() + ": cannot be written";
            return false;
        }
        latencyFile = file.string();
    }
    return true;
}

// Removes only what showAdapter() noted down, and the whole device directory along with the
// latency file. Errors are ignored, and a second call finds empty names and does nothing.
void VirtualSensor::Impl::hideAdapter()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!byId.empty())
        fs::remove(byId, ec);
    if (!latencyFile.empty())
        fs::remove_all(fs::path(latencyFile).parent_path(), ec);
    byId.clear();
    latencyFile.clear();
}

// The adapter comes out of its socket. The device it will come back as is made now, while the
// old one still exists, so that it gets another name, as a replugged adapter does while a
// program still holds the old one.
void VirtualSensor::Impl::pullOut()
{
    std::string error;
    // A device prepared by an earlier pull and not used since would otherwise leak.
    closeFd(nextMaster);
    closeFd(nextSlave);
    // A failure does not stop the pull. nextMaster stays at -1, and plugBack() reports the text
    // kept here.
    if (!openPty(&nextMaster, &nextSlave, &nextPath, &error))
        plugError = error;
    closeFd(line);
    closeFd(keptSlave);
    hideAdapter();
    outq.clear();
    // A half-received request goes with the line. held counts bytes at the back of outq, so it
    // must be cleared together with the queue.
    framer = RequestFramer(kFrameGapSec);
    held = 0;
    writeBlocked = false;
    vanishSince = -1.0;
    // From now on run() waits on the wake pipe alone and leaves the closed line untouched.
    unplugged = true;
    vanishedFlag = true;
    cv.notify_all();
}

// Turns the device made by pullOut() into the line. On failure the adapter stays unplugged.
bool VirtualSensor::Impl::plugBack(std::string *error)
{
    if (nextMaster < 0) {
        if (error)
            *error = plugError.empty() ? "no device to plug in" : plugError;
        return false;
    }
    line = nextMaster;
    // Holding the slave open keeps the master usable between clients; without an open slave, Linux
    // reports an error on reading the master, which run() takes for a lost line.
    keptSlave = nextSlave;
    // The descriptors have moved to line and keptSlave. Left here as well, they would be closed
    // under the live line by the next pullOut().
    nextMaster = nextSlave = -1;
    path = nextPath;
    if (!showAdapter(error)) {
        closeFd(line);
        closeFd(keptSlave);
        return false;
    }
    unplugged = false;
    vanishedFlag = false;
    ++plugs;
    cv.notify_all();
    return true;
}

// Reads the file anew for each packet, so a value written there by a program takes effect with the
// next one. Unreadable content leaves the configured value, and the result is held to 1 to 255, so
// 0 counts as 1.
int VirtualSensor::Impl::adapterLatencyMs() const
{
    int ms = cfg.usb.latencyMs;
    if (!latencyFile.empty()) {
        std::ifstream f(latencyFile);
        int v = 0;
        if (f >> v)
            ms = v;
    }
    return std::clamp(ms, 1, 255);
}

// The byte at the back of outq reaches the adapter at `at`. It leaves with its packet: at once
// when that fills, else when the latency timer, started by the packet's first byte, runs out.
void VirtualSensor::Impl::throughAdapter(double at)
{
    // writeDue() may have sent part of the packet already. The new byte is in outq, so at most
    // size - 1 others can still be waiting, and outq must not be empty here.
    held = std::min(held, outq.size() - 1);
    if (held > 0 && at >= packetFlush)
        held = 0; // the timer ran out before this byte came: that packet has gone
    if (held == 0)
        packetFlush = at + adapterLatencyMs() / 1000.0;
    ++held;
    if (held < static_cast<std::size_t>(std::max(cfg.usb.packetBytes, 1))) {
        outq.back().due = packetFlush;
        return;
    }
    // A full packet leaves with its last byte. With 62-byte packets and 16 ms, 36 bytes at time 0
    // are due at 0.016; if 36 more come at 0.010, the first 26 fill the packet, all 62 become due
    // at 0.010, and the other 10 wait until 0.026. Due times so stay in rising order, which
    // writeDue() relies on.
    for (auto it = outq.rbegin(); it != outq.rbegin() + static_cast<long>(held); ++it)
        it->due = at;
    held = 0;
}

// Called with mu held.
void VirtualSensor::Impl::schedule(
    const std::vector<std::uint8_t> &all, double ready, const Faults &f, double t)
{
    // An answer cut down to nothing was counted as queued, so it must count as sent too, or a line
    // set to vanish after that many answers would wait for it without end.
    if (all.empty()) {
        ++answersSent;
        return;
    }
    // An answer starts no earlier than the end of the one before it, so two answers never mix on
    // the line.
    double at = std::max({ ready, lineFree, t });
    for (std::size_t k = 0; k < all.size(); ++k) {
        // With bursts of 10, a 36-byte answer pauses before bytes 10, 20 and 30, counted from 0.
        // The first byte gets no gap.
        if (f.burstBytes > 0 && k > 0 && k % static_cast<std::size_t>(f.burstBytes) == 0)
            at += std::max(f.burstGapSec, 0.0);
        if (cfg.pace)
            at += kByteTimeSec; // a byte is there once its stop bit has gone out
        // The last byte carries the mark by which writeDue() counts the whole answer as sent.
        outq.push_back({ all[k], at, k + 1 == all.size() });
        if (cfg.usb.latencyTimer)
            throughAdapter(at);
    }
    // Takes the time on the serial side, without the adapter's wait, which does not occupy the
    // line.
    lineFree = at;
}

// Called with mu held: runs the answer through the fault settings and queues it. `command` and
// `argument` are the request's (0 for what the sensor sends by itself).
void VirtualSensor::Impl::answer(std::vector<std::uint8_t> bytes, bool framed, double ready,
    double t, std::uint16_t command, std::uint16_t argument)
{
    static const Faults none;
    const bool hit = faults.onlyCommand == 0
        || (faults.onlyCommand == command
            && (faults.onlyArgument < 0 || faults.onlyArgument == argument));
    const Faults &f = hit ? faults : none;
    if (f.silent)
        return;
    if (hit)
        ++answersMade;
    if (f.dropEveryNth > 0 && answersMade % static_cast<unsigned long>(f.dropEveryNth) == 0)
        return;
    if (f.wrongKind != 0) {
        const auto k = static_cast<std::uint16_t>(f.wrongKind);
        if (k == CmdGetRaw) {
            bytes = fw.rawFrame(fw.lastMeasurement());
        } else if (k == CmdRecord || k == 19) {
            bytes = fw.recorderFrame(fw.lastMeasurement());
            putWord(bytes.data(), 1, k);
        } else if (framed) {
            putWord(bytes.data(), 1, k);
        } else {
            bytes = makeNormalReply(k, {});
        }
        framed = true;
    }
    if (f.wrongSync && framed)
        putWord(bytes.data(), 0, kRequestSync);
    if (f.shortBy > 0)
        bytes.resize(bytes.size() > static_cast<std::size_t>(f.shortBy)
                ? bytes.size() - static_cast<std::size_t>(f.shortBy)
                : 0);
    const int goneAfter = std::max(faults.vanishAfterReplies, faults.replugAfterReplies);
    if (goneAfter >= 0 && answersQueued >= static_cast<unsigned long>(goneAfter))
        return; // the line is about to go
    ++answersQueued;
    std::vector<std::uint8_t> all = f.garbageBefore;
    all.insert(all.end(), bytes.begin(), bytes.end());
    all.insert(all.end(), f.extraAfter.begin(), f.extraAfter.end());
    schedule(all, ready + std::max(f.delaySec, 0.0), f, t);
}

void VirtualSensor::Impl::handleEvents(std::vector<RequestFramer::Event> &events, double t)
{
    if (events.empty())
        return;
    std::vector<LogEntry> fresh;
    std::function<void(const LogEntry &)> cb;
    {
        std::lock_guard lk(mu);
        for (auto &ev : events) {
            LogEntry e;
            e.timeSec = ev.time;
            e.stray = ev.stray;
            e.bytes = ev.bytes;
            if (!ev.stray) {
                e.command = wordAt(ev.bytes.data(), 1);
                e.argument = wordAt(ev.bytes.data(), 2);
                for (int i = 0; i < 15; ++i)
                    e.data[i] = wordAt(ev.bytes.data(), 3 + i);
                // On a real line the request itself needs 36 byte times to arrive.
                double ready = ev.time;
                if (cfg.pace)
                    ready = std::max(ready, ev.firstByte + kFrameBytes * kByteTimeSec);
                ready += std::max(cfg.latencySec, 0.0);
                if (e.command == CmdXFlashClear)
                    ready += std::max(faults.xflashSlowEraseSec > 0.0 ? faults.xflashSlowEraseSec
                                                                      : cfg.xflashEraseSec,
                        0.0);
                std::vector<std::uint8_t> reply;
                const XFlashBlock block { e.data[0], e.argument };
                const auto listed = [&](const std::vector<XFlashBlock> &v) {
                    return e.command == CmdXFlashWrite
                        && std::find(v.begin(), v.end(), block) != v.end();
                };
                if (listed(faults.xflashLost)) {
                    // The request was lost on the line: the sensor never saw it.
                } else if (listed(faults.xflashMisconfirmed)) {
                    reply = makeNormalReply(CmdXFlashWrite,
                        { std::uint16_t(block.address ^ 8), block.page, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            0, 0, 0, 0 });
                } else {
                    reply = fw.handle(ev.bytes.data(), t);
                }
                if (!reply.empty()) {
                    const bool framed = reply.size() == kFrameBytes;
                    answer(std::move(reply), framed, ready, t, e.command, e.argument);
                }
                ++framedCount;
            }
            log.push_back(e);
            fresh.push_back(std::move(e));
        }
        if (log.size() > kLogLimit) {
            // A long demo run must not grow without bound; tests never get near this.
            log.erase(log.begin(), log.begin() + static_cast<long>(kLogLimit / 2));
        }
        cb = logCb;
    }
    cv.notify_all();
    events.clear();
    if (cb) {
        for (const auto &e : fresh)
            cb(e);
    }
}

// Sends what the sensor sends unasked: nothing in mode 0, a frame per trigger in mode 1, a steady
// stream in other modes.
void VirtualSensor::Impl::autonomous(double t)
{
    std::lock_guard lk(mu);
    const int mode = fw.outputMode();
    const int pulses = triggersPending;
    // Cleared in every mode, so pulses that arrive outside mode 1 are lost and not saved up.
    triggersPending = 0;
    if (mode == 1) {
        for (int i = 0; i < pulses && outq.size() <= 4096; ++i) {
            fw.setTime(t);
            answer(fw.autonomousFrame(), true, t, t);
        }
        if (cfg.triggerPeriodSec <= 0) {
            nextAuto = -1.0; // no simulated trigger: only the pulses of trigger()
            return;
        }
    }
    if (mode == 0) {
        nextAuto = -1.0;
        return;
    }
    double period = mode == 1 ? cfg.triggerPeriodSec : cfg.streamPeriodSec;
    if (period <= 0)
        period = kFrameBytes * kByteTimeSec; // as fast as the line carries frames
    // The first frame after a change from a quiet mode comes one full period later.
    if (nextAuto < 0) {
        nextAuto = t + period;
        return;
    }
    if (t < nextAuto)
        return;
    // Counting from the planned time keeps the rate from drifting: with a period of 0.05 and a
    // frame planned for 1.00, a turn at 1.002 plans 1.05. A turn as late as 1.30 plans 1.30, so
    // missed frames are not made up one by one.
    nextAuto = std::max(nextAuto + period, t);
    if (outq.size() > 4096)
        return; // nobody reads the line; do not pile up frames
    fw.setTime(t);
    std::vector<std::uint8_t> frame = fw.autonomousFrame();
    answer(std::move(frame), true, t, t);
}

// Sends the bytes whose time has come, looking only at the front of the queue. Only the sensor
// thread touches outq, so mu is taken just for the shared counters and state.
void VirtualSensor::Impl::writeDue(double t)
{
    std::uint8_t buf[4096];
    while (!outq.empty() && outq.front().due <= t && line >= 0) {
        std::size_t len = 0;
        for (auto it = outq.begin(); it != outq.end() && it->due <= t && len < sizeof buf; ++it)
            buf[len++] = it->b;
        const ssize_t n = ::write(line, buf, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The pty is full. run() now waits for room and ignores due times, which would
                // otherwise make it spin.
                writeBlocked = true;
                return;
            }
            // lineGone() sets line to -1, on which run() ends in its next turn.
            std::lock_guard lk(mu);
            lineGone();
            return;
        }
        unsigned long ended = 0;
        for (ssize_t i = 0; i < n; ++i) {
            ended += outq.front().endOfAnswer ? 1 : 0;
            // Only the bytes really written leave the queue, so a partial write loses nothing.
            outq.pop_front();
        }
        if (ended) {
            std::lock_guard lk(mu);
            answersSent += ended;
        }
        if (static_cast<std::size_t>(n) < len) {
            writeBlocked = true;
            return;
        }
    }
}

// When the endpoint next hands bytes to the line: at the front byte's time, or with runs of
// paced bytes at the time of the run's last one. A run ends at its length, at an answer's last
// byte and before a pause on the line, so an answer still ends on its own time.
double VirtualSensor::Impl::nextWriteDue() const
{
    const int run = cfg.pace ? std::max(cfg.paceRunBytes, 1) : 1;
    double due = outq.front().due;
    for (std::size_t k = 0; k < outq.size() && k < static_cast<std::size_t>(run); ++k) {
        const OutByte &b = outq[k];
        if (b.due > due + 1.5 * kByteTimeSec)
            break;
        due = b.due;
        if (b.endOfAnswer)
            break;
    }
    return due;
}

void VirtualSensor::Impl::run()
{
#ifdef __linux__
    pthread_setname_np(pthread_self(), kThreadName);
#endif
    std::vector<RequestFramer::Event> events;
    std::uint8_t buf[4096];
    while (!stopReq.load()) {
        double t = now();
        double deadline = t + 0.2;
        {
            std::lock_guard lk(mu);
            if (vanishReq) {
                lineGone();
                return;
            }
            if (unplugReq) {
                unplugReq = false;
                if (!unplugged)
                    pullOut();
                replugAt = replugGap >= 0 ? t + replugGap : -1.0;
            }
            if (plugReq) {
                plugReq = false;
                plugError.clear();
                plugOk = unplugged && plugBack(&plugError);
                if (!unplugged && !plugOk)
                    plugError = "the adapter is plugged in";
                plugDone = true;
                cv.notify_all();
            }
            if (unplugged && replugAt >= 0 && t >= replugAt) {
                replugAt = -1.0;
                plugBack(&plugError);
            }
            const int goneAfter = std::max(faults.vanishAfterReplies, faults.replugAfterReplies);
            if (!unplugged && goneAfter >= 0
                && answersSent >= static_cast<unsigned long>(goneAfter)) {
                // Let the client take the last answer first: a hangup discards unread input.
                if (vanishSince < 0)
                    vanishSince = t;
                int waiting = 0;
                if (keptSlave >= 0)
                    ::ioctl(keptSlave, FIONREAD, &waiting);
                // The pty hands bytes on asynchronously, so an empty queue must stay empty
                // for a moment before it means the client has read everything.
                const bool drained = keptSlave >= 0 && waiting == 0 && t - vanishSince >= 0.03;
                if (drained || t - vanishSince > (keptSlave >= 0 ? 0.5 : 0.1)) {
                    if (faults.vanishAfterReplies >= 0) {
                        lineGone();
                        return;
                    }
                    faults.replugAfterReplies = -1; // once
                    pullOut();
                    replugAt = t + std::max(faults.replugGapSec, 0.0);
                } else {
                    deadline = t + 0.005;
                }
            } else {
                vanishSince = -1.0;
            }
            if (unplugged && replugAt >= 0)
                deadline = std::min(deadline, replugAt);
        }
        if (unplugged) {
            // Nothing on the line until the adapter is back: wait for a request or the replug.
            const double wait = std::max(deadline - t, 0.0);
            const timespec ts { static_cast<time_t>(wait),
                static_cast<long>((wait - std::floor(wait)) * 1e9) };
            pollfd pfd = { wake[0], POLLIN, 0 };
            if (::ppoll(&pfd, 1, &ts, nullptr) > 0) {
                char drain[64];
                while (::read(wake[0], drain, sizeof drain) > 0) { }
            }
            continue;
        }
        if (line < 0)
            return;

        const double fd = framer.nextDeadline();
        if (fd >= 0)
            deadline = std::min(deadline, fd + 0.001);
        if (!outq.empty() && !writeBlocked)
            deadline = std::min(deadline, nextWriteDue());
        if (nextAuto >= 0)
            deadline = std::min(deadline, nextAuto);
        const double wait = std::max(deadline - t, 0.0);
        timespec ts;
        ts.tv_sec = static_cast<time_t>(wait);
        ts.tv_nsec = static_cast<long>((wait - static_cast<double>(ts.tv_sec)) * 1e9);

        pollfd pfd[2] = { { wake[0], POLLIN, 0 }, { line, POLLIN, 0 } };
        if (writeBlocked)
            pfd[1].events |= POLLOUT;
        const int rc = ::ppoll(pfd, 2, &ts, nullptr);
        if (rc < 0 && errno != EINTR) {
            std::lock_guard lk(mu);
            lineGone();
            return;
        }
        t = now();
        if (rc > 0 && (pfd[0].revents & POLLIN)) {
            char drain[64];
            while (::read(wake[0], drain, sizeof drain) > 0) { }
        }
        if (rc > 0 && (pfd[1].revents & POLLOUT))
            writeBlocked = false;
        if (rc > 0 && (pfd[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::read(line, buf, sizeof buf);
            if (n > 0) {
                framer.feed(buf, static_cast<std::size_t>(n), t, events);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The far end is gone (a serial adapter unplugged).
                std::lock_guard lk(mu);
                lineGone();
                return;
            }
        }
        framer.tick(t, events);
        handleEvents(events, t);
        autonomous(t);
        writeDue(now());
    }
}

} // namespace tvsim
