// The line monitor: every request and answer on the line, every stray byte and every byte thrown
// away, each as one line with its time, decoded with the names of the command table. It sees
// the line through a tap of the serial services that is on only while its window is open.
#include "link/com232.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "platform/rs232.h"
#include "platform/toolwin.h"
#include "views/views.h"

#include <cstdio>
#include <cstring>
#include <deque>

// Turns the bytes seen on the serial line into readable text lines and keeps the newest of them,
// with or without a window to show them. While the tap is set, lineTap passes the events of the
// port in use to NoteLineEvent, which has LineText word them and keep store and show them. The
// history, the time zero, the pause state and the last request live at file level, so they outlast
// closing the window. OpenLineMonitor needs a window before it sets the tap, and CloseLineMonitor
// takes only the tap away.
int pLineMon = 0;

namespace {

constexpr int HEX_SHOWN = 48; // bytes of a run shown in hex; the rest is counted

// The values follow the order of the AddToolButton calls in makeWindow, which pass no number of
// their own; change both together.
enum { BTN_PAUSE, BTN_CLEAR, BTN_SAVE, BTN_CLOSE };

std::deque<std::string> history;
bool tapOn = false;
bool paused = false;
// Negative means that no zero is set yet. OpenLineMonitor or NoteLineEvent sets it, whichever
// comes first, and neither closing nor clearing resets it.
double startTime = -1.0; // the monitor's time 0: when it was first opened
double pausedAt = 0.0;   // when the pause began
long skipped = 0;        // events while paused
int lastRequest = -1;    // command of the last request written

std::string hexRun(const char *bytes, int n)
{
    std::string t;
    // Room for a space, two hex digits and the terminating zero.
    char b[4];
    const int shown = n < HEX_SHOWN ? n : HEX_SHOWN;
    for (int i = 0; i < shown; ++i) {
        // Without the cast to an unsigned byte, a negative char would be sign-extended and print
        // as eight digits.
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", unsigned(std::uint8_t(bytes[i])));
        t += b;
    }
    // A run of 60 bytes shows 48 and ends with " ... (12 more)".
    if (n > shown)
        t += " ... (" + std::to_string(n - shown) + " more)";
    return t;
}

// Counts in 16-bit words, not bytes. A frame of 36 bytes holds words 0 to 17, so a run of 15 from
// word 3 and a run of 16 from word 2 both end at its last word.
std::string wordRun(const char *bytes, int first, int count)
{
    std::string t;
    for (int i = 0; i < count; ++i)
        t += " " + std::to_string(GetWord(bytes, first + i));
    return t;
}

std::string commandText(std::uint16_t code)
{
    const char *name = CommandName(code);
    return name ? std::string(name) : "command " + std::to_string(code);
}

std::string bytesText(int n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string requestText(const char *bytes, int n)
{
    // The length is tested first, so the second byte is not read on a one-byte write.
    // NoteLineEvent uses the same test to remember the command; keep the two alike.
    if (n == 36 && bytes[0] == 0 && std::uint8_t(bytes[1]) == 0x55)
        return "-> " + commandText(GetWord(bytes, 1)) + "  arg " + std::to_string(GetWord(bytes, 2))
            + "  data" + wordRun(bytes, 3, 15);
    if (n == 1 && bytes[0] == 0)
        return "-> dummy byte 00";
    return "-> " + bytesText(n) + ": " + hexRun(bytes, n);
}

std::string frameText(const char *bytes, int n)
{
    if (n != 36)
        return "<- " + bytesText(n) + ": " + hexRun(bytes, n);
    const std::uint16_t word1 = GetWord(bytes, 1);
    const int kind = ReplyKind(word1);
    std::string t;
    if (kind == 8)
        t = "<- raw frame";
    else if (kind == 18)
        t = word1 == CMD_RECORD ? "<- recorder frame" : "<- recorder frame (word 1 = 19)";
    else if (CommandName(word1))
        t = std::string("<- reply ") + CommandName(word1);
    else
        t = "<- reply (word 1 = " + std::to_string(word1) + ")";
    // An unexpected sync word is only noted in the line; the frame is still decoded, so its
    // content can be read.
    if (GetWord(bytes, 0) != SYNC_REPLY) {
        char sync[40];
        std::snprintf(sync, sizeof sync, " (sync word 0x%04X)", unsigned(GetWord(bytes, 0)));
        t += sync;
    }
    // A normal reply carries 15 data words after word 2, the others 16 from word 2 on.
    return t + "  data" + (kind == 1 ? wordRun(bytes, 3, 15) : wordRun(bytes, 2, 16));
}

// Raw answers are told apart by the request before them together with their length; when either
// does not fit, the bytes are shown in hex.
std::string rawText(int request, const char *bytes, int n)
{
    if (request == CMD_VERSION && n == 72) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            // Bytes outside 0x20 to 0x7E become dots, so a zero or a line break in the answer
            // cannot split the entry.
            const auto c = std::uint8_t(bytes[i]);
            text += c >= 0x20 && c < 0x7F ? char(c) : '.';
        }
        return "<- firmware text: \"" + text + "\"";
    }
    if (request == CMD_DATA64 && n == 128)
        return "<- data block:" + wordRun(bytes, 0, 64);
    const std::string what
        = request >= 0 ? " (answer to " + commandText(std::uint16_t(request)) + ")" : std::string();
    return "<- " + bytesText(n) + what + ": " + hexRun(bytes, n);
}

// Does nothing without a window, so pausing and clearing also work when none exists.
void showText(const std::string &text)
{
    if (pLineMon > 0)
        SetToolWindowText(pLineMon, text);
}

void keep(const std::string &line)
{
    history.push_back(line);
    // The oldest lines go first. The window is created with the same limit, LINEMON_LINES.
    while (int(history.size()) > LINEMON_LINES)
        history.pop_front();
    if (pLineMon > 0)
        AppendLogLine(pLineMon, line);
}

std::string timeText(double t)
{
    char b[24];
    // The fixed width keeps the texts aligned: 12.3456 becomes "12.346" with four spaces before it
    // and two after.
    std::snprintf(b, sizeof b, "%10.3f  ", t);
    return b;
}

void lineTap(int port, int what, const char *bytes, int n)
{
    // The port is compared at each event, so a change of com takes effect without setting the tap
    // again.
    if (port == com)
        NoteLineEvent(what, bytes, n);
}

void onButton(int, int button)
{
    switch (button) {
    case BTN_PAUSE: {
        int down = 0;
        GetToolButtonChecked(pLineMon, BTN_PAUSE, &down);
        PauseLineMonitor(down);
        break;
    }
    case BTN_CLEAR:
        ClearLineMonitor();
        break;
    case BTN_SAVE: {
        const FileSelectRequest req = UserFileRequest(
            "TVEXline.txt", "*.txt", "T-VEX-MR-Series Line Monitor", VAL_SAVE_BUTTON);
        std::string path;
        if (FileSelectPopup(req, &path) == 0 || path.empty())
            break;
        if (GetFileInfo(path, nullptr) == 1
            && !ConfirmPopup("ATTENTION!", "Line monitor file already exists - overwrite ?"))
            break;
        std::string reason;
        if (WriteLineMonitorFile(path, &reason))
            showText("Saved " + std::to_string(history.size()) + " lines to " + path);
        else
            showText("Not saved: " + path + ": " + reason);
        break;
    }
    case BTN_CLOSE:
        HideToolWindow(pLineMon);
        CloseLineMonitor();
        break;
    default:
        break;
    }
}

void onClosed(int) { CloseLineMonitor(); }

void makeWindow()
{
    pLineMon = NewLogWindow(pPA, "T-VEX-MR line monitor", LINEMON_LINES);
    if (pLineMon <= 0) {
        // A failed creation may leave a negative handle; 0 marks "no window", and the next opening
        // tries again.
        pLineMon = 0;
        return;
    }
    AddToolButton(pLineMon, "&Pause",
        "Stops recording the line until pressed again; what is shown stays to be read", onButton,
        true);
    AddToolButton(pLineMon, "C&lear", "Empties the monitor", onButton);
    AddToolButton(
        pLineMon, "&Save...", "Writes the lines the monitor holds to a text file", onButton);
    AddToolButton(
        pLineMon, "Close", "Closes the monitor; the line is no longer watched (Esc)", onButton);
    SetToolClosedFn(pLineMon, onClosed);
}

} // namespace

// readKind matters only for reads, and request only for raw reads.
std::string LineText(int what, int readKind, int request, const char *bytes, int n)
{
    switch (what) {
    case COM_TAP_WRITTEN:
        return requestText(bytes, n);
    case COM_TAP_READ:
        if (readKind == LINE_READ_STRAY)
            return "<- stray " + bytesText(n) + ": " + hexRun(bytes, n);
        if (readKind == LINE_READ_RAW)
            return rawText(request, bytes, n);
        return frameText(bytes, n);
    case COM_TAP_FLUSHED:
        return "xx dropped " + bytesText(n) + ": " + hexRun(bytes, n);
    default:
        return "?? " + bytesText(n) + ": " + hexRun(bytes, n);
    }
}

void NoteLineEvent(int what, const char *bytes, int n)
{
    if (n <= 0)
        return;
    // Paused events are counted but not stored; the count goes into the note written on resuming.
    if (paused) {
        ++skipped;
        return;
    }
    const double now = Timer();
    if (startTime < 0)
        startTime = now;
    keep(timeText(now - startTime) + LineText(what, lineReadKind, lastRequest, bytes, n));
    // Updated only by full requests, so a dummy byte written in between leaves a raw answer
    // credited to the command before it.
    if (what == COM_TAP_WRITTEN && n == 36 && bytes[0] == 0 && std::uint8_t(bytes[1]) == 0x55)
        lastRequest = GetWord(bytes, 1);
}

void OpenLineMonitor()
{
    if (pLineMon <= 0)
        makeWindow();
    if (pLineMon <= 0)
        return;
    if (startTime < 0)
        startTime = Timer();
    // Opening again while the tap is on only brings the window up, without a second heading. The
    // heading is stored before the tap is set, so it stands ahead of the events it announces.
    if (!tapOn) {
        keep(timeText(Timer() - startTime) + "--- monitor on " + DateStr() + " " + TimeStr()
            + ", times in seconds ---");
        SetComTap(lineTap);
        tapOn = true;
    }
    showText(paused ? "Paused - the line is not recorded."
                    : "Watching the line: -> to the sensor, <- from it, xx thrown away.");
    ShowToolWindow(pLineMon);
}

void CloseLineMonitor()
{
    // Makes a second call harmless, as when both the Close button and the window's closed callback
    // lead here.
    if (!tapOn)
        return;
    SetComTap(nullptr);
    tapOn = false;
}

int LineMonitorOn() { return tapOn ? 1 : 0; }

void PauseLineMonitor(int on)
{
    const bool want = on != 0;
    // A repeated call with the same state must not restart the pause time or zero the count.
    if (want == paused)
        return;
    if (want) {
        paused = true;
        pausedAt = Timer();
        skipped = 0;
        showText("Paused - the line is not recorded.");
    } else {
        paused = false;
        char note[96];
        // Paused at 10.0 and resumed at 14.5 with 37 events between, the note reads "paused 4.5 s:
        // 37 line events not recorded".
        std::snprintf(note, sizeof note, "--- paused %.1f s: %ld line events not recorded ---",
            Timer() - pausedAt, skipped);
        keep(timeText(Timer() - (startTime < 0 ? Timer() : startTime)) + note);
        showText("Watching the line: -> to the sensor, <- from it, xx thrown away.");
    }
    if (pLineMon > 0)
        SetToolButtonLabel(pLineMon, BTN_PAUSE, paused ? "&Resume" : "&Pause");
}

void ClearLineMonitor()
{
    // The time zero and the last request stay, so later lines continue the same clock.
    history.clear();
    if (pLineMon > 0)
        ClearLog(pLineMon);
    showText("Cleared.");
}

int LineMonitorLineCount() { return int(history.size()); }

std::string LineMonitorLine(int index)
{
    // An index out of range gives an empty string.
    return index >= 0 && index < int(history.size()) ? history[std::size_t(index)] : std::string();
}

int WriteLineMonitorFile(const std::string &path, std::string *reason)
{
    std::string text = "T-VEX-MR line monitor, saved " + DateStr() + " " + TimeStr() + PARAFILE_EOL;
    for (const std::string &line : history)
        text += line + PARAFILE_EOL;
    // WriteWholeFile reports success as 0; this function turns that into 1 for written and 0 for
    // failed.
    return WriteWholeFile(path, text, reason) == 0 ? 1 : 0;
}

int CC_BTNMonitor(int panel, int control, int event, void *, int, int)
{
    switch (event) {
    case EV_COMMIT:
        OpenLineMonitor();
        break;
    case EV_RIGHT_CLICK:
        ShowCtrlHelp(panel, control);
        break;
    default:
        break;
    }
    return 0;
}
