// The serial port over QSerialPort: open and configure, read, write, the queues and the receive
// notification, and what is kept of the device a number had.
#include "platform/rs232.h"
#include "platform/serial/serialports.h"
#include "platform/serialsys.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace serial {

std::map<int, PortState> openPorts;

PortState *openPort(int port)
{
    auto it = openPorts.find(port);
    if (it == openPorts.end() || !it->second.port || !it->second.port->isOpen())
        return nullptr;
    return &it->second;
}

// It counts from the last bytes' arrival: the rest cannot be complete sooner (an adapter that
// passes bytes on in packets only makes them later). The last byte or two are left out: they
// are waited for as events, so the frame is taken as it completes.
double arrivingSecOf(const PortState &s, double now)
{
    if (!s.port || !s.port->isOpen())
        return 0.0;
    int want = s.awaitedCount;
    if (s.callback && !s.inCallback)
        want = std::max(want, s.notifyCount);
    const qint64 have = s.port->bytesAvailable();
    if (have <= 0 || have >= want)
        return 0.0;
    return std::max(0.0, s.arrivedAt + (double(want - have) - 1.5) * s.byteSec - now);
}

} // namespace serial

using serial::openPort;
using serial::openPorts;
using serial::PortState;

namespace {

unsigned portGeneration = 0;
ComLostHandler lostHandler = nullptr;
ComTapPtr comTap = nullptr;
std::map<int, ComOpenFailure> openFailures;
ComLowLatencyDriver lowLatencyDriver = nullptr;

// What the program learnt of the device a port number had when it was opened; kept after the
// port is lost, so that the same adapter can be found again.
struct DeviceNote
{
    std::string device;
    std::string identity;
    std::string latencyFile;
    bool pluggedKnown = false;
    double pluggedAt = 0;       // Timer() when the device appeared (before the clock's start: < 0)
    bool identityLater = false; // the start-up scan gives it once it has ended
};
std::map<int, DeviceNote> deviceNotes;

// What the system said when a device would not open, with what it tells of the device.
ComOpenFailure failureOf(const QSerialPort &sp, const std::string &device)
{
    ComOpenProblem problem = COM_OPEN_OTHER;
    if (sp.error() == QSerialPort::DeviceNotFoundError)
        problem = COM_OPEN_MISSING;
    else if (sp.error() == QSerialPort::PermissionError)
        problem = COM_OPEN_DENIED;
    const SerialDeviceFacts facts
        = problem == COM_OPEN_OTHER ? SerialDeviceFacts {} : GetSerialDeviceFacts(device);
    return ExplainComOpenFailure(problem, device, sp.errorString().toStdString(), facts);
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

// The soonest that an arriving frame needs the pump again: it waits or sleeps through that
// instead of waking for each byte.
double arrivingFrameSec()
{
    const double now = RealTimer();
    double soonest = 0.0;
    for (auto &[n, s] : openPorts)
        if (const double rest = serial::arrivingSecOf(s, now);
            rest > 0.0 && (soonest == 0.0 || rest < soonest))
            soonest = rest;
    return soonest;
}

} // namespace

int OpenComConfig(int port, const std::string &deviceName, long baudRate, int parity, int dataBits,
    int stopBits, int inputQueueSize, int outputQueueSize)
{
    (void)outputQueueSize;
    std::string device = deviceName;
    openFailures.erase(port);
    if (device.empty())
        device = serial::listedDevice(port);
    if (device.empty()) {
        const std::size_t n = serial::listedCount();
        if (n == 0)
            return RS_NO_PORT_FOUND;
        openFailures[port] = { "COM" + std::to_string(port),
            std::to_string(n) + (n == 1 ? " port" : " ports") + " found", {} };
        return RS_INVALID_PORT;
    }
    // The pump delivers the receive notification while the program processes events.
    SetEventPumpHooks(
        { checkNotifyAll, arrivingFrameSec, serial::holdArrivingInput, serial::giveBackInput });
    serial::stopReturnWatch(port); // the number is taken up again: what was lost is given up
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

    DeviceNote &note = deviceNotes[port];
    // The scan that listed the device found what it has beside a by-id name; a device the list
    // does not hold takes a scan of its own. A start-up scan still under way is not waited for.
    note = { device, SerialByIdName(device), SerialLatencyTimerFile(device), false, 0 };
    if (note.identity.empty() && serial::scanPending())
        note.identityLater = true;
    else if (note.identity.empty() && !serial::listedAs(port, device, &note.identity))
        note.identity = serial::identityOf(device);
    if (const double age = SerialDeviceAgeSec(device); age >= 0) {
        note.pluggedKnown = true;
        note.pluggedAt = Timer() - age;
    }

    PortState &s = openPorts[port];
    s.device = device;
    s.byteSec = double(1 + dataBits + (parity ? 1 : 0) + stopBits) / double(baudRate);
    s.generation = ++portGeneration;
    s.port = std::move(sp);
    QSerialPort *raw = s.port.get();
    // Inside ProcessSystemEvents the notification waits for the end of the pump, so that each
    // pump delivers at most one frame per port.
    QObject::connect(raw, &QSerialPort::readyRead, raw, [port]() {
        if (PortState *st = openPort(port))
            st->arrivedAt = RealTimer();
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
    serial::stopReturnWatch(port);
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

int SetComAwaitedCount(int port, int count)
{
    PortState *s = openPort(port);
    if (!s)
        return RS_PORT_NOT_OPEN;
    const int before = s->awaitedCount;
    s->awaitedCount = std::max(count, 0);
    return before;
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

std::string GetComIdentity(int port)
{
    auto it = deviceNotes.find(port);
    if (it == deviceNotes.end())
        return {};
    DeviceNote &note = it->second;
    if (std::exchange(note.identityLater, false)
        && !serial::listedAs(port, note.device, &note.identity))
        note.identity = serial::identityOf(note.device);
    return note.identity;
}

double GetComPluggedSec(int port)
{
    auto it = deviceNotes.find(port);
    if (it == deviceNotes.end() || !it->second.pluggedKnown)
        return -1;
    return Timer() - it->second.pluggedAt;
}

int GetComLatencyTimer(int port)
{
    if (!openPort(port))
        return -1;
    auto it = deviceNotes.find(port);
    return it == deviceNotes.end() ? -1 : ReadLatencyTimer(it->second.latencyFile);
}

std::string GetComLatencyTimerFile(int port)
{
    auto it = deviceNotes.find(port);
    return it == deviceNotes.end() || !openPort(port) ? std::string() : it->second.latencyFile;
}

int SetComLowLatency(int port)
{
    PortState *s = openPort(port);
    if (!s)
        return RS_PORT_NOT_OPEN;
#ifdef Q_OS_WIN
    const auto handle = static_cast<long long>(reinterpret_cast<std::intptr_t>(s->port->handle()));
#else
    const auto handle = static_cast<long long>(s->port->handle());
#endif
    if (lowLatencyDriver)
        return lowLatencyDriver(s->device, handle) == 0 ? 0 : RS_IO_ERR;
    std::string why;
    return SerialLowLatency(handle, &why) == 0 ? 0 : RS_IO_ERR;
}

void SetComLowLatencyDriver(ComLowLatencyDriver driver) { lowLatencyDriver = driver; }

ComOpenFailure GetComOpenFailure(int port)
{
    auto it = openFailures.find(port);
    return it == openFailures.end() ? ComOpenFailure {} : it->second;
}

void SetComLostHandler(ComLostHandler handler) { lostHandler = handler; }
void SetComTap(ComTapPtr tap) { comTap = tap; }
