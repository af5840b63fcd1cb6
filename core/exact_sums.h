// The arithmetic of every running sum of the training pass, plain and fast:
// the sum is a float, each term is formed in double and added in double,
// and the result is rounded to float again before the next term.
#pragma once

namespace tarn {

inline double as_double(float value) { return static_cast<double>(value); }

// A float running sum gains one double-precision term and is rounded again.
inline float add_term(float sum, double term) { return static_cast<float>(static_cast<double>(sum) + term); }

}  // namespace tarn
