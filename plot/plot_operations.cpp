/*
 * Builds the plots of a neural network's error history, targets, outputs and inputs, and passes
 * each one to a show function given by the caller. The public Plot functions wrap a builder in a
 * lambda and run it through build_and_show, either once or once for each node of a range. A
 * builder allocates arrays in a PLOT_POINTS, fills them from the stored matrices and adds series
 * that point into those arrays. Node numbers start at 1 in the Plot functions and builders and
 * become columns starting at 0 when the matrices are read. Row and node counts are limited to what
 * the matrices hold before any loop runs.
 */
#include "plot/plot_operations.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "core/message_box.h"
#include "core/normalisation.h"
#include "core/reports.h"

namespace tarn {

namespace {

// Initialised by position throughout the builders, so the order of the fields is part of its use:
// line, width, marker, colour, name.
struct SERIES_STYLE {
  LineStyle line = LineStyle::solid;
  std::int16_t width = 2;
  Marker marker = Marker::none;
  std::int16_t colour = PLOT_DARK_BLUE;
  std::string name;
};

// Test patterns keep four trailing blanks in their legend name.
const char* const TRAINING_PATTERNS = "Training Patterns";
const char* const TEST_PATTERNS = "Test Patterns    ";

// The format must hold exactly one %d for the node. A result longer than 127 characters is cut
// off.
std::string with_node(const char* format, int node) {
  char text[128];
  std::snprintf(text, sizeof text, format, node);
  return text;
}

// series_count is both the number of series and the next free index. Once all places are taken,
// further series are dropped without notice. Only the pointers are stored, so the arrays must
// outlive the plot data.
void add_series(PLOT_DATA& data, const float* x, const float* y, int count, const SERIES_STYLE& style) {
  if (data.series_count >= kMaxPlotSeries) return;
  PLOT_SERIES& series = data.series[static_cast<std::size_t>(data.series_count++)];
  series.point_count = std::max(count, 0);
  series.x = x;
  series.y = y;
  series.line_style = style.line;
  series.line_width = style.width;
  series.marker = style.marker;
  series.colour = style.colour;
  // The name is set even when it is empty; the legend layout measures an empty name as width 0, so
  // a plot with only such names shows no legend.
  series.legend_name = style.name;
}

// The points of one pattern sequence: a single series, or with a split the
// training and the test window onto the same arrays, training first. Points
// per pattern scale the rows (the scatter has one point per output node).
void add_sequence(PLOT_DATA& data, const float* x, const float* y, int points, const TEST_SPLIT& split,
                  int points_per_row, const SERIES_STYLE& whole, const SERIES_STYLE& training,
                  const SERIES_STYLE& test) {
  if (!split.split) {
    add_series(data, x, y, points, whole);
    return;
  }
  // Rows become array positions here. With three output nodes per row, a test window of 5 rows
  // from row 20 starts at point 60 and has 15 points.
  const int training_offset = split.training_row * points_per_row;
  const int test_offset = split.test_row * points_per_row;
  add_series(data, x + training_offset, y + training_offset, split.training_count * points_per_row, training);
  add_series(data, x + test_offset, y + test_offset, split.test_count * points_per_row, test);
}

const FloatMatrix& layer_outputs(const NET_STORAGE& storage, bool input_layer) {
  static const FloatMatrix none;
  if (storage.layers.empty()) return none;
  return input_layer ? storage.layers.front().outputs : storage.layers.back().outputs;
}

// Patterns a plot shows: those of the pattern set that the storage holds.
int plot_rows(const PATTERN_SET& patterns, const FloatMatrix& values) {
  // A set of 100 patterns with 80 stored rows gives 80. The matrix's row count must not be
  // negative, because clamp needs its bounds in order.
  return std::clamp<int>(patterns.pattern_count, 0, values.rows);
}

// A position outside the matrix reads as 0, so a target matrix smaller than the outputs still
// gives a full-length curve.
float stored_value(const FloatMatrix& values, int row, int column) {
  if (row < 0 || column < 0 || row >= values.rows || column >= values.columns) return 0.0F;
  return values.at(row, column);
}

// The setup may name more nodes than the matrix has columns; five nodes on three columns give 3,
// so no plot is offered for a missing column.
int layer_node_count(int setup_nodes, const FloatMatrix& values) { return std::clamp(setup_nodes, 0, values.columns); }

bool with_targets(const PATTERN_SET& patterns) { return patterns.targets_present == 1; }

// Builds one plot and shows it. A plot too large for the memory left is
// refused with a box; the run and its data stay as they are. False then.
template <class Build>
bool build_and_show(const Build& build, const PlotShower& show) {
  // The optional lets the plot be built inside the try block and shown outside it, so an
  // allocation failure in show is not reported as a failure to build.
  std::optional<PLOT_POINTS> plot;
  try {
    // The built plot passes through a temporary, so the sample buffers must keep their addresses
    // when a PLOT_POINTS is moved: the series already point into them.
    plot.emplace(build());
  } catch (const std::bad_alloc&) {
    error_box("Not enough memory for this plot!");
    return false;
  }
  // The plot is destroyed when this function returns. A show function that keeps the graph open
  // longer has to take its own copy of the points.
  show(plot->data);
  return true;
}

// One plot per node of the range, with the question between two of them.
template <class Build>
void plot_each_node(int requested, int node_count, const Build& build, const PlotShower& show) {
  // With no nodes the range comes back as 1 to 0, so the loop is skipped and nothing is shown.
  const NODE_RANGE range = plot_node_range(requested, node_count);
  for (int node = range.first; node <= range.last; ++node) {
    // A plot that could not be built ends the whole round, without asking about the nodes after
    // it.
    if (!build_and_show([&] { return build(node); }, show)) return;
    // The question is left out after the last node. Only an explicit No stops the round; any other
    // result goes on to the next plot.
    if (node != range.last &&
        MESSAGE_BOX("Next Plot", BoxIcon::QUESTION, BUTTON_YES | BUTTON_NO, "Continue to next Plot?").run() ==
            RESULT_NO)
      return;
  }
}

}  // namespace

// The array starts filled with zeros. Builders request several arrays before filling them, so
// adding one must not move the buffers of those handed out earlier.
float* PLOT_POINTS::new_array(std::size_t n) {
  arrays.emplace_back(n, 0.0F);
  return arrays.back().data();
}

// Thins a long history to at most 500 points. 1201 iterations give 1200 records, a step of 1200 /
// 500 + 1 = 3 and a capacity of 401. The step is at least 1, so the division is defined even with
// no records, where the capacity is 1.
HISTORY_SAMPLING history_sampling(std::int32_t iterations_done) {
  HISTORY_SAMPLING sampling;
  sampling.records = std::max<std::int32_t>(iterations_done - 1, 0);
  sampling.step = sampling.records / 500 + 1;
  sampling.capacity = sampling.records / sampling.step + 1;
  return sampling;
}

// Test patterns get their own series only in a training run with at least two of them; otherwise
// add_sequence draws everything as one series. Start numbers count from 1: training from 1 with 80
// patterns and tests from 81 with 20 give rows 0 to 79 and 80 to 99.
TEST_SPLIT test_split(const NET_SETUP& setup, const PATTERN_SET& patterns, int rows) {
  const int shown_tests = setup.run_mode == RUN_TRAINING ? patterns.test_count : 0;
  TEST_SPLIT split;
  if (shown_tests <= 1 || rows <= 0) return split;
  split.split = true;
  // The start is limited before the count, so rows minus the start cannot be negative. A start
  // beyond the data becomes rows itself, which leaves a window of length 0.
  split.training_row = std::clamp(patterns.training_start - 1, 0, rows);
  split.training_count = std::clamp<int>(patterns.training_count, 0, rows - split.training_row);
  split.test_row = std::clamp(setup.test_start - 1, 0, rows);
  split.test_count = std::clamp(shown_tests, 0, rows - split.test_row);
  return split;
}

// A request of 0 means all nodes, and any other number is moved into the valid range: 9 of 4 nodes
// gives node 4 alone. The pair 1 and 0 is an empty range for a loop from first to last.
NODE_RANGE plot_node_range(int requested, int node_count) {
  if (node_count < 1) return {1, 0};
  if (requested == 0) return {1, node_count};
  const int node = std::clamp(requested, 1, node_count);
  return {node, node};
}

// The node here is the column counted from 0, unlike the node numbers that the builders take.
double shown_input_value(const NET_SETUP& setup, const NET_STORAGE& storage, int node, float v) {
  return setup.normalize_inputs == 1 ? denormalised(v, storage.input_min, storage.input_max, node) : v;
}

PLOT_POINTS error_history_plot(const std::vector<ERROR_HISTORY_RECORD>& records, std::int32_t iterations_done,
                               HistoryKind kind) {
  const HISTORY_SAMPLING sampling = history_sampling(iterations_done);
  const auto capacity = static_cast<std::size_t>(sampling.capacity);
  const bool both = kind == HistoryKind::both_errors;
  PLOT_POINTS plot;
  float* x = plot.new_array(capacity);
  float* y = plot.new_array(capacity);
  float* x2 = both ? plot.new_array(capacity) : nullptr;
  float* y2 = both ? plot.new_array(capacity) : nullptr;

  // The iteration count can promise more records than were read, so the shorter of the two bounds
  // the loop.
  const std::size_t readable = std::min(records.size(), static_cast<std::size_t>(sampling.records));
  int taken = 0;
  // The counter starts at 1, so the first point taken is record number step rather than the first
  // record. With a step of 3 the indices 2, 5, 8 and so on are used, and 1200 records give 400
  // points.
  std::int32_t counter = 1;
  for (std::size_t i = 0; i < readable && taken < sampling.capacity; ++i) {
    const ERROR_HISTORY_RECORD& record = records[i];
    if (counter == sampling.step) {
      // Reset to 0 and not to 1, because the increment at the end of this same pass brings it to
      // 1.
      counter = 0;
      const auto at = static_cast<std::size_t>(taken++);
      x[at] = static_cast<float>(record.iteration);
      switch (kind) {
        case HistoryKind::training_error: y[at] = record.training_error; break;
        case HistoryKind::test_error: y[at] = record.test_error; break;
        case HistoryKind::learning_rate: y[at] = record.eta; break;
        case HistoryKind::both_errors:
          y[at] = record.training_error;
          x2[at] = x[at];
          y2[at] = record.test_error;
          break;
      }
    }
    ++counter;
  }

  PLOT_DATA& data = plot.data;
  if (both) {
    // The series get the number of points actually taken, so the zeros left at the end of the
    // arrays are not part of the curves.
    add_series(data, x, y, taken, {LineStyle::solid, 2, Marker::none, PLOT_DARK_BLUE, "Training Set Error"});
    add_series(data, x2, y2, taken, {LineStyle::dotted, 3, Marker::none, PLOT_DARK_RED, "Test Set Error"});
  } else {
    add_series(data, x, y, taken, {LineStyle::solid, 2, Marker::none, PLOT_DARK_BLUE, ""});
  }
  // These titles hold for the three error plots; the learning rate case below replaces the y
  // title.
  data.x_title = "Iteration";
  data.y_title = "RMS Error";
  switch (kind) {
    case HistoryKind::training_error: data.title = "Root Mean Square Error of Training Set"; break;
    case HistoryKind::test_error: data.title = "Root Mean Square Error of Test Set"; break;
    case HistoryKind::both_errors: data.title = "Root Mean Square Errors of Training and Test Sets"; break;
    case HistoryKind::learning_rate:
      data.title = "Learning Rate (ETA) History";
      data.y_title = "ETA";
      break;
  }
  return plot;
}

PLOT_POINTS scatter_plot(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns) {
  const FloatMatrix& outputs = layer_outputs(storage, false);
  const int rows = plot_rows(patterns, outputs);
  // The node count is asked of the setup only when it has layers; without any, it is 0 and the
  // plot stays empty.
  const int nodes = layer_node_count(setup.layer_count > 0 ? setup.output_nodes() : 0, outputs);
  const auto points = static_cast<std::size_t>(rows) * static_cast<std::size_t>(nodes);
  PLOT_POINTS plot;
  float* x = plot.new_array(points);
  float* y = plot.new_array(points);
  std::size_t at = 0;
  // Points are stored row by row, so the patterns of a training or test window form one unbroken
  // run. add_sequence depends on this when it multiplies rows by the node count; swapping the
  // loops would mix the two windows.
  for (int row = 0; row < rows; ++row)
    for (int node = 0; node < nodes; ++node, ++at) {
      // Targets are read with a bounds check because their matrix may be smaller. The outputs need
      // none, as rows and nodes were limited by that very matrix.
      x[at] = stored_value(storage.targets, row, node);
      y[at] = outputs.at(row, node);
    }

  PLOT_DATA& data = plot.data;
  add_sequence(data, x, y, static_cast<int>(points), test_split(setup, patterns, rows), nodes,
               {LineStyle::none, 2, Marker::circle, PLOT_DARK_BLUE, ""},
               {LineStyle::none, 2, Marker::circle, PLOT_DARK_BLUE, TRAINING_PATTERNS},
               {LineStyle::none, 2, Marker::square, PLOT_DARK_RED, TEST_PATTERNS});
  // The values are plotted as stored and not converted back, so the title states when the targets
  // are normalised.
  data.title = setup.normalize_targets == 1 ? "Scatter Comparison of Normalized Targets vs. Net Outputs"
                                            : "Scatter Comparison of Targets vs. Network Outputs";
  data.x_title = "Training Targets";
  data.y_title = "Network Outputs";
  // Each fixed min differs from its max, so both axes cover this range whatever the points are.
  // Points beyond it do not widen the axes.
  data.fixed_x_min = -0.1F;
  data.fixed_x_max = 1.1F;
  data.fixed_y_min = -0.1F;
  data.fixed_y_max = 1.1F;
  return plot;
}

// Plots target minus output for one node, so a point above zero means that the network's output
// was too low.
PLOT_POINTS output_error_plot(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                              int node) {
  const FloatMatrix& outputs = layer_outputs(storage, false);
  const int rows = plot_rows(patterns, outputs);
  const int column = node - 1;
  PLOT_POINTS plot;
  float* x = plot.new_array(static_cast<std::size_t>(rows));
  float* y = plot.new_array(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    const float output = stored_value(outputs, row, column);
    const float target = stored_value(storage.targets, row, column);
    x[row] = static_cast<float>(row + 1);
    // Normalised values are converted back one by one before the subtraction, so that the error is
    // the difference of the shown values.
    if (setup.normalize_targets == 1) {
      // The output is rounded to a float before it is taken from the target.
      const auto shown_output = static_cast<float>(shown_output_value(setup, storage, column, output));
      y[row] = static_cast<float>(shown_output_value(setup, storage, column, target) - shown_output);
    } else {
      y[row] = target - output;
    }
  }

  PLOT_DATA& data = plot.data;
  const std::string training_name = with_node("Training Errors - Node %d", node);
  add_sequence(data, x, y, rows, test_split(setup, patterns, rows), 1,
               {LineStyle::solid, 2, Marker::none, PLOT_DARK_RED, training_name},
               {LineStyle::solid, 2, Marker::none, PLOT_DARK_RED, training_name},
               {LineStyle::dotted, 2, Marker::none, PLOT_DARK_BLUE, with_node("Test Set Errors - Node %d", node)});
  data.title = "Targets - Network Output Error vs Input Sequence Number";
  data.x_title = "Input Sequence";
  data.y_title = "Error";
  return plot;
}

// Shows one output node over the patterns, together with its targets when the set has them. A
// training run with a test split yields four series: targets and outputs, each for the training
// and the test window.
PLOT_POINTS output_plot(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node) {
  const FloatMatrix& outputs = layer_outputs(storage, false);
  const int rows = plot_rows(patterns, outputs);
  const int column = node - 1;
  const bool targets = with_targets(patterns);
  PLOT_POINTS plot;
  float* x = plot.new_array(static_cast<std::size_t>(rows));
  float* output_y = plot.new_array(static_cast<std::size_t>(rows));
  // Stays null without targets; the fill loop and the series below test the same flag, so it is
  // not used then.
  float* target_y = targets ? plot.new_array(static_cast<std::size_t>(rows)) : nullptr;
  for (int row = 0; row < rows; ++row) {
    x[row] = static_cast<float>(row + 1);
    output_y[row] = static_cast<float>(shown_output_value(setup, storage, column, stored_value(outputs, row, column)));
    if (targets)
      target_y[row] =
          static_cast<float>(shown_output_value(setup, storage, column, stored_value(storage.targets, row, column)));
  }

  PLOT_DATA& data = plot.data;
  // The run mode only changes the names here. test_split never splits outside a training run, so
  // the test set names cannot appear beside the recall names.
  const bool training = setup.run_mode == RUN_TRAINING;
  const SERIES_STYLE outputs_style{LineStyle::solid, 2, Marker::none, PLOT_DARK_GREEN,
                                   training ? "Training Set Net Outputs" : "Recall Set Net Outputs"};
  const SERIES_STYLE test_outputs_style{LineStyle::solid, 2, Marker::none, PLOT_DARK_BLUE, "Test Set Net Outputs"};
  if (targets) {
    const TEST_SPLIT split = test_split(setup, patterns, rows);
    const SERIES_STYLE targets_style{LineStyle::dotted, 4, Marker::none, PLOT_DARK_RED,
                                     training ? "Training Set Targets" : "Recall Set Targets"};
    add_sequence(data, x, target_y, rows, split, 1, targets_style, targets_style,
                 {LineStyle::dotted, 4, Marker::none, PLOT_BLACK, "Test Set Targets"});
    // Uses the same split as the targets, so both curves of a window cover the same patterns and
    // share the x values.
    add_sequence(data, x, output_y, rows, split, 1, outputs_style, outputs_style, test_outputs_style);
    data.title = with_node("Output Node %d - Targets/Network Outputs vs Input Sequence Number", node);
    data.y_title = "Targets/Net Outputs";
  } else {
    // Without targets the outputs are drawn as one series, and no test window is set apart even in
    // a training run.
    add_series(data, x, output_y, rows, outputs_style);
    data.title = with_node("Output Node %d - Network Output vs Pattern Sequence Number", node);
    data.y_title = "Network Outputs";
  }
  data.x_title = "Input Sequence";
  return plot;
}

PLOT_POINTS input_plot(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node) {
  const FloatMatrix& inputs = layer_outputs(storage, true);
  const int rows = plot_rows(patterns, inputs);
  const int column = node - 1;
  PLOT_POINTS plot;
  float* x = plot.new_array(static_cast<std::size_t>(rows));
  float* y = plot.new_array(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    x[row] = static_cast<float>(row);  // the first pattern is at 0
    // The value is converted back only when the inputs were normalised, so the curve is in the
    // units of the original data in either case.
    y[row] = static_cast<float>(shown_input_value(setup, storage, column, stored_value(inputs, row, column)));
  }

  PLOT_DATA& data = plot.data;
  // The single series has an empty name and so no legend; names appear only when training and test
  // patterns must be told apart.
  add_sequence(data, x, y, rows, test_split(setup, patterns, rows), 1,
               {LineStyle::solid, 2, Marker::none, PLOT_DARK_BLUE, ""},
               {LineStyle::solid, 2, Marker::none, PLOT_DARK_BLUE, TRAINING_PATTERNS},
               {LineStyle::dotted, 2, Marker::none, PLOT_DARK_RED, TEST_PATTERNS});
  data.title = with_node("Input Node %d", node);
  data.x_title = "Input Sequence Number";
  data.y_title = "Node Value";
  return plot;
}

// The history is read inside the lambda, so running out of memory while reading it is caught by
// build_and_show just like a failure to build the points.
void PlotErrorHistory(NET_SETUP& setup, HistoryKind kind, const PlotShower& show) {
  // The training run's handle stays open for appending; the history is read
  // through a handle of its own after a flush, so no record is lost.
  build_and_show([&] { return error_history_plot(read_error_history(setup), setup.iterations_done, kind); }, show);
}

// Shows the output nodes together in one plot, so there is no node to choose and no question
// between plots.
void PlotScatter(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                 const PlotShower& show) {
  build_and_show([&] { return scatter_plot(setup, storage, patterns); }, show);
}

void PlotOutputErrors(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node,
                      const PlotShower& show) {
  // Limits the range by the same rule as the matrix reads, so each node offered has a column. A
  // setup without layers gives 0 nodes and no plot.
  const int nodes = layer_node_count(setup.layer_count > 0 ? setup.output_nodes() : 0, layer_outputs(storage, false));
  plot_each_node(
      node, nodes, [&](int j) { return output_error_plot(setup, storage, patterns, j); }, show);
}

void PlotOutputs(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node,
                 const PlotShower& show) {
  const int nodes = layer_node_count(setup.layer_count > 0 ? setup.output_nodes() : 0, layer_outputs(storage, false));
  // The lambda holds references to the arguments, which is enough because plot_each_node runs it
  // before returning and keeps no copy.
  plot_each_node(
      node, nodes, [&](int j) { return output_plot(setup, storage, patterns, j); }, show);
}

void PlotInputs(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node,
                const PlotShower& show) {
  // Takes the node count from the input side of the setup and the columns of the first layer,
  // matching what input_plot reads.
  const int nodes = layer_node_count(setup.layer_count > 0 ? setup.input_nodes() : 0, layer_outputs(storage, true));
  plot_each_node(
      node, nodes, [&](int j) { return input_plot(setup, storage, patterns, j); }, show);
}

}  // namespace tarn
