// Serial services: ports by number, queues, the receive notification. Built on QSerialPort;
// the clock, the pauses and the event pump that delivers the notification are in eventloop.h.
#pragma once

#include "platform/eventloop.h"

#include <cstddef>
#include <string>
#include <vector>

// The receive-count event: the notification fires once notifyCount bytes wait.
constexpr int RS_RECEIVE_COUNT_EVENT = 0x8000;

// Results of OpenComConfig and the other services.
enum {
    RS_UNKNOWN_SYS_ERR = -1,
    RS_INVALID_PORT = -2,
    RS_PORT_NOT_OPEN = -3,
    RS_IO_ERR = -4,
    RS_NO_PORT_FOUND = -6,
    RS_CANNOT_OPEN_PORT = -7,
    RS_INVALID_PARAMETER = -13,
    RS_TIMEOUT = -99,
};

using ComCallbackPtr = void (*)(int port, int eventMask, void *callbackData);

int OpenComConfig(int port, const std::string &deviceName, long baudRate, int parity, int dataBits,
    int stopBits, int inputQueueSize, int outputQueueSize);
int CloseCom(int port);
int SetComTime(int port, double timeoutSec);
int SetCTSMode(int port, int mode);
int FlushInQ(int port);
int FlushOutQ(int port);
// eventMask 0 and no callback removes the notification. The notification runs while the program
// processes events: at most once per port and ProcessSystemEvents call, and again in the next
// call (or turn of the event loop) while notifyCount bytes still wait.
int InstallComCallback(int port, int eventMask, int notifyCount, int eventChar,
    ComCallbackPtr callback, void *callbackData);
// A wait for `count` bytes in the input queue (0: none), such as a raw answer read without the
// notification: while they arrive the event pump sleeps through them instead of waking per byte.
// Returns the count it replaces.
int SetComAwaitedCount(int port, int count);
int ComWrt(int port, const char *buffer, int count); // bytes written, negative on error
int ComRd(int port, char *buffer, int count);        // bytes read (fewer on port time-out)
int ComPeek(int port, char *buffer, int count);      // copies waiting bytes, leaves them queued
int GetInQLen(int port);                             // bytes waiting, 0 when closed
bool IsComOpen(int port);

// The ports the COM port ring offers, numbered from 1.
struct ComPortEntry
{
    std::string device;      // e.g. /dev/ttyUSB0
    std::string description; // what the system says of it
    // The adapter's stable name where the system has one: its /dev/serial/by-id name, else its
    // USB vendor, product and serial number ("USB 0403:6001 A50285BI"); empty for built-in
    // ports. It stays the same when the adapter comes back under another device name.
    std::string identity = {};
};
// Scans the machine's serial ports; `first` (when not empty) becomes port 1.
std::vector<ComPortEntry> ScanComPorts(
    const std::string &first, const std::string &firstDescription);
// SetComPorts(ScanComPorts(first, firstDescription)) with the scan on a thread of its own, so
// that start-up goes on meanwhile (a scan takes tens of milliseconds): the table is the scan's
// result from the first look at it on (ComPorts, opening a port, a rescan).
void ScanComPortsMeanwhile(const std::string &first, const std::string &firstDescription);
void SetComPorts(std::vector<ComPortEntry> ports);
const std::vector<ComPortEntry> &ComPorts();
// Scans again and adds the ports that have appeared since (an adapter plugged in) at the end;
// the ports already listed keep their numbers, so the port in use stays what it was. A listed
// device that is there now takes the identity the scan gives it.
void RescanComPorts();
// Scans again (as RescanComPorts) and gives the number of a port now present with this
// identity, 0 when none is.
int FindComPortByIdentity(const std::string &identity);
// The machine's serial ports as a scan finds them; tests put their own in place (nullptr: the
// system's).
using ComPortScanner = std::vector<ComPortEntry> (*)();
void SetComPortScanner(ComPortScanner scanner);

// Why the last OpenComConfig of a port failed: the device it tried, what the system said, a
// short hint of what to do and, for stderr, the whole of it. Empty after a good open.
struct ComOpenFailure
{
    std::string device;
    std::string reason;
    std::string hint;
    std::string detail = {};
};
ComOpenFailure GetComOpenFailure(int port);
// What the system tells of a device that would not open.
struct SerialDeviceFacts
{
    int access = -1;             // 1 its mode lets this user read and write it, 0 not, -1 unknown
    std::string group;           // the group that may use it (dialout)
    std::string holder;          // the program that holds it, "minicom (pid 4242)"; "" unknown
    double sincePluggedSec = -1; // since the device appeared; -1 unknown
    std::vector<std::string> grabbers; // running services that grab or probe new serial ports
};
enum ComOpenProblem {
    COM_OPEN_MISSING, // no such device
    COM_OPEN_DENIED,  // refused: no access, or held by another program
    COM_OPEN_OTHER,
};
// The explanation of a failed open from what the system said and tells.
ComOpenFailure ExplainComOpenFailure(ComOpenProblem problem, const std::string &device,
    const std::string &reason, const SerialDeviceFacts &facts);
// For a port that went away or misbehaved sincePluggedSec after its device appeared: a short
// hint naming the running services known to grab or probe new serial ports (a braille-display
// service, a modem manager), and in *detail what to do about them. "" when none runs or the
// device is not new.
std::string PortGrabberText(
    const std::vector<std::string> &grabbers, double sincePluggedSec, std::string *detail);
// The same with the services that run now.
std::string PortGrabberHint(double sincePluggedSec, std::string *detail);

// Where the system's serial device information is looked up: a folder standing for the root
// directory, with dev/serial/by-id, sys/bus/usb-serial/devices and proc in it. "" for the
// system's own; tests point it at a folder of their own.
void SetSerialSystemRoot(const std::string &root);

// The identity of the device a port number had when it was last opened ("" none), and the
// seconds since that device appeared (-1 unknown). Both stay known after the port is lost.
std::string GetComIdentity(int port);
double GetComPluggedSec(int port);

// While a lost port is away: scans every 0.3 s for a port with its identity and calls the
// handler with the lost number and the found one once that port has been seen on two scans in
// a row (the system has set it up). Ends with the call, or when that port number is opened or
// closed. One watch at a time; nothing is scanned while no port is lost.
using ComReturnHandler = void (*)(int lostPort, int foundPort);
void WatchComReturn(int port, const std::string &identity, ComReturnHandler handler);
bool WatchingComReturn();

// The latency timer of the USB adapter behind an open port, in ms (FTDI chips: 16 by default,
// each short answer may wait that long); -1 where the device has none. The file it is read
// from ("" none).
int GetComLatencyTimer(int port);
std::string GetComLatencyTimerFile(int port);
// Asks the port's driver for low latency (Linux: the serial driver's ASYNC_LOW_LATENCY flag);
// 0 when the driver took the request, negative when not. Whether it reached the adapter's
// timer tells GetComLatencyTimer afterwards.
int SetComLowLatency(int port);
// The driver that takes the request: tests put their own in place (nullptr: the system's). It
// gets the device and the open port's system handle.
using ComLowLatencyDriver = int (*)(const std::string &device, long long handle);
void SetComLowLatencyDriver(ComLowLatencyDriver driver);
// A status text for a failed open: `what` (the program's text for the result) with the device,
// the reason and the hint, fitted into maxLen characters (a long device name gives way first).
std::string ComOpenFailureText(
    const std::string &what, const ComOpenFailure &failure, std::size_t maxLen);

// Called once when an open port's device goes away (read or resource error); the port has
// already been closed, so later exchanges time out as with an absent sensor.
using ComLostHandler = void (*)(int port, const std::string &device, const std::string &reason);
void SetComLostHandler(ComLostHandler handler);

// A tap on the line for the line monitor: sees every byte the program writes to a port, reads
// from it, and throws away with FlushInQ. Without a tap (nullptr) nothing is looked at.
enum { COM_TAP_WRITTEN = 1, COM_TAP_READ = 2, COM_TAP_FLUSHED = 3 };
using ComTapPtr = void (*)(int port, int what, const char *bytes, int count);
void SetComTap(ComTapPtr tap);
