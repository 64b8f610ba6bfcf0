// The explanations of serial failures: what a status line and stderr say when a port would not
// open or went away. Pure functions of what the system said and tells; the system is asked in
// system.cpp.
#include "platform/rs232.h"
#include "platform/serialsys.h"

#include <algorithm>

// Turns the outcome of a failed or lost serial port into text, from its arguments alone and with
// no state kept between calls. A failed open goes through ExplainComOpenFailure, which picks a
// hint and a longer detail from the kind of problem and the facts gathered about the device. For a
// missing device it borrows the detail from PortGrabberText, which also serves ports that vanish
// soon after being plugged in. ComOpenFailureText then squeezes the resulting device, reason and
// hint into a status line of limited length.
ComOpenFailure ExplainComOpenFailure(ComOpenProblem problem, const std::string &device,
    const std::string &reason, const SerialDeviceFacts &facts)
{
    ComOpenFailure f { device, reason, {}, {} };
    const bool brltty
        = std::find(facts.grabbers.begin(), facts.grabbers.end(), "brltty") != facts.grabbers.end();
    switch (problem) {
    case COM_OPEN_MISSING:
        if (brltty) {
            f.hint = "brltty took it?";
            // A missing device has no age to pass, so 0.0 counts it as just plugged in; -1 would
            // return early and leave the detail empty. Naming brltty alone keeps ModemManager out
            // of the text.
            PortGrabberText({ "brltty" }, 0.0, &f.detail);
        } else {
            f.hint = "not plugged in?";
            f.detail = "the device is not there: plug the adapter in, or pick another port in "
                       "the COM port ring";
        }
        break;
    case COM_OPEN_DENIED:
        // A known holder outranks the access check. The system's words move into the detail,
        // leaving the short "busy" as reason.
        if (!facts.holder.empty()) {
            f.reason = "busy";
            f.hint = "held by " + facts.holder;
            f.detail = reason + ": " + facts.holder
                + " has the port open; close the port there or end that program, then pick the "
                  "port again in the COM port ring";
        } else if (facts.access == 0) {
            // Group root counts as none to join, so no usermod command is suggested for it.
            const bool named = !facts.group.empty() && facts.group != "root";
            f.hint = named ? "join group " + facts.group : "no access for this user";
            f.detail = named ? "this user may not use the device; join its group: sudo usermod "
                               "-aG "
                    + facts.group + " $USER, then log out and in again"
                             : "this user may not use the device, and it belongs to no group "
                               "that could be joined";
        } else {
            f.hint = "in use by another program?";
            f.detail = "the device may be used, so another program probably holds it "
                       "exclusively; close it there";
        }
        break;
    // Only device and reason are filled in; hint and detail stay empty.
    case COM_OPEN_OTHER:
        break;
    }
    return f;
}

std::string PortGrabberText(
    const std::vector<std::string> &grabbers, double sincePluggedSec, std::string *detail)
{
    // An unknown age (-1) or one beyond the window yields no hint and leaves *detail untouched.
    if (grabbers.empty() || sincePluggedSec < 0 || sincePluggedSec > COM_GRAB_WINDOW_SEC)
        return {};
    const auto runs = [&grabbers](const char *name) {
        return std::find(grabbers.begin(), grabbers.end(), name) != grabbers.end();
    };
    std::string hint, why;
    if (runs("brltty")) {
        hint = "brltty took it?";
        why = "brltty (a braille-display service) runs and claims common USB serial chips as "
              "soon as they are plugged in, so their port goes away; without a braille display: "
              "sudo apt remove brltty";
    }
    if (runs("ModemManager")) {
        // With both services running, one hint names both and their explanations are joined by ";
        // ".
        hint = hint.empty() ? "ModemManager probing it?" : "brltty/ModemManager took it?";
        why += std::string(why.empty() ? "" : "; ")
            + "ModemManager runs and probes every new serial port with AT commands for its "
              "first seconds, which disturbs the sensor's line: sudo systemctl stop "
              "ModemManager, or a udev rule with ENV{ID_MM_DEVICE_IGNORE}=\"1\" for the adapter";
    }
    if (detail)
        *detail = why;
    return hint;
}

std::string ComOpenFailureText(
    const std::string &what, const ComOpenFailure &failure, std::size_t maxLen)
{
    const std::string sep = failure.device.empty() ? " " : ": ";
    const std::string hint = failure.hint.empty() ? "" : " - " + failure.hint;
    // Gives for example ": busy - held by minicom (pid 4242)".
    const std::string withReason = failure.reason.empty() ? hint : sep + failure.reason + hint;
    // Where a hint says what to do, the system's words give way before the device's name.
    const std::string withoutReason = failure.hint.empty() ? withReason : sep + failure.hint;
    const std::string &device = failure.device;
    const std::size_t slash = device.rfind('/');
    const std::string fileName = slash == std::string::npos ? device : device.substr(slash + 1);
    const auto text = [&what](const std::string &dev, const std::string &tail) {
        return what + (dev.empty() ? "" : " " + dev) + tail;
    };
    // The file name says enough (/dev/serial/by-id/... is long); failing that its end.
    for (const std::string *tail : { &withReason, &withoutReason })
        for (const std::string *dev : { &device, &fileName })
            if (text(*dev, *tail).size() <= maxLen)
                return text(*dev, *tail);
    // The 1 is the space before the device. With maxLen 40, "Cannot open" (11) and ": not plugged
    // in?" (17), fixed is 29 and room 11: "..." plus the name's last 8 characters.
    const std::size_t fixed = what.size() + 1 + withoutReason.size();
    const std::size_t room = maxLen > fixed ? maxLen - fixed : 0;
    const std::string end = room > 3
        ? "..." + fileName.substr(fileName.size() - std::min(fileName.size(), room - 3))
        : "";
    // With room of 3 or less the device is dropped, and the cut enforces maxLen even if the rest
    // is too long.
    return text(end, withoutReason).substr(0, maxLen);
}
