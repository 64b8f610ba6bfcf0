/*
 * Simulates the inside of a line-camera sensor: a 36-byte request goes in, and reply bytes or an
 * empty vector come out. handle() decodes the request and acts on the two parameter frames in RAM
 * and EEPROM, the taught threshold curve and the flash pages. Commands that measure go through
 * measure(), which calls scan() to compute a 256-point brightness curve from the configured
 * object, finds where it crosses the threshold and derives the value, tolerance outputs and
 * running extremes. Parameters are read from RAM at each scan, so a changed frame acts on the next
 * measurement.
 */
#include "firmware.h"

#include "frames.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace tvsim {

namespace {

// ccdmaxpixel and ccdresolution are only reported; the program stores them and uses neither.
// ccdresolution carries the +/- resolution in micrometres of the model's data sheet line.
const ModelInfo kModels[] = {
    // name  ccdtype max  res pcb  virt  sub   pixB pixE  hwtype adcmax FS   step
    { "M1", 1, 4096, 2, 1, 4096, 4096, 1, 4096, 80, 1024, 1024, 16 },
    { "M2", 101, 1024, 16, 101, 1024, 1024, 1, 1024, 20160, 256, 256, 4 },
    { "M3", 102, 3072, 16, 101, 1536, 1536, 1, 1536, 500, 256, 256, 6 },
    { "M4", 103, 4720, 16, 101, 3072, 3072, 1, 3072, 750, 256, 256, 12 },
    { "M5", 104, 6144, 16, 101, 6144, 6144, 1, 6144, 750, 256, 256, 24 },
    { "M6", 4, 2048, 3, 1, 2048, 2048, 1, 2048, 60, 1024, 1024, 8 },
    { "unknown", 7, 1024, 0, 101, 1024, 1024, 1, 1024, 0, 1024, 1024, 4 },
};

// Saturates instead of wrapping: -5 becomes 0 and 70000 becomes 65535.
std::uint16_t clampU16(long long v)
{
    return static_cast<std::uint16_t>(std::clamp<long long>(v, 0, 0xFFFF));
}

// Joins two neighbouring parameter words, the low word first, so lo must be at most 13.
std::uint32_t word32(const Words15 &w, int lo)
{
    return static_cast<std::uint32_t>(w[lo]) | (static_cast<std::uint32_t>(w[lo + 1]) << 16);
}

// Brightness of the uncovered line centre; full power drives the line into saturation.
double lightLevel(const ModelInfo &m, double power, std::uint16_t opMode)
{
    // At power 500 the factor is 0.2 + 0.45 = 0.65, so a full scale of 1024 gives about 666. At
    // 1000 it is 1.1, above full scale, and callers must clamp the samples.
    double level = m.fullScale * (0.2 + 0.9 * power / 1000.0);
    // Operating mode 1 raises the gain only for CCD type 1. For types above 100 the same value
    // selects the comparator mode in scan().
    if (m.ccdtype == 1 && opMode == 1)
        level *= 1.5; // high CCD gain
    return level;
}

} // namespace

// The enumerator value is the index into kModels, so the table must keep the order of Model. A
// negative value turns into a huge size_t and, like one past the end, falls back to the last row.
const ModelInfo &modelInfo(Model m)
{
    const auto i = static_cast<std::size_t>(m);
    return kModels[i < std::size(kModels) ? i : std::size(kModels) - 1];
}

// Matches the whole name regardless of case. On failure *out stays untouched; out may be null when
// only the check is wanted.
bool parseModel(const std::string &text, Model *out)
{
    std::string t;
    for (char c : text)
        t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    static const struct
    {
        const char *name;
        Model m;
    } names[] = {
        { "m1", Model::M1 },
        { "m2", Model::M2 },
        { "m3", Model::M3 },
        { "m4", Model::M4 },
        { "m5", Model::M5 },
        { "m6", Model::M6 },
        { "unknown", Model::Unknown },
    };
    for (const auto &n : names) {
        if (t == n.name) {
            if (out)
                *out = n.m;
            return true;
        }
    }
    return false;
}

Words15 defaultFrame0()
{
    // power, flag, polarity, evaluation mode, E-BEG, E-END, setpoint, upper and lower
    // tolerance, average, trigger mode, analog mode, CCD mode, hardware mode, threshold mode
    return { 500, 1, 1, 1, 1, 1024, 512, 100, 100, 1, 0, 0, 0, 1, 0 };
}

Words15 defaultFrame1()
{
    // fixed and AUTO threshold, output mode, filter, 7 reserved, slope (1.0), offset (0 um)
    return { 40, 70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1024, 0, 32767, 0 };
}

std::vector<double> findEdges(
    const Curve &video, const Curve &threshold, int step, int ebeg, int eend)
{
    std::vector<double> edges;
    if (step < 1)
        step = 1;
    // The start rounds up and the end rounds down, so only samples inside the window count: 1 to
    // 1024 at step 16 gives samples 1 to 64. The cap of 255 keeps the index inside the curve.
    int first = (std::max(ebeg, 0) + step - 1) / step;
    int last = std::min(eend / step, 255);
    if (eend < 0)
        return edges;
    // Starts one past first because each step looks back at i - 1, which must lie in the window
    // too.
    for (int i = first + 1; i <= last; ++i) {
        const double d0 = static_cast<double>(video[i - 1]) - threshold[i - 1];
        const double d1 = static_cast<double>(video[i]) - threshold[i];
        if ((d0 > 0) == (d1 > 0))
            continue;
        // Signs differ, so d0 - d1 is never zero.
        const double t = d0 / (d0 - d1);
        edges.push_back((i - 1 + t) * step);
    }
    return edges;
}

// Moving average with the filter value as radius, so 1 to 3 average 3, 5 or 7 samples; other
// values return the curve unchanged. The window shrinks at the ends: sample 0 with filter 3 is the
// mean of samples 0 to 3, divided by 4.
Curve applyFilter(const Curve &in, int filter)
{
    if (filter < 1 || filter > 3)
        return in;
    Curve out {};
    for (int i = 0; i < 256; ++i) {
        const int lo = std::max(0, i - filter), hi = std::min(255, i + filter);
        unsigned sum = 0;
        for (int k = lo; k <= hi; ++k)
            sum += in[k];
        out[i] = static_cast<std::uint16_t>(sum / static_cast<unsigned>(hi - lo + 1));
    }
    return out;
}

Firmware::Firmware(const SimConfig &cfg)
    : cfg_(cfg)
    , model_(&modelInfo(cfg.model))
    , rng_(cfg.seed)
{
    // A negative board type means the model's own value.
    pcbtype_ = cfg.boardType >= 0 ? clampU16(cfg.boardType) : model_->pcbtype;
    cfg_.objectWidth = std::max(cfg_.objectWidth, 0.0);
    eeprom_ = { defaultFrame0(), defaultFrame1() };
    // RAM must be filled before cleanProfile(), which reads the power and operating mode from it.
    ram_ = eeprom_;
    // As delivered: a curve taught on the uncovered line at the default AUTO percentage.
    const Curve clean = cleanProfile();
    for (int i = 0; i < 256; ++i)
        thdEE_[i] = static_cast<std::uint16_t>(clean[i] * ram_[1][f1::ThdAuto] / 100u);
    resetExtremes();
    std::array<std::uint16_t, 256> erased;
    erased.fill(0xFFFF);
    xflash_.assign(kXFlashPages, erased);
}

// Starts the maximum low and the minimum high, so the first value strictly between them replaces
// both.
void Firmware::resetExtremes()
{
    anaMax_ = 1;
    anaMin_ = static_cast<std::uint16_t>(model_->ccdvirtpixel - 1);
}

// Position as a fraction of the line. Drift swings it by 0.08 either way over 12 seconds, so 3
// seconds into a period it stands 0.08 above objectPos.
double Firmware::objectCentre() const
{
    double c = cfg_.objectPos;
    if (cfg_.drift)
        c += 0.08 * std::sin(2.0 * std::numbers::pi * now_ / 12.0);
    return c;
}

void Firmware::setObject(double pos, double width)
{
    cfg_.objectPos = pos;
    cfg_.objectWidth = std::max(width, 0.0);
}

// The bare line without object, noise or dark level. Brightness falls off as a parabola to 75 % at
// the ends: a centre of 666 gives 499 at sample 0.
Curve Firmware::cleanProfile() const
{
    const ModelInfo &m = *model_;
    const double n = m.ccdvirtpixel;
    const double power = std::min<int>(ram_[0][f0::Power], 1000);
    double level = lightLevel(m, power, ram_[0][f0::OpMode]);
    Curve out {};
    for (int i = 0; i < 256; ++i) {
        const double u = (i * m.step - n / 2) / (n / 2);
        const double v = level * (1.0 - 0.25 * u * u);
        out[i] = static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, m.fullScale - 1L));
    }
    return out;
}

// Fills rawVideo_ before any filtering, then derives video_ from it. CmdSaveAutoThd relies on the
// raw curve to apply a filter of its own.
void Firmware::scan()
{
    const ModelInfo &m = *model_;
    const double n = m.ccdvirtpixel;
    const double fs = m.fullScale;
    const double power = std::min<int>(ram_[0][f0::Power], 1000);
    const double level = lightLevel(m, power, ram_[0][f0::OpMode]);
    const double dark = 0.04 * fs;
    const double c = objectCentre() * n, w = cfg_.objectWidth * n;
    const double left = c - w / 2, right = c + w / 2;
    const double soft = 0.6 * m.step; // edge blur in sub-pixels
    // The lower limit of 1 keeps an average of 0 from dividing by zero below. Averaging is
    // modelled by less noise, not by repeated scans: 4 scans halve sigma.
    const int scans = std::clamp<int>(ram_[0][f0::Average], 1, 256);
    const double sigma = cfg_.noise > 0 ? cfg_.noise / std::sqrt(double(scans)) : 0.0;
    // The distribution requires a positive deviation, so 1.0 stands in when there is no noise; it
    // is then never drawn from.
    std::normal_distribution<double> gauss(0.0, sigma > 0 ? sigma : 1.0);
    auto sig = [](double z) { return 1.0 / (1.0 + std::exp(-z)); };
    for (int i = 0; i < 256; ++i) {
        const double x = double(i) * m.step;
        const double u = (x - n / 2) / (n / 2);
        const double bright = level * (1.0 - 0.25 * u * u);
        // The product of a rising and a falling sigmoid is near 1 inside a wide object, about 0.5
        // at each border and near 0 outside. Zero width must skip it, as the product would still
        // leave a dip of 0.25 at the centre.
        const double shadow = w > 0 ? sig((x - left) / soft) * sig((right - x) / soft) : 0.0;
        double v = dark + (bright - dark) * (1.0 - shadow);
        if (sigma > 0)
            v += gauss(rng_);
        rawVideo_[i] = static_cast<std::uint16_t>(std::clamp(std::lround(v), 0L, long(fs) - 1));
    }
    video_ = applyFilter(rawVideo_, ram_[1][f1::Filter]);
    // Comes after the filter, so averaging cannot bring back intermediate levels.
    if (m.ccdtype > 100 && ram_[0][f0::OpMode] == 1) {
        // Digital comparator mode: the line reads out as two levels only.
        const unsigned level = m.fullScale * ram_[1][f1::ThdFixed] / 100u;
        for (auto &v : video_)
            v = v > level ? static_cast<std::uint16_t>(m.fullScale - 1) : 0;
    }
    scanned_ = true;
    ++scanCount_;
}

// Takes a new scan and evaluates it with the current RAM frames. It also moves the running
// extremes and the scan count, so each call changes state.
Measurement Firmware::measure()
{
    scan();
    const ModelInfo &m = *model_;
    const Words15 &r0 = ram_[0];
    const Words15 &r1 = ram_[1];
    const bool comparator = m.ccdtype > 100 && r0[f0::OpMode] == 1;
    Curve thd;
    // In comparator mode the video holds only 0 and full scale minus 1, so the fixed level is used
    // even when the taught curve is selected.
    if (r0[f0::ThdMode] != 0 && !comparator) {
        thd = thdEE_;
    } else {
        const unsigned level = m.fullScale * r1[f1::ThdFixed] / 100u;
        thd.fill(clampU16(level));
    }
    const std::vector<double> edges = findEdges(video_, thd, m.step, r0[f0::EBeg], r0[f0::EEnd]);

    Measurement r;
    // Positions are kept from 1 to the line length, so a found edge never reports 0.
    auto pos = [&](double x) {
        return static_cast<std::uint16_t>(std::clamp<long>(std::lround(x), 1, m.ccdvirtpixel));
    };
    const std::size_t n = edges.size();
    r.edcnt = clampU16(static_cast<long long>(n));
    if (n > 0) {
        r.ledge = pos(edges.front());
        r.redge = pos(edges.back());
    }
    // While calibration is on, the value is the distance between the outermost edges, whatever
    // mode the frame asks for.
    const int mode = calibrating_ ? 2 : r0[f0::EvalMode];
    if (n > 0) {
        switch (mode) {
        case 0:
            r.mvalue = r.ledge;
            break;
        case 1:
            r.mvalue = r.redge;
            break;
        case 2:
            r.mvalue = clampU16(std::lround(edges.back() - edges.front()));
            break;
        // The gap between the second and third edge, as between two objects; with fewer than three
        // edges the value is 0.
        case 4:
            r.mvalue = n >= 3 ? clampU16(std::lround(edges[2] - edges[1])) : 0;
            break;
        default:
            r.mvalue = pos((edges.front() + edges.back()) / 2);
            break;
        }
    }
    // The slope is in 1/1024 and the offset is biased by 32767. A value of 100 with slope 2048 and
    // offset 32777 gives 200 + 10 = 210. The 64-bit signed sum lets a negative result reach the
    // clamp, which makes it 0.
    const long long um = static_cast<long long>(r.mvalue) * word32(r1, f1::SlopeLo) / 1024
        + (static_cast<long long>(word32(r1, f1::OffsetLo)) - 32767);
    r.umValue = static_cast<std::uint32_t>(std::clamp<long long>(um, 0, 0xFFFFFFFFLL));

    const int hw = r0[f0::HwMode];
    const bool pot = hw == 1 || hw == 3;
    const int up = pot ? kPotTolerance : r0[f0::TolUp];
    const int low = pot ? kPotTolerance : r0[f0::TolLow];
    r.setpoint = r0[f0::Setpoint];
    r.tol = pot ? kPotTolerance : r0[f0::TolUp];
    // Signed ints let sp - low go below zero without wrapping. The limits themselves are in
    // tolerance: setpoint 512 with 100 upwards accepts 612 and rejects 613.
    const int mv = r.mvalue, sp = r.setpoint;
    const bool above = mv > sp + up, below = mv < sp - low;
    r.inTolerance = !above && !below;
    unsigned outs = (r.inTolerance ? 1u : 0u) | (above ? 2u : 0u) | (below ? 4u : 0u);
    if (r0[f0::Polarity] == 0)
        outs ^= 7u; // outputs active low
    r.instate = static_cast<std::uint16_t>(outs);

    // A scan without edges must not pull the minimum down to a value that measures nothing.
    if (n > 0) {
        anaMax_ = std::max(anaMax_, r.mvalue);
        anaMin_ = std::min(anaMin_, r.mvalue);
    }
    r.anaMax = anaMax_;
    r.anaMin = anaMin_;
    r.dynpow = static_cast<std::uint16_t>(std::min<int>(r0[f0::Power], 1000));
    r.videoMax = *std::max_element(video_.begin(), video_.end());
    r.helpvar = scanCount_;

    // Shadow depth at both ends of the evaluation window: tells which side a lone edge covers.
    const int iFirst = (std::max<int>(r0[f0::EBeg], 0) + m.step - 1) / m.step;
    const int iLast = std::min<int>(r0[f0::EEnd] / m.step, 255);
    // Also guards the array: iLast is at most 255, so a window starting beyond the curve skips
    // both reads.
    if (iFirst <= iLast) {
        r.mvstart = clampU16(m.fullScale - 1 - video_[iFirst]);
        r.mvend = clampU16(m.fullScale - 1 - video_[iLast]);
    }
    last_ = r;
    return r;
}

// The 32-bit micrometre value travels as two words, the low one first.
std::vector<std::uint8_t> Firmware::rawFrame(const Measurement &m) const
{
    return makeReply(CmdGetRaw,
        { m.ledge, m.redge, m.mvalue, static_cast<std::uint16_t>(m.umValue & 0xFFFF),
            static_cast<std::uint16_t>(m.umValue >> 16), m.setpoint, m.tol, m.edcnt, m.mvstart,
            m.mvend, m.dynpow, m.anaMax, m.anaMin, m.instate, m.videoMax, m.helpvar });
}

// recordAs19 changes only the code in the reply; the payload stays the same, padded with zeros to
// 16 words.
std::vector<std::uint8_t> Firmware::recorderFrame(const Measurement &m) const
{
    return makeReply(cfg_.recordAs19 ? 19 : CmdRecord,
        { m.mvalue, m.ledge, m.redge, static_cast<std::uint16_t>(m.umValue & 0xFFFF),
            static_cast<std::uint16_t>(m.umValue >> 16), m.edcnt, m.helpvar, 0, 0, 0, 0, 0, 0, 0, 0,
            0 });
}

std::vector<std::uint8_t> Firmware::autonomousFrame() { return recorderFrame(measure()); }

// Values above 4 act as mode 0, while the RAM word itself keeps what was sent.
int Firmware::outputMode() const
{
    const int mode = ram_[1][f1::OutputMode];
    return mode <= 4 ? mode : 0;
}

std::string Firmware::firmwareText() const
{
    // The version is stored times 100: 205 prints as 2.05.
    const int v = std::clamp(cfg_.softVersion, 0, 65535);
    char buf[48];
    if (cfg_.model == Model::Unknown)
        std::snprintf(buf, sizeof buf, "T-VEX-MR Firmware-Version %d.%02d", v / 100, v % 100);
    else
        std::snprintf(buf, sizeof buf, "T-VEX-MR-%s Firmware-Version %d.%02d", model_->name,
            v / 100, v % 100);
    std::string s = buf;
    // CmdVersion may spend two bytes per character in a 72-byte reply, so 36 characters are the
    // most that fit.
    if (s.size() > 36)
        s.resize(36);
    return s;
}

// A page outside the range reads like an erased one.
std::vector<std::uint16_t> Firmware::xflashPage(int page) const
{
    if (page < 0 || page >= kXFlashPages)
        return std::vector<std::uint16_t>(256, 0xFFFF);
    return { xflash_[page].begin(), xflash_[page].end() };
}

std::vector<std::uint8_t> Firmware::handle(const std::uint8_t req[36], double timeSec)
{
    // Set before the command runs, since objectCentre() takes the drift from it; later scans keep
    // this time until the next timed call.
    now_ = timeSec;
    return handle(req);
}

// The request is 18 words: sync, command, argument and 15 data words. An empty result means there
// is no reply, which is normal for the two send commands.
std::vector<std::uint8_t> Firmware::handle(const std::uint8_t req[36])
{
    if (wordAt(req, 0) != kRequestSync)
        return {};
    const std::uint16_t cmd = wordAt(req, 1);
    const std::uint16_t arg = wordAt(req, 2);
    Words15 data;
    for (int i = 0; i < 15; ++i)
        data[i] = wordAt(req, 3 + i);
    // Any argument other than 0 selects frame 1.
    const int frame = arg == 0 ? 0 : 1;

    switch (cmd) {
    case CmdSendRam:
        ram_[frame] = data;
        return {};
    case CmdSendEeprom:
        // Written to both stores, so the new values act at once; CmdSendRam leaves the EEPROM copy
        // as it was.
        eeprom_[frame] = data;
        ram_[frame] = data;
        return {};
    case CmdGetRam:
        return makeNormalReply(cmd, ram_[frame]);
    case CmdGetEeprom:
        return makeNormalReply(cmd, eeprom_[frame]);
    case CmdEcho:
        return makeNormalReply(cmd, data);
    case CmdTeach: {
        // Always replaces frame 0, whatever the argument, and before measuring, so the scan uses
        // the new parameters. Without an edge the setpoint sent in the request stays. EEPROM is
        // not touched.
        ram_[0] = data;
        const Measurement m = measure();
        if (m.edcnt > 0)
            ram_[0][f0::Setpoint] = m.mvalue;
        return makeNormalReply(cmd, ram_[0]);
    }
    case CmdVersion: {
        const std::string text = firmwareText();
        std::vector<std::uint8_t> out(72, 0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<std::uint8_t>(text[i]);
            if (pcbtype_ == 0)
                out[2 * i + 1] = c; // one character in the low byte of each word
            else
                out[i] = c;
        }
        return out;
    }
    case CmdGetRaw:
        return rawFrame(measure());
    case CmdData64: {
        // Scans only if there was none yet, so blocks read one after another at 0, 64, 128 and 192
        // belong to the same picture.
        if (!scanned_)
            scan();
        const Curve &src = data[0] == 0 ? video_ : thdEE_;
        std::vector<std::uint8_t> out(128, 0);
        for (unsigned i = 0; i < 64; ++i) {
            // Words past the curve are sent as 0: argument 224 yields 32 samples and 32 zeros.
            const unsigned idx = arg + i;
            putWord(out.data(), i, idx < 256 ? src[idx] : 0);
        }
        return out;
    }
    case CmdHardware: {
        const ModelInfo &m = *model_;
        return makeReply(CmdHardware,
            { m.ccdtype, m.ccdmaxpixel, m.ccdresolution, pcbtype_, m.ccdvirtpixel, m.ccdsubpixel,
                m.ccdpixB, m.ccdpixE, clampU16(cfg_.softVersion),
                cfg_.hwType >= 0 ? clampU16(cfg_.hwType) : m.hwtype, m.adcmax, 0, 0, 0, 0, 0 });
    }
    case CmdResetMaxMin: {
        resetExtremes();
        Words15 w {};
        w[0] = anaMax_;
        w[1] = anaMin_;
        return makeNormalReply(cmd, w);
    }
    case CmdCalib: {
        // 1 starts calibration, 0 ends it, and 2 stores slope and offset in RAM without changing
        // the calibration state. Other arguments only read the values back.
        if (arg == 1) {
            calibrating_ = true;
        } else if (arg == 2) {
            ram_[1][f1::SlopeLo] = data[0];
            ram_[1][f1::SlopeHi] = 0;
            ram_[1][f1::OffsetLo] = data[1];
            ram_[1][f1::OffsetHi] = 0;
        } else if (arg == 0) {
            calibrating_ = false;
        }
        Words15 w {};
        w[0] = ram_[1][f1::SlopeLo];
        w[1] = ram_[1][f1::OffsetLo];
        return makeNormalReply(cmd, w);
    }
    case CmdSaveAutoThd: {
        scan();
        // The argument is the percentage and data[0] the filter: a sample of 500 at 70 becomes
        // 350. Whatever object is on the line during this scan becomes part of the curve.
        const Curve filtered = applyFilter(rawVideo_, data[0]);
        for (int i = 0; i < 256; ++i)
            thdEE_[i] = clampU16(static_cast<long long>(filtered[i]) * arg / 100);
        Words15 w {};
        w[0] = arg;
        w[1] = data[0];
        return makeNormalReply(cmd, w);
    }
    case CmdRecord:
        return recorderFrame(measure());
    case CmdXFlashClear: {
        // All 15 words must carry the pattern; one mismatch erases nothing and gives no reply.
        for (std::uint16_t v : data) {
            if (v != kXFlashErasePattern)
                return {};
        }
        for (auto &page : xflash_)
            page.fill(0xFFFF);
        return makeNormalReply(cmd, {});
    }
    case CmdXFlashWrite: {
        const std::uint16_t page = data[0];
        // Stores eight words from offset arg and drops those past the page end, so offset 250
        // keeps six. A page out of range stores nothing but is still acknowledged.
        if (page < kXFlashPages) {
            for (unsigned k = 0; k < 8; ++k) {
                if (arg + k < 256)
                    xflash_[page][arg + k] = data[1 + k];
            }
        }
        Words15 w {};
        w[0] = arg;
        w[1] = page;
        return makeNormalReply(cmd, w);
    }
    default:
        return {}; // codes the program never sends
    }
}

} // namespace tvsim
