// NET_STORAGE: the in-memory network of one run with its pattern data.
// Matrices are contiguous, but sized, checked and counted as tables of rows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/net_setup.h"

namespace tarn {

inline constexpr std::int32_t MAX_BLOCK_BYTES = 64000;
inline constexpr std::int64_t MEMORY_RESERVE_BYTES = 5000;

using FloatVector = std::vector<float>;

struct FloatMatrix {
  std::int32_t rows = 0;
  std::int32_t columns = 0;
  std::vector<float> values;  // row-major, rows * columns

  float* row(std::int32_t r) { return values.data() + static_cast<std::size_t>(r) * columns; }
  const float* row(std::int32_t r) const { return values.data() + static_cast<std::size_t>(r) * columns; }
  float& at(std::int32_t r, std::int32_t c) { return row(r)[c]; }
  float at(std::int32_t r, std::int32_t c) const { return row(r)[c]; }
  bool empty() const { return values.empty(); }
};

struct LAYER_ARRAYS {
  std::int16_t kind = LAYER_INPUT;
  std::int16_t nodes = 0;
  std::int16_t previous_nodes = 0;  // 0 for the input layer
  FloatMatrix outputs;              // [pattern_rows][nodes]
  FloatMatrix deltas;               // [pattern_rows][nodes]
  // Non-input layers only: [nodes][previous_nodes + 1], bias in the last column.
  FloatMatrix weight_changes;
  FloatMatrix weights;
  FloatMatrix connection_mask;
  FloatMatrix weight_gradients;
  FloatVector bias_gradients;  // [nodes]
};

struct NET_STORAGE {
  std::int16_t pattern_rows = 0;
  std::vector<LAYER_ARRAYS> layers;
  FloatMatrix targets;  // [pattern_rows][output nodes]
  FloatVector input_min, input_max;
  FloatVector target_min, target_max;
  std::int32_t memory_used = 0;
  bool allocated = false;
  // Raised whenever the weights are replaced while they may be in use (random
  // weights drawn by a window command during training), so that a pass that
  // holds converted copies of them knows to convert them again.
  std::uint32_t weights_generation = 0;

  LAYER_ARRAYS& output_layer() { return layers.back(); }
  const LAYER_ARRAYS& output_layer() const { return layers.back(); }
};

// Free memory in bytes as the system reports it (MemAvailable). Tests may
// replace the source; nullptr restores the system's.
using FreeMemorySource = std::function<std::int64_t()>;
void install_free_memory_source(FreeMemorySource source);
std::int64_t free_memory_bytes();

// Zero-filled arrays with the block and memory checks; failures are fatal.
// memory_used is increased as counted (vector 4n, matrix 4 rows (columns + 1)).
FloatVector new_vector(std::int32_t n, std::int32_t& memory_used);
FloatMatrix new_matrix(std::int32_t rows, std::int32_t columns, std::int32_t& memory_used);

void allocate_storage(const NET_SETUP& setup, std::int16_t pattern_rows, NET_STORAGE& storage);
void free_storage(const NET_SETUP& setup, NET_STORAGE& storage);

}  // namespace tarn
