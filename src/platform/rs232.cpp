// Serial and timing services over QSerialPort.
#include "platform/rs232.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <map>
#include <memory>

namespace {

struct PortState
{
    std::unique_ptr<QSerialPort> port;
    std::string device;
    int timeoutMs = 1500;
    double byteSec = 10.0 / 19200.0; // one character on the line
    int eventMask = 0;
    int notifyCount = 36;
    ComCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    bool inCallback = false;
    unsigned generation = 0; // tells a port apart from a later one on the same number
};

std::map<int, PortState> openPorts;
unsigned portGeneration = 0;
std::vector<ComPortEntry> portTable;
ComLostHandler lostHandler = nullptr;
ComTapPtr comTap = nullptr;
ComPortScanner portScanner = nullptr;
std::map<int, ComOpenFailure> openFailures;

std::vector<ComPortEntry> systemPorts()
{
    std::vector<ComPortEntry> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        std::string desc = info.description().toStdString();
        if (desc.empty())
            desc = info.manufacturer().toStdString();
        ports.push_back({ info.systemLocation().toStdString(), desc });
    }
    return ports;
}

std::vector<ComPortEntry> scanPorts() { return portScanner ? portScanner() : systemPorts(); }

// What the system said when a device would not open, with a hint when access was denied.
ComOpenFailure failureOf(const QSerialPort &sp, const std::string &device)
{
    ComOpenFailure f { device, sp.errorString().toStdString(), {} };
    if (sp.error() == QSerialPort::PermissionError) {
        // Denied although the device may be read and written: another program holds it.
        const QFileInfo info(QString::fromStdString(device));
        if (info.isReadable() && info.isWritable())
            f.hint = "in use by another program?";
#ifdef Q_OS_LINUX
        else
            f.hint = "join group dialout";
#endif
    }
    return f;
}

PortState *openPort(int port)
{
    auto it = openPorts.find(port);
    if (it == openPorts.end() || !it->second.port || !it->second.port->isOpen())
        return nullptr;
    return &it->second;
}

bool notifyDue(const PortState &s)
{
    return s.port && s.port->isOpen() && s.callback && (s.eventMask & RS_RECEIVE_COUNT_EVENT)
        && !s.inCallback && s.port->bytesAvailable() >= s.notifyCount;
}

void checkNotify(int port);

// Outside ProcessSystemEvents nobody delivers what is due, so a frame still queued behind the
// one just delivered gets its own turn of the event loop.
void notifyAgainLater(int port)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [port]() {
            if (!ProcessingSystemEvents())
                checkNotify(port);
        },
        Qt::QueuedConnection);
}

// Fires the receive notification of one port when enough bytes wait. One call delivers one
// notification: a waiter looks at each frame before the next one is taken.
void checkNotify(int port)
{
    PortState *s = openPort(port);
    if (!s || !notifyDue(*s))
        return;
    s->inCallback = true;
    ComCallbackPtr cb = s->callback;
    void *data = s->callbackData;
    const int mask = s->eventMask;
    cb(port, mask, data);
    PortState *again = openPort(port);
    if (!again)
        return;
    again->inCallback = false;
    if (!ProcessingSystemEvents() && notifyDue(*again))
        notifyAgainLater(port);
}

void checkNotifyAll()
{
    std::vector<int> ports;
    for (auto &[n, s] : openPorts)
        ports.push_back(n);
    for (int n : ports)
        checkNotify(n);
}

// The device went away: close at the first error instead of letting the error repeat. This
// runs inside one of the port's own signals, often under a call of ours that still holds the
// port, so the port object stays in the table (closed) until the queued clean-up; the handler
// runs from there too.
void portFailed(int port, const std::string &reason)
{
    auto it = openPorts.find(port);
    if (it == openPorts.end() || !it->second.port || !it->second.port->isOpen())
        return;
    QSerialPort *sp = it->second.port.get();
    QObject::disconnect(sp, nullptr, nullptr, nullptr);
    sp->close();
    const std::string device = it->second.device;
    const unsigned generation = it->second.generation;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [port, generation, device, reason]() {
            auto again = openPorts.find(port);
            if (again != openPorts.end() && again->second.generation == generation) {
                again->second.port.release()->deleteLater();
                openPorts.erase(again);
            }
            if (lostHandler)
                lostHandler(port, device, reason);
        },
        Qt::QueuedConnection);
}

// Line time still needed by a frame that has begun to arrive on a port with the receive
// notification: sleeping until it is complete costs one wake-up instead of one per byte.
double arrivingFrameSec()
{
    double longest = 0.0;
    for (auto &[n, s] : openPorts) {
        if (!s.port || !s.port->isOpen() || !s.callback || s.inCallback)
            continue;
        const qint64 have = s.port->bytesAvailable();
        if (have > 0 && have < s.notifyCount)
            longest = std::max(longest, (double(s.notifyCount - have) - 1.5) * s.byteSec);
    }
    return std::min(longest, 0.02); // input stays responsive
}

} // namespace

int OpenComConfig(int port, const std::string &deviceName, long baudRate, int parity, int dataBits,
    int stopBits, int inputQueueSize, int outputQueueSize)
{
    (void)outputQueueSize;
    std::string device = deviceName;
    openFailures.erase(port);
    if (device.empty()) {
        if (port < 1 || port > int(portTable.size())) {
            if (portTable.empty())
                return RS_NO_PORT_FOUND;
            const std::size_t n = portTable.size();
            openFailures[port] = { "COM" + std::to_string(port),
                std::to_string(n) + (n == 1 ? " port" : " ports") + " found", {} };
            return RS_INVALID_PORT;
        }
        device = portTable[port - 1].device;
    }
    // The pump delivers the receive notification while the program processes events.
    SetEventPumpHooks({ checkNotifyAll, arrivingFrameSec });
    if (openPorts.count(port))
        CloseCom(port);
    if (parity < 0 || parity > 4 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2
        || baudRate <= 0)
        return RS_INVALID_PARAMETER;

    auto sp = std::make_unique<QSerialPort>();
    sp->setPortName(QString::fromStdString(device));
    if (!sp->open(QIODevice::ReadWrite)) {
        openFailures[port] = failureOf(*sp, device);
        return RS_CANNOT_OPEN_PORT;
    }
    static const QSerialPort::Parity parities[] = { QSerialPort::NoParity, QSerialPort::OddParity,
        QSerialPort::EvenParity, QSerialPort::MarkParity, QSerialPort::SpaceParity };
    bool ok = sp->setBaudRate(qint32(baudRate)) && sp->setDataBits(QSerialPort::DataBits(dataBits))
        && sp->setParity(parities[parity])
        && sp->setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
        && sp->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok && sp->error() != QSerialPort::UnsupportedOperationError) {
        openFailures[port] = failureOf(*sp, device);
        sp->close();
        return RS_CANNOT_OPEN_PORT;
    }
    sp->clearError();
    sp->setReadBufferSize(inputQueueSize > 0 ? inputQueueSize : 0);

    PortState &s = openPorts[port];
    s.device = device;
    s.byteSec = double(1 + dataBits + (parity ? 1 : 0) + stopBits) / double(baudRate);
    s.generation = ++portGeneration;
    s.port = std::move(sp);
    QSerialPort *raw = s.port.get();
    // Inside ProcessSystemEvents the notification waits for the end of the pump, so that each
    // pump delivers at most one frame per port.
    QObject::connect(raw, &QSerialPort::readyRead, raw, [port]() {
        if (!ProcessingSystemEvents())
            checkNotify(port);
    });
    QObject::connect(raw, &QSerialPort::errorOccurred, raw, [port](QSerialPort::SerialPortError e) {
        // Time-outs and modem-line ioctls a pty does not support are not fatal.
        if (e != QSerialPort::ReadError && e != QSerialPort::ResourceError
            && e != QSerialPort::WriteError)
            return;
        PortState *st = openPort(port);
        std::string why = st ? st->port->errorString().toStdString() : std::string();
        portFailed(port, why);
    });
    return 0;
}

int CloseCom(int port)
{
    auto it = openPorts.find(port);
    if (it == openPorts.end())
        return RS_PORT_NOT_OPEN;
    std::unique_ptr<QSerialPort> sp = std::move(it->second.port);
    openPorts.erase(it);
    if (sp) {
        QObject::disconnect(sp.get(), nullptr, nullptr, nullptr);
        sp->close();
    }
    return 0;
}

bool IsComOpen(int port) { return openPort(port) != nullptr; }

int SetComTime(int port, double timeoutSec)
{
    PortState *s = openPort(port);
    if (!s)
        return RS_PORT_NOT_OPEN;
    s->timeoutMs = int(timeoutSec * 1000.0 + 0.5);
    return 0;
}

int SetCTSMode(int port, int mode)
{
    PortState *s = openPort(port);
    if (!s)
        return RS_PORT_NOT_OPEN;
    s->port->setFlowControl(mode ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    s->port->clearError();
    return 0;
}

int FlushInQ(int port)
{
    PortState *s = openPort(port);
    if (!s)
        return RS_PORT_NOT_OPEN;
    if (comTap && s->port->bytesAvailable() > 0) {
        const QByteArray gone = s->port->readAll();
        comTap(port, COM_TAP_FLUSHED, gone.constData(), int(gone.size()));
    }
    s->port->clear(QSerialPort::Input);
    s->port->clearError();
    return 0;
}

int FlushOutQ(int port)
{
    PortState *s = openPort(port);
    if (!s)
        return RS_PORT_NOT_OPEN;
    s->port->clear(QSerialPort::Output);
    s->port->clearError();
    return 0;
}

int InstallComCallback(int port, int eventMask, int notifyCount, int eventChar,
    ComCallbackPtr callback, void *callbackData)
{
    (void)eventChar;
    PortState *s = openPort(port);
    if (!s)
        return RS_PORT_NOT_OPEN;
    s->eventMask = callback ? eventMask : 0;
    s->notifyCount = notifyCount > 0 ? notifyCount : 1;
    s->callback = eventMask ? callback : nullptr;
    s->callbackData = callbackData;
    return 0;
}

int ComWrt(int port, const char *buffer, int count)
{
    PortState *s = openPort(port);
    if (!s)
        return RS_PORT_NOT_OPEN;
    if (count <= 0)
        return 0;
    qint64 n = s->port->write(buffer, count);
    if (n < 0)
        return RS_IO_ERR;
    if (comTap && n > 0)
        comTap(port, COM_TAP_WRITTEN, buffer, int(n));
    // Hand the bytes to the device now, so that a flush of the output queue right after a
    // write cannot drop a request that was already accepted.
    s->port->flush();
    return int(n);
}

int ComRd(int port, char *buffer, int count)
{
    PortState *s = openPort(port);
    if (!s || count <= 0)
        return s ? 0 : RS_PORT_NOT_OPEN;
    int got = 0;
    const double deadline = Timer() + s->timeoutMs / 1000.0;
    while (got < count) {
        qint64 n = s->port->read(buffer + got, count - got);
        if (n < 0)
            break;
        got += int(n);
        if (got >= count)
            break;
        const double left = deadline - Timer();
        if (left <= 0)
            break;
        if (!s->port->waitForReadyRead(std::max(1, int(left * 1000.0))))
            break;
        s = openPort(port);
        if (!s)
            break;
    }
    if (comTap && got > 0)
        comTap(port, COM_TAP_READ, buffer, got);
    return got;
}

int ComPeek(int port, char *buffer, int count)
{
    PortState *s = openPort(port);
    if (!s || count <= 0)
        return s ? 0 : RS_PORT_NOT_OPEN;
    const qint64 n = s->port->peek(buffer, count);
    return n < 0 ? 0 : int(n);
}

int GetInQLen(int port)
{
    PortState *s = openPort(port);
    if (!s)
        return 0;
    return int(s->port->bytesAvailable());
}

std::vector<ComPortEntry> ScanComPorts(
    const std::string &first, const std::string &firstDescription)
{
    std::vector<ComPortEntry> ports;
    if (!first.empty())
        ports.push_back({ first, firstDescription });
    for (ComPortEntry &found : scanPorts())
        if (first.empty() || found.device != first)
            ports.push_back(std::move(found));
    return ports;
}

void SetComPorts(std::vector<ComPortEntry> ports) { portTable = std::move(ports); }
const std::vector<ComPortEntry> &ComPorts() { return portTable; }

void RescanComPorts()
{
    for (ComPortEntry &found : scanPorts()) {
        const bool listed = std::any_of(portTable.begin(), portTable.end(),
            [&found](const ComPortEntry &e) { return e.device == found.device; });
        if (!listed)
            portTable.push_back(std::move(found));
    }
}

void SetComPortScanner(ComPortScanner scanner) { portScanner = scanner; }

ComOpenFailure GetComOpenFailure(int port)
{
    auto it = openFailures.find(port);
    return it == openFailures.end() ? ComOpenFailure {} : it->second;
}

std::string ComOpenFailureText(
    const std::string &what, const ComOpenFailure &failure, std::size_t maxLen)
{
    std::string tail;
    if (!failure.reason.empty())
        tail = (failure.device.empty() ? " " : ": ") + failure.reason;
    if (!failure.hint.empty())
        tail += " - " + failure.hint;
    std::string device = failure.device;
    const std::size_t fixed = what.size() + tail.size() + (device.empty() ? 0 : 1);
    if (!device.empty() && fixed + device.size() > maxLen) {
        // The file name says enough (/dev/serial/by-id/... is long); failing that its end.
        const std::size_t slash = device.rfind('/');
        if (slash != std::string::npos)
            device = device.substr(slash + 1);
        const std::size_t room = maxLen > fixed ? maxLen - fixed : 0;
        if (device.size() > room)
            device = room > 3 ? "..." + device.substr(device.size() - (room - 3)) : "";
    }
    std::string text = what;
    if (!device.empty())
        text += " " + device;
    text += tail;
    return text.substr(0, maxLen);
}
void SetComLostHandler(ComLostHandler handler) { lostHandler = handler; }
void SetComTap(ComTapPtr tap) { comTap = tap; }
