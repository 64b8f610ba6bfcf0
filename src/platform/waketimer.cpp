// The fine wake timer over the system's timer handle (Linux: timerfd); elsewhere there is none
// and the pump keeps to whole milliseconds.
#include "platform/waketimer.h"

#include <algorithm>

#ifdef __linux__
#include <sys/timerfd.h>
#include <time.h>
#endif

long long OpenWakeTimer()
{
#ifdef __linux__
    return ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#else
    return -1;
#endif
}

int SetWakeTimer(long long handle, double seconds)
{
#ifdef __linux__
    itimerspec spec {};
    if (seconds > 0.0) {
        const long long ns = std::max(1LL, static_cast<long long>(seconds * 1e9));
        spec.it_value.tv_sec = time_t(ns / 1000000000);
        spec.it_value.tv_nsec = long(ns % 1000000000);
    }
    // Setting the timer also forgets the expiries not yet read.
    return ::timerfd_settime(int(handle), 0, &spec, nullptr) == 0 ? 0 : -1;
#else
    (void)handle;
    (void)seconds;
    return -1;
#endif
}
