// The pattern files of a training or a recall: counting, the training/test
// split, storage and reading with normalisation. The first bytes choose the
// setup (mode, shape, columns, flags, test range, one file or two); the rest
// are the files. A load that succeeds must leave a consistent split and, in
// training, values in 0..1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/net_storage.h"
#include "core/patterns.h"
#include "fuzz/fuzz_support.h"

using namespace tarn;
using namespace tarn::fuzzing;

namespace {

// Input layout: ten setup bytes, then the input file; when the targets are
// in a file of their own it follows a NUL byte, and the saved ranges a
// recall reads follow the next NUL byte.
enum SetupByte {
  MODE,
  INPUT_NODES,
  OUTPUT_NODES,
  FLAGS,
  TEST_START,
  TEST_END,
  INPUT_COLUMN,
  TARGET_COLUMN,
  FILES,
  TARGETS_PRESENT,
  SETUP_BYTES
};

// A value of a byte mapped onto low..high.
std::int16_t in_range(std::uint8_t byte, int low, int high) {
  return static_cast<std::int16_t>(low + byte % (high - low + 1));
}

NET_SETUP choose_setup(const std::uint8_t* bytes) {
  NET_SETUP setup;
  setup_defaults(setup);
  setup.run_mode = bytes[MODE] % 2 ? RUN_TRAINING : RUN_RECALL;
  setup.layer_count = 3;
  setup.layers[0].node_count = in_range(bytes[INPUT_NODES], 1, 8);
  setup.layers[1].node_count = 2;
  setup.layers[2].node_count = in_range(bytes[OUTPUT_NODES], 1, 4);
  setup.normalize_inputs = bytes[FLAGS] & 1;
  setup.normalize_targets = (bytes[FLAGS] >> 1) & 1;
  setup.test_start = in_range(bytes[TEST_START], -2, 20);
  setup.test_end = in_range(bytes[TEST_END], -2, 20);
  return setup;
}

// Cuts text at the first NUL byte: the part before it, and the rest after it.
std::string take_part(std::string& text) {
  const std::size_t end = text.find('\0');
  std::string part = text.substr(0, end);
  text = end == std::string::npos ? std::string() : text.substr(end + 1);
  return part;
}

void check_split(const NET_SETUP& setup, const PATTERN_SET& patterns) {
  const int n = patterns.pattern_count;
  require(n >= 1 && n <= MAX_PATTERNS, "pattern count within the limits");
  require(patterns.training_start >= 1 && patterns.training_end <= n &&
              patterns.training_count == patterns.training_end - patterns.training_start + 1 &&
              patterns.training_count >= 1,
          "training range inside the patterns");
  if (setup.run_mode != RUN_TRAINING) return;
  if (setup.test_start == 0) {
    require(setup.test_end == 0 && patterns.test_count == 0, "no test set");
    require(patterns.training_count == n, "all patterns train without a test set");
    return;
  }
  require(setup.test_start >= 1 && setup.test_end <= n && patterns.test_count == setup.test_end - setup.test_start + 1,
          "test range inside the patterns");
  require(patterns.training_count + patterns.test_count == n, "the split covers every pattern once");
}

void check_training_values(const NET_SETUP& setup, const NET_STORAGE& storage, int rows) {
  const FloatMatrix& inputs = storage.layers.front().outputs;
  for (std::int32_t r = 0; r < rows; ++r) {
    for (int c = 0; c < setup.input_nodes(); ++c) {
      const float x = inputs.at(r, c);
      require(x >= 0.0f && x <= 1.0f, "training inputs in 0..1");
    }
    for (int c = 0; c < setup.output_nodes(); ++c) {
      const float t = storage.targets.at(r, c);
      require(t >= 0.0f && t <= 1.0f, "training targets in 0..1");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prepare_process();
  if (size < SETUP_BYTES) return 0;
  NET_SETUP setup = choose_setup(data);
  const std::int16_t input_column = in_range(data[INPUT_COLUMN], -1, 12);
  const std::int16_t target_column = in_range(data[TARGET_COLUMN], -1, 12);
  const bool one_file = data[FILES] % 2 == 0;
  PATTERN_SET patterns;
  patterns.targets_present = setup.run_mode == RUN_TRAINING || data[TARGETS_PRESENT] % 2 ? 1 : 0;

  std::string rest(reinterpret_cast<const char*>(data) + SETUP_BYTES, size - SETUP_BYTES);
  const std::string input_path = scratch_file("input.dat");
  write_whole_file(input_path, take_part(rest));
  std::string target_path = input_path;
  if (!one_file) {
    target_path = scratch_file("target.dat");
    write_whole_file(target_path, take_part(rest));
  }
  if (setup.run_mode == RUN_RECALL && patterns.targets_present == 0) target_path = "none";
  // The saved ranges a recall reads from the network file's current position.
  const std::string ranges_path = scratch_file("ranges.net");
  write_whole_file(ranges_path, rest);
  setup.network_file = std::fopen(ranges_path.c_str(), "rb");

  NET_STORAGE storage;
  bool split = false;
  bool read = false;
  const int boxes_before = presenter().shown;
  const bool finished = run_to_fatal([&] {
    if (std::optional<LoadFailure> refused = determine_storage(setup, patterns, input_path, target_path)) {
      require(!refused->texts.empty() && refused->title == ERROR_TITLE, "a refused split says why");
      return;
    }
    split = true;
    allocate_storage(setup, patterns.pattern_count, storage);
    const std::optional<LoadFailure> failure =
        read_patterns(setup, storage, patterns, input_path, input_column, target_path, target_column);
    require(!failure || failure->title == ERROR_TITLE, "reading fails with error boxes");
    read = !failure;
  });
  if (finished) require(presenter().shown == boxes_before, "readers leave their boxes to the caller");
  if (split) check_split(setup, patterns);
  if (read && setup.run_mode == RUN_TRAINING) check_training_values(setup, storage, patterns.pattern_count);
  close_file(setup.network_file);
  return 0;
}
