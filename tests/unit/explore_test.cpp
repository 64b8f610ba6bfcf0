// Exploring the measurement without a sensor: the statistics of M-VALUE and their histogram,
// the CSV text, the marker readouts and the recorder file read back for its replay.
#include "link/com232.h"
#include "recorder/recorder.h"
#include "views/views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// The frames-per-value table makes the statistics too big for the stack.
std::unique_ptr<MeasureStats> freshStats()
{
    auto s = std::make_unique<MeasureStats>();
    // The reset has to come before the first value, because it puts the extremes into the state in
    // which that value sets both of them.
    ResetStats(s.get());
    return s;
}

// The millimetres are the pixels times a constant 0.0159, so their mean and deviation must come
// out scaled by the same factor. The two flags say out of tolerance and no edge; both stay false
// here.
void addAll(MeasureStats *s, const std::vector<int> &values)
{
    for (int v : values)
        AddToStats(s, std::uint16_t(v), v * 0.0159, false, false);
}

// --- statistics ------------------------------------------------------------------------------

TEST(MeasureStatistics, FiguresOfKnownSeries)
{
    struct Case
    {
        const char *name;
        std::vector<int> values;
        double min, max, mean, sdev; // sdev: sample standard deviation (n - 1)
    };
    // The deviation divides the sum of squared deviations by n - 1. For 10 and 20 that is 50 / 1;
    // for the textbook row 9 + 1 + 1 + 1 + 0 + 0 + 4 + 16 = 32, over 7. A single value would
    // divide by zero and has to give 0 instead.
    const Case cases[] = {
        { "one value", { 512 }, 512, 512, 512, 0.0 },
        { "a constant", std::vector<int>(1000, 733), 733, 733, 733, 0.0 },
        { "two values", { 10, 20 }, 10, 20, 15, std::sqrt(50.0) },
        // each of two values n times: the deviations are +-5 around 15, m2 = 2n * 25
        { "two values, 500 times each",
            [] {
                std::vector<int> v;
                for (int i = 0; i < 500; ++i)
                    v.insert(v.end(), { 10, 20 });
                return v;
            }(),
            10, 20, 15, std::sqrt(1000 * 25.0 / 999.0) },
        { "textbook", { 2, 4, 4, 4, 5, 5, 7, 9 }, 2, 9, 5, std::sqrt(32.0 / 7.0) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = freshStats();
        addAll(s.get(), c.values);
        EXPECT_EQ(c.values.size(), s->count);
        EXPECT_EQ(c.min, s->minPx);
        EXPECT_EQ(c.max, s->maxPx);
        EXPECT_NEAR(c.mean, s->meanPx, 1e-12);
        EXPECT_NEAR(c.sdev, StatsStdDev(s->count, s->m2Px), 1e-12);
        // the millimetres are the same series scaled
        EXPECT_NEAR(c.mean * 0.0159, s->meanMm, 1e-12);
        EXPECT_NEAR(c.sdev * 0.0159, StatsStdDev(s->count, s->m2Mm), 1e-12);
    }
}

TEST(MeasureStatistics, AConstantHasNoSpreadAtAll)
{
    // Not a hair of rounding: a steady object must read 0.000 however long RUN goes on.
    auto s = freshStats();
    // The comparisons below are exact, without a tolerance. An update based on the difference from
    // the running mean meets them, since a difference of zero adds exactly zero; a mean taken from
    // a growing sum could drift in its last digits.
    for (int i = 0; i < 100000; ++i)
        AddToStats(s.get(), 40000, 635.0127, false, false);
    EXPECT_EQ(0.0, StatsStdDev(s->count, s->m2Px));
    EXPECT_EQ(0.0, StatsStdDev(s->count, s->m2Mm));
    EXPECT_EQ(635.0127, s->meanMm);
}

TEST(MeasureStatistics, ASmallSpreadOnALargeValueKeepsItsDigits)
{
    // One micrometre of spread on four kilometres: a sum of squares would cancel to noise.
    auto s = freshStats();
    const int n = 2000;
    for (int i = 0; i < n; ++i)
        AddToStats(s.get(), 100, 4000000.0 + (i % 2) * 0.001, false, false);
    // Half of the values lie 0.0005 below the mean and half 0.0005 above, so the sum of squares is
    // n * 0.0005² and the sample deviation is this expression. The square of four million is
    // 1.6e13, where neighbouring doubles are about 0.002 apart, far more than the squared spread
    // of 2.5e-7.
    const double want = 0.0005 * std::sqrt(double(n) / (n - 1));
    EXPECT_NEAR(want, StatsStdDev(s->count, s->m2Mm), want * 1e-6);
    EXPECT_NEAR(4000000.0005, s->meanMm, 1e-7);
}

TEST(MeasureStatistics, CountsToleranceAndNoEdgeFramesAndResets)
{
    auto s = freshStats();
    // The three frames are one inside the band, one without an edge and one outside with an edge.
    // The frame without an edge carries both flags, so it raises the out-of-tolerance count as
    // well as its own: 1 inside, 2 outside, 1 without an edge.
    AddToStats(s.get(), 500, 7.9, false, false);
    AddToStats(s.get(), 0, 0.0, true, true);
    AddToStats(s.get(), 620, 9.8, true, false);
    EXPECT_EQ(3u, s->count);
    EXPECT_EQ(1u, s->inTol);
    EXPECT_EQ(2u, s->outTol);
    EXPECT_EQ(1u, s->noEdge);
    EXPECT_EQ(0.0, s->minPx) << "a frame without an edge counts with the value it shows";
    EXPECT_EQ(620.0, s->maxPx);
    EXPECT_EQ(0.0, s->minMm);
    EXPECT_EQ(9.8, s->maxMm);
    EXPECT_EQ(1u, s->perValue[620]);

    ResetStats(s.get());
    EXPECT_EQ(0u, s->count + s->inTol + s->outTol + s->noEdge);
    EXPECT_EQ(0u, s->perValue[620]);
    // Extremes reset to plain zeros would leave the minimum at 0 here, since 300 is not below it.
    AddToStats(s.get(), 300, 4.0, false, false);
    EXPECT_EQ(300.0, s->minPx) << "the first value after a reset sets both extremes";
    EXPECT_EQ(300.0, s->maxPx);
    EXPECT_EQ(300.0, s->meanPx);
}

TEST(MeasureStatistics, HistogramBinsTileTheToleranceBand)
{
    auto s = freshStats();
    // 5 below the band, values 100..144 (45 of them) once each and 130 ten times more, 3 above
    for (int v : { 0, 0, 50, 98, 99 })
        AddToStats(s.get(), std::uint16_t(v), 0, true, v == 0);
    for (int v = 100; v <= 144; ++v)
        AddToStats(s.get(), std::uint16_t(v), 0, false, false);
    for (int i = 0; i < 10; ++i)
        AddToStats(s.get(), 130, 0, false, false);
    for (int v : { 145, 200, 65535 })
        AddToStats(s.get(), std::uint16_t(v), 0, true, false);

    struct Case
    {
        int lower, upper, maxBins, bins;
        std::uint64_t below, above;
    };
    // The series has 5 + 45 + 10 + 3 = 63 frames, and each row must account for all of them. For
    // 120..121, 5 + 20 = 25 lie below, 2 inside and 23 + 10 + 3 = 36 above. In the empty band
    // 150..140 the value 145 counts as below, because the lower limit is compared first.
    const Case cases[] = {
        { 100, 144, 20, 20, 5, 3 },  // 45 values in 20 bins of 2 or 3
        { 100, 109, 20, 10, 5, 48 }, // narrower than the bins: one value each
        { 120, 121, 20, 2, 25, 36 }, { 0, 65535, 20, 20, 0, 0 }, // the whole range of M-VALUE
        { 150, 140, 20, 0, 61, 2 }, // an empty band: everything is below or above it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lower) + ".." + std::to_string(c.upper));
        HistBin bins[20];
        std::uint64_t below = 0, above = 0;
        const int n = StatsHistogram(*s, c.lower, c.upper, c.maxBins, bins, &below, &above);
        ASSERT_EQ(c.bins, n);
        EXPECT_EQ(c.below, below);
        EXPECT_EQ(c.above, above);
        std::uint64_t inBins = 0;
        for (int b = 0; b < n; ++b) {
            // The first bin starts at the lower limit and each later one directly after its
            // predecessor. Together with the last bin ending at the upper limit, this rules out
            // gaps and overlaps.
            EXPECT_EQ(b == 0 ? c.lower : bins[b - 1].last + 1, bins[b].first) << "bin " << b;
            EXPECT_LE(bins[b].first, bins[b].last);
            inBins += bins[b].count;
        }
        if (n > 0) {
            EXPECT_EQ(c.upper, bins[n - 1].last);
        }
        EXPECT_EQ(s->count, inBins + below + above) << "every frame counted once";
    }

    HistBin bins[20];
    std::uint64_t below = 0, above = 0;
    ASSERT_EQ(20, StatsHistogram(*s, 100, 144, 20, bins, &below, &above));
    // 45 values over 20 bins: widths 2 or 3, never differing by more than one
    for (int b = 0; b < 20; ++b)
        EXPECT_TRUE(bins[b].last - bins[b].first + 1 == 2 || bins[b].last - bins[b].first + 1 == 3);
    // The loop takes its elements by reference because the pointer must still point into the array
    // afterwards. The bin that holds 130 counts each of its values once plus the ten extra frames,
    // so it reads 12 or 13 depending on its width.
    const HistBin *at130 = nullptr;
    for (const HistBin &b : bins)
        if (b.first <= 130 && 130 <= b.last)
            at130 = &b;
    ASSERT_NE(nullptr, at130);
    EXPECT_EQ(std::uint64_t(at130->last - at130->first + 1 + 10), at130->count);
}

// --- CSV -------------------------------------------------------------------------------------

TEST(CsvText, HeaderRowsAndSeparators)
{
    // The data comes column by column and CsvText turns it into rows. The value 1234567.125 needs
    // ten significant digits, so the six of a default stream would shorten it.
    const std::vector<std::string> header = { "INDEX [frame]", "M-VALUE [pixel]", "SIZE [mm]" };
    const std::vector<std::vector<double>> columns
        = { { 1, 2, 3 }, { 512, 513, 0 }, { 4.5, -0.25, 1234567.125 } };
    EXPECT_EQ("INDEX [frame],M-VALUE [pixel],SIZE [mm]\r\n"
              "1,512,4.5\r\n"
              "2,513,-0.25\r\n"
              "3,0,1234567.125\r\n",
        CsvText(header, columns, ','));
    // With semicolons the decimal point stays a point: the C locale in both forms.
    EXPECT_EQ("INDEX [frame];M-VALUE [pixel];SIZE [mm]\r\n"
              "1;512;4.5\r\n"
              "2;513;-0.25\r\n"
              "3;0;1234567.125\r\n",
        CsvText(header, columns, ';'));
}

TEST(CsvText, FieldsThatHoldTheSeparatorAreQuotedAndShortColumnsLeaveCellsEmpty)
{
    // Only the separator in use forces quotes: C;D stays bare in a comma file and is quoted in a
    // semicolon file. Quotes inside a field are doubled. The longest column sets the number of
    // rows, and with no columns the header stands alone.
    EXPECT_EQ("\"A,B\",\"say \"\"hi\"\"\",C;D\r\n1,,5\r\n2,,\r\n",
        CsvText({ "A,B", "say \"hi\"", "C;D" }, { { 1, 2 }, {}, { 5 } }, ','));
    EXPECT_EQ("A,B;\"C;D\"\r\n", CsvText({ "A,B", "C;D" }, {}, ';'));
}

TEST(CsvText, RollColumnsHoldTheFilledPointsOfTheBuffer)
{
    // The buffer holds 100 points of six values each: upper tolerance, lower tolerance, setpoint,
    // M-VALUE, analog low, analog high. Points are stored from 0 but their INDEX counts from 1, so
    // k = 97 appears as index 98 with M-VALUE 597.
    double shown[600] = {};
    // points 97, 98, 99 (indexes 98 .. 100) filled; the rest never was
    for (int k = 97; k < 100; ++k) {
        const double M = 500 + k;
        const double p[6] = { 612, 412, 512, M, M - 1, M + 1 };
        std::copy(p, p + 6, shown + 6 * k);
    }
    std::vector<std::string> header;
    std::vector<std::vector<double>> columns;
    RollCsvColumns(shown, &header, &columns);
    EXPECT_EQ((std::vector<std::string> { "INDEX [frame]", "TOL-HIGH [pixel]", "TOL-LOW [pixel]",
                  "SETPOINT [pixel]", "M-VALUE [pixel]", "ANA-LOW [pixel]", "ANA-HIGH [pixel]" }),
        header);
    ASSERT_EQ(7u, columns.size());
    EXPECT_EQ((std::vector<double> { 98, 99, 100 }), columns[0]);
    EXPECT_EQ((std::vector<double> { 597, 598, 599 }), columns[4]);
    EXPECT_EQ((std::vector<double> { 412, 412, 412 }), columns[2]);

    // once the buffer is full every point is a frame, a zero M-VALUE included
    for (int k = 0; k < 97; ++k)
        shown[6 * k + 1] = 1;
    // The added points have only their lower tolerance set, and that is enough for them to count
    // as filled. The same vectors are passed again, and a size of 100 instead of 103 shows that
    // the old contents are replaced.
    RollCsvColumns(shown, &header, &columns);
    EXPECT_EQ(100u, columns[0].size());
    EXPECT_EQ(1.0, columns[0].front());
    EXPECT_EQ(0.0, columns[4].front());
}

TEST(CsvText, VideoColumnsNameEachCurve)
{
    std::vector<std::string> header;
    std::vector<std::vector<double>> columns;
    // The first list is the pixel position of each sample, and the curves follow in the order
    // video, threshold, preview. SAMPLE counts from 0, unlike INDEX in the roll graph's table.
    VideoCsvColumns(
        { 1, 5, 9 }, { { 200, 10, 190 }, { 102, 102, 102 }, { 60, 5, 57 } }, &header, &columns);
    EXPECT_EQ((std::vector<std::string> { "SAMPLE", "PIXEL [pixel]", "VIDEO [ADC counts]",
                  "THRESHOLD [ADC counts]", "THRESHOLD PREVIEW [ADC counts]" }),
        header);
    EXPECT_EQ("SAMPLE,PIXEL [pixel],VIDEO [ADC counts],THRESHOLD [ADC counts],THRESHOLD PREVIEW "
              "[ADC counts]\r\n0,1,200,102,60\r\n1,5,10,102,5\r\n2,9,190,102,57\r\n",
        CsvText(header, columns, ','));
}

// --- marker readouts -------------------------------------------------------------------------

TEST(MarkerReadout, RollGraphValuesAndTheirDifference)
{
    double shown[600] = {};
    // Marker indexes count from 1, hence the index - 1 when a point is placed. Only points 37 and
    // 50 are filled; the rest stay zero, which is what makes index 3 read as no frame.
    auto put = [&](int index, double M) {
        const double p[6] = { 612, 412, 512, M, M, M };
        std::copy(p, p + 6, shown + 6 * (index - 1));
    };
    put(37, 512);
    put(50, 530);
    const std::uint32_t slope = 16297; // 15.915 µm per pixel, times 1024
    // A second marker of -1 means that it is not set, so the text ends after A. With both set the
    // difference is always B minus A, negative when B is the earlier point: 18 pixels * 16297 /
    // 1024000 = 0.286 mm.
    EXPECT_EQ("A  index 37: M-VALUE 512 pixel", RollReadout(shown, 37, -1, slope));
    EXPECT_EQ("A  index 37: M-VALUE 512 pixel\n"
              "B  index 50: M-VALUE 530 pixel\n"
              "B-A  13 frames: +18 pixel = +0.286 mm",
        RollReadout(shown, 37, 50, slope));
    EXPECT_EQ("A  index 50: M-VALUE 530 pixel\n"
              "B  index 37: M-VALUE 512 pixel\n"
              "B-A  -13 frames: -18 pixel = -0.286 mm",
        RollReadout(shown, 50, 37, slope));
    EXPECT_EQ(
        "A  index 37: M-VALUE 512 pixel\nB  index 3: no frame", RollReadout(shown, 37, 3, slope))
        << "a point the buffer never held has no value";
}

TEST(MarkerReadout, VideoGraphSignalAgainstTheThreshold)
{
    const std::vector<double> x = { 1, 5, 9, 13 };
    const std::vector<std::vector<double>> curves
        = { { 200, 40, 102, 180 }, { 102, 102, 102, 102 } };
    EXPECT_EQ("A  pixel 1 (sample 0): video 200 above threshold 102\n"
              "B  pixel 5 (sample 1): video 40 below threshold 102\n"
              "B-A  4 pixel: video -160",
        VideoReadout(curves, x, 0, 1));
    EXPECT_EQ("A  pixel 9 (sample 2): video 102 at threshold 102", VideoReadout(curves, x, 2, -1));
    // The preview goes into a copy and becomes the third curve, whose presence alone adds the last
    // part of the text. Markers are given as sample numbers, and the readout looks up the pixel:
    // sample 3 is pixel 13.
    auto withPreview = curves;
    withPreview.push_back({ 100, 20, 51, 90 });
    EXPECT_EQ("A  pixel 13 (sample 3): video 180 above threshold 102, preview 90",
        VideoReadout(withPreview, x, 3, -1));
    EXPECT_EQ("A  sample 3: no signal", VideoReadout({}, {}, 3, -1));
}

// --- the recorder file read back -------------------------------------------------------------

std::string recordedFile(std::uint16_t mode, const std::vector<RecSample> &rows)
{
    // The file is built with the recorder's own header and line functions, so the reader is tested
    // against what is really written. The slope is stored times 1024 (1264 / 1024 = 1.234375) and
    // the offset is shifted by YOFFSET, so -250 has to come back. The 300 samples are the target,
    // not the number of rows that follow.
    RecHeaderValues v;
    v.date = "12-17-2026";
    v.time = "13:25:20";
    v.increment = 0.5;
    v.samples = 300;
    v.slopeWord = 1264; // 1.234375 µm per pixel
    v.offsetWord = std::uint32_t(YOFFSET - 250);
    v.mode = mode;
    std::string text;
    for (const std::string &item : RecHeaderItems(v))
        text += item;
    for (const RecSample &s : rows)
        text += RecSampleLine(s.mvalue, s.ledge, s.redge, s.edges, s.um);
    return text;
}

TEST(RecorderFileReader, ReadsWhatTheRecorderWritesUnderEveryColumnHeader)
{
    // the sample lines hold the same five values whatever the header says; the µm value is
    // the sensor's unsigned word as a signed number, so a huge one comes back negative
    const std::vector<RecSample> rows
        = { { 512, 480, 544, 2, 853 }, { 0, 0, 0, 0, 0 }, { 65535, 1, 65535, 1, -2147483647 - 1 } };
    struct Case
    {
        std::uint16_t mode, headerMode;
    };
    // Modes 2 and 3 have column headers of their own, while 0, 1, 4 and 9 share one. The reader
    // can recover only the header's mode, so those four all come back as 0.
    for (const Case c : { Case { 0, 0 }, Case { 1, 0 }, Case { 2, 2 }, Case { 3, 3 }, Case { 4, 0 },
             Case { 9, 0 } }) {
        SCOPED_TRACE("RS-232 mode " + std::to_string(c.mode));
        RecFileContent f;
        std::string why;
        ASSERT_EQ(1, ParseRecFile(recordedFile(c.mode, rows), &f, &why)) << why;
        EXPECT_EQ(c.headerMode, f.headerMode);
        EXPECT_EQ("12-17-2026", f.date);
        EXPECT_EQ("13:25:20", f.time);
        EXPECT_EQ(0.5, f.increment);
        EXPECT_EQ(300u, f.samples);
        EXPECT_EQ(-250, f.offset);
        EXPECT_EQ(1.234375, f.slope);
        EXPECT_EQ(rows, f.rows);
    }
}

TEST(RecorderFileReader, TakesLineFeedsAndAUtf8MicroSignAndAHeaderAlone)
{
    std::string text = recordedFile(3, { { 7, 8, 9, 1, 10 } });
    std::string lf;
    for (char c : text)
        if (c != '\r')
            lf += c;
    RecFileContent f;
    std::string why;
    // Blank lines at the end of the file are accepted; only a sample after one is refused, as the
    // table of errors further down shows.
    ASSERT_EQ(1, ParseRecFile(lf + "\n\n", &f, &why)) << why;
    EXPECT_EQ(3, f.headerMode);
    ASSERT_EQ(1u, f.rows.size());

    // The recorder writes the micro sign as the single byte B5. Here it becomes the two-byte UTF-8
    // form, as if the file had been saved again by an editor, and the header must still be
    // recognised.
    std::string utf8;
    for (char c : text)
        utf8 += c == '\xB5' ? std::string("\xC2\xB5") : std::string(1, c);
    ASSERT_EQ(1, ParseRecFile(utf8, &f, &why)) << why;
    EXPECT_EQ(3, f.headerMode) << "the mode-3 header spells µm";
    EXPECT_EQ(-250, f.offset);

    // a recording with a target of 0 leaves the header alone
    ASSERT_EQ(1, ParseRecFile(recordedFile(0, {}), &f, &why)) << why;
    // The same result object held one row from the parse before, so an empty list also shows that
    // a new parse replaces the rows.
    EXPECT_TRUE(f.rows.empty());
}

TEST(RecorderFileReader, NamesTheLineOfWhatIsWrong)
{
    const std::string good = recordedFile(0, { { 512, 480, 544, 2, 853 } });
    // Each faulty text is a copy of the good one with the first match changed, and the good one
    // stays intact for the next row. The searched text has to occur in it, because replace throws
    // when find returns npos.
    auto replaced = [&](const std::string &from, const std::string &to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    struct Case
    {
        std::string text, reason;
    };
    const Case cases[] = {
        { "", "the file is empty" },
        { "512\t480\t544\t2\t853\r\n", "not a recorder file (no Date: line)" },
        { good.substr(0, good.find("Number of")), "the header ends at line 3" },
        { replaced("0.5\r\n", "half\r\n"), "line 3: no time increment" },
        { replaced("0.5\r\n", "1e-3\r\n"), "line 3: no time increment" },
        { replaced("-250", "-250.5"), "line 5: no offset value" },
        { replaced("M-VAL[um]", "M-VAL[mm]"), "line 7: not a column header of the recorder" },
        { good + "1\t2\t3\t4\r\n", "line 9: 4 numbers, 5 expected" },
        { good + "1\t2\t3\t4\t5\t6\r\n", "line 9: more than 5 numbers" },
        { good + "1\t2\tx3\t4\t5\r\n", "line 9: 'x3' is not an integer" },
        { good + "1\t70000\t3\t4\t5\r\n", "line 9: 70000 is out of range" },
        { good + "-1\t2\t3\t4\t5\r\n", "line 9: -1 is out of range" },
        { good + "1\t2\t3\t4\t2147483648\r\n", "line 9: 2147483648 is out of range" },
        { good + "\r\n1\t2\t3\t4\t5\r\n", "line 10: a sample after a blank line" },
    };
    for (const Case &c : cases) {
        RecFileContent f;
        // The marker text in the date shows whether the reader touched its output. The later rows
        // fail only after the whole header has been read, so the results may be handed over only
        // once everything has passed.
        f.date = "untouched";
        std::string why;
        EXPECT_EQ(0, ParseRecFile(c.text, &f, &why)) << c.reason;
        EXPECT_EQ(c.reason, why);
        EXPECT_EQ("untouched", f.date) << "a file refused leaves nothing behind";
    }
}

// A long header line took time by the square of its length (each UTF-8 µ erased in place):
// 4 MB of header took 42 s with the window frozen. Finishing within the test's time-out shows
// the one pass; the worst line is all µ.
TEST(RecorderFileReader, AHeaderLineOfFourMegabytesIsReadInOnePass)
{
    std::string text = recordedFile(0, { { 1, 2, 3, 4, 5 } });
    std::string micros;
    for (int i = 0; i < 2 * 1024 * 1024; ++i)
        micros += "\xC2\xB5";
    const std::size_t dateEnd = text.find("\r\n");
    // The signs go in just before the end of the first line and so become part of the date. Two
    // million of them at two bytes each make the four megabytes; read as one byte each, they
    // follow the ten characters of the date itself.
    text.insert(dateEnd, micros);
    const auto path = std::filesystem::temp_directory_path()
        / ("tvex_long_header_" + std::to_string(std::random_device {}()) + ".DAT");
    {
        // Binary mode keeps the CR LF pairs as they are on every platform. The inner block closes
        // the stream, so the data is on disk before the reader opens the file.
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    RecFileContent f;
    std::string why;
    ASSERT_EQ(1, ReadRecFile(path.string(), &f, &why)) << why;
    std::filesystem::remove(path);
    EXPECT_EQ(2u * 1024 * 1024 + 10, f.date.size()) << "each two-byte µ read as one byte";
    EXPECT_EQ(std::string(2u * 1024 * 1024, '\xB5'), f.date.substr(10));
    ASSERT_EQ(1u, f.rows.size());
    EXPECT_EQ((RecSample { 1, 2, 3, 4, 5 }), f.rows[0]);
}

TEST(RecorderFileReader, AFileThatCannotBeReadSaysWhy)
{
    RecFileContent f;
    std::string why;
    // The directory does not exist either, so opening fails for certain, and the reason expected
    // is the system's own text for that error.
    const auto missing = std::filesystem::temp_directory_path() / "tvex_no_such_dir" / "R.DAT";
    EXPECT_EQ(0, ReadRecFile(missing.string(), &f, &why));
    EXPECT_EQ("No such file or directory", why);

    const auto path = std::filesystem::temp_directory_path()
        / ("tvex_replay_" + std::to_string(std::random_device {}()) + ".DAT");
    {
        std::ofstream out(path, std::ios::binary);
        out << recordedFile(2, { { 1, 2, 3, 4, 5 }, { 6, 7, 8, 9, 10 } });
    }
    // The result and reason used for the failed read are passed again, so a failure must not stand
    // in the way of the next file.
    ASSERT_EQ(1, ReadRecFile(path.string(), &f, &why)) << why;
    EXPECT_EQ(2u, f.rows.size());
    EXPECT_EQ(2, f.headerMode);
    std::filesystem::remove(path);
}

} // namespace
