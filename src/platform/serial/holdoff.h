// The arrival hold-off: while a frame arrives, QSerialPort's read notifier of its port is held
// off, so that the event pump waits for other events instead of waking for each byte. The only
// code that reaches into QSerialPort's children.
#pragma once

class QSerialPort;
class QSocketNotifier;

// QSerialPort reads its device when a read notifier on the port's handle, a child of the open
// port, fires; null where the backend has none (or a Qt version hides it: the pump then
// sleeps through an arriving frame in slices).
QSocketNotifier *FindComReadNotifier(QSerialPort &port);
