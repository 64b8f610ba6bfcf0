// What the core reports and tells its front end: every status text goes through the sink the
// front end installs (the window shows it on PA_STATUS, the command line prints it), and the
// few moments a front end shows more than a text (the parameter set read, a sensor identified)
// reach it through hooks. Without a sink or a hook nothing is shown.
#pragma once

#include "platform/rs232.h"

#include <cstdint>
#include <string>

enum StatusKind {
    STATUS_PROGRESS, // an exchange under way ("Waiting for parameter-frame ...")
    STATUS_SUCCESS,  // an exchange done ("Parameter-frame received! - Line Ok!")
    STATUS_WARNING,  // done, but something the user should see
    STATUS_ERROR,    // a time-out, a refusal, a lost line, a file not written
};

using StatusSink = void (*)(const std::string &text, int kind);
void SetStatusSink(StatusSink sink); // nullptr: texts go nowhere

// A status text to the front end; szStatus is left alone.
void ShowStatus(const std::string &text, int kind = STATUS_PROGRESS);
void ShowStatus(); // shows szStatus, with the kind its text tells (StatusKindOf)
// The kind of a status text the core sets without saying: its time-outs and errors.
int StatusKindOf(const std::string &text);

// One row of the known models: the identification texts and how the window's controls follow.
struct SensorModel
{
    std::uint16_t ccdtype;
    std::uint16_t hwtype;
    const char *lines[4];
    const char *onText; // nullptr: the CCD-OPERATION switch keeps its texts
    const char *offText;
    int opmodeDimmed;
    int hardwareDimmed;
    std::uint16_t hwIndex;
};

struct FrontEndHooks
{
    // Both parameter frames of a GET have been asked for (frame 1 done, even when it timed out).
    void (*parametersRead)() = nullptr;
    // What is known of the sensor's words changed (a word reported, another sensor).
    void (*sensorChanged)() = nullptr;
    // The hardware reply was taken: the model's row (nullptr for an unknown model), whether its
    // hardware type matched so that the row applies, and the line length the sensor reported
    // (before an unknown one was taken as 1024).
    void (*identified)(const SensorModel *model, bool applied, std::uint16_t virtPixel) = nullptr;
    // Start-up has read the stored threshold curve into thdArrayEE.
    void (*thresholdRead)() = nullptr;
    // The port in use went away (its status text is shown): what shows live values says so.
    void (*lineLost)() = nullptr;
    // A lost port's adapter is back (under this port number); nullptr: nobody waits for it.
    ComReturnHandler comReturned = nullptr;
};
void SetFrontEndHooks(const FrontEndHooks &hooks);
const FrontEndHooks &FrontEnd();
