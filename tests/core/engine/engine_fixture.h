// Builds the engine's records from a reference network, and small helpers
// shared by the engine tests.
#pragma once

#include <unistd.h>
#include <filesystem>
#include <random>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "reference_trainer.h"

namespace engine_test {

// Gives the engine and the reference trainer the same starting network. random_net fills a
// reference::Net, and load_engine copies its shape, rates, weights and patterns into the records
// that Engine groups. The copy runs one way, so later changes to the net do not reach the engine.
// ScratchDirectory is independent of both.
struct Engine {
  tarn::NET_SETUP setup;
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;
};

// A reference network of the given shape with weights in [-0.5, 0.5] and
// `count` patterns of inputs and targets in [0, 1].
inline reference::Net random_net(const std::vector<int>& nodes, int count, unsigned seed) {
  // Weights are drawn first, then each pattern's inputs and targets, so adding patterns leaves the
  // weights for a given seed unchanged.
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  reference::Net net;
  net.shape(nodes);
  for (std::size_t l = 1; l < nodes.size(); ++l)
    for (auto& row : net.weight[l])
      for (float& w : row) w = unit(generator) - 0.5f;
  for (int r = 0; r < count; ++r) {
    reference::Vec in(nodes.front()), out(nodes.back());
    for (float& v : in) v = unit(generator);
    for (float& v : out) v = unit(generator) < 0.5f ? 0.1f : 0.9f;
    net.inputs.push_back(in);
    net.targets.push_back(out);
  }
  net.first_row = 0;
  net.last_row = count - 1;
  return net;
}

// The engine's setup, storage and pattern set holding the same network.
inline void load_engine(const reference::Net& net, Engine& engine) {
  tarn::NET_SETUP& setup = engine.setup;
  setup.run_mode = tarn::RUN_TRAINING;
  setup.layer_count = static_cast<std::int16_t>(net.nodes.size());
  for (std::size_t l = 0; l < net.nodes.size(); ++l)
    setup.layers[l].node_count = static_cast<std::int16_t>(net.nodes[l]);
  setup.eta = net.eta;
  setup.alpha = net.alpha;
  setup.fast_prop_coefficient = net.coefficient;
  setup.eta_min = net.eta_min;
  setup.eta_max = net.eta_max;
  setup.learn_start = net.learn_start;
  setup.fully_connected = net.fully_connected ? 1 : 0;
  const auto count = static_cast<std::int16_t>(net.inputs.size());
  // Takes the layer sizes from setup, so they are filled in above; the weights and patterns need
  // the storage and come after.
  tarn::allocate_storage(setup, count, engine.storage);
  for (std::size_t l = 1; l < net.nodes.size(); ++l) {
    tarn::LAYER_ARRAYS& layer = engine.storage.layers[l];
    for (int j = 0; j < net.nodes[l]; ++j)
      for (int i = 0; i <= net.nodes[l - 1]; ++i) {
        // The last column, i == nodes[l - 1], is the bias.
        layer.weights.at(j, i) = net.weight[l][j][i];
        layer.weight_changes.at(j, i) = net.change[l][j][i];
        // The mask is the inverse of removed: a removed connection (1) gets 0, a kept one 1.
        layer.connection_mask.at(j, i) = 1.0f - net.removed[l][j][i];
      }
  }
  for (int r = 0; r < count; ++r) {
    for (int i = 0; i < net.nodes.front(); ++i) engine.storage.layers[0].outputs.at(r, i) = net.inputs[r][i];
    for (int j = 0; j < net.nodes.back(); ++j) engine.storage.targets.at(r, j) = net.targets[r][j];
  }
  tarn::PATTERN_SET& patterns = engine.patterns;
  patterns.pattern_count = count;
  // Rows count from 0 in the net and from 1 here, both ends inclusive: rows 0 to 9 give start 1,
  // end 10, count 10.
  patterns.training_start = static_cast<std::int16_t>(net.first_row + 1);
  patterns.training_end = static_cast<std::int16_t>(net.last_row + 1);
  patterns.training_count = static_cast<std::int16_t>(net.last_row - net.first_row + 1);
  patterns.targets_present = 1;
}

// Runs a test inside a fresh temporary directory and returns to the old one.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    previous_ = std::filesystem::current_path();
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char name[] = "/tmp/tarn_engine_XXXXXX";
    path_ = mkdtemp(name);
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    // Step out before deleting, so the process is not left in a removed directory.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_, path_;
};

}  // namespace engine_test
