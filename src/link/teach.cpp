// The teach exchange: the sensor takes the position it measures now as its new setpoint.
#include "link/com232.h"
#include "params/params.h"
#include "platform/rs232.h"

int PushTEACH()
{
    AwaitLateAnswer(); // a late answer to an earlier teach would read as this one's
    parameter[PAR_COMMAND] = CMD_TEACH;
    FlushInQ(com);
    FlushOutQ(com);
    CopyVarsToPP(0);
    rx_flag = 0;
    FillTxBuf(CMD_TEACH, 0, pp);
    nBytesW = ComWrt(com, szWriteBuf, 36);
    ProcessSystemEvents();
    // Shown before the reply is known; a time-out replaces it.
    ShowStatus("New setpoint value teached!");

    // Only the teach answer ends the wait; a measurement frame of a running RUN still on its
    // way is turned away.
    bool lost = false;
    if (WaitForReply(REPLY_FOR_1, &lost)) {
        // Both frames or neither: a read-back that does not come whole says which frame failed.
        return PushGETFrames(RAM);
    }
    if (!lost) // a lost line has its own status text
        ShowStatus("Timeout RS232-Line!", STATUS_ERROR);
    stop_flag = 1;
    return 0;
}
