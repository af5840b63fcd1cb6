// The normalisation band and its two directions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/normalisation.h"

using namespace tarn;

namespace {

// Checks the mapping of a column's range onto the band 0.15 to 0.85 and the way back to file
// units. The same table of ranges is run through both directions: first the ends and the middle
// are mapped into the band, then mapped values are turned back and compared with their start. A
// last test covers the overload that looks a column's range up in two vectors.
struct Range {
  float minimum, maximum;
};

const Range ranges[] = {{0.0f, 1.0f}, {0.0f, 370.0f}, {-20.0f, -3.5f}, {4.3f, 7.9f}, {-1.0e6f, 2.5e6f}, {3.0f, 4.0f}};

TEST(Normalisation, EachRangeFillsTheBand) {
  for (const Range& r : ranges) {
    SCOPED_TRACE(::testing::Message() << r.minimum << ".." << r.maximum);
    // Exact, because the minimum gives a difference of zero and leaves just the 0.15. At the
    // maximum the scaling may round, so that end is compared with a tolerance of a few float
    // steps.
    EXPECT_EQ(normalised_input(r.minimum, r.minimum, r.maximum), 0.15f);
    EXPECT_EQ(normalised_target(r.minimum, r.minimum, r.maximum), 0.15f);
    EXPECT_FLOAT_EQ(normalised_input(r.maximum, r.minimum, r.maximum), 0.85f);
    EXPECT_FLOAT_EQ(normalised_target(r.maximum, r.minimum, r.maximum), 0.85f);
    const float middle = r.minimum + (r.maximum - r.minimum) / 2;
    EXPECT_FLOAT_EQ(normalised_input(middle, r.minimum, r.maximum), 0.5f);
  }
}

TEST(Normalisation, ShownValuesComeBackToTheFileUnits) {
  for (const Range& r : ranges) {
    SCOPED_TRACE(::testing::Message() << r.minimum << ".." << r.maximum);
    // The tolerance grows with the range: 0.00037 for 0..370, but 3.5 for -1000000..2500000, where
    // float rounding is coarser.
    const double span = static_cast<double>(r.maximum) - r.minimum;
    for (float fraction : {0.0f, 0.1f, 0.5f, 0.9f, 1.0f}) {
      const float t = r.minimum + fraction * (r.maximum - r.minimum);
      const double back = denormalised(normalised_target(t, r.minimum, r.maximum), r.minimum, r.maximum);
      EXPECT_NEAR(back, t, span * 1e-6) << fraction;
    }
    // Values beyond the band (a network output, a recall input) map beyond
    // the range, on the same straight line.
    EXPECT_NEAR(denormalised(0.0f, r.minimum, r.maximum), r.minimum - span * 0.15 / 0.7, span * 1e-6);
    EXPECT_NEAR(denormalised(1.0f, r.minimum, r.maximum), r.maximum + span * 0.15 / 0.7, span * 1e-6);
  }
}

TEST(Normalisation, AColumnWithoutARangeIsShownAsStored) {
  const std::vector<float> minima = {10.0f, 0.0f};
  const std::vector<float> maxima = {20.0f};  // the second column has no maximum
  EXPECT_DOUBLE_EQ(denormalised(0.5f, minima, maxima, 0), denormalised(0.5f, 10.0f, 20.0f));
  // Column -1 lies before the vectors, column 1 has a minimum but no maximum, and column 2 is past
  // both ends; the stored 0.5 is returned unchanged.
  for (int column : {-1, 1, 2}) EXPECT_EQ(denormalised(0.5f, minima, maxima, column), 0.5) << column;
  EXPECT_EQ(denormalised(0.25f, {}, {}, 0), 0.25);
}

}  // namespace
