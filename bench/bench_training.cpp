// Training speed in connection updates per second (connections, bias
// included, times training patterns times iterations, per second): the plain
// pass, the fast pass on one, two and every core, with and without an event
// check after every pattern, and FANN's batch training with sigmoid units on
// the same shapes and pattern counts. Beside them the ceiling: the rate of
// the pass's one arithmetic step (multiply in double, add, round to float)
// alone on 1, 2 and every core, and the cost of one round of the thread pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/connections.h"
#include "core/fast_threads.h"
#include "core/fast_training.h"
#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "core/training.h"

#ifdef TARN_BENCH_WITH_FANN
#include <floatfann.h>
#endif

namespace {

struct BenchShape {
  const char* name;
  std::vector<int> nodes;
  int patterns;
};

const BenchShape bench_shapes[] = {
    {"iris_4-5-3_x150", {4, 5, 3}, 150},
    {"64-100-10_x1797", {64, 100, 10}, 1797},
    {"256-512-64_x8000", {256, 512, 64}, 8000},
};

struct Network {
  tarn::NET_SETUP setup;
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;
};

// Random weights and patterns; a small ETA keeps the units away from
// saturation over the many iterations a benchmark runs.
Network make_network(const BenchShape& shape) {
  Network net;
  net.setup.layer_count = static_cast<std::int16_t>(shape.nodes.size());
  for (std::size_t l = 0; l < shape.nodes.size(); ++l)
    net.setup.layers[l].node_count = static_cast<std::int16_t>(shape.nodes[l]);
  net.setup.eta = 0.0005f;
  net.setup.alpha = 0.5f;
  net.setup.fast_prop_coefficient = 0.0f;
  net.setup.fully_connected = 1;
  tarn::allocate_storage(net.setup, static_cast<std::int16_t>(shape.patterns), net.storage);
  tarn::set_weight_seed(7);
  tarn::init_random_weights(net.setup, net.storage);
  for (std::size_t l = 1; l < net.storage.layers.size(); ++l) {
    auto& mask = net.storage.layers[l].connection_mask.values;
    std::fill(mask.begin(), mask.end(), 1.0f);
  }
  std::mt19937 generator(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (float& v : net.storage.layers[0].outputs.values) v = unit(generator);
  for (float& v : net.storage.targets.values) v = unit(generator) < 0.5f ? 0.1f : 0.9f;
  net.patterns.pattern_count = static_cast<std::int16_t>(shape.patterns);
  net.patterns.training_start = 1;
  net.patterns.training_end = static_cast<std::int16_t>(shape.patterns);
  net.patterns.training_count = static_cast<std::int16_t>(shape.patterns);
  return net;
}

double connection_count(const std::vector<int>& nodes) {
  double total = 0.0;
  for (std::size_t l = 1; l < nodes.size(); ++l) total += static_cast<double>(nodes[l]) * (nodes[l - 1] + 1);
  return total;
}

// Exact steps per pattern: one per weight of the forward pass, one per
// weight above the first hidden layer for the back-propagated sums, one per
// weight and bias for the error sums.
double steps_per_pattern(const std::vector<int>& nodes) {
  double steps = 0.0;
  for (std::size_t l = 1; l < nodes.size(); ++l) {
    const double weights = static_cast<double>(nodes[l]) * nodes[l - 1];
    steps += weights + weights + nodes[l];
    if (l >= 2) steps += weights;
  }
  return steps;
}

void report_rate(benchmark::State& state, const BenchShape& shape) {
  const double patterns = static_cast<double>(shape.patterns) * static_cast<double>(state.iterations());
  state.counters["CUPS"] = benchmark::Counter(connection_count(shape.nodes) * patterns, benchmark::Counter::kIsRate);
  state.counters["STEPS"] = benchmark::Counter(steps_per_pattern(shape.nodes) * patterns, benchmark::Counter::kIsRate);
}

void plain_pass(benchmark::State& state, const BenchShape& shape) {
  Network net = make_network(shape);
  for (auto _ : state) benchmark::DoNotOptimize(tarn::training_iteration(net.setup, net.storage, net.patterns));
  report_rate(state, shape);
}

void fast_pass(benchmark::State& state, const BenchShape& shape, int threads) {
  Network net = make_network(shape);
  for (auto _ : state)
    benchmark::DoNotOptimize(tarn::fast_training_iteration(net.setup, net.storage, net.patterns, nullptr, threads));
  report_rate(state, shape);
  state.counters["threads"] = threads;
}

// An event check that lets every pattern pass, as a training run's check does
// between window events: the fast pass then stores each pattern's rows in
// order before its check.
class PassingCheck : public tarn::PatternEventCheck {
 public:
  bool after_pattern() override { return true; }
};

void fast_pass_with_checks(benchmark::State& state, const BenchShape& shape, int threads) {
  Network net = make_network(shape);
  PassingCheck check;
  for (auto _ : state)
    benchmark::DoNotOptimize(tarn::fast_training_iteration(net.setup, net.storage, net.patterns, &check, threads));
  report_rate(state, shape);
  state.counters["threads"] = threads;
}

// Two iterations of the plain and the fast pass from the same start: 1 when
// every weight, change, output, error term, sum and the SSE agree in every bit.
bool fast_equals_plain(const BenchShape& shape, int threads) {
  Network plain = make_network(shape);
  Network fast = make_network(shape);
  auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
  };
  for (int iteration = 0; iteration < 2; ++iteration) {
    const auto a = tarn::training_iteration(plain.setup, plain.storage, plain.patterns);
    const auto b = tarn::fast_training_iteration(fast.setup, fast.storage, fast.patterns, nullptr, threads);
    if (!a || !b || std::memcmp(&*a, &*b, sizeof(float)) != 0) return false;
  }
  for (std::size_t l = 0; l < plain.storage.layers.size(); ++l) {
    const auto& x = plain.storage.layers[l];
    const auto& y = fast.storage.layers[l];
    if (!same(x.outputs.values, y.outputs.values) || !same(x.deltas.values, y.deltas.values) ||
        !same(x.weights.values, y.weights.values) || !same(x.weight_changes.values, y.weight_changes.values) ||
        !same(x.weight_gradients.values, y.weight_gradients.values) || !same(x.bias_gradients, y.bias_gradients))
      return false;
  }
  return true;
}

void identity_check(benchmark::State& state, const BenchShape& shape, int threads) {
  bool identical = false;
  for (auto _ : state) identical = fast_equals_plain(shape, threads);
  state.counters["identical"] = identical ? 1.0 : 0.0;
  state.counters["threads"] = threads;
}

// The bytes of one network's storage, every array the plain pass uses.
double storage_bytes(const tarn::NET_STORAGE& storage) {
  double bytes = static_cast<double>(storage.targets.values.capacity()) * sizeof(float);
  for (const tarn::LAYER_ARRAYS& layer : storage.layers)
    for (const tarn::FloatMatrix* matrix : {&layer.outputs, &layer.deltas, &layer.weight_changes, &layer.weights,
                                            &layer.connection_mask, &layer.weight_gradients})
      bytes += static_cast<double>(matrix->values.capacity()) * sizeof(float);
  return bytes;
}

// The fast pass's working memory beside the storage, at the largest pattern
// count a set may have, with an event check after every pattern.
void fast_memory(benchmark::State& state, const BenchShape& shape, int threads) {
  BenchShape largest = shape;
  largest.patterns = 16000;
  Network net = make_network(largest);
  PassingCheck check;
  for (auto _ : state)
    benchmark::DoNotOptimize(tarn::fast_training_iteration(net.setup, net.storage, net.patterns, &check, threads));
  state.counters["fast_MB"] = static_cast<double>(tarn::fast_training_memory()) / 1e6;
  state.counters["storage_MB"] = storage_bytes(net.storage) / 1e6;
  state.counters["threads"] = threads;
  tarn::release_fast_training_memory();
}

// The ceiling: exact steps per second on every thread of the benchmark at once.
void exact_step_ceiling(benchmark::State& state) {
  std::uint64_t steps = 0;
  for (auto _ : state) steps += tarn::run_exact_steps(std::uint64_t{1} << 22);
  state.counters["STEPS"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
}

// One round of the pool with nothing to do: what every parallel round of the
// pass pays to start its workers and wait for them.
void pool_round(benchmark::State& state, int threads) {
  for (auto _ : state) tarn::parallel_for(threads, threads, [](int, int) {});
  state.counters["threads"] = threads;
}

#ifdef TARN_BENCH_WITH_FANN
void fann_batch(benchmark::State& state, const BenchShape& shape) {
  std::vector<unsigned int> layers(shape.nodes.begin(), shape.nodes.end());
  struct fann* ann = fann_create_standard_array(static_cast<unsigned int>(layers.size()), layers.data());
  fann_set_activation_function_hidden(ann, FANN_SIGMOID);
  fann_set_activation_function_output(ann, FANN_SIGMOID);
  fann_set_training_algorithm(ann, FANN_TRAIN_BATCH);
  fann_set_learning_rate(ann, 0.0005f);
  fann_randomize_weights(ann, -0.3f, 0.3f);
  const unsigned int inputs = layers.front();
  const unsigned int outputs = layers.back();
  struct fann_train_data* data = fann_create_train(static_cast<unsigned int>(shape.patterns), inputs, outputs);
  std::mt19937 generator(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int r = 0; r < shape.patterns; ++r) {
    for (unsigned int i = 0; i < inputs; ++i) data->input[r][i] = unit(generator);
    for (unsigned int j = 0; j < outputs; ++j) data->output[r][j] = unit(generator) < 0.5f ? 0.1f : 0.9f;
  }
  for (auto _ : state) benchmark::DoNotOptimize(fann_train_epoch(ann, data));
  state.counters["CUPS"] = benchmark::Counter(
      static_cast<double>(fann_get_total_connections(ann)) * shape.patterns * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  fann_destroy_train(data);
  fann_destroy(ann);
}
#endif

void register_benchmarks() {
  // TARN_BENCH_THREADS sets the "all cores" thread count (to measure scaling
  // on part of a busy machine); by default every core.
  const char* wanted = std::getenv("TARN_BENCH_THREADS");
  const int cores = wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : tarn::hardware_threads();
  std::vector<int> thread_counts{1};
  if (cores >= 2) thread_counts.push_back(2);
  if (cores > 2) thread_counts.push_back(cores);
  for (int threads : thread_counts)
    benchmark::RegisterBenchmark(("ceiling/" + std::to_string(threads)).c_str(), exact_step_ceiling)
        ->Threads(threads)
        ->UseRealTime();
  for (int threads : thread_counts)
    if (threads > 1)
      benchmark::RegisterBenchmark(("pool_round/" + std::to_string(threads)).c_str(), pool_round, threads)
          ->UseRealTime();
  for (const BenchShape& shape : bench_shapes) {
    const std::string name = shape.name;
    for (int threads : thread_counts)
      benchmark::RegisterBenchmark(("memory_" + std::to_string(threads) + "/" + name).c_str(), fast_memory, shape,
                                   threads)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    benchmark::RegisterBenchmark(("identical/" + name).c_str(), identity_check, shape, cores)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("plain/" + name).c_str(), plain_pass, shape)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    for (int threads : thread_counts) {
      const std::string count = std::to_string(threads);
      benchmark::RegisterBenchmark(("fast_" + count + "/" + name).c_str(), fast_pass, shape, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark(("checked_" + count + "/" + name).c_str(), fast_pass_with_checks, shape, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
#ifdef TARN_BENCH_WITH_FANN
    benchmark::RegisterBenchmark(("fann_batch/" + name).c_str(), fann_batch, shape)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
