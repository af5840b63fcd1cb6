#include "core/net_storage.h"

#include <fstream>
#include <limits>
#include <new>
#include <sstream>
#include <string>

#include "core/message_box.h"

namespace tarn {

namespace {

FreeMemorySource installed_source;

// MemAvailable of /proc/meminfo in bytes; when it cannot be read, the system
// is taken to have room (the allocation itself still reports a failure).
std::int64_t system_free_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    std::int64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return std::numeric_limits<std::int64_t>::max();
}

// Byte counts are worked out in 64 bits so that a huge request cannot wrap
// round to a small one; memory_used itself stays a 32-bit count and stops at
// its largest value.
void count_bytes(std::int32_t& memory_used, std::int64_t bytes) {
  std::int64_t total = static_cast<std::int64_t>(memory_used) + bytes;
  if (total > std::numeric_limits<std::int32_t>::max()) total = std::numeric_limits<std::int32_t>::max();
  memory_used = static_cast<std::int32_t>(total);
}

// The checks of one row or vector of n floats, before it is allocated.
void check_vector_request(std::int32_t n) {
  std::int64_t bytes = 4 * static_cast<std::int64_t>(n);
  if (bytes + MEMORY_RESERVE_BYTES > free_memory_bytes()) FatalError("Out of Memory - ABORTING");
  if (bytes > MAX_BLOCK_BYTES) FatalError("Array size too large");
  if (n < 0) FatalError("Out of Memory - ABORTING");
}

}  // namespace

void install_free_memory_source(FreeMemorySource source) { installed_source = std::move(source); }

std::int64_t free_memory_bytes() { return installed_source ? installed_source() : system_free_memory(); }

FloatVector new_vector(std::int32_t n, std::int32_t& memory_used) {
  check_vector_request(n);
  FloatVector vector;
  try {
    vector.assign(static_cast<std::size_t>(n), 0.0f);
  } catch (const std::bad_alloc&) {
    FatalError("Out of Memory - ABORTING");
  }
  count_bytes(memory_used, 4 * static_cast<std::int64_t>(n));
  return vector;
}

FloatMatrix new_matrix(std::int32_t rows, std::int32_t columns, std::int32_t& memory_used) {
  std::int64_t value_bytes = 4 * static_cast<std::int64_t>(rows) * columns;
  std::int64_t table_bytes = 4 * static_cast<std::int64_t>(rows);
  if (value_bytes + table_bytes + MEMORY_RESERVE_BYTES > free_memory_bytes()) FatalError("Out of Memory - ABORTING");
  if (table_bytes > MAX_BLOCK_BYTES) FatalError("Matrix Row size too large - ABORTING");
  if (rows < 0) FatalError("Out of Memory - Reduce Number of Input Patterns or Network Size");
  FloatMatrix matrix;
  matrix.rows = rows;
  matrix.columns = columns;
  if (rows > 0) {
    // One contiguous block stands for the rows; each row passes the checks a
    // separately allocated row would.
    check_vector_request(columns);
    try {
      matrix.values.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0f);
    } catch (const std::bad_alloc&) {
      FatalError("Out of Memory - ABORTING");
    }
  }
  count_bytes(memory_used, 4 * static_cast<std::int64_t>(rows) * (static_cast<std::int64_t>(columns) + 1));
  return matrix;
}

void allocate_storage(const NET_SETUP& setup, std::int16_t pattern_rows, NET_STORAGE& storage) {
  storage = NET_STORAGE{};
  storage.pattern_rows = pattern_rows;
  storage.memory_used = 4;
  std::int32_t& used = storage.memory_used;
  const int last = setup.layer_count - 1;
  storage.layers.resize(static_cast<std::size_t>(std::max(0, static_cast<int>(setup.layer_count))));
  for (int i = 0; i <= last; ++i) {
    LAYER_ARRAYS& layer = storage.layers[static_cast<std::size_t>(i)];
    const std::int16_t n = setup.layers[i].node_count;
    const std::int16_t p = i > 0 ? setup.layers[i - 1].node_count : std::int16_t{0};
    layer.kind = i == 0 ? LAYER_INPUT : (i == last ? LAYER_OUTPUT : LAYER_HIDDEN);
    layer.nodes = n;
    layer.previous_nodes = p;
    layer.outputs = new_matrix(pattern_rows, n, used);
    layer.deltas = new_matrix(pattern_rows, n, used);
    if (i > 0) {
      const std::int32_t columns = p + 1;
      layer.weight_changes = new_matrix(n, columns, used);
      layer.weights = new_matrix(n, columns, used);
      layer.connection_mask = new_matrix(n, columns, used);
      layer.weight_gradients = new_matrix(n, columns, used);
      layer.bias_gradients = new_vector(n, used);
    }
    if (i == last) storage.targets = new_matrix(pattern_rows, n, used);
  }
  if (setup.normalize_inputs && setup.layer_count > 0) {
    storage.input_min = new_vector(setup.input_nodes(), used);
    storage.input_max = new_vector(setup.input_nodes(), used);
  }
  if (setup.normalize_targets && setup.layer_count > 0) {
    storage.target_min = new_vector(setup.output_nodes(), used);
    storage.target_max = new_vector(setup.output_nodes(), used);
  }
  storage.allocated = true;
}

void free_storage(const NET_SETUP& /*setup*/, NET_STORAGE& storage) {
  // Everything allocate_storage made, the normalisation vectors included
  // when present, goes back at once.
  storage = NET_STORAGE{};
}

}  // namespace tarn
