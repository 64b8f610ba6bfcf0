// A deliberately small serial client for talking to the virtual sensor: it builds request bytes
// by hand so that the tests do not share framing code with either side.
#pragma once

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace rawclient {

using Words = std::array<std::uint16_t, 15>;

// Every word goes out high byte first, and 6 + 15 * 2 gives 36 bytes. With cmd 5, arg 0x0102 and
// no data words the result is 00 55 00 05 01 02 followed by 30 zeros.
inline std::vector<std::uint8_t> request(std::uint16_t cmd, std::uint16_t arg, const Words &d = {})
{
    std::vector<std::uint8_t> f = { 0x00, 0x55, std::uint8_t(cmd >> 8), std::uint8_t(cmd & 0xFF),
        std::uint8_t(arg >> 8), std::uint8_t(arg & 0xFF) };
    for (std::uint16_t w : d) {
        f.push_back(std::uint8_t(w >> 8));
        f.push_back(std::uint8_t(w & 0xFF));
    }
    return f;
}

// i counts words, not bytes: word(b, 2) joins bytes 4 and 5. at() throws on a reply that is too
// short instead of reading past its end.
inline std::uint16_t word(const std::vector<std::uint8_t> &b, std::size_t i)
{
    return std::uint16_t((b.at(2 * i) << 8) | b.at(2 * i + 1));
}

// The steady clock keeps timeouts right when the system time is set.
inline double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Owns its descriptor and closes it on destruction; a copy would close the same number a second
// time, hence no copying.
class Port
{
public:
    Port() = default;
    explicit Port(const std::string &path) { open(path); }
    ~Port() { close(); }
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    bool open(const std::string &path)
    {
        close();
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd_ < 0)
            return false;
        termios t {};
        tcgetattr(fd_, &t);
        // Raw mode stops echo, line buffering and CR/LF translation, which would alter binary
        // frames.
        cfmakeraw(&t);
        cfsetispeed(&t, B19200);
        cfsetospeed(&t, B19200);
        tcsetattr(fd_, TCSANOW, &t);
        return true;
    }
    // Takes over an open descriptor (e.g. the master side of a pty pair).
    void adopt(int fd)
    {
        close();
        fd_ = fd;
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        // Makes a repeated close, such as the destructor's, do nothing.
        fd_ = -1;
    }
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    bool write(const std::vector<std::uint8_t> &b)
    {
        std::size_t off = 0;
        // The kernel may take fewer bytes than offered, so the rest is offered again. On false,
        // part of the request may already be out.
        while (off < b.size()) {
            const ssize_t n = ::write(fd_, b.data() + off, b.size() - off);
            if (n <= 0) {
                hungUp_ = hungUp_ || (n < 0 && errno == EIO);
                return false;
            }
            off += std::size_t(n);
        }
        return true;
    }

    // Reads until n bytes are in or the time is up; returns what arrived.
    std::vector<std::uint8_t> read(std::size_t n, double timeoutSec)
    {
        std::vector<std::uint8_t> out;
        // Fixed once, so a reply trickling in cannot stretch the total wait.
        const double end = seconds() + timeoutSec;
        while (out.size() < n) {
            const double left = end - seconds();
            if (left <= 0)
                break;
            pollfd p { fd_, POLLIN, 0 };
            // The cast cuts fractions: 0.4 ms left would become 0 and spin, so one is added.
            const int rc = ::poll(&p, 1, int(left * 1000) + 1);
            if (rc <= 0)
                continue;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                hungUp_ = true;
                // A hung-up line may still hold bytes; they are read before giving up.
                if (!(p.revents & POLLIN))
                    break;
            }
            std::uint8_t buf[512];
            // Asking for no more than is missing leaves later bytes queued for the next read.
            const ssize_t got = ::read(fd_, buf, std::min(sizeof buf, n - out.size()));
            if (got < 0 && errno != EAGAIN) {
                hungUp_ = true;
                break;
            }
            if (got > 0)
                out.insert(out.end(), buf, buf + got);
        }
        return out;
    }

    // Everything that arrives within the time.
    std::vector<std::uint8_t> drain(double sec) { return read(1u << 20, sec); }
    void flush() { tcflush(fd_, TCIOFLUSH); }
    bool hungUp() const { return hungUp_; }

    std::vector<std::uint8_t> exchange(
        const std::vector<std::uint8_t> &req, std::size_t n, double timeoutSec = 1.5)
    {
        // Drops leftovers of an earlier exchange, which would otherwise be taken for the start of
        // this reply.
        flush();
        if (!write(req))
            return {};
        return read(n, timeoutSec);
    }

private:
    int fd_ = -1;
    bool hungUp_ = false;
};

} // namespace rawclient
