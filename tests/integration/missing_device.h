// A serial device that does not exist, named for this test process alone: opening a port locks
// its name for a moment, so another test process opening the same missing device would show up
// as the device's holder.
#pragma once

#include <QCoreApplication>

#include <string>

inline std::string missingDevice()
{
    return "/dev/tvex-no-such-device-" + std::to_string(QCoreApplication::applicationPid());
}
