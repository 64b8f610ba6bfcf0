// The arrival hold-off. QSerialPort does not offer to stop reading for a while, so its read
// notifier is found among the port's children; on a Qt upgrade, serial_test's notifier test
// says whether it still is there.
#include "platform/serial/holdoff.h"
#include "platform/serial/serialports.h"

#include <vector>

namespace {

// The read notifiers held off while the pump waits through arriving frames.
std::vector<QPointer<QSocketNotifier>> heldNotifiers;

QSocketNotifier *readNotifierOf(serial::PortState &s)
{
    if (!s.readNotifier)
        s.readNotifier = FindComReadNotifier(*s.port);
    return s.readNotifier;
}

} // namespace

QSocketNotifier *FindComReadNotifier(QSerialPort &port)
{
    if (!port.isOpen())
        return nullptr;
#ifdef Q_OS_WIN
    const auto handle = qintptr(port.handle());
#else
    const qintptr handle = port.handle();
#endif
    for (QSocketNotifier *n : port.findChildren<QSocketNotifier *>())
        if (n->type() == QSocketNotifier::Read && n->socket() == handle)
            return n;
    return nullptr;
}

namespace serial {

// Holds off the read notification of the ports whose frame is arriving, so that the pump waits
// for other events meanwhile instead of waking for each byte; the bytes wait in the system's
// queue. Only what is enabled is held. False, with nothing held, when a port's notifier is not
// to be found.
bool holdArrivingInput()
{
    const double now = RealTimer();
    std::vector<QSocketNotifier *> hold;
    for (auto &[n, s] : openPorts) {
        if (arrivingSecOf(s, now) <= 0.0)
            continue;
        QSocketNotifier *notifier = readNotifierOf(s);
        if (!notifier)
            return false;
        if (notifier->isEnabled())
            hold.push_back(notifier);
    }
    for (QSocketNotifier *notifier : hold) {
        notifier->setEnabled(false);
        heldNotifiers.emplace_back(notifier);
    }
    return true;
}

void giveBackInput()
{
    std::vector<QPointer<QSocketNotifier>> held;
    held.swap(heldNotifiers);
    for (QPointer<QSocketNotifier> &notifier : held)
        if (notifier)
            notifier->setEnabled(true);
}

} // namespace serial
