// One plot: up to ten series of float points with their drawing style and
// legend name, the axis titles and an optional fixed range per axis.
//
// The record is filled by whoever builds a plot and only read by the axis
// arithmetic and the graph; the point arrays are borrowed, never copied.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tarn {

inline constexpr int kMaxPlotSeries = 10;

enum class LineStyle : std::int16_t { none = 0, solid = 1, dotted = 2, dashed = 3 };
enum class Marker : std::int16_t { none = 0, circle = 1, square = 2 };

struct PLOT_SERIES {
  std::int32_t point_count = 0;
  const float* x = nullptr;  // point_count values, owned by the caller
  const float* y = nullptr;
  LineStyle line_style = LineStyle::solid;
  std::int16_t line_width = 1;  // pixels
  Marker marker = Marker::none;
  std::int16_t colour = 0;  // index into the graph palette
  // No value: the series has no legend row. The empty text has width 0.
  std::optional<std::string> legend_name;
};

struct PLOT_DATA {
  std::int16_t series_count = 0;  // 1 .. kMaxPlotSeries in use
  std::array<PLOT_SERIES, kMaxPlotSeries> series{};
  std::string title;    // the plot window's title; not drawn by the graph
  std::string x_title;  // centred below the x labels
  std::string y_title;  // drawn vertically, one character per line
  // An axis whose fixed min differs from its fixed max covers that range
  // instead of the range of its values; 0 and 0 mean automatic.
  float fixed_x_min = 0.0F;
  float fixed_x_max = 0.0F;
  float fixed_y_min = 0.0F;
  float fixed_y_max = 0.0F;

  // The number of series actually usable: series_count limited to 0 .. 10.
  int used_series() const {
    if (series_count < 0) return 0;
    return series_count > kMaxPlotSeries ? kMaxPlotSeries : series_count;
  }
};

}  // namespace tarn
