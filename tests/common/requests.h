// Counting the framed requests in the virtual sensor's log, for the tests that ask how often the
// program sent a command.
#pragma once

#include "link/com232.h"
#include "tvex_sim.h"

#include <cstddef>

namespace testreq {

// Framed requests with command `cmd` from index `from` of the sensor's log (stray runs are not
// requests); with `arg` >= 0 only those with that argument.
inline int countCommand(
    const tvsim::VirtualSensor &sim, int cmd, std::size_t from = 0, int arg = -1)
{
    int n = 0;
    const auto log = sim.requestLog();
    for (std::size_t i = from; i < log.size(); ++i)
        n += !log[i].stray && log[i].command == cmd && (arg < 0 || log[i].argument == arg) ? 1 : 0;
    return n;
}

// The raw frames RUN has asked for.
inline int rawRequests(const tvsim::VirtualSensor &sim) { return countCommand(sim, CMD_GETRAW); }

} // namespace testreq
