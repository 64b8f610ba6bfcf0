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
};
// Scans the machine's serial ports; `first` (when not empty) becomes port 1.
std::vector<ComPortEntry> ScanComPorts(
    const std::string &first, const std::string &firstDescription);
void SetComPorts(std::vector<ComPortEntry> ports);
const std::vector<ComPortEntry> &ComPorts();
// Scans again and adds the ports that have appeared since (an adapter plugged in) at the end;
// the ports already listed keep their numbers, so the port in use stays what it was.
void RescanComPorts();
// The machine's serial ports as a scan finds them; tests put their own in place (nullptr: the
// system's).
using ComPortScanner = std::vector<ComPortEntry> (*)();
void SetComPortScanner(ComPortScanner scanner);

// Why the last OpenComConfig of a port failed: the device it tried, what the system said, and a
// hint where one helps (access denied). Empty after a good open.
struct ComOpenFailure
{
    std::string device;
    std::string reason;
    std::string hint;
};
ComOpenFailure GetComOpenFailure(int port);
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
