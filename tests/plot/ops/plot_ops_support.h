// A small run for the plot tests: a network of 2 inputs, 2 hidden and
// 3 output nodes over six patterns with known inputs, outputs and targets,
// and a recorder that keeps what each shown plot held.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "plot/plot_operations.h"

namespace tarn::testing {

inline FloatMatrix matrix(int rows, int columns, float (*value)(int row, int column)) {
  FloatMatrix m;
  m.rows = rows;
  m.columns = columns;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) m.values.push_back(value(r, c));
  return m;
}

// Values chosen so that every pattern and node differs.
inline float input_value(int row, int column) {
  return 0.15F + 0.1F * static_cast<float>(row) + 0.01F * static_cast<float>(column);
}
inline float output_value(int row, int column) {
  return 0.2F + 0.05F * static_cast<float>(row) + 0.1F * static_cast<float>(column);
}
inline float target_value(int row, int column) {
  return 0.3F + 0.07F * static_cast<float>(row) + 0.02F * static_cast<float>(column);
}

struct PlotRun {
  NET_SETUP setup;
  NET_STORAGE storage;
  PATTERN_SET patterns;

  // Training over six patterns, the last two forming the test set.
  PlotRun() {
    setup.run_mode = RUN_TRAINING;
    setup.layer_count = 3;
    setup.layers[0].node_count = 2;
    setup.layers[1].node_count = 2;
    setup.layers[2].node_count = 3;
    setup.test_start = 5;
    patterns.pattern_count = 6;
    patterns.training_start = 1;
    patterns.training_end = 4;
    patterns.training_count = 4;
    patterns.test_count = 2;
    patterns.targets_present = 1;
    storage.pattern_rows = 6;
    storage.layers.resize(3);
    storage.layers[0].outputs = matrix(6, 2, input_value);
    storage.layers[1].outputs = matrix(6, 2, output_value);
    storage.layers[2].outputs = matrix(6, 3, output_value);
    storage.targets = matrix(6, 3, target_value);
    storage.input_min = {10.0F, -4.0F};
    storage.input_max = {20.0F, 4.0F};
    storage.target_min = {100.0F, 0.0F, -1.0F};
    storage.target_max = {200.0F, 50.0F, 1.0F};
  }
  // The test set moved to the first two patterns.
  void test_set_first() {
    setup.test_start = 1;
    patterns.training_start = 3;
    patterns.training_end = 6;
  }
  void recall(bool targets) {
    setup.run_mode = RUN_RECALL;
    patterns.targets_present = targets ? 1 : 0;
    if (!targets) storage.targets = FloatMatrix{};
  }
};

// One series as it was shown, with copies of its points.
struct SeriesCopy {
  std::vector<float> x, y;
  LineStyle line_style;
  int line_width;
  Marker marker;
  int colour;
  std::optional<std::string> legend_name;
  // Distance in points of the first x value from the first series' first.
  std::int64_t offset_x;
};

struct PlotCopy {
  std::string title, x_title, y_title;
  float fixed[4];
  std::vector<SeriesCopy> series;
};

inline PlotCopy copy_plot(const PLOT_DATA& data) {
  PlotCopy copy{data.title,
                data.x_title,
                data.y_title,
                {data.fixed_x_min, data.fixed_x_max, data.fixed_y_min, data.fixed_y_max},
                {}};
  for (int s = 0; s < data.used_series(); ++s) {
    const PLOT_SERIES& series = data.series[static_cast<std::size_t>(s)];
    SeriesCopy c{{},
                 {},
                 series.line_style,
                 series.line_width,
                 series.marker,
                 series.colour,
                 series.legend_name,
                 (static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(series.x)) -
                  static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(data.series[0].x))) /
                     static_cast<std::int64_t>(sizeof(float))};
    c.x.assign(series.x, series.x + series.point_count);
    c.y.assign(series.y, series.y + series.point_count);
    copy.series.push_back(std::move(c));
  }
  return copy;
}

// Keeps a copy of every plot shown (the arrays live only while shown).
struct PlotRecorder {
  std::vector<PlotCopy> plots;
  PlotShower shower() {
    return [this](const PLOT_DATA& data) { plots.push_back(copy_plot(data)); };
  }
};

}  // namespace tarn::testing
