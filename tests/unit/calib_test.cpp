// The least-squares line of the calibration and the check that keeps a fit the sensor's words
// cannot hold from being sent.
#include "calib/calib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(LinFit, TheInitialCalibrationPoints)
{
    // The slope is 14000 / 421 = 33.2542 and the intercept 7960 - 33.2542 * 241 = -54.2518.
    const double x[2] = { 241.0, 662.0 }, y[2] = { 7960.0, 21960.0 };
    // err starts at -1, which no mean of squares can be, so the check for 0 proves that it was
    // written.
    double z[2] = {}, slope = 0, intercept = 0, err = -1;
    ASSERT_EQ(0, LinFit(x, y, 2, z, &slope, &intercept, &err));
    EXPECT_NEAR(33.2542, slope, 1e-4);
    EXPECT_NEAR(-54.2518, intercept, 1e-4);
    // Two points: the line passes through both.
    EXPECT_NEAR(7960.0, z[0], 1e-9);
    EXPECT_NEAR(21960.0, z[1], 1e-9);
    EXPECT_NEAR(0.0, err, 1e-12);
}

// err is the sum of squared residuals divided by n, not by n - 2. In "scattered" the residuals are
// -0.1, 0.8, -1.3 and 0.6, their squares add up to 2.7, and 2.7 / 4 = 0.675.
TEST(LinFit, ManyPointsWithAKnownAnswer)
{
    struct Case
    {
        const char *name;
        std::vector<double> x, y;
        double slope, intercept, mse;
        std::vector<double> fitted;
    };
    const Case cases[] = {
        { "on a line", { 1, 2, 3, 4, 5 }, { -4.5, -2, 0.5, 3, 5.5 }, 2.5, -7.0, 0.0,
            { -4.5, -2, 0.5, 3, 5.5 } },
        { "scattered", { 0, 1, 2, 3 }, { 1, 3, 2, 5 }, 1.1, 1.1, 0.675, { 1.1, 2.2, 3.3, 4.4 } },
        { "falling, order does not matter", { 3, 0, 2, 1 }, { 5, 8, 6, 7 }, -1.0, 8.0, 0.0,
            { 5, 8, 6, 7 } },
        // Large positions close together, as pixel positions of two gauges are.
        { "far from the origin", { 100000.5, 100001.5, 100002.5 }, { 10, 12, 14 }, 2.0, -199991.0,
            0.0, { 10, 12, 14 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.x.size());
        std::vector<double> z(n, -1.0);
        double slope = 0, intercept = 0, err = -1;
        ASSERT_EQ(0, LinFit(c.x.data(), c.y.data(), n, z.data(), &slope, &intercept, &err));
        EXPECT_NEAR(c.slope, slope, 1e-9);
        // Looser than the slope, because the intercept lies far from the data in the last case: at
        // x near 100000 a slope error of 1e-12 already moves it by 1e-7.
        EXPECT_NEAR(c.intercept, intercept, 1e-6);
        EXPECT_NEAR(c.mse, err, 1e-9);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(c.fitted[i], z[i], 1e-6) << i;
    }
}

TEST(LinFit, FewerThanTwoPointsWriteNothing)
{
    for (int n : { 1, 0, -3 }) {
        SCOPED_TRACE(n);
        const double x[1] = { 5 }, y[1] = { 7 };
        // Distinct marker values, so that a write to any of the outputs shows up.
        double z[1] = { 111 }, slope = 222, intercept = 333, err = 444;
        EXPECT_EQ(-20006, LinFit(x, y, n, z, &slope, &intercept, &err));
        EXPECT_EQ(111, z[0]);
        EXPECT_EQ(222, slope);
        EXPECT_EQ(333, intercept);
        EXPECT_EQ(444, err);
    }
}

// The return value is still 0 here, so a caller cannot tell from it that the fit is unusable. The
// refusal comes from CheckCalValues, which turns down NaN and infinite values.
TEST(LinFit, PointsAtOnePositionHaveNoFiniteLine)
{
    // Three equal positions whose mean does not come out exactly: still no finite slope.
    const std::vector<std::vector<double>> xs = { { 400, 400 }, { 0.1, 0.1, 0.1 } };
    // Three times 0.1 adds up to slightly more than 0.3, so the mean misses 0.1 by a hair.
    // Deviations from it are tiny but not zero, and dividing by their squares would yield a
    // finite, meaningless slope.
    for (const auto &x : xs) {
        SCOPED_TRACE(x.size());
        // Shared by both cases; the count comes from x, so the pair leaves the third value unused.
        const std::vector<double> y = { 4000, 10000, 7000 };
        std::vector<double> z(x.size());
        double slope = 0, intercept = 0, err = 0;
        EXPECT_EQ(0, LinFit(x.data(), y.data(), int(x.size()), z.data(), &slope, &intercept, &err));
        EXPECT_FALSE(std::isfinite(slope));
        EXPECT_FALSE(std::isfinite(intercept));
    }
}

TEST(CheckCalValues, AcceptsWhatTheWordsHoldAndNamesWhatNot)
{
    struct Case
    {
        double slope, offset;
        int ok;
        const char *text; // the refusal, "" when accepted
    };
    // The slope word is the slope times 1024, cut to an integer: 63.99999 gives 65535.99 and still
    // fits as 65535, 64.0 gives 65536 and does not, and 0.0009 gives 0.92, which would become 0.
    // The offset word is the offset plus 32767, so -32767 to 32768 fill 0 to 65535. With both
    // values NaN the message names the slope, so that is the one reported first.
    const Case cases[] = {
        { 15.9151, -26.53, 1, "" },
        { 63.999, 0, 1, "" },
        { 63.99999, 0, 1, "" },     // slope word 65535
        { 1.0 / 1024.0, 0, 1, "" }, // slope word 1
        { 1.0, -32767.0, 1, "" },   // offset word 0
        { 1.0, 32768.0, 1, "" },    // offset word 65535
        { 64.0, 0, 0, "Slope 64.0000 \xB5m/pixel not saved: the sensor holds 0.001 to 63.999!" },
        { 0.0009, 0, 0, "Slope 0.0009 \xB5m/pixel not saved: the sensor holds 0.001 to 63.999!" },
        { 0.0, 0, 0, "Slope 0.0000 \xB5m/pixel not saved: the sensor holds 0.001 to 63.999!" },
        { -33.25, 0, 0, "Slope -33.2500 \xB5m/pixel not saved: the sensor holds 0.001 to 63.999!" },
        { INF, 0, 0, "Slope +Inf \xB5m/pixel not saved: the sensor holds 0.001 to 63.999!" },
        { NaN, NaN, 0, "Slope NaN \xB5m/pixel not saved: the sensor holds 0.001 to 63.999!" },
        { 1e300, 0, 0, "Slope 1e+300 \xB5m/pixel not saved: the sensor holds 0.001 to 63.999!" },
        { 1.0, -32767.01, 0,
            "Offset -32767.01 \xB5m not saved: the sensor holds -32767 to 32768 \xB5m!" },
        { 1.0, 32768.5, 0,
            "Offset 32768.50 \xB5m not saved: the sensor holds -32767 to 32768 \xB5m!" },
        { 1.0, -INF, 0, "Offset -Inf \xB5m not saved: the sensor holds -32767 to 32768 \xB5m!" },
        { 1.0, NaN, 0, "Offset NaN \xB5m not saved: the sensor holds -32767 to 32768 \xB5m!" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.slope << " / " << c.offset);
        std::string why = "untouched";
        EXPECT_EQ(c.ok, CheckCalValues(c.slope, c.offset, &why));
        // An accepted pair must leave the caller's text alone.
        EXPECT_EQ(c.ok ? std::string("untouched") : std::string(c.text), why);
        // \xB5 is the single-byte micro sign, so size() equals the number of characters shown.
        EXPECT_LE(why.size(), 72u) << "fits the status line";
    }
}

} // namespace
