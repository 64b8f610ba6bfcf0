// Replay of a recorder file: its samples one at a time in the roll graph and the value
// displays, stepped or played, without the sensor. The roll graph shows the hundred samples up
// to the one shown, as RUN would have drawn them, judged by the tolerance band of the
// parameters now in the program. Nothing goes to the line, and the measurement values of the
// last frame stay as they are: TEACH and the calibration never see a replayed sample.
#include "link/com232.h"
#include "params/params.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "recorder/recorder.h"
#include "views/views.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

int pReplay = 0;
int replay_flag = 0;

namespace {

RecFileContent replayFile;
std::string replayName;
int replayPos = 0;      // the sample shown, from 0
bool playing = false;   // PLAY is on
int playSerial = 0;     // tells a play tick of an earlier PLAY from the current one
double savedShown[600]; // the roll graph's picture before the replay, and its y range
int savedYmin = 0, savedYmax = 0;
bool videoWasShown = false;

const int replayButtons[] = { REPLAY_NUMSample, REPLAY_BTNFirst, REPLAY_BTNBack, REPLAY_TOGGPlay,
    REPLAY_BTNNext, REPLAY_BTNLast, REPLAY_BTNClose, REPLAY_BTNExport };

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void dimReplayButtons(bool dim)
{
    for (int c : replayButtons)
        SetCtrlAttribute(pReplay, c, ATTR_DIMMED, dim ? 1 : 0);
}

// A loop that uses the line (RUN, VIDEO, a recording, a transfer) has the displays, or a
// calibration step follows the measurement into its readouts.
bool Busy(std::string *why)
{
    if (stop_flag == 0 || ProcessingSystemEvents() > 0) {
        *why = "Replay: not while RUN, VIDEO, a recording or a transfer runs";
        return true;
    }
    int step1 = 0, step2 = 0;
    GetCtrlVal(pCalib, CALIB_CheckStep1, &step1);
    GetCtrlVal(pCalib, CALIB_CheckStep2, &step2);
    if (step1 || step2) {
        *why = "Replay: not during a calibration step";
        return true;
    }
    return false;
}

void stopPlaying()
{
    playing = false;
    ++playSerial;
    SetCtrlVal(pReplay, REPLAY_TOGGPlay, 0);
}

void showSample()
{
    const RecSample &s = replayFile.rows[std::size_t(replayPos)];
    // The graph the samples are drawn in, as RUN shows it.
    SetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_SAMPLEGRAPH, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_TOGGButtonRaw, ATTR_VISIBLE, 0);
    SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 1);
    SetCtrlAttribute(pPA, PA_TOGGButtonZoom, ATTR_VISIBLE, 1);

    // The hundred samples up to this one, as the roll buffer would hold them. The file keeps
    // no analog extremes: traces 5 and 6 follow M-VALUE, as in analog-output modes 0 and 1.
    int U = 0, L = 0, upper = 0, lower = 0;
    ToleranceHalfWidths(parameter[16], tol, parameter[10], parameter[11], &U, &L);
    ToleranceLines(parameter[9], U, L, ccdvirtpixel, &upper, &lower);
    double buffer[600] = {};
    for (int k = 0; k < 100; ++k) {
        const int i = replayPos - 99 + k;
        if (i < 0)
            continue;
        const double M = replayFile.rows[std::size_t(i)].mvalue;
        double *p = buffer + 6 * k;
        p[0] = upper;
        p[1] = lower;
        p[2] = parameter[9];
        p[3] = p[4] = p[5] = M;
    }
    int ymin = 0, ymax = 0;
    ZoomRange(parameter[9], U, L, s.mvalue, ccdvirtpixel, &ymin, &ymax);
    PlotRollChart(buffer, ymin, ymax);

    // The value displays and the bar graph from the sample, the frame's values kept aside.
    const std::uint16_t keep[5] = { Mvalue, Ledge, Redge, edcnt, 0 };
    const std::uint32_t keepUm = umValue;
    Mvalue = std::uint16_t(s.mvalue);
    Ledge = std::uint16_t(s.ledge);
    Redge = std::uint16_t(s.redge);
    edcnt = std::uint16_t(s.edges);
    umValue = std::uint32_t(s.um);
    PlotVIDEOBarGraph();
    Mvalue = keep[0];
    Ledge = keep[1];
    Redge = keep[2];
    edcnt = keep[3];
    umValue = keepUm;

    SetCtrlVal(pReplay, REPLAY_NUMSample, replayPos + 1);
    char text[160];
    std::snprintf(text, sizeof text,
        "M-VALUE %d   E-LEFT %d   E-RIGHT %d   EDGES %d   M-VAL %d \xB5m", int(s.mvalue),
        int(s.ledge), int(s.redge), int(s.edges), int(s.um));
    SetCtrlVal(pReplay, REPLAY_SAMPLE, text);
    szStatus = "Replay " + baseName(replayName) + ": sample " + std::to_string(replayPos + 1)
        + " of " + std::to_string(replayFile.rows.size());
    ShowStatus();
}

// Goes to sample `pos` (clamped to the file); false when the replay cannot go on.
bool goTo(long long pos)
{
    if (!replay_flag)
        return false;
    std::string why;
    if (Busy(&why)) {
        ShowStatus(why);
        stopPlaying();
        return false;
    }
    replayPos = int(std::clamp<long long>(pos, 0, (long long)replayFile.rows.size() - 1));
    showSample();
    return true;
}

int playIntervalMs()
{
    int perSecond = 25;
    GetCtrlVal(pReplay, REPLAY_DROPspeed, &perSecond);
    return 1000 / std::clamp(perSecond, 1, 1000);
}

void playTick(int serial)
{
    if (!playing || serial != playSerial || !replay_flag)
        return; // PLAY was switched off or started again meanwhile
    // An exchange with the sensor under way (GET, TEACH, a transfer) keeps the displays; the
    // next sample waits for its end.
    std::string why;
    if (!Busy(&why)) {
        if (replayPos + 1 < int(replayFile.rows.size())) {
            ++replayPos;
            showSample();
        }
        if (replayPos + 1 >= int(replayFile.rows.size())) {
            stopPlaying(); // the last sample stays
            return;
        }
    }
    PostDelayedCall(playIntervalMs(), [serial] { playTick(serial); });
}

void closeReplay()
{
    if (!replay_flag)
        return;
    stopPlaying();
    replay_flag = 0;
    replayFile = {};
    // The picture and the displays of before: the frame's values are still the last frame's.
    PlotRollChart(savedShown, savedYmin, savedYmax);
    if (videoWasShown) {
        SetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, 0);
        SetCtrlAttribute(pPA, PA_TOGGButtonZoom, ATTR_VISIBLE, 0);
        SetCtrlAttribute(pPA, PA_TOGGButtonRaw, ATTR_VISIBLE, 1);
        SetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, 1);
    }
    PlotVIDEOBarGraph();
    dimReplayButtons(true);
    SetCtrlVal(pReplay, REPLAY_NUMSample, 0);
    SetCtrlVal(pReplay, REPLAY_COUNT, 0);
    SetCtrlVal(pReplay, REPLAY_SAMPLE, "");
}

std::string headerText(const RecFileContent &f)
{
    char text[200];
    // A recording stopped early keeps the planned count in its header: both are shown.
    std::snprintf(text, sizeof text, "%s %s  %s s  %zu of %u planned  %s \xB5m/pixel  %d \xB5m",
        f.date.c_str(), f.time.c_str(), RecDecimal(f.increment).c_str(), f.rows.size(),
        unsigned(f.samples), RecDecimal(f.slope).c_str(), int(f.offset));
    return text;
}

} // namespace

void EndReplay()
{
    if (!replay_flag)
        return;
    closeReplay();
    ShowStatus("Replay ended: the sensor has the graphs again");
}

int CC_TOGGReplay(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    int on = 0;
    GetCtrlVal(pPA, PA_TOGGReplay, &on);
    if (on) {
        DisplayPanel(pReplay);
    } else {
        closeReplay();
        HidePanel(pReplay);
    }
    return 0;
}

int CC_REPLAYPANEL(int, int event, void *, int, int)
{
    if (event == EV_CLOSE) {
        closeReplay();
        HidePanel(pReplay);
        SetCtrlVal(pPA, PA_TOGGReplay, 0);
    }
    return 0;
}

int CC_BTNReplayOpen(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    std::string why;
    if (Busy(&why)) {
        ShowStatus(why);
        return 0;
    }
    if (playing)
        stopPlaying();
    FileSelectRequest req = UserFileRequest(
        baseName(rec_fname), "*.dat", "T-VEX-Series Recorder-File to replay:", VAL_LOAD_BUTTON);
    req.allowMakeDir = false;
    std::string path;
    if (FileSelectPopup(req, &path) == 0 || path.empty())
        return 0;

    RecFileContent content;
    if (!ReadRecFile(path, &content, &why)) {
        szStatus = baseName(path) + " not replayed: " + why;
        ShowStatus();
        return 0;
    }
    if (content.rows.empty()) {
        szStatus = baseName(path) + " not replayed: it holds no samples";
        ShowStatus();
        return 0;
    }
    if (!replay_flag) {
        // What the graphs showed before, for the end of the replay.
        std::memcpy(savedShown, rollShown, sizeof savedShown);
        RollShownRange(&savedYmin, &savedYmax);
        int video = 0;
        GetCtrlAttribute(pPA, PA_VIDEOGRAPH, ATTR_VISIBLE, &video);
        videoWasShown = video != 0;
    }
    replayFile = std::move(content);
    replayName = path;
    replay_flag = 1;
    SetCtrlVal(pReplay, REPLAY_FILENAME, path);
    SetCtrlVal(pReplay, REPLAY_INFO, headerText(replayFile));
    SetCtrlVal(pReplay, REPLAY_COUNT, int(replayFile.rows.size()));
    dimReplayButtons(false);
    goTo(0);
    return 0;
}

int CC_NUMReplaySample(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    int n = 0;
    GetCtrlVal(pReplay, REPLAY_NUMSample, &n);
    stopPlaying();
    goTo((long long)n - 1);
    return 0;
}

int CC_BTNReplayFirst(int, int, int event, void *, int, int)
{
    if (event == EV_COMMIT) {
        stopPlaying();
        goTo(0);
    }
    return 0;
}

int CC_BTNReplayBack(int, int, int event, void *, int, int)
{
    if (event == EV_COMMIT) {
        stopPlaying();
        goTo((long long)replayPos - 1);
    }
    return 0;
}

int CC_BTNReplayNext(int, int, int event, void *, int, int)
{
    if (event == EV_COMMIT) {
        stopPlaying();
        goTo((long long)replayPos + 1);
    }
    return 0;
}

int CC_BTNReplayLast(int, int, int event, void *, int, int)
{
    if (event == EV_COMMIT) {
        stopPlaying();
        goTo((long long)replayFile.rows.size() - 1);
    }
    return 0;
}

int CC_TOGGReplayPlay(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    int on = 0;
    GetCtrlVal(pReplay, REPLAY_TOGGPlay, &on);
    if (!on || !replay_flag) {
        stopPlaying();
        return 0;
    }
    // PLAY at the last sample starts from the first.
    const long long from = replayPos + 1 >= int(replayFile.rows.size()) ? 0 : replayPos;
    if (!goTo(from))
        return 0;
    playing = true;
    const int serial = ++playSerial;
    PostDelayedCall(playIntervalMs(), [serial] { playTick(serial); });
    return 0;
}

int CC_BTNReplayClose(int, int, int event, void *, int, int)
{
    if (event == EV_COMMIT) {
        // CLOSE ends the replay and its window, as closing the window does.
        closeReplay();
        HidePanel(pReplay);
        SetCtrlVal(pPA, PA_TOGGReplay, 0);
        ShowStatus("Replay ended");
    }
    return 0;
}

int CC_BTNReplayExport(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT || !replay_flag)
        return 0;
    // The text of the file as it was read; the dialog may take a while, the replay goes on.
    auto text = std::make_shared<std::string>(RecordingCsvText(replayFile));
    std::string name = baseName(replayName);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.resize(dot);
    FileSelectRequest req = UserFileRequest(
        name + ".csv", "*.csv", "T-VEX-Series Recording as CSV:", VAL_SAVE_BUTTON);
    FileSelectPopupLater(req, "csv", [text](int result, const std::string &path, int) {
        if (result == 0 || path.empty())
            return;
        SaveBytes(path, *text, "CSV");
    });
    return 0;
}
