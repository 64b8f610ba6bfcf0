// The virtual sensor's API: start and stop, faults, the request log and the firmware state,
// each call served under the endpoint's lock.
#include "endpoint_impl.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <termios.h>

namespace tvsim {

using namespace endpoint;

VirtualSensor::VirtualSensor(SimConfig cfg)
    : d(std::make_unique<Impl>(cfg))
{
}

// The thread works on *d, so it has to be joined before d is destroyed.
VirtualSensor::~VirtualSensor() { stop(); }

bool VirtualSensor::start(std::string *error)
{
    // The thread stays joinable until stop() joins it, even if it has already finished, so a
    // vanished sensor needs stop() before it can start again.
    if (d->thread.joinable()) {
        if (error)
            *error = "already running";
        return false;
    }
    int master = -1, slave = -1;
    std::string name;
    if (!openPty(&master, &slave, &name, error))
        return false;
    // These are set without the lock because no thread is running yet. On Linux, holding the slave
    // side open keeps the master from reporting a hang-up each time a client closes the device.
    d->line = master;
    d->keptSlave = slave;
    {
        std::lock_guard lk(d->mu);
        d->path = name;
        d->plugs = 0;
        d->unplugged = false;
        d->unplugReq = d->plugReq = false;
        d->replugAt = -1.0;
        // A failed showAdapter() may have made part of its files, so hideAdapter() runs on this
        // path too.
        if (!d->showAdapter(error)) {
            d->hideAdapter();
            closeFd(d->line);
            closeFd(d->keptSlave);
            return false;
        }
    }
    // begin() is called with the lock released; on failure the lock is taken again to undo the
    // steps above.
    if (!d->begin(error)) {
        std::lock_guard lk(d->mu);
        d->hideAdapter();
        closeFd(d->line);
        closeFd(d->keptSlave);
        return false;
    }
    return true;
}

bool VirtualSensor::startOnDevice(const std::string &dev, std::string *error)
{
    if (d->thread.joinable()) {
        if (error)
            *error = "already running";
        return false;
    }
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps
    // open() from waiting for a carrier signal.
    const int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = dev + ": " + std::strerror(errno);
        return false;
    }
    if (!makeRaw(fd, error)) {
        ::close(fd);
        return false;
    }
    // Drops bytes queued before the start, so old input is not taken for requests.
    tcflush(fd, TCIOFLUSH);
    d->line = fd;
    {
        std::lock_guard lk(d->mu);
        d->path = dev;
        if (!d->showAdapter(error)) {
            d->hideAdapter();
            closeFd(d->line);
            return false;
        }
    }
    if (!d->begin(error)) {
        std::lock_guard lk(d->mu);
        d->hideAdapter();
        closeFd(d->line);
        return false;
    }
    return true;
}

// Sets the request, wakes the thread and joins it before closing descriptors; closing them earlier
// could leave the thread using a number that has been given to another file. It also runs when no
// thread was started.
void VirtualSensor::stop()
{
    if (d->thread.joinable()) {
        d->stopReq = true;
        d->poke();
        d->thread.join();
    }
    closeFd(d->line);
    closeFd(d->keptSlave);
    closeFd(d->nextMaster);
    closeFd(d->nextSlave);
    closeFd(d->wake[0]);
    closeFd(d->wake[1]);
    std::lock_guard lk(d->mu);
    d->hideAdapter();
    d->unplugged = false;
    d->active = false;
    // Wakes callers waiting in unplug() and replug(), whose conditions also accept a sensor that
    // is no longer active.
    d->cv.notify_all();
}

bool VirtualSensor::running() const
{
    std::lock_guard lk(d->mu);
    return d->active && !d->vanishedFlag;
}

double VirtualSensor::clockNow() const { return d->now(); }

std::string VirtualSensor::slavePath() const
{
    std::lock_guard lk(d->mu);
    return d->path;
}

void VirtualSensor::setFaults(const Faults &f)
{
    {
        std::lock_guard lk(d->mu);
        d->faults = f;
        // The counters restart under the same lock as the new faults, so the thread cannot pair
        // new faults with old counts.
        d->answersMade = d->answersQueued = d->answersSent = 0;
    }
    d->poke();
}

Faults VirtualSensor::faults() const
{
    std::lock_guard lk(d->mu);
    return d->faults;
}

// Asks the thread to close the line for good and waits up to 2 s. An unplugged sensor counts as
// vanished too, but it is still processed here, since it could come back.
void VirtualSensor::vanish()
{
    std::unique_lock lk(d->mu);
    if (!d->active || (d->vanishedFlag && !d->unplugged))
        return;
    d->vanishReq = true;
    lk.unlock();
    d->poke();
    lk.lock();
    d->cv.wait_for(lk, std::chrono::seconds(2), [&] { return d->vanishedFlag && !d->unplugged; });
}

void VirtualSensor::unplug()
{
    std::unique_lock lk(d->mu);
    if (!d->active || d->vanishedFlag)
        return;
    d->unplugReq = true;
    // A negative gap means no automatic return; the adapter then stays away until plugIn().
    d->replugGap = -1.0;
    lk.unlock();
    d->poke();
    lk.lock();
    d->cv.wait_for(lk, std::chrono::seconds(2), [&] { return d->unplugged || !d->active; });
}

bool VirtualSensor::plugIn(std::string *error)
{
    std::unique_lock lk(d->mu);
    if (!d->active || !d->unplugged) {
        if (error)
            *error = d->active ? "the adapter is plugged in" : "the sensor is not running";
        return false;
    }
    d->plugReq = true;
    // Cleared under the lock before the thread is woken, so the wait below cannot take the result
    // of an earlier plugIn() for this one.
    d->plugDone = false;
    lk.unlock();
    d->poke();
    lk.lock();
    if (!d->cv.wait_for(lk, std::chrono::seconds(2), [&] { return d->plugDone; })) {
        if (error)
            *error = "the sensor's thread did not answer";
        return false;
    }
    if (!d->plugOk && error)
        *error = d->plugError;
    return d->plugOk;
}

void VirtualSensor::replug(double gapSec)
{
    std::unique_lock lk(d->mu);
    if (!d->active || d->vanishedFlag)
        return;
    d->unplugReq = true;
    // Clamped to 0 because a negative gap would mean staying unplugged. The call waits for the
    // unplugging, not for the return.
    d->replugGap = std::max(gapSec, 0.0);
    lk.unlock();
    d->poke();
    lk.lock();
    d->cv.wait_for(lk, std::chrono::seconds(2), [&] { return d->unplugged || !d->active; });
}

unsigned VirtualSensor::plugIns() const
{
    std::lock_guard lk(d->mu);
    return d->plugs;
}

std::string VirtualSensor::byIdPath() const
{
    std::lock_guard lk(d->mu);
    return d->byId;
}

std::string VirtualSensor::latencyTimerFile() const
{
    std::lock_guard lk(d->mu);
    return d->latencyFile;
}

void VirtualSensor::trigger()
{
    {
        std::lock_guard lk(d->mu);
        // A count rather than a flag, so triggers that arrive before the thread wakes are not
        // merged into one.
        ++d->triggersPending;
    }
    d->poke();
}

bool VirtualSensor::vanished() const
{
    std::lock_guard lk(d->mu);
    return d->vanishedFlag;
}

// Returns a copy, so the caller can go through it while new requests are being logged.
std::vector<LogEntry> VirtualSensor::requestLog() const
{
    std::lock_guard lk(d->mu);
    return d->log;
}

void VirtualSensor::clearLog()
{
    std::lock_guard lk(d->mu);
    d->log.clear();
    // Reset together with the log, so waitForRequests() counts from the last clearing.
    d->framedCount = 0;
}

bool VirtualSensor::waitForRequests(std::size_t n, double timeoutSec) const
{
    std::unique_lock lk(d->mu);
    // n is a total, not a number of further requests: with 3 already counted, n = 3 returns true
    // at once. A negative timeout becomes 0 and just checks the present count.
    return d->cv.wait_for(lk, std::chrono::duration<double>(std::max(timeoutSec, 0.0)),
        [&] { return d->framedCount >= n; });
}

void VirtualSensor::setLogCallback(std::function<void(const LogEntry &)> cb)
{
    std::lock_guard lk(d->mu);
    d->logCb = std::move(cb);
}

std::array<std::uint16_t, 15> VirtualSensor::ramFrame(int frame) const
{
    std::lock_guard lk(d->mu);
    return d->fw.ramFrame(frame);
}

std::array<std::uint16_t, 15> VirtualSensor::eepromFrame(int frame) const
{
    std::lock_guard lk(d->mu);
    return d->fw.eepromFrame(frame);
}

void VirtualSensor::setRamFrame(int frame, const std::array<std::uint16_t, 15> &w)
{
    {
        std::lock_guard lk(d->mu);
        d->fw.setRamFrame(frame, w);
    }
    d->poke(); // the output mode may have changed
}

void VirtualSensor::setEepromFrame(int frame, const std::array<std::uint16_t, 15> &w)
{
    std::lock_guard lk(d->mu);
    // No poke here, unlike setRamFrame(): the output mode is read from the RAM frame.
    d->fw.setEepromFrame(frame, w);
}

std::array<std::uint16_t, 256> VirtualSensor::videoSignal() const
{
    std::lock_guard lk(d->mu);
    return d->fw.videoSignal();
}

std::array<std::uint16_t, 256> VirtualSensor::thresholdCurveEE() const
{
    std::lock_guard lk(d->mu);
    return d->fw.thresholdCurveEE();
}

std::vector<std::uint16_t> VirtualSensor::xflashPage(int page) const
{
    std::lock_guard lk(d->mu);
    return d->fw.xflashPage(page);
}

void VirtualSensor::setObject(double pos, double width)
{
    std::lock_guard lk(d->mu);
    d->fw.setObject(pos, width);
    // Read back from the firmware rather than copied from the arguments, so config() reports the
    // values really in use.
    d->cfg.objectPos = d->fw.config().objectPos;
    d->cfg.objectWidth = d->fw.config().objectWidth;
}

void VirtualSensor::placeObject(double centrePixel, double sizeUm)
{
    std::lock_guard lk(d->mu);
    d->fw.placeObject(centrePixel, sizeUm);
    d->cfg.objectPos = d->fw.config().objectPos;
    d->cfg.objectWidth = d->fw.config().objectWidth;
}

void VirtualSensor::setNoise(double counts)
{
    std::lock_guard lk(d->mu);
    d->fw.setNoise(counts);
    // The firmware turns negative noise into 0, so setNoise(-3) shows as 0 in config().
    d->cfg.noise = d->fw.config().noise;
}

void VirtualSensor::setDrift(bool on)
{
    std::lock_guard lk(d->mu);
    d->fw.setDrift(on);
    d->cfg.drift = on;
}

SimConfig VirtualSensor::config() const
{
    std::lock_guard lk(d->mu);
    return d->cfg;
}

// Makes one line of text without a line break. Stray bytes 13 FF at 1.5 s give "1.5000 STRAY n=2
// 13 FF", with the time padded to ten characters. head holds one piece at a time, so its size does
// not limit the number of bytes.
std::string formatLogEntry(const LogEntry &e)
{
    char head[96];
    std::string s;
    if (e.stray) {
        std::snprintf(head, sizeof head, "%10.4f STRAY n=%zu", e.timeSec, e.bytes.size());
        s = head;
        for (std::uint8_t b : e.bytes) {
            std::snprintf(head, sizeof head, " %02X", b);
            s += head;
        }
        return s;
    }
    std::snprintf(head, sizeof head, "%10.4f REQ cmd=%u arg=%u data=", e.timeSec,
        unsigned(e.command), unsigned(e.argument));
    s = head;
    for (std::size_t i = 0; i < e.data.size(); ++i) {
        // The first value follows "data=" directly, and later ones get a space in front: "data=5 0
        // 7".
        std::snprintf(head, sizeof head, i ? " %u" : "%u", unsigned(e.data[i]));
        s += head;
    }
    return s;
}

} // namespace tvsim
