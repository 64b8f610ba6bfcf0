// Virtual T-VEX-MR sensor: the firmware model behind a serial endpoint (pseudo-terminal or a
// real serial device). Plain C++20 and POSIX; usable in-process (tests, demo) or through the
// tvex-sensor-sim program.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tvsim {

// Rows of the identification table plus one with a ccdtype that has no row.
enum class Model { M1, M2, M3, M4, M5, M6, Unknown };

// The USB serial adapter the sensor is reached through, as a machine shows one.
struct UsbAdapter
{
    // A folder standing for the machine's root ("": the adapter shows itself nowhere). The
    // adapter appears there as dev/serial/by-id/<id>, a link to the device that follows it when
    // it is plugged in again, and, with a latency timer, as
    // sys/bus/usb-serial/devices/<device file name>/latency_timer.
    std::string root;
    std::string id = "usb-FTDI_FT232R_USB_UART_TVEX0001-if00-port0";
    // An FTDI-like chip: what the sensor sends is held until a USB packet of packetBytes fills
    // or the latency timer runs out (counted from the first byte held). The timer is latencyMs
    // at every plug-in, as the driver sets it; with a root it is read from the latency_timer
    // file at every packet, so whoever writes that file changes the delivery.
    bool latencyTimer = false;
    int latencyMs = 16;
    int packetBytes = 62;
};

struct SimConfig
{
    Model model = Model::M2;
    int boardType = -1;    // -1: the model's default board type; 0: word-per-char firmware text
    int softVersion = 303; // firmware version number reported in the hardware reply
    int hwType = -1;   // -1: the model's hardware type; else reported instead (400: short table)
    bool pace = false; // deliver at 19200 baud and count the request's own transmission time
    // With pace: bytes are handed to the line in runs of up to this many, as a UART's receive
    // FIFO passes them on, each run at its last byte's time; an answer's last byte still comes
    // on its own time. 1: every byte at its own time (one wake-up of the line's thread each).
    int paceRunBytes = 1;
    double latencySec = 0.001;     // reply latency
    std::uint32_t seed = 1;        // noise seed
    bool drift = false;            // object drifts slowly; false = holds still (deterministic)
    double objectPos = 0.5;        // object centre as a fraction of the line
    double objectWidth = 0.25;     // object (shadow) width as a fraction of the line
    double noise = 0.0;            // noise amplitude (standard deviation) in ADC counts
    bool recordAs19 = false;       // recorder frames with command word 19 instead of 18
    double triggerPeriodSec = 0.2; // output mode 1: simulated external trigger (0 = only trigger())
    double streamPeriodSec = 0.05; // output modes 2..4 (0 = as fast as the line allows)
    // The X-FLASH erase: the sensor answers the erase request once its flash is erased, this
    // long after the request (on top of the reply latency). A real 16-page erase takes seconds.
    double xflashEraseSec = 0.3;
    UsbAdapter usb; // the adapter in the line (none by default)
};

// One block of an X-FLASH write: the page and the address inside it.
struct XFlashBlock
{
    std::uint16_t page = 0, address = 0;
    bool operator==(const XFlashBlock &) const = default;
};

// All off by default; settable at any time.
struct Faults
{
    bool silent = false;    // answer nothing at all
    int dropEveryNth = 0;   // swallow every Nth answer
    double delaySec = 0.0;  // extra delay before every answer
    bool wrongSync = false; // framed answers carry sync word 0x0055
    int wrongKind = 0;      // nonzero: answer with a frame of this command word instead
    std::vector<std::uint8_t> garbageBefore; // bytes sent in front of every answer
    int burstBytes = 0;                      // nonzero: answers go out in bursts of this many bytes
    double burstGapSec = 0.0;                //   with this gap between bursts
    std::vector<std::uint8_t> extraAfter;    // bytes sent after every answer
    int shortBy = 0;                         // drop the last N bytes of every answer
    int vanishAfterReplies = -1;             // close the line once N answers have gone out
    int replugAfterReplies = -1;             // unplug once N answers have gone out, then
    double replugGapSec = 0.5;               //   plug in again as a new device this much later
    std::vector<XFlashBlock> xflashLost;     // writes of these blocks: nothing stored, no answer
    // Writes of these blocks are not stored and the answer names address XOR 8 instead.
    std::vector<XFlashBlock> xflashMisconfirmed;
    double xflashSlowEraseSec = 0.0; // nonzero: the erase takes this long instead of its own time
    int onlyCommand = 0;   // nonzero: the faults above (but vanish-after) hit only answers to
                           // this command code; drop-every counts those answers only
    int onlyArgument = -1; // with onlyCommand, 0 or more: only to requests with this argument
                           // word too (frame 0 of a GET silent while frame 1 is answered)
};

struct LogEntry
{
    double timeSec = 0.0; // since start
    bool stray = false;   // true: a run of bytes outside any frame (bytes holds them)
    std::uint16_t command = 0, argument = 0;
    std::array<std::uint16_t, 15> data {};
    std::vector<std::uint8_t> bytes; // the raw bytes (the whole frame for a request)
};

// One line of the identification table as this sensor reports it.
struct ModelInfo
{
    const char *name; // "M1" ... "M6", "unknown"
    std::uint16_t ccdtype;
    std::uint16_t ccdmaxpixel;
    std::uint16_t ccdresolution;
    std::uint16_t pcbtype; // default board type
    std::uint16_t ccdvirtpixel;
    std::uint16_t ccdsubpixel;
    std::uint16_t ccdpixB;
    std::uint16_t ccdpixE;
    std::uint16_t hwtype;
    std::uint16_t adcmax;
    std::uint16_t fullScale; // video full scale the program derives from adcmax (256 or 1024)
    std::uint16_t step;      // sub-pixels between two of the 256 video samples
    double workingRangeUm;   // width of the light band the line sees (data sheet)
    double scaleDeparture;   // this sensor's optics: true scale / nominal scale
    double gaugeUm[2];       // two objects of known size for a two-object calibration
};

const ModelInfo &modelInfo(Model m);
// "M1".."M6", "unknown" (case-insensitive); false for anything else.
bool parseModel(const std::string &text, Model *out);

// Micrometres of the light band per sub-pixel. Nominal: the working range spread over the
// sub-pixels. True: what this sensor's optics give, a little off nominal; objects placed by
// size cast shadows at this scale, and a calibration finds it.
double nominalUmPerPixel(Model m);
double trueUmPerPixel(Model m);

// The X-FLASH erase request carries this value in all 15 data words.
inline constexpr std::uint16_t kXFlashErasePattern = 0x5AA5;
// Tolerance half-width set on the sensor's own potentiometer (hardware modes 1 and 3).
inline constexpr std::uint16_t kPotTolerance = 50;
// A request whose bytes stop arriving for longer than this is dropped.
inline constexpr double kFrameGapSec = 0.5;
// Time of one byte at 19200 baud, 10 bit times (start, 8 data, stop).
inline constexpr double kByteTimeSec = 10.0 / 19200.0;
// The name of the thread that serves the line (Linux), so a process with the sensor built in
// can tell that thread from its own.
inline constexpr const char *kThreadName = "tvsim-line";

class VirtualSensor
{
public:
    explicit VirtualSensor(SimConfig cfg = {});
    ~VirtualSensor(); // stops
    VirtualSensor(const VirtualSensor &) = delete;
    VirtualSensor &operator=(const VirtualSensor &) = delete;

    bool start(std::string *error = nullptr); // pseudo-terminal, thread running
    bool startOnDevice(const std::string &dev, std::string *error = nullptr); // 19200 8N1
    void stop();
    bool running() const;
    std::string slavePath() const;

    void setFaults(const Faults &f);
    Faults faults() const;
    void vanish(); // the line goes away now; stop() still works afterwards
    // The adapter is pulled out: the line goes away as with vanish(), and so do its by-id link
    // and latency timer file. The sensor keeps its state.
    void unplug();
    // The adapter is plugged in again: a new device (another name than before), the by-id link
    // pointing at it and the latency timer back at its plug-in value. false when the sensor is
    // not unplugged or no device could be made.
    bool plugIn(std::string *error = nullptr);
    // Unplugged, then plugged in again gapSec later by the sensor's own thread.
    void replug(double gapSec = 0.5);
    unsigned plugIns() const; // how often the adapter has been plugged in again
    // The adapter's by-id link and latency timer file ("" where it shows none).
    std::string byIdPath() const;
    std::string latencyTimerFile() const;
    // A pulse on the external trigger input: in output mode 1 the sensor sends one recorder
    // frame of a fresh scan; in the other modes the pulse does nothing.
    void trigger();
    bool vanished() const;

    std::vector<LogEntry> requestLog() const; // the latest entries (up to 100000)
    // Now on the clock of the log's times (seconds since start), so that a time taken outside
    // the sensor, such as the start of a program, can be set against the requests.
    double clockNow() const;
    void clearLog();
    // Blocks until the log holds n framed requests (stray runs do not count).
    bool waitForRequests(std::size_t n, double timeoutSec) const;
    // Called on the endpoint thread for every new log entry (the CLI's --log).
    void setLogCallback(std::function<void(const LogEntry &)> cb);

    // Firmware state, thread-safe snapshots and setters for tests.
    std::array<std::uint16_t, 15> ramFrame(int frame) const;
    std::array<std::uint16_t, 15> eepromFrame(int frame) const;
    void setRamFrame(int frame, const std::array<std::uint16_t, 15> &w);
    // Another program wrote the EEPROM (RAM keeps what it holds until a power cycle).
    void setEepromFrame(int frame, const std::array<std::uint16_t, 15> &w);
    std::array<std::uint16_t, 256> videoSignal() const;
    std::array<std::uint16_t, 256> thresholdCurveEE() const;
    std::vector<std::uint16_t> xflashPage(int page) const; // 256 words
    void setObject(double pos, double width); // centre and width as fractions of the line
    // An object of known size (micrometres at the true scale) centred at a sub-pixel position.
    void placeObject(double centrePixel, double sizeUm);
    void setNoise(double counts);
    void setDrift(bool on);
    SimConfig config() const; // as started, with the object, noise and drift as set since

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Formats a log entry as one text line (no newline), as --log writes it.
std::string formatLogEntry(const LogEntry &e);

} // namespace tvsim
