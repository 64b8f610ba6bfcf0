// A recording written as CSV for analysis: every column holds what its name says, in every
// RS-232 mode's file, and the file reads back in Python as it does here.
#include "recorder/recorder.h"
#include "views/views.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t YOFFSET_WORD = 32767;

struct Recording
{
    const char *name;
    std::uint16_t mode;
    double increment;
    std::uint16_t planned;
    std::uint32_t slopeWord; // µm per pixel times 1024
    std::int32_t offsetUm;
    int samples;
};

// The recorder file as the recorder writes it.
std::string recorderFile(const Recording &r, std::vector<RecSample> *rows)
{
    RecHeaderValues v;
    v.date = "01-04-2027";
    v.time = "10:15:30";
    v.increment = r.increment;
    v.samples = r.planned;
    v.slopeWord = r.slopeWord;
    v.offsetWord = std::uint32_t(std::int64_t(r.offsetUm) + YOFFSET_WORD);
    v.mode = r.mode;
    std::string text;
    for (const std::string &item : RecHeaderItems(v))
        text += item;
    for (int i = 0; i < r.samples; ++i) {
        const RecSample s { 500 + 7 * i, 470 + i, 530 + 13 * i, 2 + i % 3,
            std::int32_t((500 + 7 * i) * r.slopeWord / 1024 + r.offsetUm) };
        rows->push_back(s);
        text += RecSampleLine(s.mvalue, s.ledge, s.redge, s.edges, s.um);
    }
    return text;
}

std::vector<std::string> fields(const std::string &line)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    std::string f;
    while (std::getline(in, f, ','))
        out.push_back(f);
    if (!line.empty() && line.back() == ',')
        out.push_back("");
    return out;
}

const Recording recordings[] = {
    { "mode0", 0, 0.25, 6, 15 * 1024 + 896, 120, 6 }, // 15.875 µm/pixel
    { "mode1", 1, 0.5, 4, 1997, -40, 4 }, { "mode2", 2, 1.0, 5, 1024, 0, 5 },
    { "mode3", 3, 2.0, 3, 3200, 7, 3 }, { "stopped-early", 0, 0.1, 100, 2048, -1500, 28 },
    { "back-to-back", 0, 0.0, 3, 1024, 0, 3 }, // an increment of 0 polls at no set time
};

// What the mm column must hold: the pixel value at the slope and offset of the parameters, as
// the tolerance displays compute millimetres from pixels.
double displayMillimetres(const Recording &r, std::int32_t px)
{
    return (double(r.slopeWord) * px / 1024.0 + r.offsetUm) / 1000.0;
}

bool timed(const Recording &r) { return (r.mode == 0 || r.mode == 1) && r.increment > 0; }

// In modes 2 and 3 the column header has four and three names over five values: read with
// the recorder file's header a spreadsheet shifts the columns. The CSV names all five.
TEST(RecordingCsv, EveryColumnHoldsWhatItsNameSaysInEveryMode)
{
    for (const Recording &r : recordings) {
        SCOPED_TRACE(r.name);
        std::vector<RecSample> rows;
        RecFileContent f;
        std::string why;
        ASSERT_EQ(1, ParseRecFile(recorderFile(r, &rows), &f, &why)) << why;
        const std::string csv = RecordingCsvText(f);

        std::vector<std::string> lines, comments;
        std::stringstream in(csv);
        for (std::string l; std::getline(in, l);) {
            ASSERT_FALSE(l.empty());
            ASSERT_EQ('\r', l.back()) << "CR LF line ends";
            l.pop_back();
            (l[0] == '#' ? comments : lines).push_back(l);
        }
        EXPECT_EQ(0u, csv.find("# date: 01-04-2027\r\n# time: 10:15:30\r\n"));
        const std::string all = csv.substr(0, csv.find("time_s,"));
        EXPECT_NE(std::string::npos, all.find("# increment_s: "));
        EXPECT_NE(
            std::string::npos, all.find("# offset_um: " + std::to_string(r.offsetUm) + "\r\n"));
        EXPECT_NE(std::string::npos, all.find("# slope_um_per_px: "));
        EXPECT_NE(std::string::npos,
            all.find("# samples: " + std::to_string(r.samples) + " of " + std::to_string(r.planned)
                + " planned"));

        ASSERT_EQ(std::size_t(r.samples) + 1, lines.size());
        EXPECT_EQ("time_s,m_value_px,e_left_px,e_right_px,edges,m_value_um,m_value_mm", lines[0]);
        for (int i = 0; i < r.samples; ++i) {
            SCOPED_TRACE("sample " + std::to_string(i + 1));
            const std::vector<std::string> v = fields(lines[std::size_t(i) + 1]);
            ASSERT_EQ(7u, v.size()) << lines[std::size_t(i) + 1];
            const RecSample &s = rows[std::size_t(i)];
            if (timed(r))
                EXPECT_DOUBLE_EQ((i + 1) * r.increment, std::stod(v[0]));
            else
                EXPECT_EQ("", v[0]) << "no time where the samples came at no set time";
            EXPECT_EQ(std::to_string(s.mvalue), v[1]);
            EXPECT_EQ(std::to_string(s.ledge), v[2]);
            EXPECT_EQ(std::to_string(s.redge), v[3]);
            EXPECT_EQ(std::to_string(s.edges), v[4]);
            EXPECT_EQ(std::to_string(s.um), v[5]);
            EXPECT_EQ(displayMillimetres(r, s.mvalue), std::stod(v[6])) << v[6];
            EXPECT_EQ(std::string::npos, v[6].find_first_of("eE")) << "no exponent";
        }
    }
}

// The recorder file's µ (one Windows-1252 byte) must not reach the UTF-8 file as that byte.
TEST(RecordingCsv, HeaderTextsAreUtf8)
{
    RecFileContent f;
    f.date = "12-17-2026";
    f.time = "13:25:20 \xB5";
    f.rows.push_back({ 1, 2, 3, 4, 5 });
    const std::string csv = RecordingCsvText(f);
    EXPECT_NE(std::string::npos, csv.find("# time: 13:25:20 \xC2\xB5\r\n"));
}

// Python's csv module (and pandas where installed) read every file back to the same values.
TEST(RecordingCsv, PythonReadsTheFilesBackToTheSameValues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string json = "[";
    for (const Recording &r : recordings) {
        std::vector<RecSample> rows;
        RecFileContent f;
        std::string why;
        ASSERT_EQ(1, ParseRecFile(recorderFile(r, &rows), &f, &why)) << why;
        const std::string path = dir.filePath(QString(r.name) + ".csv").toStdString();
        std::ofstream(path, std::ios::binary) << RecordingCsvText(f);
        json += std::string(json.size() > 1 ? "," : "") + "{\"csv\":\"" + path + "\",\"rows\":[";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const RecSample &s = rows[i];
            char time[64] = "null", mm[64];
            if (timed(r))
                std::snprintf(time, sizeof time, "%.17g", double(i + 1) * r.increment);
            std::snprintf(mm, sizeof mm, "%.17g", displayMillimetres(r, s.mvalue));
            json += std::string(i ? "," : "") + "[" + time + "," + std::to_string(s.mvalue) + ","
                + std::to_string(s.ledge) + "," + std::to_string(s.redge) + ","
                + std::to_string(s.edges) + "," + std::to_string(s.um) + "," + mm + "]";
        }
        json += "]}";
    }
    json += "]";
    const QString expected = dir.filePath("expected.json");
    std::ofstream(expected.toStdString()) << json;

    QProcess python;
    python.start("python3", { TVEX_READ_CSV_SCRIPT, expected });
    ASSERT_TRUE(python.waitForFinished(60000));
    const QByteArray said = python.readAllStandardOutput() + python.readAllStandardError();
    EXPECT_EQ(0, python.exitCode()) << said.toStdString();
    EXPECT_TRUE(said.contains("6 files read, 0 differ")) << said.toStdString();
}

} // namespace
