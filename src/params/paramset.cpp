// The parameter set and what the sensor holds of it, without any panel: the words the link
// packs into frames and unpacks from them.
#include "link/com232.h"
#include "params/params.h"

#include <cstring>

std::uint16_t parameter[34];
std::uint16_t sensorWords[34];
bool sensorKnown[34];

const ParamWord paramWords[] = {
    { "POWER", "", 3, false },
    { "FLAG (no control)", "", 4, false },
    { "POLARITY OUTx", "", 5, false },
    { "EVALUATION-MODE", "", 6, false },
    { "E-BEG", "pixel", 7, false },
    { "E-END", "pixel", 8, false },
    { "TEACH-VALUE", "pixel", 9, false },
    { "TOLERANCE-HIGH", "pixel", 10, false },
    { "TOLERANCE-LOW", "pixel", 11, false },
    { "AVERAGE", "scans", 12, false },
    { "TRIGGER-MODE", "", 13, false },
    { "ANALOG-OUT", "", 14, false },
    { "CCD-OPERATION", "", 15, false },
    { "HARDWARE-MODE", "", 16, false },
    { "V-THD-MODE", "", 17, false },
    { "V-THD FIXED", "%", 18, false },
    { "V-THD AUTO", "%", 19, false },
    { "RS-232 OUTPUT-MODE", "", 20, false },
    { "DIGITAL-FILTER", "", 21, false },
    { "RESERVED 1", "", 22, false },
    { "RESERVED 2", "", 23, false },
    { "RESERVED 3", "", 24, false },
    { "RESERVED 4", "", 25, false },
    { "RESERVED 5", "", 26, false },
    { "RESERVED 6", "", 27, false },
    { "RESERVED 7", "", 28, false },
    { "SLOPE", "\xB5m/pixel", 30, true },
    { "OFFSET", "\xB5m", 32, true },
};
const int PARAM_WORDS = int(sizeof paramWords / sizeof paramWords[0]);

std::uint32_t ParamU32(int lowWord)
{
    return std::uint32_t(parameter[lowWord]) | (std::uint32_t(parameter[lowWord + 1]) << 16);
}

void SetParamU32(int lowWord, std::uint32_t value)
{
    parameter[lowWord] = std::uint16_t(value & 0xFFFF);
    parameter[lowWord + 1] = std::uint16_t(value >> 16);
}

void InitLinkDefaults()
{
    static const std::uint16_t defaults[] = {
        500,  // 3 light-source power
        1,    // 4 flag without a control
        1,    // 5 polarity
        1,    // 6 evaluation mode
        1,    // 7 E-BEG
        1024, // 8 E-END
        512,  // 9 setpoint
        100,  // 10 upper tolerance
        100,  // 11 lower tolerance
        1,    // 12 average
        0,    // 13 trigger mode
        0,    // 14 analog-output mode
        0,    // 15 CCD operation mode
        1,    // 16 hardware operation mode
        0,    // 17 video-threshold mode
        40,   // 18 FIXED threshold
        70,   // 19 AUTO threshold
    };
    std::memcpy(&parameter[PAR_POWER], defaults, sizeof defaults);
    SetParamU32(PAR_SLOPE, 1024);
    SetParamU32(PAR_OFFSET, YOFFSET);

    com = START_COM;
    parameter[PAR_SYNC] = 85;
    parameter[PAR_COMMAND] = CMD_SEND_RAM;
    parameter[PAR_ARGUMENT] = 0;

    target = RAM;
    rx_flag = 0;
    graph_flag = 0;
    stop_flag = 1;
    pixB = 1;
    pixE = 1024;
    ccdvirtpixel = 4096;
    pcbtype = 101;
    hwtype = 80;
    ADCMAX = 255;
    HWTYPE = 0;
    for (int i = 0; i < 256; ++i)
        xArray[i] = 4.0 * i;
}

void NoteSensorFrame(std::uint16_t frame, const std::uint16_t *data)
{
    for (int i = 0; i < 15; ++i) {
        const int w = FrameWord(frame, i);
        sensorWords[w] = data[i];
        sensorKnown[w] = true;
    }
}

void NoteSensorWord(int word, std::uint16_t value)
{
    if (word < 0 || word > 33)
        return;
    if (sensorKnown[word] && sensorWords[word] == value)
        return; // every frame carries it; only a change needs the marks redone
    sensorWords[word] = value;
    sensorKnown[word] = true;
    if (FrontEnd().sensorChanged)
        FrontEnd().sensorChanged();
}

void ForgetSensorValues()
{
    std::memset(sensorWords, 0, sizeof sensorWords);
    for (bool &k : sensorKnown)
        k = false;
    if (FrontEnd().sensorChanged)
        FrontEnd().sensorChanged();
}
