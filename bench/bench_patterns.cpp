// Loading pattern files: counting, splitting, allocating, reading and
// normalising 16000 patterns of 64 inputs and 10 targets from one file, as
// a training run does before its first iteration.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

namespace {

constexpr int PATTERNS = 16000;
constexpr int INPUTS = 64;
constexpr int TARGETS = 10;

// A data file of random values well outside 0..1, removed at the end.
class DataFile {
 public:
  // The process id in the name keeps two runs at the same time from writing or removing each
  // other's file. If the file cannot be opened, written_ stays false.
  DataFile() : path_(std::filesystem::temp_directory_path() / ("tarn_bench_patterns_" + std::to_string(::getpid()))) {
    std::FILE* file = std::fopen(path_.c_str(), "wb");
    if (!file) return;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-50.0, 150.0);
    for (int r = 0; r < PATTERNS; ++r) {
      for (int c = 0; c < INPUTS + TARGETS; ++c) std::fprintf(file, c ? " %.4f" : "%.4f", value(random));
      std::fputs("\r\n", file);
    }
    // fclose writes out what is still buffered, so a disk that fills up at this point also leaves
    // written_ false.
    written_ = std::fclose(file) == 0;
  }
  ~DataFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  std::string path() const { return path_.string(); }
  bool written() const { return written_; }

 private:
  std::filesystem::path path_;
  bool written_ = false;
};

void load_patterns(benchmark::State& state) {
  // Built before the timed loop, so writing the file is not measured.
  const DataFile data;
  if (!data.written()) {
    state.SkipWithError("the data file could not be written");
    return;
  }
  tarn::NET_SETUP setup;
  setup.run_mode = tarn::RUN_TRAINING;
  setup.layer_count = 3;
  setup.layers[0].node_count = INPUTS;
  setup.layers[1].node_count = 20;
  setup.layers[2].node_count = TARGETS;
  setup.normalize_inputs = 1;
  setup.normalize_targets = 1;
  setup.test_start = PATTERNS - 999;
  setup.test_end = PATTERNS;
  for (auto _ : state) {
    // New objects in each iteration, so allocating and freeing the arrays is part of the measured
    // time.
    tarn::PATTERN_SET patterns;
    patterns.targets_present = 1;
    tarn::NET_STORAGE storage;
    // Set again so that each load starts from the same range, 15001 to 16000, whatever the calls
    // before left in setup.
    setup.test_start = PATTERNS - 999;
    setup.test_end = PATTERNS;
    // The order matters: && stops at a refusal, pattern_count is read only after determine_storage
    // has returned, and the comma drops the result of allocate_storage. A true or nonzero result
    // of the other two calls means failure.
    const bool loaded = !tarn::determine_storage(setup, patterns, data.path(), data.path()) &&
                        (tarn::allocate_storage(setup, patterns.pattern_count, storage),
                         !tarn::read_patterns(setup, storage, patterns, data.path(), 1, data.path(), INPUTS + 1));
    if (!loaded) {
      state.SkipWithError("the patterns were refused");
      return;
    }
    benchmark::DoNotOptimize(storage.targets.values.data());
  }
  // kIsRate divides by the elapsed time: 10 iterations in 2 seconds give 160000 / 2 = 80000
  // patterns/s.
  state.counters["patterns/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * PATTERNS, benchmark::Counter::kIsRate);
}

BENCHMARK(load_patterns)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
