// Pictures and data to take away: the graph shown as a PNG picture, its data as CSV text. What
// is saved is what the graph shows at the click; RUN and VIDEO go on while the user chooses
// the file.
#include "link/com232.h"
#include "params/params.h"
#include "platform/cp1252.h"
#include "platform/graphpicture.h"
#include "platform/panels.h"
#include "platform/progpanels.h"
#include "recorder/recorder.h"
#include "views/views.h"

#include <charconv>
#include <memory>

namespace {

constexpr const char *CSV_TYPES = "CSV, comma-separated (*.csv);;CSV, semicolon-separated (*.csv)";
constexpr char CSV_SEPARATORS[2] = { ',', ';' };
int csvType = 0; // the type chosen last in the dialog: the next dialog offers it first

// Plain decimal in the C locale whatever the user's locale says: a spreadsheet that expects
// a decimal comma reads the file with the semicolon.
std::string number(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string field(const std::string &text, char sep)
{
    if (text.find_first_of(std::string { sep, '"', '\r', '\n' }) == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

int shownGraph()
{
    int roll = 0;
    GetCtrlAttribute(pPA, PA_ROLLGRAPH, ATTR_VISIBLE, &roll);
    return roll ? PA_ROLLGRAPH : PA_VIDEOGRAPH;
}

std::string baseName(const std::string &path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name typed without an extension gets the type's.
std::string withSuffix(const std::string &path, const char *suffix)
{
    const std::string name = baseName(path);
    return name.find('.') == std::string::npos ? path + "." + suffix : path;
}

// "Picture saved: ROLLGRAPH.png", or "ROLLGRAPH.png not saved: <reason>", within the status
// line: the end of the file name stays, where a user tells files apart.
void ShowSaveResult(
    const std::string &path, bool ok, const std::string &what, const std::string &why)
{
    const std::size_t room = decltype(szStatus)::capacity;
    std::string name = baseName(path);
    const std::size_t besides = ok ? what.size() + 8 : 12 + why.size();
    if (besides + name.size() > room && name.size() > 12) {
        const std::size_t keep = room > besides + 15 ? room - besides - 3 : 12;
        name = "..." + name.substr(name.size() - std::min(keep, name.size()));
    }
    szStatus = ok ? what + " saved: " + name : name + " not saved: " + why;
    ShowStatus();
}

FileSelectRequest SaveRequest(const char *file, const char *types, const char *title)
{
    return UserFileRequest(file, types, title, VAL_SAVE_BUTTON);
}

// A header text of the recorder file (Windows-1252) as UTF-8, on one line.
std::string utf8(std::string cp1252)
{
    for (char &c : cp1252)
        if (c == '\r' || c == '\n')
            c = ' ';
    return Cp1252ToUtf8(cp1252);
}

// The shortest plain decimal that reads back to the same double, never with an exponent.
std::string exact(double v)
{
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

} // namespace

void SaveBytes(const std::string &path, const std::string &bytes, const std::string &what)
{
    std::string why;
    const bool ok = WriteWholeFile(path, bytes, &why) == 0;
    ShowSaveResult(path, ok, what, why);
}

bool RecordingIsTimed(const RecFileContent &f)
{
    // The four- and three-name headers come only from the modes in which the sensor sends by
    // itself; the increment of 0 asks back to back, at no set time.
    return f.headerMode == 0 && f.increment > 0.0;
}

double RecordingMillimetres(const RecFileContent &f, std::int32_t mvaluePx)
{
    // The slope as the header holds it (µm per pixel, single precision) times the pixels, plus
    // the offset: the arithmetic of the tolerance displays, in millimetres.
    return (double(float(f.slope)) * mvaluePx + f.offset) / 1000.0;
}

std::string RecordingCsvText(const RecFileContent &f)
{
    const bool timed = RecordingIsTimed(f);
    std::string text;
    text += "# date: " + utf8(f.date) + "\r\n";
    text += "# time: " + utf8(f.time) + "\r\n";
    text += "# increment_s: " + exact(f.increment) + "\r\n";
    text += "# slope_um_per_px: " + exact(double(float(f.slope))) + "\r\n";
    text += "# offset_um: " + std::to_string(f.offset) + "\r\n";
    text += "# samples: " + std::to_string(f.rows.size()) + " of " + std::to_string(f.samples)
        + " planned\r\n";
    if (timed)
        text += "# time_s: sample n at n times the increment after START (RS-232 mode 0; mode 1 "
                "and 4 and above write the same column header but are not timed)\r\n";
    else
        text += "# time_s: empty, the sensor sent these samples by itself, at no set "
                "time\r\n";
    text += "time_s,m_value_px,e_left_px,e_right_px,edges,m_value_um,m_value_mm\r\n";
    for (std::size_t i = 0; i < f.rows.size(); ++i) {
        const RecSample &s = f.rows[i];
        // The sample line holds these five in this order whatever the column header says.
        text += (timed ? exact(double(i + 1) * f.increment) : std::string()) + ","
            + std::to_string(s.mvalue) + "," + std::to_string(s.ledge) + ","
            + std::to_string(s.redge) + "," + std::to_string(s.edges) + "," + std::to_string(s.um)
            + "," + exact(RecordingMillimetres(f, s.mvalue)) + "\r\n";
    }
    return text;
}

std::string CsvText(const std::vector<std::string> &header,
    const std::vector<std::vector<double>> &columns, char sep)
{
    std::string text;
    for (std::size_t c = 0; c < header.size(); ++c)
        text += (c ? std::string(1, sep) : std::string()) + field(header[c], sep);
    text += "\r\n";
    std::size_t rows = 0;
    for (const auto &col : columns)
        rows = std::max(rows, col.size());
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c)
                text += sep;
            if (r < columns[c].size())
                text += number(columns[c][r]);
        }
        text += "\r\n";
    }
    return text;
}

void RollCsvColumns(const double *shown, std::vector<std::string> *header,
    std::vector<std::vector<double>> *columns)
{
    *header = { "INDEX [frame]", "TOL-HIGH [pixel]", "TOL-LOW [pixel]", "SETPOINT [pixel]",
        "M-VALUE [pixel]", "ANA-LOW [pixel]", "ANA-HIGH [pixel]" };
    columns->assign(7, {});
    for (int k = 0; k < 100; ++k) {
        const double *p = shown + 6 * k;
        // The buffer fills from its newest end; the points never filled are no frames (a
        // frame's lower tolerance line is at least 1).
        bool filled = false;
        for (int t = 0; t < 6; ++t)
            filled = filled || p[t] != 0.0;
        if (!filled && (*columns)[0].empty())
            continue;
        (*columns)[0].push_back(k + 1); // the roll graph's index: 100 is the newest
        for (int t = 0; t < 6; ++t)
            (*columns)[t + 1].push_back(p[t]);
    }
}

void VideoCsvColumns(const std::vector<double> &x, const std::vector<std::vector<double>> &curves,
    std::vector<std::string> *header, std::vector<std::vector<double>> *columns)
{
    static const char *const names[]
        = { "VIDEO [ADC counts]", "THRESHOLD [ADC counts]", "THRESHOLD PREVIEW [ADC counts]" };
    *header = { "SAMPLE", "PIXEL [pixel]" };
    columns->clear();
    std::vector<double> samples;
    for (std::size_t i = 0; i < x.size(); ++i)
        samples.push_back(double(i));
    columns->push_back(samples);
    columns->push_back(x);
    for (std::size_t c = 0; c < curves.size(); ++c) {
        header->push_back(c < 3 ? names[c] : "CURVE " + std::to_string(c + 1) + " [ADC counts]");
        columns->push_back(curves[c]);
    }
}

std::string PictureTitle(const std::string &hwInfoFirstLine, const std::string &firmware,
    const std::string &date, const std::string &time)
{
    // "-------- T-VEX-MR-M2 --------" gives the model; the firmware text names it too, mostly.
    std::string model = hwInfoFirstLine;
    const std::size_t from = model.find_first_not_of("- "), to = model.find_last_not_of("- ");
    model = from == std::string::npos || model.find("T-VEX") == std::string::npos
        ? std::string()
        : model.substr(from, to - from + 1);
    std::string title;
    if (firmware.empty())
        title = model.empty() ? "T-VEX-MR (no sensor identified)" : model;
    else if (model.empty() || firmware.find(model) != std::string::npos)
        title = firmware;
    else
        title = model + "  " + firmware;
    return title + "  " + date + " " + time;
}

int CC_BTNSavePicture(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    const int graph = shownGraph();
    auto png = std::make_shared<std::string>();
    // The picture says what it shows once it has left the program: the sensor, the time, the
    // axes and every line.
    std::string hwInfo;
    GetCtrlVal(pCalib, CALIB_HWINFO, &hwInfo);
    GraphCaption caption;
    caption.title
        = PictureTitle(hwInfo.substr(0, hwInfo.find('\n')), szVersion, DateStr(), TimeStr());
    if (graph == PA_ROLLGRAPH) {
        caption.xLabel = "FRAME (100 = the newest)";
        caption.yLabel = "M-VALUE [pixel]";
        caption.legend = { { "TOL-HIGH / TOL-LOW", 0x008000 }, { "SETPOINT", 0x000000 },
            { "M-VALUE", 0xFF0000 }, { "ANA-LOW / ANA-HIGH", 0xFF0000 } };
    } else {
        caption.xLabel = "PIXEL [pixel]";
        caption.yLabel = "VIDEO [ADC counts]";
        static const char *const names[] = { "VIDEO", "THRESHOLD", "THRESHOLD PREVIEW" };
        std::size_t n = 0;
        for (const PlotRecord &p : GetGraphInfo(pPA, PA_VIDEOGRAPH).plots)
            if (p.kind == PlotRecord::XY && n < 3)
                caption.legend.push_back({ names[n++], p.colour });
    }
    if (GetGraphPicturePNG(pPA, graph, caption, png.get()) != 0) {
        ShowStatus("Picture not saved: the graph cannot be drawn");
        return 0;
    }
    FileSelectPopupLater(SaveRequest(graph == PA_ROLLGRAPH ? "ROLLGRAPH.png" : "VIDEOGRAPH.png",
                             "*.png", "T-VEX-Series Graph Picture:"),
        "png", [png](int result, const std::string &path, int) {
            if (result != 0 && !path.empty())
                SaveBytes(withSuffix(path, "png"), *png, "Picture");
        });
    return 0;
}

int CC_BTNSaveData(int, int, int event, void *, int, int)
{
    if (event != EV_COMMIT)
        return 0;
    const int graph = shownGraph();
    auto header = std::make_shared<std::vector<std::string>>();
    auto columns = std::make_shared<std::vector<std::vector<double>>>();
    if (graph == PA_ROLLGRAPH) {
        RollCsvColumns(rollShown, header.get(), columns.get());
    } else {
        // The curves exactly as plotted: the signal, the threshold and a preview when shown.
        std::vector<double> x;
        std::vector<std::vector<double>> curves;
        for (const PlotRecord &p : GetGraphInfo(pPA, PA_VIDEOGRAPH).plots)
            if (p.kind == PlotRecord::XY) {
                if (curves.empty())
                    x = p.x;
                curves.push_back(p.y);
            }
        VideoCsvColumns(x, curves, header.get(), columns.get());
    }
    FileSelectRequest req = SaveRequest(graph == PA_ROLLGRAPH ? "ROLLGRAPH.csv" : "VIDEOGRAPH.csv",
        CSV_TYPES, "T-VEX-Series Graph Data:");
    req.selectedFilter = &csvType;
    FileSelectPopupLater(
        req, "csv", [header, columns](int result, const std::string &path, int type) {
            if (result == 0 || path.empty())
                return;
            csvType = type == 1 ? 1 : 0;
            SaveBytes(withSuffix(path, "csv"), CsvText(*header, *columns, CSV_SEPARATORS[csvType]),
                "Data");
        });
    return 0;
}
