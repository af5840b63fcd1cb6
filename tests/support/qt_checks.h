// Checks for Qt Test programs beyond QCOMPARE and QVERIFY: floats equal to
// within four units in the last place, numbers within a tolerance, and
// std::string values spelled out when a comparison fails.
#pragma once

#include <QByteArray>
#include <QTest>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace QTest {
template <>
inline char* toString(const std::string& text) {
  return qstrdup(text.c_str());
}
}  // namespace QTest

namespace tarn::testing {

// Floats in an order where neighbours differ by one, so that their
// distance counts the representable values between them.
inline std::uint32_t ordered_float_bits(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  return (bits & 0x80000000U) != 0 ? ~bits + 1U : bits | 0x80000000U;
}

inline bool floats_almost_equal(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return false;
  const std::uint32_t x = ordered_float_bits(a);
  const std::uint32_t y = ordered_float_bits(b);
  return (x > y ? x - y : y - x) <= 4;
}

// Records a failure with both values when ok is false; returns ok.
inline bool check_values(bool ok, double actual, double expected, const char* statement, const char* file, int line) {
  const QByteArray description =
      "actual " + QByteArray::number(actual, 'g', 17) + ", expected " + QByteArray::number(expected, 'g', 17);
  return QTest::qVerify(ok, statement, description.constData(), file, line);
}

}  // namespace tarn::testing

// Fails the test function unless the two floats are equal to within four
// units in the last place.
#define TARN_COMPARE_FLOAT(actual, expected)                                                                        \
  do {                                                                                                              \
    const float tarn_actual_ = (actual);                                                                            \
    const float tarn_expected_ = (expected);                                                                        \
    if (!::tarn::testing::check_values(::tarn::testing::floats_almost_equal(tarn_actual_, tarn_expected_),          \
                                       tarn_actual_, tarn_expected_, #actual " == " #expected, __FILE__, __LINE__)) \
      return;                                                                                                       \
  } while (false)

// Fails the test function unless actual lies within tolerance of expected.
#define TARN_COMPARE_NEAR(actual, expected, tolerance)                                                             \
  do {                                                                                                             \
    const double tarn_actual_ = (actual);                                                                          \
    const double tarn_expected_ = (expected);                                                                      \
    if (!::tarn::testing::check_values(std::abs(tarn_actual_ - tarn_expected_) <= (tolerance), tarn_actual_,       \
                                       tarn_expected_, #actual " near " #expected " within " #tolerance, __FILE__, \
                                       __LINE__))                                                                  \
      return;                                                                                                      \
  } while (false)
