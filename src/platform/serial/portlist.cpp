// The port list: the machine's serial ports numbered from 1, the start-up scan on a thread of
// its own, rescans that keep the numbers, adapters' identities and the watch for a lost
// adapter's return.
#include "platform/rs232.h"
#include "platform/serial/serialports.h"
#include "platform/serialsys.h"

#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <future>

namespace {

std::vector<ComPortEntry> portTable;
ComPortScanner portScanner = nullptr;

// The watch for a lost port's adapter to come back.
struct ReturnWatch
{
    int port = 0;
    std::string identity;
    ComReturnHandler handler = nullptr;
    int sightings = 0; // scans in a row that found it
};
ReturnWatch returnWatch;
QTimer *returnTimer = nullptr;

// USB vendor, product and serial number, as lsusb writes them.
std::string usbIdentity(const QSerialPortInfo &info)
{
    if (!info.hasVendorIdentifier() || !info.hasProductIdentifier())
        return {};
    char ids[32];
    std::snprintf(ids, sizeof ids, "USB %04x:%04x", unsigned(info.vendorIdentifier()),
        unsigned(info.productIdentifier()));
    std::string identity = ids;
    if (const std::string serial = info.serialNumber().toStdString(); !serial.empty())
        identity += " " + serial;
    return identity;
}

// A device's identity: its by-id name, else what a scan of the machine's ports found for it.
std::string identityIn(const std::string &device, const std::vector<ComPortEntry> &scanned)
{
    if (std::string name = SerialByIdName(device); !name.empty())
        return name;
    const std::string target = CanonicalDevice(device);
    for (const ComPortEntry &e : scanned)
        if (CanonicalDevice(e.device) == target)
            return e.identity;
    return {};
}

std::vector<ComPortEntry> systemPorts()
{
    std::vector<ComPortEntry> ports;
    const auto byId = SerialByIdLinks();
    const auto byIdName = [&byId](const std::string &device) {
        const std::string target = CanonicalDevice(device);
        for (const auto &[dev, name] : byId)
            if (dev == target)
                return name;
        return std::string();
    };
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        std::string desc = info.description().toStdString();
        if (desc.empty())
            desc = info.manufacturer().toStdString();
        const std::string device = info.systemLocation().toStdString();
        std::string identity = byIdName(device);
        ports.push_back({ device, desc, identity.empty() ? usbIdentity(info) : identity });
    }
    // A device that only a by-id link names still is a serial port.
    for (const auto &[dev, name] : byId) {
        const bool listed = std::any_of(ports.begin(), ports.end(),
            [&d = dev](const ComPortEntry &e) { return CanonicalDevice(e.device) == d; });
        if (!listed)
            ports.push_back({ dev, {}, name });
    }
    return ports;
}

std::vector<ComPortEntry> scanPorts() { return portScanner ? portScanner() : systemPorts(); }

// A scan started at start-up that has not become the port table yet, and the device it puts
// first ("" none): port 1 is known before the scan ends.
std::future<std::vector<ComPortEntry>> pendingScan;
std::string pendingFirst;

// Adds the ports found that are not listed yet at the end; a listed one that was found takes
// the identity found (the device name may now belong to another adapter).
void mergeScan(std::vector<ComPortEntry> &found)
{
    serial::takePendingScan();
    for (ComPortEntry &f : found) {
        auto it = std::find_if(portTable.begin(), portTable.end(),
            [&f](const ComPortEntry &e) { return serial::sameDevice(e.device, f.device); });
        if (it == portTable.end())
            portTable.push_back(f);
        else if (!f.identity.empty())
            it->identity = f.identity;
    }
}

void watchTick()
{
    const int found = FindComPortByIdentity(returnWatch.identity);
    returnWatch.sightings = found > 0 ? returnWatch.sightings + 1 : 0;
    if (returnWatch.sightings < 2)
        return;
    const ReturnWatch w = returnWatch;
    serial::stopReturnWatch(w.port);
    w.handler(w.port, found);
}

} // namespace

namespace serial {

void takePendingScan()
{
    if (pendingScan.valid())
        portTable = pendingScan.get();
    pendingFirst.clear();
}

bool scanPending() { return pendingScan.valid(); }

std::size_t listedCount()
{
    takePendingScan();
    return portTable.size();
}

std::string listedDevice(int port)
{
    // The device of --port is opened at once: the walk through the system's ports may take
    // tens of milliseconds, and the first byte would wait for all of it.
    if (port == 1 && pendingScan.valid() && !pendingFirst.empty())
        return pendingFirst;
    takePendingScan();
    return port >= 1 && port <= int(portTable.size()) ? portTable[port - 1].device : std::string();
}

bool listedAs(int port, const std::string &device, std::string *identity)
{
    takePendingScan();
    if (port < 1 || port > int(portTable.size()) || !sameDevice(portTable[port - 1].device, device))
        return false;
    *identity = portTable[port - 1].identity;
    return true;
}

std::string identityOf(const std::string &device) { return identityIn(device, scanPorts()); }

bool sameDevice(const std::string &a, const std::string &b)
{
    return a == b || CanonicalDevice(a) == CanonicalDevice(b);
}

void stopReturnWatch(int port)
{
    if (returnWatch.port != port || !returnWatch.handler)
        return;
    returnWatch = {};
    if (returnTimer)
        returnTimer->stop();
}

} // namespace serial

std::vector<ComPortEntry> ScanComPorts(
    const std::string &first, const std::string &firstDescription)
{
    std::vector<ComPortEntry> found = scanPorts();
    std::vector<ComPortEntry> ports;
    if (!first.empty())
        ports.push_back({ first, firstDescription, identityIn(first, found) });
    // The device of --port under its other name (a by-id link and its ttyUSB) is listed once.
    for (ComPortEntry &f : found)
        if (first.empty() || !serial::sameDevice(f.device, first))
            ports.push_back(std::move(f));
    return ports;
}

void ScanComPortsMeanwhile(const std::string &first, const std::string &firstDescription)
{
    if (pendingScan.valid())
        pendingScan.get();
    pendingScan = std::async(std::launch::async, ScanComPorts, first, firstDescription);
    pendingFirst = first;
}

void SetComPorts(std::vector<ComPortEntry> ports)
{
    if (pendingScan.valid())
        pendingScan.get(); // what it would list is replaced
    pendingFirst.clear();
    portTable = std::move(ports);
}

const std::vector<ComPortEntry> &ComPorts()
{
    serial::takePendingScan();
    return portTable;
}

void RescanComPorts()
{
    std::vector<ComPortEntry> found = scanPorts();
    mergeScan(found);
}

int FindComPortByIdentity(const std::string &identity)
{
    if (identity.empty())
        return 0;
    std::vector<ComPortEntry> found = scanPorts();
    mergeScan(found);
    for (const ComPortEntry &f : found) {
        if (f.identity != identity)
            continue;
        for (std::size_t i = 0; i < portTable.size(); ++i)
            if (serial::sameDevice(portTable[i].device, f.device))
                return int(i + 1);
    }
    return 0;
}

void WatchComReturn(int port, const std::string &identity, ComReturnHandler handler)
{
    if (!returnTimer) {
        returnTimer = new QTimer(QCoreApplication::instance());
        returnTimer->setInterval(300);
        QObject::connect(returnTimer, &QTimer::timeout, [] {
            if (returnWatch.handler)
                watchTick();
        });
    }
    if (identity.empty() || !handler) {
        serial::stopReturnWatch(returnWatch.port);
        return;
    }
    returnWatch = { port, identity, handler, 0 };
    returnTimer->start();
}

bool WatchingComReturn() { return returnWatch.handler != nullptr; }

void SetComPortScanner(ComPortScanner scanner) { portScanner = scanner; }
