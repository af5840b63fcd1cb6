// Axis scaling, label formats and data ranges. The expected values were
// worked out by hand or with a separate computation of the same rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/axis.h"

namespace tarn {
namespace {

// One call of ScaleAxis with its expected result. The ends are given as the caller passes them, so
// lo may be above hi, and the expected bounds are then reversed as well.
struct ScaleCase {
  float lo, hi, length;
  float axis_min, axis_max, major_step;
  int minor_divisions;
  const char* label_format;  // over the scaled range on the same length
};

// GoogleTest finds this overload through the namespace of ScaleCase, so it must stay beside the
// type. Without it a failing case would be reported as raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.lo << " .. " << c.hi << " on " << c.length << " px"; }

// Checks one case through both steps, first the scaling and then the label format.
void expect_scale(const ScaleCase& c) {
  const AXIS_SCALE scale = ScaleAxis(c.lo, c.hi, c.length);
  // The bounds are compared relative to the major step, so one rule serves axes of very different
  // size: a step of 5 allows 5e-6. A comparison relative to the bound itself would allow almost
  // nothing where a bound should be 0.
  const float tolerance = 1e-6F * std::fabs(c.major_step);
  EXPECT_NEAR(scale.axis_min, c.axis_min, tolerance);
  EXPECT_NEAR(scale.axis_max, c.axis_max, tolerance);
  EXPECT_FLOAT_EQ(scale.major_step, c.major_step);
  EXPECT_EQ(scale.minor_divisions, c.minor_divisions);
  // The format is chosen from the scaled bounds and not from the data, because those are the
  // numbers the labels cover.
  const LABEL_FORMAT label = ChooseLabelFormat(scale.axis_min, scale.axis_max, c.length);
  EXPECT_EQ(label.format, c.label_format);
}

class WorkedExample : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(WorkedExample, ScalesAndFormats) { expect_scale(GetParam()); }

// The last two cases show what the length does. On 600 pixels the minor step 0.05 over a span of
// 1.4 gives 21.4 pixels. On 400 it would give 14.3, below the limit of 20, so the step grows to
// 0.5; its minor step 0.1 over a span of 2 gives 20.
INSTANTIATE_TEST_SUITE_P(Axis, WorkedExample,
                         ::testing::Values(
                             // Kind 2 found at once: minor 0.05, spacing 30 pixels.
                             ScaleCase{0, 1, 600, 0, 1, 0.2F, 4, "%5.2f"},
                             // Kind 3 with minor 1 is too dense, growing wraps to kind 1 at P = 1.
                             ScaleCase{0, 45, 600, 0, 50, 10, 5, "%4.0f"},
                             // Kind 2 fails twice, kind 3 at N = 5 is accepted.
                             ScaleCase{0, 17, 600, 0, 20, 5, 5, "%4.0f"},
                             ScaleCase{-0.37F, 0.82F, 600, -0.4F, 1.0F, 0.2F, 4, "%5.2f"},
                             ScaleCase{0, 20000, 600, 0, 20000, 5000, 5, "%7.0f"},
                             // Values above 999999 always get exponent labels.
                             ScaleCase{0, 2000000, 600, 0, 2000000, 500000, 5, "%-12.2e"},
                             // The scatter's fixed range on 600 and on 400 pixels.
                             ScaleCase{-0.1F, 1.1F, 600, -0.2F, 1.2F, 0.2F, 4, "%5.2f"},
                             ScaleCase{-0.1F, 1.1F, 400, -0.5F, 1.5F, 0.5F, 5, "%5.2f"}));

// A fixture of its own gives these cases a separate suite name, which two instantiations share
// under different prefixes.
class OwnRange : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(OwnRange, ScalesAndFormats) { expect_scale(GetParam()); }

// In these cases a major step that begins with 2 has 4 minor divisions, and one that begins with 1
// or 5 has 5. The step stays positive for the reversed range too, so code that uses the bounds
// cannot take the sign of the direction from it.
INSTANTIATE_TEST_SUITE_P(Axis, OwnRange,
                         ::testing::Values(ScaleCase{0, 3.7F, 500, 0, 4, 1, 5, "%3.0f"},
                                           ScaleCase{-12.5F, 87.3F, 700, -20, 100, 20, 4, "%5.0f"},
                                           ScaleCase{0.001F, 0.0095F, 600, 0, 0.01F, 0.002F, 4, "%6.3f"},
                                           ScaleCase{1e-6F, 5e-6F, 450, 1e-6F, 5e-6F, 1e-6F, 5, "%9.6f"},
                                           ScaleCase{-250, -30, 450, -300, 0, 100, 5, "%5.0f"},
                                           ScaleCase{100, 100000, 800, 0, 100000, 20000, 4, "%8.0f"},
                                           // Below 400 pixels the axis is scaled as if it had 400.
                                           ScaleCase{0.15F, 0.85F, 300, 0, 1, 0.2F, 4, "%5.2f"},
                                           // A reversed range gives reversed bounds.
                                           ScaleCase{10, 0, 600, 10, 0, 2, 4, "%4.0f"},
                                           ScaleCase{1e7F, 3e7F, 600, 1e7F, 3e7F, 5e6F, 5, "%-12.2e"},
                                           ScaleCase{123.456F, 124.0F, 640, 123.4F, 124.0F, 0.1F, 5, "%7.2f"},
                                           ScaleCase{-5000, 5000, 550, -6000, 6000, 2000, 4, "%6.0f"},
                                           ScaleCase{0.4999995F, 0.5000105F, 420, 0.499995F, 0.500015F, 5e-6F, 5,
                                                     "%8.5f"},
                                           ScaleCase{2.5F, 2.5000002F, 600, 2.5F, 2.5000002F, 5e-8F, 5, "%-16.6e"}));

// An end within 1 % of a minor step of the data takes the data value, and the
// other end then lies whole major steps from it.
INSTANTIATE_TEST_SUITE_P(Snapping, OwnRange,
                         ::testing::Values(ScaleCase{-0.2004F, 0.82F, 600, -0.2004F, 0.9996F, 0.2F, 4, "%5.2f"},
                                           ScaleCase{0, 0.8004F, 600, 0, 0.8004F, 0.2F, 4, "%4.1f"}));

TEST(ScaleAxis, LengthIsLimitedTo400Through800) {
  struct LengthCase {
    float length, same_as;
  };
  // Lengths above 800, below 400 and of exactly 0 are covered. The results are compared for
  // equality without tolerance, since a limited length must go through the very same calculation
  // as the limit itself.
  for (const LengthCase& c : std::vector<LengthCase>{{1200, 800}, {150, 400}, {0, 400}}) {
    const AXIS_SCALE clamped = ScaleAxis(0, 45, c.length);
    const AXIS_SCALE reference = ScaleAxis(0, 45, c.same_as);
    EXPECT_EQ(clamped.axis_min, reference.axis_min) << c.length;
    EXPECT_EQ(clamped.axis_max, reference.axis_max) << c.length;
    EXPECT_EQ(clamped.major_step, reference.major_step) << c.length;
    EXPECT_EQ(clamped.minor_divisions, reference.minor_divisions) << c.length;
  }
  // These two values show that the limits matter. A minor step of 2 over 0 .. 50 would be 16
  // pixels on a 400 pixel axis, too dense, so the axis grows to 60. On 800 pixels it is 32 and the
  // bound 50 stays.
  EXPECT_FLOAT_EQ(ScaleAxis(0, 45, 150).axis_max, 60.0F);
  EXPECT_FLOAT_EQ(ScaleAxis(0, 45, 1200).axis_max, 50.0F);
}

TEST(ScaleAxis, MinorTicksEndUpAtLeastTwentyPixelsApart) {
  for (float length : {400.0F, 537.0F, 800.0F}) {
    for (float hi : {0.013F, 1.0F, 7.7F, 33.0F, 99.0F, 101.0F, 4567.0F, 1e6F}) {
      const AXIS_SCALE s = ScaleAxis(0, hi, length);
      const float minor = s.major_step / static_cast<float>(s.minor_divisions);
      // The inner bracket is the data span of one pixel, so the quotient is the tick distance in
      // pixels. For 0 .. 1 on 600 pixels with a minor step of 0.05 that is 30.
      const float spacing = minor / ((s.axis_max - s.axis_min) / length);
      // The limit is 20 pixels; the small allowance is for float rounding in cases that land right
      // on it.
      EXPECT_GE(spacing, 19.99F) << hi << " on " << length;
      // Choosing a wider step must never cut off data, so both ends are checked against the range
      // passed in.
      EXPECT_LE(s.axis_min, 0.0F);
      EXPECT_GE(s.axis_max, hi);
    }
  }
}

TEST(ScaleAxis, BoundsFarFromZeroInMajorSteps) {
  // Far more than 32767 major steps from zero: the bounds are still whole
  // steps around the data.
  const AXIS_SCALE s = ScaleAxis(100000.0F, 100001.0F, 600);
  // At 0.2 per step the lower bound lies 500000 steps from zero, too many for a 16 bit step count.
  EXPECT_FLOAT_EQ(s.major_step, 0.2F);
  EXPECT_FLOAT_EQ(s.axis_min, 100000.0F);
  EXPECT_FLOAT_EQ(s.axis_max, 100001.0F);
}

TEST(ScaleAxis, UnusableRangesGiveAUsableAxis) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct BadCase {
    float lo, hi;
  };
  // The cases are equal ends, at zero and elsewhere, an end that is not a number, and one or two
  // infinite ends.
  for (const BadCase& c : std::vector<BadCase>{{0, 0}, {5, 5}, {nan, 1}, {0, inf}, {-inf, inf}}) {
    const AXIS_SCALE s = ScaleAxis(c.lo, c.hi, 600);
    EXPECT_TRUE(std::isfinite(s.axis_min) && std::isfinite(s.axis_max)) << c.lo << " " << c.hi;
    EXPECT_LT(s.axis_min, s.axis_max) << c.lo << " " << c.hi;
    EXPECT_GT(s.major_step, 0.0F);
    // This call gets the raw range and not the repaired one, so the format search has to cope with
    // bad ends by itself.
    EXPECT_FALSE(ChooseLabelFormat(c.lo, c.hi, 600).format.empty());
  }
}

TEST(ScaleAxes, FormatsComeFromTheScaledRangeWithItsDivisions) {
  // The fields are x first and then y, each as minimum and maximum. The two ranges are among the
  // worked examples above, so the combined call must give the same scales as the single ones.
  const DATA_RANGE range{0, 45, -0.37F, 0.82F};
  const PLOT_AXES axes = ScaleAxes(range, 600, 600);
  EXPECT_FLOAT_EQ(axes.x.scale.axis_max, 50.0F);
  EXPECT_FLOAT_EQ(axes.x.scale.major_step, 10.0F);
  EXPECT_EQ(axes.x.scale.minor_divisions, 5);
  EXPECT_EQ(axes.x.label_format, "%4.0f");
  EXPECT_FLOAT_EQ(axes.y.scale.axis_min, -0.4F);
  EXPECT_FLOAT_EQ(axes.y.scale.axis_max, 1.0F);
  EXPECT_EQ(axes.y.scale.minor_divisions, 4);
  EXPECT_EQ(axes.y.label_format, "%5.2f");
}

TEST(ScaleAxes, LabelDivisionsReplaceThoseOfTheScaling) {
  // -65.847 .. -65.583 on 400 pixels scales to -65.9 .. -65.5 with step 0.1
  // and 5 divisions; the search over that scaled range settles on 4.
  const PLOT_AXES axes = ScaleAxes(DATA_RANGE{-65.847214F, -65.58268F, 0, 1}, 400, 600);
  EXPECT_FLOAT_EQ(axes.x.scale.axis_min, -65.9F);
  EXPECT_FLOAT_EQ(axes.x.scale.axis_max, -65.5F);
  EXPECT_FLOAT_EQ(axes.x.scale.major_step, 0.1F);
  // ScaleAxis alone is called again to show that the 5 is replaced later, inside ScaleAxes. Five
  // divisions make a minor step of 0.02, which over a span of 0.4 is exactly the 20 pixel limit;
  // four make 25 pixels. The major step and the bounds stay as scaled.
  EXPECT_EQ(ScaleAxis(-65.847214F, -65.58268F, 400).minor_divisions, 5);
  EXPECT_EQ(axes.x.scale.minor_divisions, 4);
  EXPECT_EQ(axes.x.label_format, "%6.2f");
}

// Ticks must fall on whole multiples of the major step even where a bound was snapped to the data.
// With a start of -0.2004 and a step of 0.2, adding steps to the bound would give -0.0004 for tick
// 1; the expected value is 0.
TEST(MajorTickValue, WholeStepsFromTheAxisMinInDouble) {
  struct TickCase {
    float lo, hi, length;
    int tick;
    double value;
  };
  for (const TickCase& c : std::vector<TickCase>{{9996.955F, 30004.045F, 500, 0, 0.0},  // end snapped to the data
                                                 {9996.955F, 30004.045F, 500, 3, 30000.0},
                                                 {-0.2004F, 0.82F, 600, 0, -0.2},  // start snapped to the data
                                                 {-0.2004F, 0.82F, 600, 1, 0.0},
                                                 {-0.2004F, 0.82F, 600, 6, 1.0},
                                                 {69.3875F, 69.3895F, 600, 5, 69.3895},  // many small steps
                                                 {100000.0F, 100001.0F, 600, 5, 100001.0}}) {
    const AXIS_SCALE s = ScaleAxis(c.lo, c.hi, c.length);
    // The tolerance is far finer than float. Near 69.39 neighbouring floats are about 7.6e-6
    // apart, while about 7e-8 is allowed here, so a value worked out in float would fail. The
    // lower limit of 1 keeps a usable tolerance for ticks at 0.
    EXPECT_NEAR(MajorTickValue(s, c.tick), c.value, 1e-9 * std::fmax(1.0, std::fabs(c.value)))
        << c.lo << " .. " << c.hi << " tick " << c.tick;
  }
}

TEST(FormatLabel, PrintsWithTheChosenFormat) {
  EXPECT_EQ(FormatLabel("%5.2f", 0.2F), " 0.20");
  EXPECT_EQ(FormatLabel("%4.0f", 50.0F), "  50");
  // The minus sign in the format puts the padding behind the number: eight characters and four
  // blanks make the width of 12.
  EXPECT_EQ(FormatLabel("%-12.2e", 500000.0F), "5.00e+05    ");
}

// ---- data ranges ----

struct Points {
  std::vector<float> x, y;
};

// The result holds pointers into the vectors and no copies, so they must outlive it and must not
// be resized while it is used. Taking a non-const reference keeps a temporary from being passed.
// There is room for ten series, and no check is made here.
PLOT_DATA plot_of(std::vector<Points>& series) {
  PLOT_DATA data;
  data.series_count = static_cast<std::int16_t>(series.size());
  for (std::size_t i = 0; i < series.size(); ++i) {
    data.series[i].point_count = static_cast<std::int32_t>(series[i].x.size());
    data.series[i].x = series[i].x.data();
    data.series[i].y = series[i].y.data();
  }
  return data;
}

// The expected values fit a start of -1 .. 1 on both axes. For x the minimum then moves out by a
// tenth to -1.1 and the maximum by a tenth of that new minimum, 0.11, to 1.11. For y half a
// percent of the span of 2 is added at each end.
TEST(ComputeDataRange, AllZeroValuesWidenDifferentlyOnXAndY) {
  std::vector<Points> series{{{0, 0, 0}, {0, 0, 0}}};
  const DATA_RANGE r = ComputeDataRange(plot_of(series));
  EXPECT_FLOAT_EQ(r.x_min, -1.1F);
  EXPECT_FLOAT_EQ(r.x_max, 1.11F);
  EXPECT_FLOAT_EQ(r.y_min, -1.01F);
  EXPECT_FLOAT_EQ(r.y_max, 1.01F);
}

TEST(ComputeDataRange, EqualNonZeroValuesWidenByTenPercentOfTheNewMin) {
  std::vector<Points> positive{{{5, 5}, {5, 5}}};
  DATA_RANGE r = ComputeDataRange(plot_of(positive));
  // The minimum is moved first and the maximum then uses it: 5 - 0.5 = 4.5, and 5 + 0.45 = 5.45.
  // The result is therefore not symmetric, and swapping the two steps would change it.
  EXPECT_FLOAT_EQ(r.x_min, 4.5F);
  EXPECT_FLOAT_EQ(r.x_max, 5.45F);
  // y: the same widening, then 1 % on each side.
  EXPECT_FLOAT_EQ(r.y_min, 4.49525F);
  EXPECT_FLOAT_EQ(r.y_max, 5.45475F);

  std::vector<Points> negative{{{-2, -2}, {-2, -2}}};
  r = ComputeDataRange(plot_of(negative));
  // The tenth is taken from the size without the sign, so a negative value still widens outwards:
  // -2 - 0.2 = -2.2 and -2 + 0.22 = -1.78.
  EXPECT_FLOAT_EQ(r.x_min, -2.2F);
  EXPECT_FLOAT_EQ(r.x_max, -1.78F);
}

TEST(ComputeDataRange, RangeCoversEverySeriesWithOnePercentOnY) {
  // The extremes are spread over both series, so neither alone gives the result. The y values span
  // 9.75, and each end moves by 0.04875, which is half a percent of the span and one percent for
  // the two together. The x range gets no margin.
  std::vector<Points> series{{{3, 1, 2}, {0.5F, 7.25F, 1}}, {{-4, 9}, {-2.5F, 0}}};
  const DATA_RANGE r = ComputeDataRange(plot_of(series));
  EXPECT_FLOAT_EQ(r.x_min, -4.0F);
  EXPECT_FLOAT_EQ(r.x_max, 9.0F);
  EXPECT_FLOAT_EQ(r.y_min, -2.54875F);
  EXPECT_FLOAT_EQ(r.y_max, 7.29875F);
}

TEST(ComputeDataRange, TinyYSpanBecomesTenMillionthsAroundItsMiddle) {
  std::vector<Points> series{{{0, 1}, {0.5F, 0.500001F}}};
  const DATA_RANGE r = ComputeDataRange(plot_of(series));
  // The y values are a millionth apart, so the range is opened to 0.4999955 .. 0.5000055. The
  // tolerance of 1e-7 has to cover the small margin as well as the spacing of floats near 0.5,
  // about 6e-8.
  EXPECT_NEAR(r.y_min, 0.5000005 - 5e-6, 1e-7);
  EXPECT_NEAR(r.y_max, 0.5000005 + 5e-6, 1e-7);
  // x gets neither rule.
  EXPECT_EQ(r.x_min, 0.0F);
  EXPECT_EQ(r.x_max, 1.0F);
}

// The data reach beyond the fixed range on both sides and must not widen it. Comparing without
// tolerance shows that no margin was added either.
TEST(ComputeDataRange, FixedRangeReplacesTheValuesWithoutMargins) {
  std::vector<Points> series{{{-3, 8}, {-3, 8}}};
  PLOT_DATA data = plot_of(series);
  data.fixed_x_min = data.fixed_y_min = -0.1F;
  data.fixed_x_max = data.fixed_y_max = 1.1F;
  DATA_RANGE r = ComputeDataRange(data);
  EXPECT_EQ(r.x_min, -0.1F);
  EXPECT_EQ(r.x_max, 1.1F);
  EXPECT_EQ(r.y_min, -0.1F);
  EXPECT_EQ(r.y_max, 1.1F);

  // Equal fixed values mean automatic, per axis.
  data.fixed_y_min = data.fixed_y_max = 0.0F;
  r = ComputeDataRange(data);
  EXPECT_EQ(r.x_max, 1.1F);
  EXPECT_FLOAT_EQ(r.y_min, -3.055F);
  EXPECT_FLOAT_EQ(r.y_max, 8.055F);
}

// Infinite values are left out like NaN. In this data the unusable x and y values fall on the same
// points, so the test does not settle whether a bad value removes its whole point or just itself.
TEST(ComputeDataRange, ValuesThatAreNotNumbersAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<Points> series{{{nan, 2, inf, 4}, {nan, 1, -inf, 3}}};
  const DATA_RANGE r = ComputeDataRange(plot_of(series));
  EXPECT_EQ(r.x_min, 2.0F);
  EXPECT_EQ(r.x_max, 4.0F);
  EXPECT_FLOAT_EQ(r.y_min, 0.99F);
  EXPECT_FLOAT_EQ(r.y_max, 3.01F);
}

TEST(ComputeDataRange, NoPointsAtAllActLikeAllZero) {
  // One series with no points; its data pointers may be null, so they must not be read when the
  // count is 0.
  std::vector<Points> series{{{}, {}}};
  PLOT_DATA data = plot_of(series);
  DATA_RANGE r = ComputeDataRange(data);
  EXPECT_FLOAT_EQ(r.x_min, -1.1F);
  EXPECT_FLOAT_EQ(r.y_max, 1.01F);
  // No series at all must end in the same range as a series without points.
  data.series_count = 0;
  r = ComputeDataRange(data);
  EXPECT_FLOAT_EQ(r.x_max, 1.11F);
  // An out-of-range count reads only the ten series there are.
  data.series_count = 40;
  r = ComputeDataRange(data);
  EXPECT_FLOAT_EQ(r.y_min, -1.01F);
}

}  // namespace
}  // namespace tarn
