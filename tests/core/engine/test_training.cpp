// The training pass: the logistic function, a network worked by hand, and
// the engine against the independent reference, bit for bit.
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "core/training.h"
#include "engine_fixture.h"

using engine_test::Engine;
using engine_test::load_engine;
using engine_test::random_net;

namespace {

// The sum and exp are taken in double and rounded to float once, at the end. For s below about
// -709.8 exp(-s) exceeds the double range and becomes infinity, so the quotient is still 0 but the
// overflow flag is raised.
float plain_logistic(float s) { return static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(s)))); }

TEST(Logistic, EqualsThePlainFormulaWhereverItDoesNotOverflow) {
  std::mt19937 generator(7);
  // The wide range stops at -700 because exp(700), about 1e304, still fits a double. Both ranges
  // share one seeded generator, so a failing s comes up again on the next run.
  std::uniform_real_distribution<float> wide(-700.0f, 100.0f), narrow(-20.0f, 20.0f);
  for (int n = 0; n < 200000; ++n) {
    // Even n draw from -20..20, where the curve still bends; odd n cover the long flat tails.
    const float s = n % 2 ? wide(generator) : narrow(generator);
    ASSERT_EQ(tarn::logistic(s), plain_logistic(s)) << "s = " << s;
  }
  // -103 and -104 straddle the float underflow limit: exp(-103) is about 1.9e-45 and rounds to the
  // smallest subnormal float, while exp(-104), about 6.8e-46, is under half of it and rounds to 0.
  // At 1e30 and FLT_MAX exp gives 0 and the result is exactly 1.
  for (float s : {0.0f, -0.0f, 1e-30f, -1e-30f, 88.0f, -88.0f, -103.0f, -104.0f, -699.99f, 1e30f, FLT_MAX})
    EXPECT_EQ(tarn::logistic(s), plain_logistic(s)) << "s = " << s;
  EXPECT_EQ(tarn::logistic(0.0f), 0.5f);
}

// The plain formula would reach the same zeros, but from -745 down it would overflow in exp on the
// way. This test therefore looks at the floating-point flag as well as at the value.
TEST(Logistic, LargeNegativeNetInputsGiveZeroWithoutOverflow) {
  for (float s : {-700.5f, -745.0f, -1000.0f, -1e10f, -FLT_MAX}) {
    // Exception flags are sticky: one raised by an earlier computation would stay set and be
    // blamed on this call.
    std::feclearexcept(FE_ALL_EXCEPT);
    const float value = tarn::logistic(s);
    EXPECT_FALSE(std::fetestexcept(FE_OVERFLOW)) << "s = " << s;
    EXPECT_EQ(value, 0.0f) << "s = " << s;
  }
}

// 1-1-1 network: w1 = 0, b1 = 0, w2 = 1, b2 = -0.5, input 1, target 1, every
// previous change 0.1, ETA 0.5, ALPHA 0.5, C 2. Worked by hand:
//   h = 0.5, o = logistic(-0.5 + 0.5) = 0.5, SSE = 0.25
//   delta_o = (1 - 0.5) 0.5 0.5 = 0.125, delta_h = 0.5 (1 x 0.125) 0.5 = 0.03125
//   output: B = 0.125, G = (2 x 0.03125 + 0.5) 0.125 = 0.0703125
//   hidden: B = 0.03125, G = (2 x 0 + 1) 0.03125 = 0.03125 (input delta is 0)
//   changes = 0.5 sum + 0.5 x 0.1
TEST(TrainingIteration, SmallNetworkWorkedByHand) {
  reference::Net net;
  net.shape({1, 1, 1});
  // The last entry of a row is the bias, so this is w2 = 1 followed by b2 = -0.5. The same layout
  // holds for the changes.
  net.weight[2][0] = {1.0f, -0.5f};
  net.change[1][0] = {0.1f, 0.1f};
  net.change[2][0] = {0.1f, 0.1f};
  net.eta = 0.5f;
  net.alpha = 0.5f;
  net.coefficient = 2.0f;
  net.inputs = {{1.0f}};
  net.targets = {{1.0f}};
  // Row bounds are 0-based and inclusive, so last_row = 0 trains on the single pattern.
  net.last_row = 0;
  Engine e;
  load_engine(net, e);

  const std::optional<float> sse = tarn::training_iteration(e.setup, e.storage, e.patterns);
  ASSERT_TRUE(sse);
  // Exact comparison works down to the gradients because each value is a short binary fraction,
  // such as 0.0703125 = 9/128. The changes contain 0.1f, which is not one, so they are compared
  // with EXPECT_FLOAT_EQ.
  EXPECT_EQ(*sse, 0.25f);
  const tarn::LAYER_ARRAYS& hidden = e.storage.layers[1];
  const tarn::LAYER_ARRAYS& output = e.storage.layers[2];
  EXPECT_EQ(hidden.outputs.at(0, 0), 0.5f);
  EXPECT_EQ(output.outputs.at(0, 0), 0.5f);
  EXPECT_EQ(output.deltas.at(0, 0), 0.125f);
  EXPECT_EQ(hidden.deltas.at(0, 0), 0.03125f);
  EXPECT_EQ(output.bias_gradients[0], 0.125f);
  EXPECT_EQ(output.weight_gradients.at(0, 0), 0.0703125f);
  EXPECT_EQ(hidden.bias_gradients[0], 0.03125f);
  EXPECT_EQ(hidden.weight_gradients.at(0, 0), 0.03125f);
  const float c01 = static_cast<float>(0.1f * 0.5);  // the momentum part, 0.5 x 0.1f
  // Column 1 is the bias, one past the single source node. Its change is ETA x B = 0.5 x 0.125 =
  // 0.0625 plus the momentum part; the weight in column 0 gets 0.5 x 0.0703125 = 0.03515625 plus
  // the same part.
  EXPECT_FLOAT_EQ(output.weight_changes.at(0, 1), 0.0625f + c01);
  EXPECT_FLOAT_EQ(output.weights.at(0, 1), -0.5f + 0.0625f + c01);
  EXPECT_FLOAT_EQ(output.weight_changes.at(0, 0), 0.03515625f + c01);
  EXPECT_FLOAT_EQ(output.weights.at(0, 0), 1.0f + 0.03515625f + c01);
  // The hidden weight and bias start at 0, so after the update they equal their changes: 0.5 x
  // 0.03125 = 0.015625 plus the momentum part.
  EXPECT_FLOAT_EQ(hidden.weights.at(0, 1), 0.015625f + c01);
  EXPECT_FLOAT_EQ(hidden.weights.at(0, 0), 0.015625f + c01);
}

TEST(TrainingIteration, ZeroWeightsGiveOneHalfEverywhere) {
  reference::Net net = random_net({2, 2, 1}, 4, 3);
  // Layer 0 holds the inputs and has no incoming weights, so the loop starts at 1. Each row
  // includes the bias, which makes every net input exactly 0 whatever the random inputs are.
  for (std::size_t l = 1; l < 3; ++l)
    for (auto& row : net.weight[l]) std::fill(row.begin(), row.end(), 0.0f);
  Engine e;
  load_engine(net, e);
  for (int r = 0; r < 4; ++r) {
    tarn::forward_pattern(e.storage, r);
    for (int j = 0; j < 2; ++j) EXPECT_EQ(e.storage.layers[1].outputs.at(r, j), 0.5f);
    EXPECT_EQ(e.storage.layers[2].outputs.at(r, 0), 0.5f);
  }
}

struct Case {
  const char* name;
  std::vector<int> nodes;
  float eta, alpha, coefficient;
  bool remove_some;
  int first_row;  // training rows first_row .. patterns - 1, the rest a test set
};

class MatchesReference : public testing::TestWithParam<Case> {};

// Every weight, change and error after 25 iterations equals the reference.
TEST_P(MatchesReference, BitForBitOverManyIterations) {
  const Case& c = GetParam();
  reference::Net net = random_net(c.nodes, 12, 11);
  net.eta = c.eta;
  net.alpha = c.alpha;
  net.coefficient = c.coefficient;
  net.first_row = c.first_row;
  if (c.remove_some) {
    // The arguments are layer, node, source. The third call picks the output layer, so for {3, 4,
    // 3} it lands in layer 2 beside the second, and for {4, 5, 4, 3} in layer 3.
    net.remove(1, 0, 1);
    net.remove(2, 1, 0);
    net.remove(static_cast<int>(c.nodes.size()) - 1, 0, 2);
  }
  Engine e;
  // Loading comes after the settings and removals, so both sides start from the same state.
  load_engine(net, e);
  for (int n = 0; n < 25; ++n) {
    // The two run in lockstep with the error compared at each step, so a divergence is reported at
    // the iteration where it first reaches the error instead of after all 25.
    const float expected_sse = reference::iterate(net);
    const std::optional<float> sse = tarn::training_iteration(e.setup, e.storage, e.patterns);
    ASSERT_TRUE(sse);
    ASSERT_EQ(*sse, expected_sse) << "iteration " << n + 1;
  }
  // The source index runs to nodes[l - 1] inclusive because the last column is the bias.
  for (std::size_t l = 1; l < c.nodes.size(); ++l)
    for (int j = 0; j < c.nodes[l]; ++j)
      for (int i = 0; i <= c.nodes[l - 1]; ++i) {
        ASSERT_EQ(e.storage.layers[l].weights.at(j, i), net.weight[l][j][i]) << l << " " << j << " " << i;
        ASSERT_EQ(e.storage.layers[l].weight_changes.at(j, i), net.change[l][j][i]) << l << " " << j << " " << i;
      }
}

// A coefficient of 0 leaves out the extra gradient term, and the fastprop cases turn it on. With
// first_row 4 the last case trains on eight of the twelve patterns.
INSTANTIATE_TEST_SUITE_P(Configurations, MatchesReference,
                         testing::Values(Case{"plain", {3, 4, 2}, 0.3f, 0.0f, 0.0f, false, 0},
                                         Case{"momentum", {3, 4, 2}, 0.3f, 0.8f, 0.0f, false, 0},
                                         Case{"fastprop", {3, 4, 2}, 0.2f, 0.5f, 1.5f, false, 0},
                                         Case{"fastprop_deep", {4, 5, 3, 2}, 0.2f, 0.7f, 2.5f, false, 0},
                                         Case{"removed", {3, 4, 3}, 0.3f, 0.8f, 0.0f, true, 0},
                                         Case{"removed_deep_fastprop", {4, 5, 4, 3}, 0.25f, 0.6f, 1.0f, true, 0},
                                         Case{"test_rows_first", {3, 4, 2}, 0.3f, 0.8f, 0.5f, false, 4}),
                         [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

TEST(TrainingIteration, RemovedConnectionStaysZeroWhileItsChangeFollowsMomentum) {
  reference::Net net = random_net({2, 3, 1}, 6, 5);
  net.eta = 0.5f;
  net.alpha = 0.9f;
  net.remove(1, 2, 0);
  Engine e;
  load_engine(net, e);
  bool change_seen = false;
  for (int n = 0; n < 40; ++n) {
    ASSERT_TRUE(tarn::training_iteration(e.setup, e.storage, e.patterns));
    ASSERT_EQ(e.storage.layers[1].weights.at(2, 0), 0.0f);
    // The change may be zero in some iterations, so the flag collects over the run: one non-zero
    // value proves that momentum still acts on the removed connection.
    change_seen |= e.storage.layers[1].weight_changes.at(2, 0) != 0.0f;
  }
  EXPECT_TRUE(change_seen);
}

// The coefficient multiplies the delta of the source layer. For the hidden layer that is the input
// layer, whose delta is 0, so the term vanishes. This holds for one iteration: in the next, the
// changed output weights would alter the hidden deltas too.
TEST(TrainingIteration, CoefficientChangesOnlyTheOutputLayerOfAThreeLayerNet) {
  reference::Net net = random_net({3, 4, 2}, 8, 9);
  Engine plain, fast;
  load_engine(net, plain);
  net.coefficient = 2.0f;
  load_engine(net, fast);
  ASSERT_TRUE(tarn::training_iteration(plain.setup, plain.storage, plain.patterns));
  ASSERT_TRUE(tarn::training_iteration(fast.setup, fast.storage, fast.patterns));
  EXPECT_EQ(plain.storage.layers[1].weights.values, fast.storage.layers[1].weights.values);
  EXPECT_NE(plain.storage.layers[2].weights.values, fast.storage.layers[2].weights.values);
}

TEST(TrainingIteration, WithoutMomentumEachChangeIsEtaTimesTheSum) {
  reference::Net net = random_net({3, 4, 2}, 8, 13);
  net.eta = 0.37f;
  net.alpha = 0.0f;
  // Non-zero previous changes make the test meaningful: with ALPHA 0 the 0.25 must leave no trace
  // in the new changes.
  for (std::size_t l = 1; l < 3; ++l)
    for (auto& row : net.change[l]) std::fill(row.begin(), row.end(), 0.25f);
  Engine e;
  load_engine(net, e);
  ASSERT_TRUE(tarn::training_iteration(e.setup, e.storage, e.patterns));
  for (std::size_t l = 1; l < 3; ++l) {
    const tarn::LAYER_ARRAYS& layer = e.storage.layers[l];
    for (int j = 0; j < layer.nodes; ++j) {
      // Bias gradients have their own array, while weights and changes keep the bias in column
      // previous_nodes. The product is formed in double and rounded once, which the exact
      // comparison depends on.
      for (int i = 0; i < layer.previous_nodes; ++i)
        EXPECT_EQ(layer.weight_changes.at(j, i),
                  static_cast<float>(0.37f * static_cast<double>(layer.weight_gradients.at(j, i))));
      EXPECT_EQ(layer.weight_changes.at(j, layer.previous_nodes),
                static_cast<float>(0.37f * static_cast<double>(layer.bias_gradients[j])));
    }
  }
}

TEST(TrainingIteration, PerfectOutputsLeaveOnlyTheMomentumTerm) {
  reference::Net net = random_net({2, 3, 2}, 5, 17);
  // Targets come from the reference's own forward pass. The error is exactly 0 only because the
  // engine's outputs match them to the last bit.
  for (std::size_t r = 0; r < net.inputs.size(); ++r)
    net.targets[r] = reference::run_forward(net, net.inputs[r]).back();
  net.alpha = 0.5f;
  for (std::size_t l = 1; l < 3; ++l)
    for (auto& row : net.change[l]) std::fill(row.begin(), row.end(), 0.5f);
  Engine e;
  load_engine(net, e);
  const std::optional<float> sse = tarn::training_iteration(e.setup, e.storage, e.patterns);
  ASSERT_TRUE(sse);
  EXPECT_EQ(*sse, 0.0f);
  for (std::size_t l = 1; l < 3; ++l)
    for (int j = 0; j < net.nodes[l]; ++j)
      for (int i = 0; i <= net.nodes[l - 1]; ++i) {
        // With zero gradients the change is ALPHA times the previous one: 0.5 x 0.5 = 0.25.
        EXPECT_EQ(e.storage.layers[l].weight_changes.at(j, i), 0.25f);
        EXPECT_EQ(e.storage.layers[l].weights.at(j, i), static_cast<float>(net.weight[l][j][i] + 0.25));
      }
}

class StopAt : public tarn::PatternEventCheck {
 public:
  explicit StopAt(int pattern) : stop_(pattern) {}
  // True means carry on. With a stop of 3 the calls return true, true, false, so the third pattern
  // is the last one processed.
  bool after_pattern() override { return ++seen < stop_; }
  int seen = 0;

 private:
  int stop_;
};

TEST(TrainingIteration, AbandonedIterationMakesNoUpdate) {
  reference::Net net = random_net({2, 3, 1}, 6, 19);
  Engine e;
  load_engine(net, e);
  const std::vector<float> before = e.storage.layers[1].weights.values;
  StopAt check(3);
  // An empty result marks an abandoned iteration. Three of six patterns have been processed by
  // then, and their partial sums must not reach the weights.
  EXPECT_FALSE(tarn::training_iteration(e.setup, e.storage, e.patterns, &check));
  EXPECT_EQ(check.seen, 3);
  EXPECT_EQ(e.storage.layers[1].weights.values, before);
}

TEST(TrainingIteration, EventCheckFollowsEveryTrainingPattern) {
  reference::Net net = random_net({2, 3, 1}, 9, 23);
  net.first_row = 3;  // rows 0-2 are a test set
  Engine e;
  load_engine(net, e);
  // The limit lies far above the pattern count, so this check just counts: 9 rows less 3 test rows
  // leave 6 calls.
  StopAt never(1000);
  EXPECT_TRUE(tarn::training_iteration(e.setup, e.storage, e.patterns, &never));
  EXPECT_EQ(never.seen, 6);
}

}  // namespace
