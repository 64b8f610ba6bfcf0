// The packet pp between frames and the program's variables.
#include "link/com232.h"
#include "params/params.h"

std::uint16_t Ledge, Redge, Mvalue, tol, edcnt, mvstart, mvend;
std::uint32_t umValue;
std::uint16_t dynpow, anaMax, anaMin, instate, videoMax, helpvar;

// Data word i of a parameter frame is this parameter word; parameter[29] is in neither frame.
int FrameWord(std::uint16_t frame, int i)
{
    if (frame == 0)
        return 3 + i;
    return i <= 10 ? 18 + i : 30 + (i - 11);
}

void CopyVarsToPP(std::uint16_t frame)
{
    for (int i = 0; i < 15; ++i)
        pp[i] = parameter[FrameWord(frame, i)];
}

void CopyPPtoVars(std::uint16_t frame)
{
    for (int i = 0; i < 15; ++i)
        parameter[FrameWord(frame, i)] = pp[i];
}

void CopyPPtoRAW36()
{
    Ledge = pp[0];
    Redge = pp[1];
    Mvalue = pp[2];
    umValue = std::uint32_t(pp[3]) | (std::uint32_t(pp[4]) << 16);
    parameter[9] = pp[5];
    NoteSensorWord(9, pp[5]); // the setpoint the sensor holds, also after its own teach button
    tol = pp[6];
    edcnt = pp[7];
    mvstart = pp[8];
    mvend = pp[9];
    dynpow = pp[10];
    anaMax = pp[11];
    anaMin = pp[12];
    instate = pp[13];
    videoMax = pp[14];
    helpvar = pp[15];
}

void CopyPPtoRAW18()
{
    Mvalue = pp[0];
    Ledge = pp[1];
    Redge = pp[2];
    umValue = std::uint32_t(pp[3]) | (std::uint32_t(pp[4]) << 16);
    edcnt = pp[5];
    helpvar = pp[6];
}
