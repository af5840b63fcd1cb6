// A small network with random weights and patterns, built through the
// storage allocator and the random weight initialiser, and bitwise
// comparison of two storages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/connections.h"
#include "core/fast_training.h"
#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

namespace speed_test {

// Chooses a vector path for one test and puts it back to automatic at its
// end. Chosen on the test's own thread before any thread it starts.
struct PathChoice {
  explicit PathChoice(tarn::VectorPath path) { tarn::select_vector_path(path); }
  ~PathChoice() { tarn::select_vector_path(tarn::VectorPath::automatic); }
  PathChoice(const PathChoice&) = delete;
  PathChoice& operator=(const PathChoice&) = delete;
};

struct NetShape {
  std::vector<int> nodes;
  int pattern_rows = 1;
  int training_first = 1;  // 1-based, inclusive
  int training_last = 1;
  float coefficient = 0.0f;
  bool remove_connections = false;
  float weight_scale = 1.0f;  // multiplies the random weights
};

struct Network {
  tarn::NET_SETUP setup;
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;
};

inline Network make_network(const NetShape& shape, std::uint32_t seed) {
  Network net;
  tarn::NET_SETUP& setup = net.setup;
  setup.run_mode = tarn::RUN_TRAINING;
  setup.layer_count = static_cast<std::int16_t>(shape.nodes.size());
  for (std::size_t l = 0; l < shape.nodes.size(); ++l)
    setup.layers[l].node_count = static_cast<std::int16_t>(shape.nodes[l]);
  setup.eta = 0.35f;
  setup.alpha = 0.6f;
  setup.fast_prop_coefficient = shape.coefficient;
  setup.fully_connected = 1;
  tarn::allocate_storage(setup, static_cast<std::int16_t>(shape.pattern_rows), net.storage);
  tarn::set_weight_seed(seed);
  tarn::init_random_weights(setup, net.storage);
  tarn::set_weight_seed(std::nullopt);

  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (std::size_t l = 1; l < net.storage.layers.size(); ++l) {
    tarn::LAYER_ARRAYS& layer = net.storage.layers[l];
    std::fill(layer.connection_mask.values.begin(), layer.connection_mask.values.end(), 1.0f);
    for (float& w : layer.weights.values) w *= shape.weight_scale;
    if (!shape.remove_connections) continue;
    // Every third connection of every row goes, the bias never.
    for (int j = 0; j < layer.nodes; ++j)
      for (int i = (j % 3); i < layer.previous_nodes; i += 3) {
        layer.connection_mask.at(j, i) = 0.0f;
        layer.weights.at(j, i) = 0.0f;
      }
    setup.fully_connected = 0;
  }
  tarn::LAYER_ARRAYS& input = net.storage.layers[0];
  for (float& v : input.outputs.values) v = unit(generator) * 2.0f - 0.5f;
  if (!input.outputs.values.empty()) input.outputs.values[0] = -0.0f;
  for (float& v : net.storage.targets.values) v = unit(generator) < 0.5f ? 0.1f : 0.9f;

  net.patterns.pattern_count = static_cast<std::int16_t>(shape.pattern_rows);
  net.patterns.training_start = static_cast<std::int16_t>(shape.training_first);
  net.patterns.training_end = static_cast<std::int16_t>(shape.training_last);
  net.patterns.training_count = static_cast<std::int16_t>(shape.training_last - shape.training_first + 1);
  net.patterns.targets_present = 1;
  return net;
}

inline bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Names the first array of the two storages that differs in any bit, or
// returns an empty text.
inline std::string first_difference(const tarn::NET_STORAGE& a, const tarn::NET_STORAGE& b) {
  if (a.layers.size() != b.layers.size()) return "layer count";
  for (std::size_t l = 0; l < a.layers.size(); ++l) {
    const tarn::LAYER_ARRAYS& x = a.layers[l];
    const tarn::LAYER_ARRAYS& y = b.layers[l];
    const std::string layer = " of layer " + std::to_string(l);
    if (!same_bits(x.outputs.values, y.outputs.values)) return "outputs" + layer;
    if (!same_bits(x.deltas.values, y.deltas.values)) return "deltas" + layer;
    if (!same_bits(x.weights.values, y.weights.values)) return "weights" + layer;
    if (!same_bits(x.weight_changes.values, y.weight_changes.values)) return "weight changes" + layer;
    if (!same_bits(x.weight_gradients.values, y.weight_gradients.values)) return "weight gradients" + layer;
    if (!same_bits(x.bias_gradients, y.bias_gradients)) return "bias gradients" + layer;
  }
  return "";
}

}  // namespace speed_test
