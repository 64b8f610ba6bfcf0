// The sensor firmware as a pure model: memory, identity, the simulated CCD line and the answer
// to each request. No I/O and no locking; VirtualSensor serialises access to it.
#pragma once

#include "tvex_sim.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace tvsim {

// Command codes as they travel in word 1 of a request.
enum Command : std::uint16_t {
    CmdSendRam = 1,
    CmdGetRam = 2,
    CmdSendEeprom = 3,
    CmdGetEeprom = 4,
    CmdEcho = 5,
    CmdTeach = 6,
    CmdVersion = 7,
    CmdGetRaw = 8,
    CmdData64 = 9,
    CmdHardware = 10,
    CmdResetMaxMin = 11,
    CmdCalib = 12,
    CmdSaveAutoThd = 13,
    CmdRecord = 18,
    CmdXFlashClear = 101,
    CmdXFlashWrite = 102,
};

// Data word indices of parameter frame 0 and frame 1.
namespace f0 {
enum : int {
    Power = 0,
    Flag = 1,
    Polarity = 2,
    EvalMode = 3,
    EBeg = 4,
    EEnd = 5,
    Setpoint = 6,
    TolUp = 7,
    TolLow = 8,
    Average = 9,
    TrigMode = 10,
    AnaMode = 11,
    OpMode = 12,
    HwMode = 13,
    ThdMode = 14
};
}
namespace f1 {
enum : int {
    ThdFixed = 0,
    ThdAuto = 1,
    OutputMode = 2,
    Filter = 3,
    SlopeLo = 11,
    SlopeHi = 12,
    OffsetLo = 13,
    OffsetHi = 14
};
}

using Words15 = std::array<std::uint16_t, 15>;
using Curve = std::array<std::uint16_t, 256>;

// Power-on contents of the EEPROM parameter frames.
Words15 defaultFrame0();
Words15 defaultFrame1();

// Signal crossings of a threshold between samples whose x lies in [ebeg, eend], interpolated
// linearly onto the sub-pixel axis (sample i stands at i * step). A sample counts as bright when
// it is above the threshold.
std::vector<double> findEdges(
    const Curve &video, const Curve &threshold, int step, int ebeg, int eend);
// Moving average of order 3, 5 or 7 for filter selections 1, 2, 3; any other selection is off.
// The window shrinks at the ends of the line.
Curve applyFilter(const Curve &in, int filter);

struct Measurement
{
    std::uint16_t ledge = 0, redge = 0, mvalue = 0;
    std::uint32_t umValue = 0;
    std::uint16_t setpoint = 0, tol = 0, edcnt = 0;
    std::uint16_t mvstart = 0, mvend = 0, dynpow = 0;
    std::uint16_t anaMax = 0, anaMin = 0;
    std::uint16_t instate = 0, videoMax = 0, helpvar = 0;
    bool inTolerance = false;
};

class Firmware
{
public:
    explicit Firmware(const SimConfig &cfg = {});

    // The answer to one 36-byte request (empty: no answer), at the firmware's current time.
    std::vector<std::uint8_t> handle(const std::uint8_t req[36]);
    std::vector<std::uint8_t> handle(const std::uint8_t req[36], double timeSec);
    void setTime(double timeSec) { now_ = timeSec; }
    double time() const { return now_; }

    // A fresh scan of the line and its evaluation (updates the analog-output extremes).
    Measurement measure();
    Measurement lastMeasurement() const { return last_; }
    std::vector<std::uint8_t> rawFrame(const Measurement &m) const;
    std::vector<std::uint8_t> recorderFrame(const Measurement &m) const;
    // What the sensor sends by itself in output modes 1..4: a recorder frame of a fresh scan.
    std::vector<std::uint8_t> autonomousFrame();
    int outputMode() const; // RAM frame 1 data word 2; values above 4 act as 0

    const ModelInfo &model() const { return *model_; }
    std::uint16_t boardType() const { return pcbtype_; }
    std::string firmwareText() const;
    bool calibrating() const { return calibrating_; }

    Words15 ramFrame(int frame) const { return ram_[frame == 0 ? 0 : 1]; }
    Words15 eepromFrame(int frame) const { return eeprom_[frame == 0 ? 0 : 1]; }
    void setRamFrame(int frame, const Words15 &w) { ram_[frame == 0 ? 0 : 1] = w; }
    void setEepromFrame(int frame, const Words15 &w) { eeprom_[frame == 0 ? 0 : 1] = w; }
    Curve videoSignal() const { return video_; }
    Curve thresholdCurveEE() const { return thdEE_; }
    std::vector<std::uint16_t> xflashPage(int page) const;
    void setObject(double pos, double width);
    void placeObject(double centrePixel, double sizeUm);
    void setNoise(double counts) { cfg_.noise = counts > 0 ? counts : 0.0; }
    void setDrift(bool on) { cfg_.drift = on; }
    const SimConfig &config() const { return cfg_; }
    void setRecordAs19(bool on) { cfg_.recordAs19 = on; }

    static constexpr int kXFlashPages = 16;

private:
    void scan();                // fills rawVideo_ and video_ from the object and RAM settings
    Curve cleanProfile() const; // the uncovered line without noise at the current power
    double objectCentre() const;
    void resetExtremes();

    SimConfig cfg_;
    const ModelInfo *model_;
    std::uint16_t pcbtype_;
    double now_ = 0.0;
    std::mt19937 rng_;
    std::array<Words15, 2> ram_ {};
    std::array<Words15, 2> eeprom_ {};
    Curve thdEE_ {};
    Curve rawVideo_ {}; // before the digital filter
    Curve video_ {};    // as the sensor evaluates and reports it
    bool scanned_ = false;
    Measurement last_ {};
    std::uint16_t anaMax_ = 0, anaMin_ = 0;
    std::uint16_t scanCount_ = 0;
    bool calibrating_ = false;
    std::vector<std::array<std::uint16_t, 256>> xflash_;
};

} // namespace tvsim
