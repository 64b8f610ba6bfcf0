// What the serial sources share among themselves: the open ports, the port table and the
// arrival hold-off's entry points. Callers above the platform use rs232.h.
#pragma once

#include "platform/rs232.h"

#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace serial {

struct PortState
{
    std::unique_ptr<QSerialPort> port;
    std::string device;
    int timeoutMs = 1500;
    double byteSec = 10.0 / 19200.0; // one character on the line
    int eventMask = 0;
    int notifyCount = 36;
    int awaitedCount = 0; // bytes a wait above wants in the input queue
    ComCallbackPtr callback = nullptr;
    void *callbackData = nullptr;
    bool inCallback = false;
    unsigned generation = 0; // tells a port apart from a later one on the same number
    QPointer<QSocketNotifier> readNotifier; // the port's own, once the hold-off found it
    double arrivedAt = 0.0;                 // RealTimer() when bytes last came in
};

extern std::map<int, PortState> openPorts;

// The state of an open port, null when the number has none open.
PortState *openPort(int port);
// Line time still needed by a frame that has begun to arrive on this port (0: none arriving).
double arrivingSecOf(const PortState &s, double now);

// --- the port list (portlist.cpp) ---

// Makes the start-up scan the port table once it is wanted (waits for its end).
void takePendingScan();
bool scanPending();
// Ports the table lists, and the device it lists under a number ("" when none). Port 1 of a
// scan under way that puts a device first is that device, without waiting for the scan.
std::size_t listedCount();
std::string listedDevice(int port);
// True when the table lists this device under this number; *identity is what it gives it.
bool listedAs(int port, const std::string &device, std::string *identity);
// A device's identity: its by-id name, else what a scan of the machine's ports finds for it.
std::string identityOf(const std::string &device);
bool sameDevice(const std::string &a, const std::string &b);
// Ends the return watch of this port number, if it has one.
void stopReturnWatch(int port);

// --- the arrival hold-off (holdoff.cpp) ---

bool holdArrivingInput();
void giveBackInput();

} // namespace serial
