// What the operating system tells about serial devices. The folders it reads (dev/serial/by-id,
// sys/bus/usb-serial/devices, proc) are looked up under the serial system root, "/" unless a
// test points it elsewhere; the lock files of the serial ports are always the system's own.
#include "platform/serialsys.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

std::string systemRoot; // "" is the system's own root

// Services that take new serial ports before the program gets them: a braille-display service
// claims common adapter chips, a modem manager probes every new port with AT commands.
constexpr const char *GRABBERS[] = { "brltty", "ModemManager" };

std::string firstLine(const fs::path &file)
{
    std::ifstream f(file);
    std::string line;
    std::getline(f, line);
    return line;
}

bool isNumber(const std::string &s)
{
    return !s.empty()
        && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The name a process goes by: its command name, else what its lock file said.
std::string processName(long pid, const std::string &fallback)
{
    std::string name = firstLine(fs::path(SerialSysPath("proc")) / std::to_string(pid) / "comm");
    if (name.empty())
        name = fallback;
    return name.empty() ? "pid " + std::to_string(pid)
                        : name + " (pid " + std::to_string(pid) + ")";
}

bool processRuns(long pid)
{
    std::error_code ec;
    const fs::path proc = SerialSysPath("proc");
    if (!fs::is_directory(proc, ec))
        return true; // nobody to ask: the lock file's word counts
    return fs::exists(proc / std::to_string(pid), ec);
}

// The holder named by a serial port lock file: the open of QSerialPort and of most terminal
// programs refuses a device whose LCK..name file belongs to a running process. The file holds
// the pid first, then (Qt) the program's name on the next line or (UUCP style) on the same one.
std::string lockHolder(const std::string &device)
{
    static const char *const dirs[] = { "/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks",
        "/var/spool/uucp", "/tmp", "/var/tmp", "/var/lock/lockdev" };
    std::vector<std::string> names;
    for (const std::string &path : { device, CanonicalDevice(device) }) {
        std::string name = path.rfind("/dev/", 0) == 0 ? path.substr(5) : path;
        std::replace(name.begin(), name.end(), '/', '_');
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    for (const char *dir : dirs) {
        for (const std::string &name : names) {
            std::ifstream f(fs::path(dir) / ("LCK.." + name));
            long pid = 0;
            std::string program;
            if (!(f >> pid) || pid <= 0)
                continue;
            f >> program;
            if (processRuns(pid))
                return processName(pid, program);
        }
    }
    return {};
}

// The holder found among the open files of the running processes (those this user may see).
std::string openFileHolder(const std::string &device)
{
    const std::string target = CanonicalDevice(device);
    std::error_code ec;
    for (const fs::directory_entry &proc : fs::directory_iterator(SerialSysPath("proc"), ec)) {
        const std::string pid = proc.path().filename().string();
        if (!isNumber(pid))
            continue;
        std::error_code fdec;
        for (const fs::directory_entry &fd : fs::directory_iterator(proc.path() / "fd", fdec)) {
            std::error_code lec;
            if (fs::read_symlink(fd.path(), lec).string() == target)
                return processName(std::stol(pid), {});
        }
    }
    return {};
}

// Whether the device's mode lets this user read and write it (1, 0; -1 unknown).
int modeAccess(const QFileInfo &info)
{
#ifdef __linux__
    const QFileDevice::Permissions p = info.permissions();
    const auto both = [&p](QFileDevice::Permission r, QFileDevice::Permission w) {
        return p.testFlag(r) && p.testFlag(w) ? 1 : 0;
    };
    if (info.ownerId() == ::geteuid())
        return both(QFileDevice::ReadOwner, QFileDevice::WriteOwner);
    bool member = info.groupId() == ::getegid();
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    for (int i = 0; i < n && !member; ++i)
        member = groups[i] == info.groupId();
    if (member)
        return both(QFileDevice::ReadGroup, QFileDevice::WriteGroup);
    return both(QFileDevice::ReadOther, QFileDevice::WriteOther);
#else
    return info.isReadable() && info.isWritable() ? 1 : 0;
#endif
}

} // namespace

void SetSerialSystemRoot(const std::string &root) { systemRoot = root == "/" ? "" : root; }

std::string SerialSysPath(const std::string &relative)
{
    return (systemRoot.empty() ? std::string("/") : systemRoot + "/") + relative;
}

std::string CanonicalDevice(const std::string &device)
{
    std::error_code ec;
    const fs::path p = fs::canonical(device, ec);
    return ec ? device : p.string();
}

std::vector<std::pair<std::string, std::string>> SerialByIdLinks()
{
    std::vector<std::pair<std::string, std::string>> links;
    std::error_code ec;
    for (const fs::directory_entry &e :
        fs::directory_iterator(SerialSysPath("dev/serial/by-id"), ec)) {
        std::error_code lec;
        if (!e.is_symlink(lec))
            continue;
        const fs::path target = fs::canonical(e.path(), lec);
        if (!lec) // a link to a device that is gone names nothing
            links.emplace_back(target.string(), e.path().filename().string());
    }
    std::sort(links.begin(), links.end(),
        [](const auto &a, const auto &b) { return a.second < b.second; });
    return links;
}

std::string SerialByIdName(const std::string &device)
{
    const std::string target = CanonicalDevice(device);
    for (const auto &[dev, name] : SerialByIdLinks())
        if (dev == target)
            return name;
    return {};
}

std::string SerialLatencyTimerFile(const std::string &device)
{
    const std::string name = fs::path(CanonicalDevice(device)).filename().string();
    if (name.empty())
        return {};
    const std::string file = SerialSysPath("sys/bus/usb-serial/devices/" + name + "/latency_timer");
    std::error_code ec;
    return fs::is_regular_file(file, ec) ? file : std::string();
}

int ReadLatencyTimer(const std::string &file)
{
    if (file.empty())
        return -1;
    std::ifstream f(file);
    int ms = -1;
    return f >> ms && ms >= 0 ? ms : -1;
}

double SerialDeviceAgeSec(const std::string &device)
{
    // The node's status changes when the device is made and set up (owner, mode); a serial line
    // in use changes only its access and modification times.
    const QFileInfo info(QString::fromLocal8Bit(CanonicalDevice(device).c_str()));
    const QDateTime made = info.metadataChangeTime();
    if (!info.exists() || !made.isValid())
        return -1;
    return std::max(0.0, double(made.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0);
}

std::vector<std::string> SerialPortGrabbers()
{
    std::vector<std::string> running;
    std::error_code ec;
    for (const fs::directory_entry &proc : fs::directory_iterator(SerialSysPath("proc"), ec)) {
        if (!isNumber(proc.path().filename().string()))
            continue;
        const std::string name = firstLine(proc.path() / "comm");
        for (const char *g : GRABBERS)
            if (name == g && std::find(running.begin(), running.end(), name) == running.end())
                running.push_back(name);
    }
    std::sort(running.begin(), running.end());
    return running;
}

SerialDeviceFacts GetSerialDeviceFacts(const std::string &device)
{
    SerialDeviceFacts facts;
    const QFileInfo info(QString::fromLocal8Bit(CanonicalDevice(device).c_str()));
    if (info.exists()) {
        facts.access = modeAccess(info);
        facts.group = info.group().toLocal8Bit().toStdString();
        facts.sincePluggedSec = SerialDeviceAgeSec(device);
    }
    facts.holder = lockHolder(device);
    if (facts.holder.empty() && info.exists())
        facts.holder = openFileHolder(device);
    facts.grabbers = SerialPortGrabbers();
    return facts;
}

int SerialLowLatency(long long handle, std::string *why)
{
#ifdef __linux__
    serial_struct ss {};
    const int fd = int(handle);
    if (::ioctl(fd, TIOCGSERIAL, &ss) != 0) {
        if (why)
            *why = std::strerror(errno);
        return -1;
    }
    if (ss.flags & ASYNC_LOW_LATENCY)
        return 0;
    ss.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd, TIOCSSERIAL, &ss) != 0) {
        if (why)
            *why = std::strerror(errno);
        return -1;
    }
    return 0;
#else
    (void)handle;
    if (why)
        *why = "not offered by this system";
    return -1;
#endif
}

std::string PortGrabberHint(double sincePluggedSec, std::string *detail)
{
    if (sincePluggedSec < 0 || sincePluggedSec > COM_GRAB_WINDOW_SEC)
        return {}; // not new: no need to look at the processes
    return PortGrabberText(SerialPortGrabbers(), sincePluggedSec, detail);
}
