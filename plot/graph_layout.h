// Where everything of a graph goes: the plot area found from text metrics,
// tick positions, label and title texts with their positions, the legend box
// and its rows, and the mapping between values and pixels. Coordinates are
// pixels with the graph's top-left corner at (0, 0); a text position is the
// top-left corner of the text.
#pragma once

#include <QFontMetrics>
#include <QPoint>
#include <QPointF>
#include <QSize>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "plot/axis.h"
#include "plot/plot_data.h"

namespace tarn {

// A rectangle by its edges, as the plot area, the legend box and the zoom
// selection are given.
struct PIXEL_BOX {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PIXEL_BOX&) const = default;
};

// What a graph keeps between redraws.
struct GRAPH_VIEW {
  DATA_RANGE data_range;           // the range the axes must cover
  bool zoomed = false;             // data_range comes from a zoom selection
  float legend_x_fraction = 0.0F;  // legend top-left in fractions of the
  float legend_y_fraction = 0.0F;  // plot area's width and height
  bool legend_position_known = false;
};

struct TEXT_ITEM {
  QString text;
  QPoint position;  // top-left of the text
};

struct MARKER_SIZE {
  int circle_radius = 0;
  int square_half_width = 0;
  int square_half_height = 0;
};

struct LEGEND_ROW {
  int series = 0;  // index into PLOT_DATA::series
  TEXT_ITEM name;
  bool has_line = false;
  QPoint line_start, line_end;  // the sample line
  bool has_marker = false;
  QPoint marker_centre;
};

struct GRAPH_LAYOUT {
  QSize size;
  TEXT_ITEM help;  // "F1 Help"
  PIXEL_BOX provisional_area;
  bool has_plot_area = false;  // false: only the background and the hint
  PIXEL_BOX plot_area;
  PLOT_AXES axes;
  int tick_length = 0;                // minor ticks run this far into the plot area
  std::vector<int> x_major, y_major;  // label positions, first to last
  std::vector<int> x_minor, y_minor;
  std::vector<TEXT_ITEM> x_labels;  // from the axis min rightwards
  std::vector<TEXT_ITEM> y_labels;  // from the axis max downwards
  TEXT_ITEM x_title;
  std::vector<TEXT_ITEM> y_title;  // one character each
  MARKER_SIZE marker;
  bool has_legend = false;
  PIXEL_BOX legend_box;
  std::vector<LEGEND_ROW> legend_rows;
};

// Lays the graph out for the given size. Updates the view where a drawing
// does: the data range unless zoomed, and the legend's default position the
// first time a legend is laid out.
GRAPH_LAYOUT LayoutGraph(const PLOT_DATA& data, GRAPH_VIEW& view, const QFontMetrics& metrics, QSize size);

// Pixel of a value with the layout's axes, not limited to the plot area
// (values far outside give coordinates far outside).
QPointF value_to_pixel(const GRAPH_LAYOUT& layout, float x, float y);
// Value of a pixel with the layout's axes.
float pixel_to_x(const GRAPH_LAYOUT& layout, int px);
float pixel_to_y(const GRAPH_LAYOUT& layout, int py);

// The part of the segment a-b inside the box (edges included), or nothing.
std::optional<std::pair<QPointF, QPointF>> clip_segment(QPointF a, QPointF b, const PIXEL_BOX& box);

// The label text of one tick value as drawn: x labels lose their leading,
// y labels their trailing blanks.
QString x_label_text(const std::string& format, double value);
QString y_label_text(const std::string& format, double value);

}  // namespace tarn
