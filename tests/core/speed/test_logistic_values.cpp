/*
 * Compares tarn::logistic_values with the scalar tarn::logistic bit for bit, with no tolerance.
 * The sweep deals the 2^32 float bit patterns out to threads, each counting mismatches in its own
 * range chunk by chunk, and expects a total of zero on both the automatic and the portable path. A
 * second test feeds a short list of boundary inputs through one call, so a failure there names the
 * input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "core/fast_threads.h"
#include "core/fast_training.h"
#include "core/training.h"
#include "speed_fixture.h"

namespace {

using tarn::VectorPath;

float float_from_bits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Comparing these integers instead of the floats tells 0.0f from -0.0f and lets a NaN match a NaN
// of the same bits, which == would not.
std::uint32_t bits_of(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Counts the floats, of every `step`-th bit pattern from `first` on, whose
// vector logistic differs from logistic() in any bit, on the vector path in
// use.
std::uint64_t differences(std::uint64_t first, std::uint64_t end, std::uint64_t step) {
  constexpr std::size_t chunk = 4096;
  std::vector<float> inputs(chunk), outputs(chunk);
  std::uint64_t differing = 0;
  // A full chunk takes 4096 inputs spaced step apart, so the next start continues the same grid.
  // The counters are 64-bit because the end 2^32 does not fit in 32 bits.
  for (std::uint64_t start = first; start < end; start += chunk * step) {
    std::size_t count = 0;
    for (std::uint64_t b = start; b < end && count < chunk; b += step)
      inputs[count++] = float_from_bits(static_cast<std::uint32_t>(b));
    tarn::logistic_values(inputs.data(), outputs.data(), count);
    for (std::size_t i = 0; i < count; ++i)
      if (bits_of(outputs[i]) != bits_of(tarn::logistic(inputs[i]))) ++differing;
  }
  return differing;
}

struct PathCase {
  const char* name;
  VectorPath path;
};

class LogisticValues : public ::testing::TestWithParam<PathCase> {};

// A sample of every float, positive and negative, small and large, the
// infinities and NaNs included. With TARN_EVERY_FLOAT=1 in the environment
// every one of the 2^32 bit patterns is checked (about a minute on all cores).
TEST_P(LogisticValues, SameBitsAsLogistic) {
  const bool every_float = std::getenv("TARN_EVERY_FLOAT") && std::string(std::getenv("TARN_EVERY_FLOAT")) == "1";
  const std::uint64_t step = every_float ? 1 : 4099;
  const int threads = tarn::hardware_threads();
  const std::uint64_t all = std::uint64_t{1} << 32;
  const speed_test::PathChoice path_choice(GetParam().path);
  std::vector<std::uint64_t> differing(static_cast<std::size_t>(threads), 0);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // Rounding down to a multiple of step keeps every thread on one grid starting at 0. With 8
      // threads and step 4099, 536870912 becomes 536870624, and the last thread takes the 2304
      // patterns left over.
      const std::uint64_t piece = all / static_cast<std::uint64_t>(threads) / step * step;
      const std::uint64_t first = piece * static_cast<std::uint64_t>(t);
      const std::uint64_t end = t == threads - 1 ? all : first + piece;
      // Each thread writes only its own element and the sum is read after the joins, so no lock is
      // needed.
      differing[static_cast<std::size_t>(t)] = differences(first, end, step);
    });
  for (std::thread& worker : workers) worker.join();
  std::uint64_t total = 0;
  for (std::uint64_t d : differing) total += d;
  EXPECT_EQ(total, 0u);
}

INSTANTIATE_TEST_SUITE_P(Paths, LogisticValues,
                         ::testing::Values(PathCase{"automatic", VectorPath::automatic},
                                           PathCase{"portable", VectorPath::portable}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(LogisticValues, EdgesOfTheVectorRange) {
  // 1e-40f is subnormal. The 19 values are no multiple of 4, 8 or 16, so vectors of those widths
  // leave a tail.
  const float edges[] = {0.0f,
                         -0.0f,
                         1e-40f,
                         -1e-40f,
                         79.99f,
                         80.0f,
                         80.01f,
                         -79.99f,
                         -80.0f,
                         -80.01f,
                         -87.3f,
                         -103.9f,
                         -700.5f,
                         -1e30f,
                         1e30f,
                         16.6355f,
                         -16.6355f,
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
  std::vector<float> outputs(std::size(edges));
  tarn::logistic_values(edges, outputs.data(), std::size(edges));
  for (std::size_t i = 0; i < std::size(edges); ++i)
    EXPECT_EQ(bits_of(outputs[i]), bits_of(tarn::logistic(edges[i]))) << edges[i];
}

}  // namespace
