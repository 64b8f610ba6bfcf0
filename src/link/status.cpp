// The status sink and the front end's hooks.
#include "link/status.h"
#include "link/com232.h"

namespace {
StatusSink statusSink = nullptr;
FrontEndHooks frontEnd;

bool has(const std::string &text, const char *part) { return text.find(part) != std::string::npos; }
} // namespace

void SetStatusSink(StatusSink sink) { statusSink = sink; }

void ShowStatus(const std::string &text, int kind)
{
    if (statusSink)
        statusSink(text, kind);
}

// The kind is worked out from the text alone, so the wording put into szStatus decides it.
void ShowStatus() { ShowStatus(szStatus.str(), StatusKindOf(szStatus.str())); }

int StatusKindOf(const std::string &text)
{
    // Failure words go first, so a text holding both sorts counts as an error. Matching is
    // case-sensitive, and the space in "not " keeps "nothing" from matching.
    for (const char *bad : { "Timeout", "error", "Error", "failed", "lost", "not ", "Cannot",
             "Invalid", "No serial", "Unknown" })
        if (has(text, bad))
            return STATUS_ERROR;
    for (const char *good : { "Ok", "OK", "received", "saved", "loaded", "verified", "activated",
             "stopped successfully" })
        if (has(text, good))
            return STATUS_SUCCESS;
    if (has(text, "Latency"))
        return STATUS_WARNING;
    // No listed word was found: "X-FLASH-cleared!" ends here as progress.
    return STATUS_PROGRESS;
}

// The whole set is replaced; a hook left nullptr in it is switched off.
void SetFrontEndHooks(const FrontEndHooks &hooks) { frontEnd = hooks; }
const FrontEndHooks &FrontEnd() { return frontEnd; }
