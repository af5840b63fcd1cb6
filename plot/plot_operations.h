// The data of every plot of a run: error history, scatter of targets against
// outputs, output errors, outputs and targets, and inputs along the pattern
// sequence. Each builder returns the PLOT_DATA together with the arrays its
// series look into; the request operations build one plot per node, hand it
// to a shower (the plot window in the program) and ask between nodes whether
// to go on. Nothing here depends on a window library.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "core/run_control.h"
#include "plot/plot_data.h"

namespace tarn {

enum class HistoryKind { training_error, test_error, both_errors, learning_rate };

// Colours of the graph palette the plots use.
inline constexpr std::int16_t PLOT_BLACK = 0;
inline constexpr std::int16_t PLOT_DARK_BLUE = 1;
inline constexpr std::int16_t PLOT_DARK_GREEN = 2;
inline constexpr std::int16_t PLOT_DARK_RED = 3;

// A plot and the point arrays its series look into. The arrays keep their
// place when the whole is moved, so it may be returned by value; a copy
// would point into the original, so there is none.
struct PLOT_POINTS {
  PLOT_DATA data;
  std::vector<std::vector<float>> arrays;

  PLOT_POINTS() = default;
  PLOT_POINTS(PLOT_POINTS&&) = default;
  PLOT_POINTS& operator=(PLOT_POINTS&&) = default;
  PLOT_POINTS(const PLOT_POINTS&) = delete;
  PLOT_POINTS& operator=(const PLOT_POINTS&) = delete;

  // A new zero-filled array of n points, owned by this plot.
  float* new_array(std::size_t n);
};

// Shows one plot and returns when the user has closed it.
using PlotShower = std::function<void(const PLOT_DATA&)>;

// Which error history records a plot takes: at most `records` records are
// read (the last one written is left out) and every step-th is shown, so a
// plot never reaches 500 points; capacity bounds the points taken.
struct HISTORY_SAMPLING {
  std::int32_t records = 0;
  std::int32_t step = 1;
  std::int32_t capacity = 0;
};
HISTORY_SAMPLING history_sampling(std::int32_t iterations_done);

// The test patterns drawn as a series of their own: only in training and
// only with more than one test pattern. Rows are 0-based, limited to the
// rows a plot has.
struct TEST_SPLIT {
  bool split = false;
  int training_row = 0;
  int training_count = 0;
  int test_row = 0;
  int test_count = 0;
};
TEST_SPLIT test_split(const NET_SETUP& setup, const PATTERN_SET& patterns, int rows);

// The 1-based nodes a per-node request plots: every node for 0, otherwise
// the one node requested, limited to 1 .. node_count.
struct NODE_RANGE {
  int first = 1;
  int last = 0;
};
NODE_RANGE plot_node_range(int requested, int node_count);

// A stored input value of column j in the file's units when input
// normalisation is on, as stored otherwise.
double shown_input_value(const NET_SETUP& setup, const NET_STORAGE& storage, int node, float v);

// The single plots. Node numbers are 1-based and must lie in the layer.
PLOT_POINTS error_history_plot(const std::vector<ERROR_HISTORY_RECORD>& records, std::int32_t iterations_done,
                               HistoryKind kind);
PLOT_POINTS scatter_plot(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns);
PLOT_POINTS output_error_plot(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                              int node);
PLOT_POINTS output_plot(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node);
PLOT_POINTS input_plot(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node);

// The plot requests. The error history is read from the temp file, which
// stays (or is opened again) for appending afterwards. The per-node requests
// plot node 0 as every node in turn and ask "Continue to next Plot?" between
// two nodes; No ends the request. A plot for which memory runs out is
// refused with a box and ends its request; the run's data is untouched.
void PlotErrorHistory(NET_SETUP& setup, HistoryKind kind, const PlotShower& show);
void PlotScatter(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                 const PlotShower& show);
void PlotOutputErrors(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node,
                      const PlotShower& show);
void PlotOutputs(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node,
                 const PlotShower& show);
void PlotInputs(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns, int node,
                const PlotShower& show);

}  // namespace tarn
