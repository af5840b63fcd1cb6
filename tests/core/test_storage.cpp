/*
 * Checks how the arrays of a network are sized, counted in bytes and refused when too large. Layer
 * node counts and a pattern count go into allocate_storage, which fills a NET_STORAGE, while
 * new_vector and new_matrix are also called directly to reach their exact limits. A refusal is a
 * fatal error, which FatalThrows turns into an exception so that its text can be compared. The
 * free memory figure comes from a shared source that a test can replace for a while.
 */
#include <gtest/gtest.h>

#include "core/net_storage.h"
#include "test_support.h"

using namespace tarn;
using tarn::testing::FatalErrorThrown;
using tarn::testing::FatalThrows;

namespace {

NET_SETUP shaped(std::initializer_list<std::int16_t> nodes) {
  NET_SETUP setup;
  setup_defaults(setup);
  setup.layer_count = static_cast<std::int16_t>(nodes.size());
  int i = 0;
  for (std::int16_t n : nodes) setup.layers[i++].node_count = n;
  return setup;
}

// Free memory as a test decides it, for the lifetime of the guard.
class FakeFreeMemory {
 public:
  explicit FakeFreeMemory(std::int64_t bytes) {
    install_free_memory_source([bytes] { return bytes; });
  }
  // Removes the source without putting back that of an earlier guard, so an outer guard has no
  // effect once an inner one has ended.
  ~FakeFreeMemory() { install_free_memory_source(nullptr); }
};

// Takes a plain function pointer, so the lambdas passed in cannot capture and declare their own
// byte counter. A request that succeeds gives a text that matches no expected message, which makes
// the comparison fail.
std::string fatal_text_of(void (*request)()) {
  FatalThrows fatal;
  try {
    request();
  } catch (const FatalErrorThrown& error) {
    EXPECT_EQ(fatal.presenter.shown.size(), 1u);
    EXPECT_EQ(fatal.presenter.shown.at(0).title, "Error!");
    return error.what();
  }
  return "(no fatal error)";
}

}  // namespace

TEST(Storage, SystemReportsFreeMemory) { EXPECT_GT(free_memory_bytes(), 0); }

TEST(Storage, CountsMemoryAsTablesOfRows) {
  NET_SETUP setup = shaped({2, 4, 1});
  NET_STORAGE storage;
  allocate_storage(setup, 4, storage);
  EXPECT_EQ(storage.memory_used, 728);
  EXPECT_TRUE(storage.allocated);
  EXPECT_EQ(storage.pattern_rows, 4);

  setup.normalize_inputs = 1;
  setup.normalize_targets = 1;
  // Allocating again into the same storage starts the count afresh. Minimum and maximum vectors
  // add 2 x 8 bytes for two inputs and 2 x 4 for one target, so 728 becomes 752.
  allocate_storage(setup, 4, storage);
  EXPECT_EQ(storage.memory_used, 728 + 2 * 8 + 2 * 4);
  EXPECT_EQ(storage.input_min.size(), 2u);
  EXPECT_EQ(storage.target_max.size(), 1u);
}

TEST(Storage, ShapesLayersAndZeroFills) {
  NET_SETUP setup = shaped({3, 5, 2, 1});
  setup.layers[1].kind = LAYER_OUTPUT;  // allocation sets the kinds by position
  NET_STORAGE storage;
  allocate_storage(setup, 7, storage);
  ASSERT_EQ(storage.layers.size(), 4u);
  const std::int16_t kinds[] = {LAYER_INPUT, LAYER_HIDDEN, LAYER_HIDDEN, LAYER_OUTPUT};
  for (int i = 0; i < 4; ++i) {
    const LAYER_ARRAYS& layer = storage.layers[static_cast<std::size_t>(i)];
    EXPECT_EQ(layer.kind, kinds[i]);
    EXPECT_EQ(layer.nodes, setup.layers[i].node_count);
    EXPECT_EQ(layer.outputs.rows, 7);
    EXPECT_EQ(layer.outputs.columns, layer.nodes);
    EXPECT_EQ(layer.deltas.values.size(), 7u * static_cast<std::size_t>(layer.nodes));
    if (i == 0) {
      EXPECT_EQ(layer.previous_nodes, 0);
      EXPECT_TRUE(layer.weights.empty());
      continue;
    }
    // A row holds the weights into one node, with an extra column for the bias: 5 nodes after 3
    // give a 5 x 4 matrix.
    EXPECT_EQ(layer.previous_nodes, setup.layers[i - 1].node_count);
    for (const FloatMatrix* m :
         {&layer.weights, &layer.weight_changes, &layer.connection_mask, &layer.weight_gradients}) {
      EXPECT_EQ(m->rows, layer.nodes);
      EXPECT_EQ(m->columns, layer.previous_nodes + 1);
      for (float v : m->values) EXPECT_EQ(v, 0.0f);  // the mask too, until connections are read
    }
    EXPECT_EQ(layer.bias_gradients.size(), static_cast<std::size_t>(layer.nodes));
  }
  EXPECT_EQ(storage.targets.rows, 7);
  EXPECT_EQ(storage.targets.columns, 1);
  EXPECT_TRUE(storage.input_min.empty());

  free_storage(setup, storage);
  EXPECT_FALSE(storage.allocated);
  EXPECT_TRUE(storage.layers.empty());
  EXPECT_TRUE(storage.targets.empty());
}

TEST(Storage, SixteenThousandPatternsFitOneMoreDoesNot) {
  NET_SETUP setup = shaped({1, 1, 1});
  NET_STORAGE storage;
  allocate_storage(setup, 16000, storage);
  EXPECT_EQ(storage.layers[0].outputs.rows, 16000);
  EXPECT_EQ(fatal_text_of([] {
              std::int32_t used = 0;
              new_matrix(16001, 1, used);
            }),
            "Matrix Row size too large - ABORTING");
}

TEST(Storage, VectorOf16000FitsOneMoreDoesNot) {
  std::int32_t used = 0;
  EXPECT_EQ(new_vector(16000, used).size(), 16000u);
  EXPECT_EQ(used, 64000);
  EXPECT_EQ(fatal_text_of([] {
              std::int32_t u = 0;
              new_vector(16001, u);
            }),
            "Array size too large");
  // A row of 16001 values (16000 nodes and the bias) fails the same check.
  EXPECT_EQ(fatal_text_of([] {
              std::int32_t u = 0;
              new_matrix(2, 16001, u);
            }),
            "Array size too large");
}

TEST(Storage, FreeMemoryEdgeWithTheReserve) {
  {
    // The reserve of 5000 bytes must stay free beyond the request. The vector needs 400 + 5000 =
    // 5400, and so does the matrix below with 360 + 40 + 5000; one byte less is refused.
    FakeFreeMemory fake(4 * 100 + 5000);
    std::int32_t used = 0;
    EXPECT_EQ(new_vector(100, used).size(), 100u);
    // Matrix: 4 rows columns + 4 rows + reserve.
    FakeFreeMemory exact_matrix(4 * 10 * 9 + 4 * 10 + 5000);
    EXPECT_EQ(new_matrix(10, 9, used).rows, 10);
  }
  {
    FakeFreeMemory fake(4 * 100 + 5000 - 1);
    EXPECT_EQ(fatal_text_of([] {
                std::int32_t u = 0;
                new_vector(100, u);
              }),
              "Out of Memory - ABORTING");
  }
  {
    FakeFreeMemory fake(4 * 10 * 9 + 4 * 10 + 5000 - 1);
    EXPECT_EQ(fatal_text_of([] {
                std::int32_t u = 0;
                new_matrix(10, 9, u);
              }),
              "Out of Memory - ABORTING");
  }
  {
    // The memory check comes before the size check.
    FakeFreeMemory fake(1000);
    // 20000 values break both rules, since they need 80000 bytes and exceed 16000 elements, so the
    // message shows which check ran first.
    EXPECT_EQ(fatal_text_of([] {
                std::int32_t u = 0;
                new_vector(20000, u);
              }),
              "Out of Memory - ABORTING");
  }
}

TEST(Storage, HugeRequestsDoNotWrapRound) {
  // 4 x rows x columns is far beyond 32 bits; it must be refused, not wrapped
  // to a small request.
  FakeFreeMemory fake(std::int64_t{1} << 31);
  // In 32 bits, 4 x 16000 x 2147483647 plus 4 x 16000 for the rows would wrap to exactly 0 and
  // seem to fit.
  EXPECT_EQ(fatal_text_of([] {
              std::int32_t u = 0;
              new_matrix(16000, 2147483647, u);
            }),
            "Out of Memory - ABORTING");
  // A negative count needs its own refusal: plain arithmetic gives -4 + 5000 = 4996 bytes, which
  // would fit.
  EXPECT_EQ(fatal_text_of([] {
              std::int32_t u = 0;
              new_vector(-1, u);
            }),
            "Out of Memory - ABORTING");
}
