// A fine wake-up for the event pump: a system timer whose expiry makes its handle readable, so
// that a wait for events can end finer than the event loop's whole milliseconds (the wait
// through an arriving frame).
#pragma once

// The timer's handle; -1 where the system has none.
long long OpenWakeTimer();
// Arms it to expire `seconds` from now; 0 disarms it and takes back an expiry not yet seen.
// 0 done, -1 not.
int SetWakeTimer(long long handle, double seconds);
