// The normalisation of pattern values: each column's range minimum..maximum
// is mapped onto the band 0.15..0.85, inside the 0..1 of a logistic unit and
// away from its flat ends, and shown values are mapped back from it.
#pragma once

#include <cstddef>
#include <vector>

namespace tarn {

inline constexpr double NORMAL_BAND_LOW = 0.15;
inline constexpr double NORMAL_BAND_WIDTH = 0.7;

// Each direction keeps the rounding that stored networks were trained and
// reported with: inputs are mapped in float with float constants; targets
// in float up to the quotient, then with the band in double and rounded to
// float once; values shown are mapped back in double. Another order changes
// the last bit of stored values, and with it trained weights and every
// listing and outputs file made from them.
inline float normalised_input(float x, float minimum, float maximum) {
  return (x - minimum) / (maximum - minimum) * static_cast<float>(NORMAL_BAND_WIDTH) +
         static_cast<float>(NORMAL_BAND_LOW);
}

inline float normalised_target(float t, float minimum, float maximum) {
  return static_cast<float>((t - minimum) / (maximum - minimum) * NORMAL_BAND_WIDTH + NORMAL_BAND_LOW);
}

inline double denormalised(float v, double minimum, double maximum) {
  return minimum + (static_cast<double>(v) - NORMAL_BAND_LOW) / NORMAL_BAND_WIDTH * (maximum - minimum);
}

// v of column `column` mapped back with that column's range, or v itself
// when the ranges hold no such column.
inline double denormalised(float v, const std::vector<float>& minima, const std::vector<float>& maxima, int column) {
  if (column < 0 || static_cast<std::size_t>(column) >= minima.size() ||
      static_cast<std::size_t>(column) >= maxima.size())
    return v;
  return denormalised(v, minima[static_cast<std::size_t>(column)], maxima[static_cast<std::size_t>(column)]);
}

static_assert(static_cast<float>(NORMAL_BAND_LOW) == 0.15f && static_cast<float>(NORMAL_BAND_WIDTH) == 0.7f,
              "the float band is the nearest float to each constant");

}  // namespace tarn
