// Sensor identification: what is attached, and the graphs and controls set up for it.
#include "link/com232.h"
#include "params/params.h"
#include "platform/rs232.h"

// Sends one hardware request over the serial link and turns the reply into shared globals for the
// sensor's geometry, sample positions, pixel window and ADC range. GetHARDWAREInfo stores the
// reply words, then IdentifiedModel looks up the table row by the stored ccdtype, so a lookup made
// before a successful request works on older values. The result goes to the front end through an
// optional callback. A time-out or a wrong reply leaves these globals as they were.
std::uint16_t ccdtype, ccdmaxpixel, ccdresolution, pcbtype = 101, ccdvirtpixel = 4096;
std::uint16_t ccdsubpixel, ccdpixB, ccdpixE, softversion, hwtype = 80, adcmax;
std::uint16_t pixB = 1, pixE = 1024, ADCMAX = 255, HWTYPE = 0;
double xArray[256];

namespace {

// One row per known model; a row applies only when the reported hardware type matches.
const SensorModel modelRows[] = {
    { 1, 80,
        { "-------- T-VEX-MR-M1 --------", "4096 subpixel - pixel-pitch = 1.95\xB5m",
            "working range = 7.9 mm", "resolution    = +/- 2 \xB5m" },
        "HIGH CCD-GAIN", "LOW CCD-GAIN", 0, 0, 1 },
    { 4, 60,
        { "-------- T-VEX-MR-M6 --------", "2048-subpixel;  3.125\xB5m pixel-pitch",
            "working range = 6.4 mm", "resolution    = +/- 3 \xB5m" },
        nullptr, nullptr, 1, 1, 3 },
    { 101, 20160,
        { "-------- T-VEX-MR-M2 --------", "1024 subpixel - pixel-pitch = 15.875\xB5m",
            "working range = 16.2 mm", "resolution    = +/- 16 \xB5m" },
        "DIGITAL-COMPARATION-MODE", "ANALOG-DIGITAL-CONV.-MODE", 0, 1, 3 },
    { 102, 500,
        { "-------- T-VEX-MR-M3 --------", "1536 subpixel - pixel-pitch = 15.875\xB5m",
            "working range = 48.8 mm", "resolution    = +/- 16 \xB5m" },
        "DIGITAL-COMPARATION-MODE", "ANALOG-DIGITAL-CONV.-MODE", 0, 0, 1 },
    { 103, 750,
        { "-------- T-VEX-MR-M4 --------", "3072 subpixel - pixel-pitch = 15.875\xB5m",
            "working range = 74.9 mm", "resolution    = +/- 16 \xB5m" },
        "DIGITAL-COMPARATION-MODE", "ANALOG-DIGITAL-CONV.-MODE", 0, 0, 1 },
    { 104, 750,
        { "-------- T-VEX-MR-M5 --------", "6144 subpixel - pixel-pitch = 15.875\xB5m",
            "working range = 97.5 mm", "resolution    = +/- 16 \xB5m" },
        "DIGITAL-COMPARATION-MODE", "ANALOG-DIGITAL-CONV.-MODE", 0, 0, 1 },
};

// Sub-pixels between two of the 256 video samples; 0 for a line length we do not know.
int sampleStep(std::uint16_t virtPixel)
{
    static const struct
    {
        std::uint16_t virtPixel;
        int step;
    } steps[] = {
        { 256, 1 },
        { 512, 2 },
        { 768, 3 },
        { 1024, 4 },
        { 1180, 5 },
        { 1280, 5 },
        { 1536, 6 },
        { 2048, 8 },
        { 2360, 10 },
        { 2560, 10 },
        { 3072, 12 },
        { 4096, 16 },
        { 4720, 18 },
        { 5120, 18 },
        { 6144, 24 },
        { 8192, 32 },
        { 16384, 32 },
    };
    for (const auto &s : steps)
        if (s.virtPixel == virtPixel)
            return s.step;
    return 0;
}

} // namespace

int GetHARDWAREInfo()
{
    // Has to come before the request: a late reply to an earlier hardware request carries the same
    // command code and would pass as the answer to this one.
    AwaitLateAnswer();
    parameter[PAR_COMMAND] = CMD_HARDWARE;
    parameter[PAR_ARGUMENT] = 0;
    // WaitForReply and the receive notification read the expected command from word 1 of
    // szWriteBuf, so the buffer is filled before anything is sent.
    FillTxBuf(CMD_HARDWARE, 0, pp);
    FlushOutQ(com);
    FlushInQ(com);
    // Cleared before the write, because the answer may arrive while the write is still being
    // followed up; a flag left set would end the wait at once.
    rx_flag = 0;
    nBytesW = ComWrt(com, szWriteBuf, 36);
    if (!WaitForReply(REPLY_ANY)) {
        szStatus = "Timeout-RS-232...";
        return 0;
    }
    // Only the hardware reply (command word 10) is taken; anything else leaves the geometry the
    // program has.
    if (!IsAnswerTo(CMD_HARDWARE, szReadBuf)) {
        // REPLY_ANY returns on the first frame, whose words are already in pp; this puts back the
        // earlier pp and notes the command word for LastReplyFault.
        TurnAwayReply();
        return 0;
    }

    // Read from szReadBuf and not from pp, since a normal reply's word 2 is never copied to pp.
    ccdtype = GetWord(szReadBuf, 2);
    ccdmaxpixel = GetWord(szReadBuf, 3);
    ccdresolution = GetWord(szReadBuf, 4);
    pcbtype = GetWord(szReadBuf, 5);
    ccdvirtpixel = GetWord(szReadBuf, 6);
    ccdsubpixel = GetWord(szReadBuf, 7);
    ccdpixB = GetWord(szReadBuf, 8);
    ccdpixE = GetWord(szReadBuf, 9);
    softversion = GetWord(szReadBuf, 10);
    hwtype = GetWord(szReadBuf, 11);
    adcmax = GetWord(szReadBuf, 12);

    // Kept for the callback, because an unlisted line length is replaced by 1024 below.
    const std::uint16_t reported = ccdvirtpixel;
    int step = sampleStep(ccdvirtpixel);
    if (step == 0) {
        step = 4;
        ccdvirtpixel = 1024;
    }
    // With 4096 sub-pixels the step is 16, so the positions run from 0 to 4080.
    for (int i = 0; i < 256; ++i)
        xArray[i] = double(i * step);

    const SensorModel *row = IdentifiedModel();
    if (!row) {
        pixB = 1;
        pixE = 1024;
        ADCMAX = 1024;
        if (FrontEnd().identified)
            FrontEnd().identified(nullptr, false, reported);
        return 1;
    }

    // A known ccdtype with another hwtype still counts as identified, but HWTYPE then keeps its
    // earlier value.
    const bool applied = hwtype == row->hwtype;
    if (applied)
        HWTYPE = row->hwIndex;

    if (ccdtype == 1 || ccdtype == 4) {
        // An earlier identification may have set HWTYPE for a board whose type did not match.
        if (HWTYPE == 1 || HWTYPE == 3) {
            pixB = 1;
            pixE = ccdvirtpixel;
        }
        // The fallback differs by type: a reported 512 gives 256 for type 1 and 1024 for type 4.
        if (ccdtype == 1)
            ADCMAX = adcmax == 1024 ? 1024 : 256;
        else
            ADCMAX = adcmax == 256 ? 256 : 1024;
    } else {
        if (applied) {
            pixB = 1;
            pixE = ccdvirtpixel;
        }
        ADCMAX = adcmax == 256 ? 256 : 1024;
    }
    if (FrontEnd().identified)
        FrontEnd().identified(row, applied, reported);
    return 1;
}

const SensorModel *IdentifiedModel()
{
    for (const SensorModel &r : modelRows)
        if (r.ccdtype == ccdtype)
            return &r;
    return nullptr;
}

std::string ModelName(const SensorModel *model)
{
    if (!model)
        return "unknown";
    std::string name = model->lines[0];
    // Trims only the ends, so the dashes inside "T-VEX-MR-M1" survive.
    const std::size_t b = name.find_first_not_of("- "), e = name.find_last_not_of("- ");
    return b == std::string::npos ? name : name.substr(b, e - b + 1);
}
