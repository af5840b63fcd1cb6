// The training pass: one forward pass per pattern, back-propagation of the
// error terms, and one batch update of every weight per iteration.
//
// Arithmetic: every stored value and every running sum is a float, rounded
// after each term; the products and sums inside one step are formed in
// double; the exponential is evaluated in double.
#pragma once

#include <optional>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

namespace tarn {

// 1 / (1 + e^-s) in single precision, evaluated so that it cannot overflow.
float logistic(float net_input);

// Outputs of every non-input layer for one pattern row, from the row's inputs
// (the input layer's outputs). Bias weight first, then the weighted outputs
// of the previous layer in node order.
void forward_pattern(NET_STORAGE& storage, int row);

// Steps of an iteration: the error sums cleared and the weight update at the
// end of the iteration (both shared with the fast pass), and one pattern's
// squared output errors added to the SSE.
void clear_sums(NET_STORAGE& storage);
float add_squared_errors(const NET_STORAGE& storage, int row, float sse);
void update_weights(const NET_SETUP& setup, NET_STORAGE& storage);

// Called after every training pattern so that the run can process window
// events. Returning false abandons the iteration at once: the window is
// closing and the storage may already be gone.
class PatternEventCheck {
 public:
  virtual ~PatternEventCheck() = default;
  virtual bool after_pattern() = 0;
};

// One iteration over the training rows patterns.training_start - 1 ..
// patterns.training_end - 1, then the weight update (momentum, FAST-Prop
// coefficient, connection mask when not fully connected). Returns the sum of
// squared output errors, or nothing when the event check abandoned the
// iteration (no update was made and the storage is not touched again).
// ETA, ALPHA and the coefficient are read from setup where they are used, so
// changes made by the window during the event checks take effect then.
std::optional<float> training_iteration(const NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns,
                                        PatternEventCheck* event_check = nullptr);

}  // namespace tarn
