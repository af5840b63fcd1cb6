#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/connections.h"
#include "core/fast_threads.h"
#include "core/fast_training.h"
#include "core/training.h"
#include "speed_fixture.h"

namespace {

using speed_test::first_difference;
using speed_test::make_network;
using speed_test::NetShape;
using speed_test::Network;
using tarn::VectorPath;

using speed_test::PathChoice;

struct TrainingCase {
  const char* name;
  NetShape shape;
  int threads;
  VectorPath path;
};

std::ostream& operator<<(std::ostream& out, const TrainingCase& c) { return out << c.name; }

const int all_cores = tarn::hardware_threads();

const TrainingCase training_cases[] = {
    {"iris_shape", {{4, 5, 3}, 150, 1, 150}, 1, VectorPath::automatic},
    {"one_pattern", {{3, 2, 1}, 1, 1, 1}, 1, VectorPath::automatic},
    {"one_pattern_portable", {{3, 2, 1}, 1, 1, 1}, 1, VectorPath::portable},
    {"two_hidden_odd_sizes_fast_prop", {{7, 13, 5, 3}, 37, 1, 37, 0.7f}, 1, VectorPath::automatic},
    {"eight_hidden_layers", {{5, 9, 7, 11, 6, 3, 8, 10, 4, 2}, 23, 1, 23, 1.3f}, 1, VectorPath::automatic},
    {"eight_hidden_layers_threads", {{5, 9, 7, 11, 6, 3, 8, 10, 4, 2}, 83, 1, 83, 1.3f}, 3, VectorPath::automatic},
    {"removed_connections", {{6, 35, 4}, 40, 1, 40, 0.0f, true}, 1, VectorPath::automatic},
    {"removed_connections_fast_prop_threads", {{6, 35, 17, 4}, 90, 1, 90, 2.5f, true}, 4, VectorPath::automatic},
    {"every_kernel_tail", {{63, 61, 31, 9}, 50, 1, 50, 0.4f}, 1, VectorPath::automatic},
    {"every_kernel_tail_portable", {{63, 61, 31, 9}, 50, 1, 50, 0.4f}, 1, VectorPath::portable},
    {"training_range_inside_the_rows", {{8, 12, 3}, 80, 5, 61, 0.2f}, 2, VectorPath::automatic},
    {"saturated_units", {{5, 7, 3}, 30, 1, 30, 0.0f, false, 900.0f}, 1, VectorPath::automatic},
    // Sums of 16 to 23 neighbouring columns or bias sums on the wide path,
    // 8 to 11 on the portable one: the four-vector pieces.
    {"four_vector_tails", {{20, 40, 19}, 90, 1, 90, 0.7f}, 1, VectorPath::automatic},
    {"four_vector_tails_portable", {{20, 40, 19}, 90, 1, 90, 0.7f}, 1, VectorPath::portable},
    {"two_threads", {{33, 70, 9}, 300, 1, 300, 1.5f}, 2, VectorPath::automatic},
    {"five_threads", {{33, 70, 9}, 300, 1, 300, 1.5f}, 5, VectorPath::automatic},
    {"all_cores", {{33, 70, 9}, 300, 1, 300, 1.5f}, all_cores, VectorPath::automatic},
    {"all_cores_portable", {{33, 70, 9}, 300, 1, 300, 1.5f}, all_cores, VectorPath::portable},
    {"more_threads_than_groups", {{4, 6, 2}, 20, 1, 20}, 9, VectorPath::automatic},
    {"automatic_threads", {{40, 80, 10}, 700, 1, 700, 0.5f}, tarn::AUTOMATIC_THREADS, VectorPath::automatic},
    // Weight rows split by rows and columns, and several blocks per iteration.
    {"pieces_of_rows_and_columns", {{130, 60, 5}, 1400, 1, 1400, 0.3f}, 3, VectorPath::automatic},
    {"pieces_of_rows_and_columns_portable", {{130, 60, 5}, 1400, 1, 1400, 0.3f}, 3, VectorPath::portable},
};

class FastTrainingMatchesPlain : public ::testing::TestWithParam<TrainingCase> {};

TEST_P(FastTrainingMatchesPlain, BitForBitOverSeveralIterations) {
  const TrainingCase& c = GetParam();
  PathChoice path_choice(c.path);
  Network plain = make_network(c.shape, 11);
  Network fast = make_network(c.shape, 11);
  for (int iteration = 1; iteration <= 4; ++iteration) {
    const std::optional<float> plain_sse = tarn::training_iteration(plain.setup, plain.storage, plain.patterns);
    const std::optional<float> fast_sse =
        tarn::fast_training_iteration(fast.setup, fast.storage, fast.patterns, nullptr, c.threads);
    ASSERT_TRUE(plain_sse && fast_sse);
    EXPECT_TRUE(speed_test::same_bits(*plain_sse, *fast_sse))
        << "iteration " << iteration << ": " << *plain_sse << " vs " << *fast_sse;
    ASSERT_EQ(first_difference(plain.storage, fast.storage), "") << "iteration " << iteration;
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FastTrainingMatchesPlain, ::testing::ValuesIn(training_cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

TEST(FastTraining, AllZeroWeightsGiveOneHalfEverywhere) {
  Network net = make_network({{2, 2, 1}, 4, 1, 4}, 3);
  for (std::size_t l = 1; l < net.storage.layers.size(); ++l)
    std::fill(net.storage.layers[l].weights.values.begin(), net.storage.layers[l].weights.values.end(), 0.0f);
  net.setup.eta = 0.0f;
  ASSERT_TRUE(tarn::fast_training_iteration(net.setup, net.storage, net.patterns));
  for (std::size_t l = 1; l < net.storage.layers.size(); ++l)
    for (float o : net.storage.layers[l].outputs.values) EXPECT_EQ(o, 0.5f);
}

// A 64-bit FNV-1a digest of the bits of values: two runs whose digests
// agree at every check saw the same values there, without keeping copies
// of whole matrices for thousands of checks.
std::uint64_t bit_digest(const std::vector<float>& values) {
  std::uint64_t digest = 14695981039346656037u;
  for (float value : values) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int byte = 0; byte < 4; ++byte) digest = (digest ^ ((bits >> (8 * byte)) & 0xFFu)) * 1099511628211u;
  }
  return digest;
}

// Records what a check can see of the storage at every pattern (as digests),
// and acts at chosen calls.
class ScriptedCheck : public tarn::PatternEventCheck {
 public:
  ScriptedCheck(Network& net, std::function<bool(int call, Network& net)> action)
      : net_(net), action_(std::move(action)) {}
  bool after_pattern() override {
    ++calls;
    seen.push_back(bit_digest(net_.storage.layers.back().outputs.values));
    seen.push_back(bit_digest(net_.storage.layers[1].deltas.values));
    return action_(calls, net_);
  }
  int calls = 0;
  std::vector<std::uint64_t> seen;

 private:
  Network& net_;
  std::function<bool(int, Network&)> action_;
};

// With the coefficient 0 a sending term C delta + o is o itself, unless the
// sending layer's delta is infinite or NaN: then it is NaN, and so is every
// error sum of that column. Two ways to get there: an input layer error term
// planted in the storage, and hidden error terms that overflow. For the
// latter two hidden nodes have the same output and opposite huge weights to
// every output node, so the outputs stay at 1/2 while each hidden node's
// error sum overflows to +-infinity.
struct UnusualDeltasCase {
  const char* name;
  NetShape shape;
  std::function<void(Network& net)> spoil;
  std::size_t nan_layer;  // whose error sums the spoilt terms make NaN
};

const UnusualDeltasCase unusual_deltas_cases[] = {
    {"input_error_term",
     {{5, 7, 3}, 90, 1, 90},
     [](Network& net) { net.storage.layers[0].deltas.at(61, 2) = std::numeric_limits<float>::infinity(); },
     1},
    {"hidden_error_terms_overflow",
     {{2, 2, 24}, 90, 1, 90},
     [](Network& net) {
       tarn::LAYER_ARRAYS& hidden = net.storage.layers[1];
       std::fill(hidden.weights.values.begin(), hidden.weights.values.end(), 0.3f);
       tarn::LAYER_ARRAYS& output = net.storage.layers[2];
       for (int k = 0; k < output.nodes; ++k) {
         output.weights.at(k, 0) = 0x1p127f;  // a power of two: its products are exact floats and cancel
         output.weights.at(k, 1) = -0x1p127f;
         output.weights.at(k, 2) = 0.0f;
       }
       std::fill(net.storage.targets.values.begin(), net.storage.targets.values.end(), 0.9f);
     },
     2},
};

TEST(FastTraining, InfiniteSendingErrorTermsReachTheSumsWithTheCoefficientZero) {
  for (const UnusualDeltasCase& c : unusual_deltas_cases)
    for (VectorPath path : {VectorPath::automatic, VectorPath::portable})
      for (int threads : {1, 3})
        for (bool checked : {false, true}) {
          SCOPED_TRACE(std::string(c.name) + (path == VectorPath::portable ? ", portable, " : ", ") +
                       std::to_string(threads) + " threads" + (checked ? ", event checks" : ""));
          PathChoice path_choice(path);
          Network plain = make_network(c.shape, 4);
          Network fast = make_network(c.shape, 4);
          c.spoil(plain);
          c.spoil(fast);
          ScriptedCheck plain_check(plain, [](int, Network&) { return true; });
          ScriptedCheck fast_check(fast, [](int, Network&) { return true; });
          const std::optional<float> plain_sse =
              tarn::training_iteration(plain.setup, plain.storage, plain.patterns, checked ? &plain_check : nullptr);
          const std::optional<float> fast_sse = tarn::fast_training_iteration(fast.setup, fast.storage, fast.patterns,
                                                                              checked ? &fast_check : nullptr, threads);
          ASSERT_TRUE(plain_sse && fast_sse);
          EXPECT_TRUE(speed_test::same_bits(*plain_sse, *fast_sse));
          const auto& gradients = plain.storage.layers[c.nan_layer].weight_gradients.values;
          EXPECT_TRUE(std::any_of(gradients.begin(), gradients.end(), [](float g) { return std::isnan(g); }))
              << "the case makes no NaN sums";
          EXPECT_EQ(first_difference(plain.storage, fast.storage), "");
        }
}

struct EventCase {
  const char* name;
  NetShape shape;
  int threads;
  // Called at every check with its 1-based number over the whole run.
  std::function<bool(int call, Network& net)> action;
};

std::ostream& operator<<(std::ostream& out, const EventCase& c) { return out << c.name; }

std::function<bool(int, Network&)> randomise_at(std::vector<int> calls) {
  return [calls](int call, Network& net) {
    for (int at : calls)
      if (call == at) {
        tarn::set_weight_seed(static_cast<std::uint32_t>(1000 + call));
        tarn::init_random_weights(net.setup, net.storage);
        tarn::set_weight_seed(std::nullopt);
      }
    return true;
  };
}

std::function<bool(int, Network&)> coefficient_at(int at, float coefficient) {
  return [at, coefficient](int call, Network& net) {
    if (call == at) net.setup.fast_prop_coefficient = coefficient;
    return true;
  };
}

// From check `first` to check `last` of a run over `patterns` patterns, each
// check spoils the rows of its own pattern (NaNs in the targets, outputs and
// error terms of every layer), as a window that frees the storage would;
// check `last` puts them all back. The plain order never reads a pattern's
// rows again in the iteration, so its results stay; error sums that read
// them from the storage on other threads while the checks go on get NaNs.
std::function<bool(int, Network&)> rows_spoilt_between(int first, int last, int patterns) {
  auto kept = std::make_shared<std::vector<std::pair<float*, std::vector<float>>>>();
  return [=](int call, Network& net) {
    if (call < first || call > last) return true;
    const auto row = static_cast<std::int32_t>((call - 1) % patterns);
    std::vector<tarn::FloatMatrix*> matrices{&net.storage.targets};
    for (tarn::LAYER_ARRAYS& layer : net.storage.layers) {
      matrices.push_back(&layer.outputs);
      matrices.push_back(&layer.deltas);
    }
    for (tarn::FloatMatrix* matrix : matrices) {
      float* values = matrix->row(row);
      kept->emplace_back(values, std::vector<float>(values, values + matrix->columns));
      std::fill(values, values + matrix->columns, std::numeric_limits<float>::quiet_NaN());
    }
    if (call == last) {
      for (const auto& [values, saved] : *kept) std::copy(saved.begin(), saved.end(), values);
      kept->clear();
    }
    return true;
  };
}

const NetShape event_shape{{9, 14, 6, 3}, 170, 1, 170, 0.3f};
// 788 training patterns: on two or three threads blocks of 416 and 372.
constexpr int WIDE_PATTERNS = 788;
constexpr int WIDE_FIRST_BLOCK = 416;
const NetShape wide_shape{{30, 45, 5}, 800, 3, 790, 0.0f};
// Three blocks per iteration on eight threads, and fewer pieces of error-sum
// work than workers: some workers take the next block's passes while the
// checks still run.
const NetShape tiny_shape{{2, 2, 1}, 5000, 1, 5000, 0.3f};
// Two blocks per iteration on three threads, of 704 and 696 patterns.
const NetShape two_block_shape{{130, 60, 5}, 1400, 1, 1400, 0.3f};

const EventCase event_cases[] = {
    {"plain_checks", event_shape, 1, [](int, Network&) { return true; }},
    {"randomise_in_the_first_block", event_shape, 1, randomise_at({170 + 13})},
    {"randomise_at_a_block_end", event_shape, 1, randomise_at({170 + 32})},
    {"randomise_after_the_last_pattern", event_shape, 1, randomise_at({170 + 170})},
    {"randomise_twice_in_one_iteration", event_shape, 1, randomise_at({170 + 40, 170 + 41})},
    {"randomise_with_threads", wide_shape, 4, randomise_at({WIDE_PATTERNS + 100, WIDE_PATTERNS + 101, WIDE_PATTERNS * 2 + 7})},
    {"randomise_in_later_blocks_with_threads", two_block_shape, 3, randomise_at({1400 + 800, 2 * 1400 + 704})},
    {"coefficient_change", event_shape, 1, coefficient_at(170 + 77, 2.0f)},
    {"coefficient_change_with_threads", wide_shape, 3, coefficient_at(WIDE_PATTERNS + 150, 4.5f)},
    {"more_workers_than_pieces", tiny_shape, 8, randomise_at({5000 + 3000})},
    // In the second iteration, from the second block's first check to the last.
    {"rows_spoilt_while_sums_run", two_block_shape, 3, rows_spoilt_between(1400 + 705, 2 * 1400, 1400)},
};

class FastTrainingEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(FastTrainingEvents, ChecksSeeAndChangeWhatThePlainOrderDoes) {
  const EventCase& c = GetParam();
  Network plain = make_network(c.shape, 5);
  Network fast = make_network(c.shape, 5);
  ScriptedCheck plain_check(plain, c.action);
  ScriptedCheck fast_check(fast, c.action);
  for (int iteration = 1; iteration <= 3; ++iteration) {
    const std::optional<float> plain_sse =
        tarn::training_iteration(plain.setup, plain.storage, plain.patterns, &plain_check);
    const std::optional<float> fast_sse =
        tarn::fast_training_iteration(fast.setup, fast.storage, fast.patterns, &fast_check, c.threads);
    ASSERT_TRUE(plain_sse && fast_sse);
    EXPECT_TRUE(speed_test::same_bits(*plain_sse, *fast_sse)) << "iteration " << iteration;
    ASSERT_EQ(first_difference(plain.storage, fast.storage), "") << "iteration " << iteration;
  }
  EXPECT_EQ(fast_check.calls, plain_check.calls);
  ASSERT_EQ(fast_check.seen.size(), plain_check.seen.size());
  for (std::size_t k = 0; k < plain_check.seen.size(); ++k)
    ASSERT_EQ(plain_check.seen[k], fast_check.seen[k]) << "view " << k;
}

INSTANTIATE_TEST_SUITE_P(Checks, FastTrainingEvents, ::testing::ValuesIn(event_cases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Whatever thread count the choice lands on, a run gives the same bits: iris
// with an event check after every pattern, as a training run does it.
TEST(FastTrainingThreads, EveryThreadCountGivesThePlainBits) {
  const NetShape iris{{4, 5, 3}, 150, 1, 150, 0.5f};
  Network plain = make_network(iris, 9);
  ScriptedCheck plain_check(plain, [](int, Network&) { return true; });
  for (int iteration = 0; iteration < 2; ++iteration)
    ASSERT_TRUE(tarn::training_iteration(plain.setup, plain.storage, plain.patterns, &plain_check));
  for (int threads : {1, 2, 3, 4, 6, 16}) {
    Network fast = make_network(iris, 9);
    ScriptedCheck fast_check(fast, [](int, Network&) { return true; });
    for (int iteration = 0; iteration < 2; ++iteration)
      ASSERT_TRUE(tarn::fast_training_iteration(fast.setup, fast.storage, fast.patterns, &fast_check, threads));
    EXPECT_EQ(first_difference(plain.storage, fast.storage), "") << threads << " threads";
    ASSERT_EQ(fast_check.seen.size(), plain_check.seen.size());
    for (std::size_t k = 0; k < plain_check.seen.size(); ++k)
      ASSERT_EQ(plain_check.seen[k], fast_check.seen[k]) << threads << " threads, view " << k;
  }
}

// The fast pass keeps its working memory from one call to the next; a pass
// run from an event check of another (another window's work, say) must not
// share it with the pass it interrupts.
TEST(FastTrainingNesting, APassInsideAnEventCheckLeavesTheOuterPassAlone) {
  Network plain = make_network(two_block_shape, 5);
  Network fast = make_network(two_block_shape, 5);
  Network inner_plain = make_network(event_shape, 6);
  Network inner_fast = make_network(event_shape, 6);
  std::optional<float> inner_sse;
  ScriptedCheck plain_check(plain, [](int, Network&) { return true; });
  ScriptedCheck fast_check(fast, [&](int call, Network&) {
    if (call == 100)
      inner_sse = tarn::fast_training_iteration(inner_fast.setup, inner_fast.storage, inner_fast.patterns, nullptr, 2);
    return true;
  });
  const std::optional<float> plain_sse =
      tarn::training_iteration(plain.setup, plain.storage, plain.patterns, &plain_check);
  const std::optional<float> fast_sse =
      tarn::fast_training_iteration(fast.setup, fast.storage, fast.patterns, &fast_check, 3);
  ASSERT_TRUE(plain_sse && fast_sse && inner_sse);
  EXPECT_TRUE(speed_test::same_bits(*plain_sse, *fast_sse));
  EXPECT_EQ(first_difference(plain.storage, fast.storage), "");
  const std::optional<float> inner_plain_sse =
      tarn::training_iteration(inner_plain.setup, inner_plain.storage, inner_plain.patterns);
  EXPECT_TRUE(speed_test::same_bits(*inner_plain_sse, *inner_sse));
  EXPECT_EQ(first_difference(inner_plain.storage, inner_fast.storage), "");
}

struct ClosingCase {
  const char* name;
  int closing_call;
  int threads;
};

class FastTrainingClosing : public ::testing::TestWithParam<ClosingCase> {};

// The window releases the storage in its close command; the pass must stop
// at once, without the update and without touching the storage again. On
// two threads (blocks of 416 and 372 patterns) the error sums of the second
// block's first 128 patterns start after its check 128 passes, as check 129
// frees the storage: they give up without waiting for further checks.
TEST_P(FastTrainingClosing, StopsAtTheClosingCheck) {
  const ClosingCase& c = GetParam();
  Network net = make_network(wide_shape, 8);
  ScriptedCheck check(net, [&c](int call, Network& closing) {
    if (call < c.closing_call) return true;
    tarn::free_storage(closing.setup, closing.storage);
    return false;
  });
  std::optional<float> sse = 0.0f;
  for (int iteration = 1; iteration <= 3 && sse; ++iteration)
    sse = tarn::fast_training_iteration(net.setup, net.storage, net.patterns, &check, c.threads);
  EXPECT_FALSE(sse);
  EXPECT_EQ(check.calls, c.closing_call);
  EXPECT_TRUE(net.storage.layers.empty());
  EXPECT_FALSE(net.storage.allocated);
}

INSTANTIATE_TEST_SUITE_P(Calls, FastTrainingClosing,
                         ::testing::Values(ClosingCase{"first_pattern", 1, 1}, ClosingCase{"mid_block", 45, 1},
                                           ClosingCase{"second_iteration", WIDE_PATTERNS + 200, 4},
                                           ClosingCase{"last_pattern", WIDE_PATTERNS, 3}, ClosingCase{"after_a_block", 70, 1},
                                           ClosingCase{"while_sums_run", WIDE_FIRST_BLOCK + 129, 2}),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// A check that throws (out of memory in a window's handler, say) while the
// threads follow the checks: the exception reaches the caller instead of the
// threads waiting for checks that never come, and the next pass runs as
// usual.
TEST(FastTrainingClosing, AThrowingCheckLeavesNoThreadWaiting) {
  Network net = make_network(wide_shape, 8);
  ScriptedCheck check(net, [](int call, Network&) -> bool {
    if (call == WIDE_FIRST_BLOCK + 129) throw std::runtime_error("check failed");
    return true;
  });
  EXPECT_THROW(tarn::fast_training_iteration(net.setup, net.storage, net.patterns, &check, 2), std::runtime_error);
  Network plain = make_network(wide_shape, 9);
  Network fast = make_network(wide_shape, 9);
  ScriptedCheck plain_check(plain, [](int, Network&) { return true; });
  ScriptedCheck fast_check(fast, [](int, Network&) { return true; });
  const std::optional<float> plain_sse =
      tarn::training_iteration(plain.setup, plain.storage, plain.patterns, &plain_check);
  const std::optional<float> fast_sse =
      tarn::fast_training_iteration(fast.setup, fast.storage, fast.patterns, &fast_check, 2);
  ASSERT_TRUE(plain_sse && fast_sse);
  EXPECT_TRUE(speed_test::same_bits(*plain_sse, *fast_sse));
  EXPECT_EQ(first_difference(plain.storage, fast.storage), "");
}

// Weights unchanged by a check: the plain pass and the fast one close the
// same iteration without the update.
TEST(FastTraining, ClosingLeavesTheSameStateAsThePlainPass) {
  Network plain = make_network(event_shape, 4);
  Network fast = make_network(event_shape, 4);
  auto close_at_50 = [](int call, Network&) { return call != 50; };
  ScriptedCheck plain_check(plain, close_at_50);
  ScriptedCheck fast_check(fast, close_at_50);
  EXPECT_FALSE(tarn::training_iteration(plain.setup, plain.storage, plain.patterns, &plain_check));
  EXPECT_FALSE(tarn::fast_training_iteration(fast.setup, fast.storage, fast.patterns, &fast_check));
  for (std::size_t l = 1; l < plain.storage.layers.size(); ++l) {
    EXPECT_TRUE(speed_test::same_bits(plain.storage.layers[l].weights.values, fast.storage.layers[l].weights.values));
    EXPECT_TRUE(speed_test::same_bits(plain.storage.layers[l].outputs.values, fast.storage.layers[l].outputs.values));
  }
}

struct ForwardCase {
  const char* name;
  std::vector<int> nodes;
  int rows;
  int first_row;
  int end_row;
  int threads;
  VectorPath path;
};

class ForwardPatternsMatchesPlain : public ::testing::TestWithParam<ForwardCase> {};

TEST_P(ForwardPatternsMatchesPlain, EveryLayerOfEveryRow) {
  const ForwardCase& c = GetParam();
  PathChoice path_choice(c.path);
  const NetShape shape{c.nodes, c.rows, 1, c.rows};
  Network plain = make_network(shape, 21);
  Network fast = make_network(shape, 21);
  for (int row = c.first_row; row < c.end_row; ++row) tarn::forward_pattern(plain.storage, row);
  tarn::forward_patterns(fast.storage, c.first_row, c.end_row, c.threads);
  EXPECT_EQ(first_difference(plain.storage, fast.storage), "");
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, ForwardPatternsMatchesPlain,
    ::testing::Values(
        ForwardCase{"one_row", {3, 4, 2}, 5, 2, 3, 1, VectorPath::automatic},
        ForwardCase{"partial_groups", {10, 21, 7, 3}, 61, 3, 58, 1, VectorPath::automatic},
        ForwardCase{"partial_groups_portable", {10, 21, 7, 3}, 61, 3, 58, 1, VectorPath::portable},
        ForwardCase{"nothing", {3, 4, 2}, 5, 4, 4, 1, VectorPath::automatic},
        ForwardCase{"threads", {17, 40, 6}, 500, 0, 500, 6, VectorPath::automatic},
        ForwardCase{"automatic_threads", {64, 100, 10}, 1800, 0, 1800, tarn::AUTOMATIC_THREADS, VectorPath::automatic}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
