// What the operating system tells about serial devices, for the serial services: by-id names,
// USB adapters' latency timers, who holds a device, the low-latency request. Only the platform
// layer includes this header; rs232.h has what callers above it use.
#pragma once

#include "platform/rs232.h"

#include <string>
#include <utility>
#include <vector>

// A path under the serial system root ("dev/serial/by-id" -> "/dev/serial/by-id").
std::string SerialSysPath(const std::string &relative);
// The device a path names in the end (a by-id link -> /dev/ttyUSB0); the path itself when it
// does not resolve (the device is gone).
std::string CanonicalDevice(const std::string &device);
// The by-id links there are now: (the device each names, canonical; the link's name), by name.
std::vector<std::pair<std::string, std::string>> SerialByIdLinks();
// The by-id name of a device, "" when no link names it.
std::string SerialByIdName(const std::string &device);
// The latency_timer file of the USB adapter behind a device, "" where it has none.
std::string SerialLatencyTimerFile(const std::string &device);
// The timer in a latency_timer file, in ms; -1 when it cannot be read.
int ReadLatencyTimer(const std::string &file);
// The facts of a device that would not open (who holds it, whether the user may use it ...).
SerialDeviceFacts GetSerialDeviceFacts(const std::string &device);
// Seconds since the device appeared (its node was made), -1 unknown.
double SerialDeviceAgeSec(const std::string &device);
// How long after its device appeared a port that goes away or misbehaves is put down to the
// services that grab or probe new serial ports.
constexpr double COM_GRAB_WINDOW_SEC = 30.0;
// The running services that grab or probe new serial ports, by name.
std::vector<std::string> SerialPortGrabbers();
// The serial driver's low-latency flag on an open system handle; 0 set, -1 not (why says why).
int SerialLowLatency(long long handle, std::string *why);
