// Scatter, output error, output and input plots: points, split windows onto
// the same arrays, de-normalised values, titles, styles and legend names.
#include <gtest/gtest.h>

#include "core/reports.h"
#include "tests/plot/ops/plot_ops_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Checks the plots made from a run's stored patterns: how points are laid out, where the training
// and test series begin, and which values are shown. Most tests take a PlotRun, change its setup
// or mode, build one plot and compare a copy of it with the same value functions that filled the
// storage. The function here is the expected mapping back to file units: 0.15 gives the minimum
// and 0.85 the maximum, linear in between and beyond. Node and pattern numbers in the requests
// count from 1, while rows and columns in the storage count from 0.
double denormalised(float v, float minimum, float maximum) {
  return ((static_cast<double>(v) - 0.15) / 0.7) * (static_cast<double>(maximum) - minimum) + minimum;
}

// Whole numbers this small are exact in a float, so the x values can be compared for equality:
// sequence(5, 2) is 5, 6.
std::vector<float> sequence(float first, int count) {
  std::vector<float> values;
  for (int i = 0; i < count; ++i) values.push_back(first + static_cast<float>(i));
  return values;
}

}  // namespace

TEST(TestSplit, OnlyInTrainingWithMoreThanOneTestPattern) {
  PlotRun run;
  // The last argument is the number of patterns to divide. The setup's test_start of 5 becomes row
  // 4, and training_start 1 becomes row 0.
  TEST_SPLIT split = test_split(run.setup, run.patterns, 6);
  EXPECT_TRUE(split.split);
  EXPECT_EQ(split.training_row, 0);
  EXPECT_EQ(split.training_count, 4);
  EXPECT_EQ(split.test_row, 4);
  EXPECT_EQ(split.test_count, 2);

  // Now test_start is 1 and training_start 3, so the rows swap to 0 and 2; the split must not
  // assume that training comes first.
  run.test_set_first();
  split = test_split(run.setup, run.patterns, 6);
  EXPECT_EQ(split.training_row, 2);
  EXPECT_EQ(split.test_row, 0);

  run.patterns.test_count = 1;
  EXPECT_FALSE(test_split(run.setup, run.patterns, 6).split);
  // The count goes back to 2 so that the run mode alone can turn the split off in the next check.
  run.patterns.test_count = 2;
  run.setup.run_mode = RUN_RECALL;
  EXPECT_FALSE(test_split(run.setup, run.patterns, 6).split);
}

TEST(TestSplit, WindowsStayInsideThePoints) {
  PlotRun run;
  // Row 8 does not exist among 5 points. A window that kept its two test patterns there would make
  // the plot read past the end of its arrays, so the test count has to drop to 0.
  run.setup.test_start = 9;  // beyond the patterns held
  const TEST_SPLIT split = test_split(run.setup, run.patterns, 5);
  EXPECT_LE(split.training_row + split.training_count, 5);
  EXPECT_LE(split.test_row + split.test_count, 5);
  EXPECT_EQ(split.test_count, 0);
}

TEST(NodeRange, AllOneOrLimited) {
  struct Case {
    int requested, nodes, first, last;
  };
  // A request of 0 means every node, and other numbers are limited to 1 .. nodes, so 7 of 3 gives
  // node 3 and -2 gives node 1. With no nodes the range is 1 .. 0, which a loop from first to last
  // passes over without a step.
  for (const Case& c :
       {Case{0, 3, 1, 3}, Case{2, 3, 2, 2}, Case{7, 3, 3, 3}, Case{-2, 3, 1, 1}, Case{0, 1, 1, 1}, Case{1, 0, 1, 0}}) {
    const NODE_RANGE range = plot_node_range(c.requested, c.nodes);
    EXPECT_EQ(range.first, c.first) << c.requested << " of " << c.nodes;
    EXPECT_EQ(range.last, c.last) << c.requested << " of " << c.nodes;
  }
}

TEST(ScatterPlot, TargetsAgainstOutputsPatternByPatternWithSplit) {
  PlotRun run;
  run.setup.normalize_targets = 1;  // the scatter shows stored values all the same
  const PLOT_POINTS plot = scatter_plot(run.setup, run.storage, run.patterns);
  const PlotCopy copy = copy_plot(plot.data);
  ASSERT_EQ(copy.series.size(), 2U);
  const SeriesCopy& training = copy.series[0];
  const SeriesCopy& test = copy.series[1];
  ASSERT_EQ(training.x.size(), 12U);  // 3 nodes x 4 patterns
  ASSERT_EQ(test.x.size(), 6U);
  // One array holds 6 patterns x 3 nodes = 18 points, and the test window starts after the 4 x 3
  // training points.
  EXPECT_EQ(test.offset_x, 12);  // a window onto the same array
  for (int row = 0; row < 4; ++row)
    for (int node = 0; node < 3; ++node) {
      // Points run node by node within a pattern, so the index is row * 3 + node. The split relies
      // on this order: grouped by node, the test patterns would not lie next to each other and
      // could not be one window.
      EXPECT_EQ(training.x[static_cast<std::size_t>(row * 3 + node)], target_value(row, node));
      EXPECT_EQ(training.y[static_cast<std::size_t>(row * 3 + node)], output_value(row, node));
    }
  EXPECT_EQ(test.x[0], target_value(4, 0));
  // Point 5 of the test window is point 12 + 5 = 17 of the array, which is row 5, column 2, the
  // very last one.
  EXPECT_EQ(test.y[5], output_value(5, 2));

  EXPECT_EQ(training.legend_name, std::optional<std::string>("Training Patterns"));
  EXPECT_EQ(training.line_style, LineStyle::none);
  EXPECT_EQ(training.marker, Marker::circle);
  EXPECT_EQ(training.colour, PLOT_DARK_BLUE);
  // The trailing spaces belong to the name and bring it to the 17 characters of "Training
  // Patterns"; trimming them fails the comparison.
  EXPECT_EQ(test.legend_name, std::optional<std::string>("Test Patterns    "));
  EXPECT_EQ(test.marker, Marker::square);
  EXPECT_EQ(test.colour, PLOT_DARK_RED);

  EXPECT_EQ(copy.title, "Scatter Comparison of Normalized Targets vs. Net Outputs");
  EXPECT_EQ(copy.x_title, "Training Targets");
  EXPECT_EQ(copy.y_title, "Network Outputs");
  EXPECT_EQ(copy.fixed[0], -0.1F);
  EXPECT_EQ(copy.fixed[1], 1.1F);
  EXPECT_EQ(copy.fixed[2], -0.1F);
  EXPECT_EQ(copy.fixed[3], 1.1F);
}

TEST(ScatterPlot, OneSeriesInRecallAndWithTheTestSetFirst) {
  PlotRun run;
  // The test count is still 2 here, so it is recall mode alone that joins all 18 points into one
  // series.
  run.recall(true);
  PlotCopy copy = copy_plot(scatter_plot(run.setup, run.storage, run.patterns).data);
  ASSERT_EQ(copy.series.size(), 1U);
  EXPECT_EQ(copy.series[0].x.size(), 18U);
  EXPECT_EQ(copy.series[0].legend_name, std::optional<std::string>(""));
  EXPECT_EQ(copy.title, "Scatter Comparison of Targets vs. Network Outputs");
  EXPECT_EQ(copy.x_title, "Training Targets");

  PlotRun first;
  first.test_set_first();
  copy = copy_plot(scatter_plot(first.setup, first.storage, first.patterns).data);
  ASSERT_EQ(copy.series.size(), 2U);
  // Training from pattern 3, six points after the test set's first.
  EXPECT_EQ(copy.series[1].offset_x, -6);
  EXPECT_EQ(copy.series[0].x.size(), 12U);
  EXPECT_EQ(copy.series[0].x[0], target_value(2, 0));
  EXPECT_EQ(copy.series[1].x.size(), 6U);
  // The first series stays the training one though its points come later in the array; only the
  // window starts change, not the order of the series.
  EXPECT_EQ(copy.series[1].x[0], target_value(0, 0));
}

TEST(OutputErrorPlot, TargetMinusOutputAlongThePatterns) {
  PlotRun run;
  const PlotCopy copy = copy_plot(output_error_plot(run.setup, run.storage, run.patterns, 2).data);
  ASSERT_EQ(copy.series.size(), 2U);
  const SeriesCopy& training = copy.series[0];
  const SeriesCopy& test = copy.series[1];
  EXPECT_EQ(training.x, sequence(1, 4));
  EXPECT_EQ(test.x, sequence(5, 2));
  // This plot has one point per pattern, so the test window starts 4 points in, not 12 as in the
  // scatter plot.
  EXPECT_EQ(test.offset_x, 4);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(training.y[static_cast<std::size_t>(row)], target_value(row, 1) - output_value(row, 1));
  EXPECT_EQ(test.y[1], target_value(5, 1) - output_value(5, 1));
  EXPECT_EQ(training.legend_name, std::optional<std::string>("Training Errors - Node 2"));
  // The colours are the other way round from the scatter plot: red for training and blue for test.
  EXPECT_EQ(training.colour, PLOT_DARK_RED);
  EXPECT_EQ(training.line_style, LineStyle::solid);
  EXPECT_EQ(test.legend_name, std::optional<std::string>("Test Set Errors - Node 2"));
  EXPECT_EQ(test.colour, PLOT_DARK_BLUE);
  EXPECT_EQ(test.line_style, LineStyle::dotted);
  EXPECT_EQ(test.line_width, 2);
  EXPECT_EQ(copy.title, "Targets - Network Output Error vs Input Sequence Number");
  EXPECT_EQ(copy.x_title, "Input Sequence");
  EXPECT_EQ(copy.y_title, "Error");
}

TEST(OutputErrorPlot, DenormalisedWithTheTargetRange) {
  PlotRun run;
  run.setup.normalize_targets = 1;
  run.patterns.test_count = 1;  // one test pattern: no series of its own
  const PlotCopy copy = copy_plot(output_error_plot(run.setup, run.storage, run.patterns, 1).data);
  ASSERT_EQ(copy.series.size(), 1U);
  ASSERT_EQ(copy.series[0].y.size(), 6U);
  EXPECT_EQ(copy.series[0].legend_name, std::optional<std::string>("Training Errors - Node 1"));
  for (int row = 0; row < 6; ++row) {
    // The output is rounded to float before the subtraction, while the target stays double until
    // the end. Exact equality depends on this order, as rounding both or neither can change the
    // last bit.
    const auto output = static_cast<float>(denormalised(output_value(row, 0), 100.0F, 200.0F));
    const auto expected = static_cast<float>(denormalised(target_value(row, 0), 100.0F, 200.0F) - output);
    EXPECT_EQ(copy.series[0].y[static_cast<std::size_t>(row)], expected) << row;
  }
  // In the file's units: pattern 1 target 0.3 and output 0.2 of 100 .. 200.
  EXPECT_NEAR(copy.series[0].y[0], 100.0 * 0.1 / 0.7, 1e-3);
}

TEST(OutputPlot, TargetsThenOutputsInFourSeriesWithSplit) {
  PlotRun run;
  run.setup.normalize_targets = 1;
  // The plot is kept in a variable because the pointer checks further down look at its own arrays,
  // which a copy would not show.
  const PLOT_POINTS plot = output_plot(run.setup, run.storage, run.patterns, 3);
  const PlotCopy copy = copy_plot(plot.data);
  ASSERT_EQ(copy.series.size(), 4U);
  const char* names[] = {"Training Set Targets", "Test Set Targets", "Training Set Net Outputs",
                         "Test Set Net Outputs"};
  const int colours[] = {PLOT_DARK_RED, PLOT_BLACK, PLOT_DARK_GREEN, PLOT_DARK_BLUE};
  const LineStyle styles[] = {LineStyle::dotted, LineStyle::dotted, LineStyle::solid, LineStyle::solid};
  const int widths[] = {4, 4, 2, 2};
  for (std::size_t s = 0; s < 4; ++s) {
    EXPECT_EQ(copy.series[s].legend_name, std::optional<std::string>(names[s]));
    EXPECT_EQ(copy.series[s].colour, colours[s]);
    EXPECT_EQ(copy.series[s].line_style, styles[s]);
    EXPECT_EQ(copy.series[s].line_width, widths[s]);
    // Even series are training (patterns 1 to 4) and odd ones test (5 and 6), for the targets and
    // then again for the outputs.
    EXPECT_EQ(copy.series[s].x, sequence(s % 2 == 0 ? 1.0F : 5.0F, s % 2 == 0 ? 4 : 2));
  }
  // The test series are windows onto the arrays of their training series.
  EXPECT_EQ(plot.data.series[1].y, plot.data.series[0].y + 4);
  EXPECT_EQ(plot.data.series[3].y, plot.data.series[2].y + 4);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(copy.series[0].y[static_cast<std::size_t>(row)],
              static_cast<float>(denormalised(target_value(row, 2), -1.0F, 1.0F)));
    EXPECT_EQ(copy.series[2].y[static_cast<std::size_t>(row)],
              static_cast<float>(denormalised(output_value(row, 2), -1.0F, 1.0F)));
  }
  EXPECT_EQ(copy.series[3].y[1], static_cast<float>(denormalised(output_value(5, 2), -1.0F, 1.0F)));
  // Ties the plot to the value function used outside it. That function takes the node from 0, so 2
  // here is the node 3 asked of the plot.
  EXPECT_EQ(copy.series[2].y[0], static_cast<float>(shown_output_value(run.setup, run.storage, 2, output_value(0, 2))));
  EXPECT_EQ(copy.title, "Output Node 3 - Targets/Network Outputs vs Input Sequence Number");
  EXPECT_EQ(copy.x_title, "Input Sequence");
  EXPECT_EQ(copy.y_title, "Targets/Net Outputs");
}

TEST(OutputPlot, RecallNamesWithAndWithoutTargets) {
  PlotRun with;
  with.recall(true);
  PlotCopy copy = copy_plot(output_plot(with.setup, with.storage, with.patterns, 1).data);
  ASSERT_EQ(copy.series.size(), 2U);
  EXPECT_EQ(copy.series[0].legend_name, std::optional<std::string>("Recall Set Targets"));
  EXPECT_EQ(copy.series[0].y[5], target_value(5, 0));  // stored values without normalisation
  EXPECT_EQ(copy.series[1].legend_name, std::optional<std::string>("Recall Set Net Outputs"));
  EXPECT_EQ(copy.series[1].x, sequence(1, 6));

  PlotRun without;
  // This also empties the target matrix, so the plot has to leave the target series out and not
  // read rows that are not there.
  without.recall(false);
  copy = copy_plot(output_plot(without.setup, without.storage, without.patterns, 2).data);
  ASSERT_EQ(copy.series.size(), 1U);
  EXPECT_EQ(copy.series[0].legend_name, std::optional<std::string>("Recall Set Net Outputs"));
  EXPECT_EQ(copy.series[0].colour, PLOT_DARK_GREEN);
  EXPECT_EQ(copy.series[0].y[3], output_value(3, 1));
  EXPECT_EQ(copy.title, "Output Node 2 - Network Output vs Pattern Sequence Number");
  EXPECT_EQ(copy.y_title, "Network Outputs");
}

TEST(InputPlot, FirstPatternAtZeroDenormalisedWithTheInputRange) {
  PlotRun run;
  run.setup.normalize_inputs = 1;
  // Only the input flag is on, so the plot cannot pass by looking at the target flag.
  run.setup.normalize_targets = 0;
  const PlotCopy copy = copy_plot(input_plot(run.setup, run.storage, run.patterns, 2).data);
  ASSERT_EQ(copy.series.size(), 2U);
  // Input plots number the patterns from 0, so training is 0 to 3 and test 4 and 5, one less than
  // in the output plots.
  EXPECT_EQ(copy.series[0].x, sequence(0, 4));
  EXPECT_EQ(copy.series[1].x, sequence(4, 2));
  EXPECT_EQ(copy.series[0].legend_name, std::optional<std::string>("Training Patterns"));
  EXPECT_EQ(copy.series[1].legend_name, std::optional<std::string>("Test Patterns    "));
  EXPECT_EQ(copy.series[1].line_style, LineStyle::dotted);
  EXPECT_EQ(copy.series[1].colour, PLOT_DARK_RED);
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(copy.series[0].y[static_cast<std::size_t>(row)],
              static_cast<float>(denormalised(input_value(row, 1), -4.0F, 4.0F)));
  // The stored value is 0.15 + 0.01 = 0.16, which lies 0.01 / 0.7 of the way from -4 to 4, about
  // -3.886.
  EXPECT_NEAR(copy.series[0].y[0], -4.0 + 8.0 * (0.01 / 0.7), 1e-4);
  EXPECT_EQ(copy.title, "Input Node 2");
  EXPECT_EQ(copy.x_title, "Input Sequence Number");
  EXPECT_EQ(copy.y_title, "Node Value");
}

TEST(InputPlot, OneUnnamedSeriesWithoutSplit) {
  PlotRun run;
  run.recall(false);
  const PlotCopy copy = copy_plot(input_plot(run.setup, run.storage, run.patterns, 1).data);
  ASSERT_EQ(copy.series.size(), 1U);
  EXPECT_EQ(copy.series[0].legend_name, std::optional<std::string>(""));
  EXPECT_EQ(copy.series[0].x, sequence(0, 6));
  EXPECT_EQ(copy.series[0].y[2], input_value(2, 0));
}

TEST(ShownValues, InputsAndOutputsComeBackAlikeEachByItsOwnFlag) {
  PlotRun run;
  // Inputs and targets get the same ranges, so one expected value serves both functions. Three
  // entries each let node 2 be asked for, though the run has only two inputs.
  run.storage.input_min = run.storage.target_min = {2.0F, -5.0F, 0.0F};
  run.storage.input_max = run.storage.target_max = {3.0F, 5.0F, 1.0F};
  // All four flag combinations are tried, since a function that read the other's flag would still
  // pass when both are equal.
  for (const int inputs_on : {0, 1})
    for (const int targets_on : {0, 1}) {
      run.setup.normalize_inputs = static_cast<std::int16_t>(inputs_on);
      run.setup.normalize_targets = static_cast<std::int16_t>(targets_on);
      for (int node : {0, 1, 2})
        for (float v : {0.15F, 0.33F, 0.85F, 1.2F}) {
          SCOPED_TRACE(::testing::Message() << inputs_on << targets_on << " node " << node << " v " << v);
          const double mapped = denormalised(v, run.storage.input_min[static_cast<std::size_t>(node)],
                                             run.storage.input_max[static_cast<std::size_t>(node)]);
          EXPECT_EQ(shown_input_value(run.setup, run.storage, node, v), inputs_on ? mapped : v);
          EXPECT_EQ(shown_output_value(run.setup, run.storage, node, v), targets_on ? mapped : v);
        }
    }
}
