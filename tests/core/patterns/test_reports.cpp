// Result reports: the outputs file and the prediction, error and weight listings.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/net_storage.h"
#include "core/reports.h"
#include "pattern_test_support.h"

using namespace tarn;
using namespace tarn::pattern_testing;

namespace {

// Width must be at least the length of text: the subtraction is unsigned, so a longer text would
// wrap to a huge count and make the string constructor throw instead of cutting the text.
std::string pad(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// Builds the expected bytes of a listing: fixed-width records laid end to end with no line ends
// between them, so seven texts at width 60 make 420 bytes.
std::string records(std::initializer_list<std::string> texts, std::size_t width) {
  std::string all;
  for (const std::string& t : texts) all += pad(t, width);
  return all;
}

// Fixture that fills setup, pattern ranges and storage by hand, so the report writers run without
// any training. A test calls open_run first, since output() and target() refer into storage
// allocated there, then sets values and compares the written bytes.
class Reports : public ::testing::Test {
 protected:
  // A run of the given shape with pattern_count patterns and no test set.
  void open_run(std::initializer_list<int> nodes, std::int16_t run_mode, int pattern_count, bool with_targets) {
    setup = network_setup(nodes, run_mode);
    setup.output_path = dir.file("outputs.txt");
    patterns.pattern_count = static_cast<std::int16_t>(pattern_count);
    patterns.training_start = 1;
    patterns.training_end = patterns.pattern_count;
    patterns.training_count = patterns.pattern_count;
    // A recall counts every pattern as a test pattern; a training run starts with none, and tests
    // that want a test set overwrite the ranges and counts afterwards.
    patterns.test_count = run_mode == RUN_RECALL ? patterns.pattern_count : 0;
    patterns.targets_present = with_targets ? 1 : 0;
    allocate_storage(setup, patterns.pattern_count, storage);
  }
  // Row and node are zero-based here, while the reports number patterns and nodes from 1:
  // output(0, 1) appears as node 2 of pattern 1.
  float& output(int row, int node) { return storage.output_layer().outputs.at(row, node); }
  float& target(int row, int node) { return storage.targets.at(row, node); }

  TempDir dir;
  NET_SETUP setup;
  PATTERN_SET patterns;
  NET_STORAGE storage;
  // Must stay declared after dir, because members are initialised in declaration order and this
  // initialiser calls dir.
  std::string listing = dir.file("_tmpout.dat");
};

TEST(PadRecord, CutsOrPadsToTheWidth) {
  EXPECT_EQ(pad_record(5, "abc"), "abc  ");
  EXPECT_EQ(pad_record(3, "abc"), "abc");
  EXPECT_EQ(pad_record(3, "abcdef"), "abc");
  EXPECT_EQ(pad_record(2, ""), "  ");
}

TEST_F(Reports, ShownValuesUndoTheTargetNormalisationInDoublePrecision) {
  open_run({1, 1, 2}, RUN_TRAINING, 1, true);
  EXPECT_EQ(shown_output_value(setup, storage, 0, 0.5f), 0.5);  // normalisation off
  setup.normalize_targets = 1;
  // Storage is allocated again once the flag is changed, and the target ranges are assigned only
  // after that. The other normalising tests keep the same order.
  allocate_storage(setup, 1, storage);
  storage.target_min = {10.0f, -1.0f};
  storage.target_max = {20.0f, 1.0f};
  // The normalised range 0.15 to 0.85 maps back to minimum to maximum: 10 + (0.5 - 0.15) / 0.7 *
  // 10 = 15.
  EXPECT_DOUBLE_EQ(shown_output_value(setup, storage, 0, 0.5f), 15.0);
  EXPECT_NEAR(shown_output_value(setup, storage, 1, 0.85f), 1.0, 1e-6);
  // 0.15f is not 0.15: the 64-bit constants leave the difference visible.
  EXPECT_EQ(shown_output_value(setup, storage, 0, 0.15f), 10.0 + (static_cast<double>(0.15f) - 0.15) / 0.7 * 10.0);
  // The difference is only about 0.00000009, less than the spacing of floats near 10, so a
  // single-precision calculation would round it away and return exactly 10.
  EXPECT_NE(shown_output_value(setup, storage, 0, 0.15f), 10.0);
}

TEST_F(Reports, OutputsFileHoldsTargetsAndOutputsWithCrLf) {
  open_run({1, 2, 2}, RUN_TRAINING, 2, true);
  setup.normalize_targets = 1;
  allocate_storage(setup, 2, storage);
  storage.target_min = {10.0f, 0.0f};
  storage.target_max = {20.0f, 1.0f};
  // Node 1 spans 10 to 20 and node 2 spans 0 to 1, so this row reads back as target 10, output 15,
  // then target 0.5, output 1. The file puts each node's target directly before its output.
  target(0, 0) = 0.15f, output(0, 0) = 0.5f, target(0, 1) = 0.5f, output(0, 1) = 0.85f;
  target(1, 0) = 0.85f, output(1, 0) = 0.5f, target(1, 1) = 0.15f, output(1, 1) = 0.5f;
  ASSERT_TRUE(write_outputs_file(setup, storage, patterns));
  EXPECT_EQ(read_bytes(setup.output_path),
            "1\t10.000000\t15.000000\t0.500000\t1.000000\r\n"
            "2\t20.000000\t15.000000\t0.000000\t0.500000\r\n");
}

TEST_F(Reports, OutputsFileOfARecallWithoutTargetsHoldsOnlyOutputs) {
  // Without targets the target columns are left out altogether, not written as zeros, so each line
  // holds the pattern number and one value per node.
  open_run({1, 2, 2}, RUN_RECALL, 2, false);
  output(0, 0) = 0.25f, output(0, 1) = 0.5f, output(1, 0) = 0.75f, output(1, 1) = 1.0f;
  ASSERT_TRUE(write_outputs_file(setup, storage, patterns));
  EXPECT_EQ(read_bytes(setup.output_path), "1\t0.250000\t0.500000\r\n2\t0.750000\t1.000000\r\n");
}

TEST_F(Reports, PredictionListingWithFiveOutputNodesTakesThreeRecordsAPattern) {
  open_run({2, 2, 5}, RUN_TRAINING, 2, true);
  for (int j = 0; j < 5; ++j) {
    output(0, j) = 0.1f * static_cast<float>(j + 1);
    // Nodes 1, 3 and 5 get target 1. The second pattern's targets are never set, and the expected
    // text relies on them being zero after allocation.
    target(0, j) = static_cast<float>(j % 2 == 0);
    output(1, j) = 0.9f - 0.1f * static_cast<float>(j);
  }
  // The writer returns its record width on success and 0 on failure. Two nodes fit a record when
  // targets are shown, so five nodes take 2 + 2 + 1, and the last record is padded to full width.
  ASSERT_EQ(write_prediction_listing(setup, storage, patterns, listing), 80);
  EXPECT_EQ(read_bytes(listing), records({"PATTERN #= Output Node #-> Target, Net Prediction... ",
                                          "  1 =   1->      1.0000,      0.1000   2->      0.0000,      0.2000 ",
                                          "  1 =   3->      1.0000,      0.3000   4->      0.0000,      0.4000 ",
                                          "  1 =   5->      1.0000,      0.5000",
                                          "  2 =   1->      0.0000,      0.9000   2->      0.0000,      0.8000 ",
                                          "  2 =   3->      0.0000,      0.7000   4->      0.0000,      0.6000 ",
                                          "  2 =   5->      0.0000,      0.5000"},
                                         80));
}

TEST_F(Reports, PredictionListingWithoutTargetsHoldsThreeNodesARecord) {
  open_run({2, 2, 5}, RUN_RECALL, 1, false);
  for (int j = 0; j < 5; ++j) output(0, j) = 0.1f * static_cast<float>(j + 1);
  ASSERT_EQ(write_prediction_listing(setup, storage, patterns, listing), 80);
  EXPECT_EQ(read_bytes(listing), records({"PATTERN #= Output Node #-> Net Prediction... ",
                                          "  1 =   1->      0.1000   2->      0.2000   3->      0.3000 ",
                                          "  1 =   4->      0.4000   5->      0.5000"},
                                         80));
}

TEST_F(Reports, PredictionListingShowsDenormalisedValues) {
  open_run({1, 1, 1}, RUN_RECALL, 1, true);
  setup.normalize_targets = 1;
  allocate_storage(setup, 1, storage);
  storage.target_min = {10.0f};
  storage.target_max = {20.0f};
  output(0, 0) = 0.5f;
  target(0, 0) = 0.85f;
  ASSERT_EQ(write_prediction_listing(setup, storage, patterns, listing), 80);
  // Skips the 80-byte heading record to compare the first pattern's record: target 0.85 shows as
  // 20 and output 0.5 as 15.
  EXPECT_EQ(read_bytes(listing).substr(80, 80), pad("  1 =   1->     20.0000,     15.0000", 80));
}

TEST_F(Reports, ErrorStatisticsOfATrainingRunWithATestSet) {
  open_run({1, 2, 2}, RUN_TRAINING, 12, true);
  // Test range 9..12: training 1..8.
  patterns.training_end = 8;
  patterns.training_count = 8;
  patterns.test_count = 4;
  // The test range is held in setup but the training range in patterns, so both have to be changed
  // together, with the counts, to split the 12 patterns into 8 and 4.
  setup.test_start = 9;
  setup.test_end = 12;
  for (int r = 0; r < 12; ++r) {
    output(r, 0) = 0.01f * static_cast<float>(r + 1);  // error 0.01 q
    target(r, 1) = 1.0f;
    output(r, 1) = 1.0f - 0.02f * static_cast<float>(r + 1);  // error 0.02 q
  }
  ASSERT_EQ(write_error_statistics(setup, storage, patterns, listing), 50);
  // With errors of 0.01 q at node 1, training patterns 1 to 8 average 0.045 with a maximum of
  // 0.08, and test patterns 9 to 12 average 0.105 with a maximum of 0.12. Node 2 has twice those
  // errors, its outputs falling short of target 1.
  EXPECT_EQ(read_bytes(listing),
            records({"TRAINING DATA:", " Node     Ave. Error      Max Error", "    1        0.04500        0.08000",
                     "    2        0.09000        0.16000", "TEST DATA:", " Node     Ave. Error      Max Error",
                     "    1        0.10500        0.12000", "    2        0.21000        0.24000"},
                    50));
}

TEST_F(Reports, ErrorStatisticsOverOneSetWithoutATestSetOrInRecall) {
  for (std::int16_t mode : {RUN_TRAINING, RUN_RECALL}) {
    SCOPED_TRACE(mode);
    open_run({1, 1, 1}, mode, 4, true);
    setup.test_start = 1;  // the recall split covers every pattern
    setup.test_end = 4;
    // Outputs stay at zero, so the targets themselves are the errors: (0.1 + 0.2 + 0.3 + 0.4) / 4
    // = 0.25, maximum 0.4. In the training pass test_count is 0, so no test section appears
    // although setup holds a test range.
    for (int r = 0; r < 4; ++r) target(r, 0) = 0.1f * static_cast<float>(r + 1);
    ASSERT_EQ(write_error_statistics(setup, storage, patterns, listing), 50);
    EXPECT_EQ(read_bytes(listing),
              records({mode == RUN_RECALL ? "RECALL DATA:" : "TRAINING DATA:", " Node     Ave. Error      Max Error",
                       "    1        0.25000        0.40000"},
                      50));
  }
}

TEST_F(Reports, ErrorStatisticsOfASetWithoutPatternsShowZeros) {
  open_run({1, 1, 1}, RUN_TRAINING, 3, true);
  // Every pattern is a test pattern: the training set is empty.
  patterns.training_start = 4;
  // An end below the start marks the empty range. Its section is still written, with zeros for the
  // average and maximum rather than the result of a division by zero patterns.
  patterns.training_end = 3;
  patterns.training_count = 0;
  patterns.test_count = 3;
  setup.test_start = 1;
  setup.test_end = 3;
  for (int r = 0; r < 3; ++r) output(r, 0) = 0.5f;
  ASSERT_EQ(write_error_statistics(setup, storage, patterns, listing), 50);
  EXPECT_EQ(read_bytes(listing),
            records({"TRAINING DATA:", " Node     Ave. Error      Max Error", "    1        0.00000        0.00000",
                     "TEST DATA:", " Node     Ave. Error      Max Error", "    1        0.50000        0.50000"},
                    50));
}

TEST_F(Reports, WeightListingOfA221NetworkLeavesOutTheBiasWeights) {
  open_run({2, 2, 1}, RUN_TRAINING, 1, true);
  for (int i = 1; i < 3; ++i) {
    LAYER_ARRAYS& layer = storage.layers[i];
    for (int j = 0; j < layer.weights.rows; ++j) {
      for (int k = 0; k < layer.weights.columns; ++k) {
        // Each weight encodes its own place: index i = 1, node j = 0, connection k = 1 gives
        // 10.25, listed as layer 2, node 1, connecting node 2. A swapped index would therefore
        // show in the text.
        layer.weights.at(j, k) = static_cast<float>(i * 10 + j) + 0.25f * static_cast<float>(k);
        layer.weight_changes.at(j, k) = -0.001f * static_cast<float>(k + 1);
      }
      // The bias sits in the last column of each row. The value 99 overwrites the pattern there,
      // so a bias that slipped into the listing would be easy to spot.
      layer.weights.at(j, layer.weights.columns - 1) = 99.0f;  // bias
    }
  }
  ASSERT_EQ(write_weight_listing(setup, storage, patterns, listing), 60);
  const std::string text = read_bytes(listing);
  // One heading and six weights, four into the hidden layer and two into the output layer, at 60
  // bytes each.
  EXPECT_EQ(text.size(), 420u);
  EXPECT_EQ(text, records({"Layer,Node,Connecting Node,Weight,Weight Delta",
                           " 2    1    1,       10.00000    -0.001000", " 2    1    2,       10.25000    -0.002000",
                           " 2    2    1,       11.00000    -0.001000", " 2    2    2,       11.25000    -0.002000",
                           " 3    1    1,       20.00000    -0.001000", " 3    1    2,       20.25000    -0.002000"},
                          60));
}

TEST_F(Reports, FilesThatCannotBeCreatedOrWrittenFail) {
  // Forty patterns and five output nodes make the outputs file and every listing larger than the
  // 100-byte limit set below, so each writer runs into it.
  open_run({2, 2, 5}, RUN_TRAINING, 40, true);
  const std::string nowhere = dir.file("no/such/dir/file");
  setup.output_path = nowhere;
  EXPECT_FALSE(write_outputs_file(setup, storage, patterns));
  EXPECT_EQ(write_prediction_listing(setup, storage, patterns, nowhere), 0);
  EXPECT_EQ(write_error_statistics(setup, storage, patterns, nowhere), 0);
  EXPECT_EQ(write_weight_listing(setup, storage, patterns, nowhere), 0);

  // The path now points to an existing file, so the failure comes from the size limit during
  // writing and not from a missing directory.
  setup.output_path = dir.write("outputs.txt", "earlier outputs\r\n");
  FileSizeLimit limit(100);
  EXPECT_FALSE(write_outputs_file(setup, storage, patterns));
  EXPECT_EQ(read_bytes(setup.output_path), "earlier outputs\r\n");  // the old file survives
  EXPECT_EQ(write_prediction_listing(setup, storage, patterns, listing), 0);
  EXPECT_FALSE(exists(listing));  // a partial listing is removed
  EXPECT_EQ(write_error_statistics(setup, storage, patterns, listing), 0);
  EXPECT_EQ(write_weight_listing(setup, storage, patterns, listing), 0);
  EXPECT_FALSE(exists(listing));
}

}  // namespace
