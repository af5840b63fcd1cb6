/*
 * Trains the network by batch back-propagation. For each pattern row, training_iteration computes
 * the outputs from the input layer upwards, then the error terms from the output layer down, and
 * adds their products to the gradient sums; update_weights applies the sums once after the last
 * row. Each step reads what earlier ones left in the storage, and the weights must stay fixed
 * until all rows are summed. In a weight row the bias sits at index previous_nodes, behind the
 * weights of the sending nodes.
 */
#include "core/training.h"

#include <cmath>
#include <cstddef>

#include "core/exact_sums.h"

namespace tarn {

namespace {

LAYER_ARRAYS& layer_at(NET_STORAGE& storage, std::size_t m) { return storage.layers[m]; }

// delta = (t - o) o (1 - o) for every output node.
void output_error_terms(NET_STORAGE& storage, int row) {
  LAYER_ARRAYS& output = storage.output_layer();
  const float* target = storage.targets.row(row);
  const float* out = output.outputs.row(row);
  float* delta = output.deltas.row(row);
  for (int j = 0; j < output.nodes; ++j) {
    const double o = as_double(out[j]);
    // With t = 1 and o = 0.5 this is 0.5 * 0.5 * 0.5 = 0.125. The sign is target minus output,
    // which is why update_weights adds the change.
    delta[j] = static_cast<float>((as_double(target[j]) - o) * o * (1.0 - o));
  }
}

// delta = o S (1 - o), S the float sum of the weighted error terms above.
void hidden_error_terms(NET_STORAGE& storage, int row) {
  const std::size_t last = storage.layers.size() - 1;
  // Runs downwards because each layer needs the finished deltas of the one above. With two layers
  // the body does not run; with one, last - 1 would wrap around, so at least two are required.
  for (std::size_t m = last - 1; m >= 1; --m) {
    LAYER_ARRAYS& layer = layer_at(storage, m);
    const LAYER_ARRAYS& above = layer_at(storage, m + 1);
    const float* above_delta = above.deltas.row(row);
    const float* out = layer.outputs.row(row);
    float* delta = layer.deltas.row(row);
    for (int j = 0; j < layer.nodes; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < above.nodes; ++k)
        sum = add_term(sum, as_double(above.weights.at(k, j)) * as_double(above_delta[k]));
      const double o = as_double(out[j]);
      delta[j] = static_cast<float>(o * as_double(sum) * (1.0 - o));
    }
  }
}

// B += delta_j; G += (C delta_i + o_i) delta_j over the sending layer.
void accumulate_sums(NET_STORAGE& storage, int row, float coefficient) {
  // A coefficient of 0 leaves the plain gradient o_i delta_j. With C = 0.5, delta_i = 0.2, o_i =
  // 0.6 and delta_j = 0.1 the term is 0.7 * 0.1 = 0.07.
  const double c = as_double(coefficient);
  // At m = 1 the sending layer is the input layer, whose deltas this pass reads but never writes.
  for (std::size_t m = storage.layers.size() - 1; m >= 1; --m) {
    LAYER_ARRAYS& layer = layer_at(storage, m);
    const LAYER_ARRAYS& below = layer_at(storage, m - 1);
    const float* delta = layer.deltas.row(row);
    const float* sending_out = below.outputs.row(row);
    const float* sending_delta = below.deltas.row(row);
    const int p = layer.previous_nodes;
    for (int j = 0; j < layer.nodes; ++j) {
      const double delta_j = as_double(delta[j]);
      float& bias_sum = layer.bias_gradients[static_cast<std::size_t>(j)];
      bias_sum = add_term(bias_sum, delta_j);
      float* gradient = layer.weight_gradients.row(j);
      for (int i = 0; i < p; ++i)
        gradient[i] = add_term(gradient[i], (c * as_double(sending_delta[i]) + as_double(sending_out[i])) * delta_j);
    }
  }
}

}  // namespace

void clear_sums(NET_STORAGE& storage) {
  // weight_changes is left alone, because the next update needs it for the momentum.
  for (std::size_t m = storage.layers.size() - 1; m >= 1; --m) {
    LAYER_ARRAYS& layer = layer_at(storage, m);
    const int p = layer.previous_nodes;
    for (int j = 0; j < layer.nodes; ++j) {
      layer.bias_gradients[static_cast<std::size_t>(j)] = 0.0f;
      float* gradient = layer.weight_gradients.row(j);
      for (int i = 0; i < p; ++i) gradient[i] = 0.0f;
    }
  }
}

float add_squared_errors(const NET_STORAGE& storage, int row, float sse) {
  const LAYER_ARRAYS& output = storage.output_layer();
  const float* target = storage.targets.row(row);
  const float* out = output.outputs.row(row);
  for (int j = 0; j < output.nodes; ++j) {
    const float e = static_cast<float>(as_double(target[j]) - as_double(out[j]));
    sse = add_term(sse, as_double(e) * as_double(e));
  }
  return sse;
}

// change = ETA sum + ALPHA previous change; the weight takes the change,
// masked only when connections were removed. The bias is never masked.
void update_weights(const NET_SETUP& setup, NET_STORAGE& storage) {
  const double eta = as_double(setup.eta);
  const double alpha = as_double(setup.alpha);
  const bool masked = setup.fully_connected == 0;
  for (std::size_t m = storage.layers.size() - 1; m >= 1; --m) {
    LAYER_ARRAYS& layer = layer_at(storage, m);
    const int p = layer.previous_nodes;
    for (int j = 0; j < layer.nodes; ++j) {
      float* weight = layer.weights.row(j);
      float* change = layer.weight_changes.row(j);
      const float* gradient = layer.weight_gradients.row(j);
      const float* mask = layer.connection_mask.row(j);
      // The right side still reads the previous change: eta 0.1, sum 2, alpha 0.5 and previous
      // change 0.4 give 0.2 + 0.2 = 0.4.
      change[p] = static_cast<float>(eta * as_double(layer.bias_gradients[static_cast<std::size_t>(j)]) +
                                     alpha * as_double(change[p]));
      weight[p] = add_term(weight[p], as_double(change[p]));
      for (int i = 0; i < p; ++i) {
        change[i] = static_cast<float>(eta * as_double(gradient[i]) + alpha * as_double(change[i]));
        // A mask of 0 keeps the weight at its value, while change[i] is stored unmasked and
        // carries on into the next momentum term.
        weight[i] = masked ? add_term(weight[i], as_double(change[i]) * as_double(mask[i]))
                           : add_term(weight[i], as_double(change[i]));
      }
    }
  }
}

float logistic(float net_input) {
  const double s = as_double(net_input);
  // e^-s overflows a double only below about s = -709.8, where the value is
  // far below the smallest float; there e^s / (1 + e^s) gives it without
  // overflow. Everywhere else the plain formula is used as it stands.
  if (s < -700.0) {
    const double e = std::exp(s);
    return static_cast<float>(e / (1.0 + e));
  }
  // From about s = 17.4 the float result is exactly 1, and the factor o (1 - o) in the node's
  // error term is then 0.
  return static_cast<float>(1.0 / (1.0 + std::exp(-s)));
}

void forward_pattern(NET_STORAGE& storage, int row) {
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    LAYER_ARRAYS& layer = layer_at(storage, m);
    const float* sending_out = layer_at(storage, m - 1).outputs.row(row);
    float* out = layer.outputs.row(row);
    const int p = layer.previous_nodes;
    for (int j = 0; j < layer.nodes; ++j) {
      const float* weight = layer.weights.row(j);
      float net = weight[p];
      for (int i = 0; i < p; ++i) net = add_term(net, as_double(weight[i]) * as_double(sending_out[i]));
      out[j] = logistic(net);
    }
  }
}

std::optional<float> training_iteration(const NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns,
                                        PatternEventCheck* event_check) {
  // Returns 0 rather than nothing, which would mean an abandoned iteration, and keeps the loops
  // that count down from the last layer from wrapping.
  if (storage.layers.size() < 2) return 0.0f;
  clear_sums(storage);
  float sse = 0.0f;
  // The bounds are 1-based and inclusive: 3 to 5 trains rows 2 to 4. An empty range still reaches
  // update_weights, where momentum alone moves the weights.
  for (int row = patterns.training_start - 1; row <= patterns.training_end - 1; ++row) {
    forward_pattern(storage, row);
    output_error_terms(storage, row);
    hidden_error_terms(storage, row);
    accumulate_sums(storage, row, setup.fast_prop_coefficient);
    sse = add_squared_errors(storage, row, sse);
    if (event_check && !event_check->after_pattern()) return std::nullopt;
  }
  // The returned SSE was measured with the weights as they were before this update.
  update_weights(setup, storage);
  return sse;
}

}  // namespace tarn
