/*
 * Turns plot data, a view and font metrics into pixel positions for each part of a graph, and
 * converts between values and pixels. LayoutGraph scales the axes on an estimated area, derives
 * the real plot area from the resulting labels, and then has the axis and legend helpers add their
 * parts to the same GRAPH_LAYOUT. Those helpers read plot_area and axes, so both must be set
 * before they run. The conversions divide by the axis ranges or the plot area's size, so they need
 * a layout whose has_plot_area is true. The view carries the data range and the legend position
 * from one call to the next.
 */
#include "plot/graph_layout.h"

#include <algorithm>
#include <cmath>

namespace tarn {
namespace {

int text_width(const QFontMetrics& metrics, const QString& text) { return metrics.horizontalAdvance(text); }

// Every sample string ("Hg", "H", "X", "XX", a label) of one font has the
// same height: the font's line height.
int text_height(const QFontMetrics& metrics) { return metrics.height(); }

// The mapping rounds the fraction along an axis and the pixel to float
// precision. Far outside the axis that rounding would move a point by many
// plot widths and turn the lines to it, so there the double values are kept
// for clipping.
constexpr double kFloatRoundedFractions = 4.0;

// start may be greater than end, which is how the y axis gets its upward direction. For an axis of
// 0 to 10 on pixels 100 to 300, the value 2.5 gives the fraction 0.25 and pixel 150.
double axis_pixel(double value, double axis_min, double axis_max, int start, int end) {
  double fraction = (value - axis_min) / (axis_max - axis_min);
  // A fraction that is not a number fails this comparison and stays so in the result; clip_segment
  // later turns such a point into a gap.
  const bool near_axis = std::fabs(fraction) <= kFloatRoundedFractions;
  if (near_axis) fraction = static_cast<float>(fraction);
  const double pixel = (end - start) * fraction + start;
  return near_axis ? static_cast<double>(static_cast<float>(pixel)) : pixel;
}

// Number of major intervals of an axis; at least one, so that positions
// can always be divided out.
int major_count(const AXIS_SCALE& scale) {
  // The added 0.1 keeps truncation from losing an interval when the quotient falls just short of a
  // whole number: 4.9999 becomes 5.0999 and counts as 5.
  const double count = (static_cast<double>(scale.axis_max) - scale.axis_min) / scale.major_step + 0.1;
  // Written as a negation so that a quotient that is not a number also ends up as one interval.
  if (!(count >= 1.0)) return 1;
  // The limit is tested before the cast, because converting a double beyond the range of int is
  // undefined.
  return count > 1000.0 ? 1000 : static_cast<int>(count);
}

// Returns count + 1 positions with equal gaps, since the gap is truncated once and then
// multiplied. A length of 200 with 5 intervals gives offsets 0, 40, 80, 120, 160 and 200.
std::vector<int> major_positions(int start, int length, int count) {
  std::vector<int> positions;
  for (int i = 0; i <= count; ++i) positions.push_back(start + (length / count) * i);
  return positions;
}

// Both ends of the axis are left out, while positions at inner major ticks are included. A length
// of 200 with 5 majors and 2 divisions gives the offsets 20, 40 and so on up to 180. Multiplying
// before dividing spreads the rounding along the whole axis.
std::vector<int> minor_positions(int start, int length, int majors, int divisions) {
  std::vector<int> positions;
  const int count = majors * std::max(divisions, 1);
  for (int k = 1; k < count; ++k) positions.push_back(start + length * k / count);
  return positions;
}

void lay_out_x_axis(GRAPH_LAYOUT& layout, const PLOT_DATA& data, const QFontMetrics& metrics) {
  const PIXEL_BOX& area = layout.plot_area;
  const AXIS_SCALE& scale = layout.axes.x.scale;
  const int count = major_count(scale);
  layout.x_major = major_positions(area.left, area.right - area.left, count);
  layout.x_minor = minor_positions(area.left, area.right - area.left, count, scale.minor_divisions);
  // major_positions returned count + 1 entries, so the index i == count is valid and labels the
  // last tick.
  for (int i = 0; i <= count; ++i) {
    const int position = layout.x_major[static_cast<std::size_t>(i)];
    const QString text = x_label_text(layout.axes.x.label_format, MajorTickValue(scale, i));
    layout.x_labels.push_back(
        {text, QPoint(position - text_width(metrics, text) / 2, area.bottom + text_height(metrics) / 2)});
  }
  const QString title = QString::fromStdString(data.x_title);
  // The title is centred on the plot area, two and a half text heights below it. LayoutGraph
  // leaves four text heights there: with a height of 16 the labels take 8 to 24 pixels below the
  // area and the title 40 to 56.
  layout.x_title = {title, QPoint(area.left + (area.right - area.left) / 2 - text_width(metrics, title) / 2,
                                  area.bottom + 5 * text_height(metrics) / 2)};
}

void lay_out_y_axis(GRAPH_LAYOUT& layout, const PLOT_DATA& data, const QFontMetrics& metrics) {
  const PIXEL_BOX& area = layout.plot_area;
  const AXIS_SCALE& scale = layout.axes.y.scale;
  const int count = major_count(scale);
  layout.y_major = major_positions(area.top, area.bottom - area.top, count);
  layout.y_minor = minor_positions(area.top, area.bottom - area.top, count, scale.minor_divisions);
  const int x_width = text_width(metrics, QStringLiteral("X"));
  // Labels are aligned on the left edge of the widest label met so far.
  int left_edge = 1000;
  // The labels run from the top tick, the last one counted from the axis min.
  for (int j = 0; j <= count; ++j) {
    const int position = layout.y_major[static_cast<std::size_t>(j)];
    // Pixel rows grow downwards while values grow upwards, so the tick at row j belongs to the
    // value count - j steps above the axis min.
    const QString text = y_label_text(layout.axes.y.label_format, MajorTickValue(scale, count - j));
    // The edge only ever moves left, and labels already placed keep theirs. With the area at 80
    // and an X of 8 pixels, label widths of 24, 32 and 24 give the edges 48, 40 and 40.
    left_edge = std::min(left_edge, area.left - x_width - text_width(metrics, text));
    layout.y_labels.push_back({text, QPoint(left_edge, position - text_height(metrics) / 2)});
  }
  const QString title = QString::fromStdString(data.y_title);
  const int line = text_height(metrics);
  // Half of the characters, rounded down, go above the middle of the area: five characters at a
  // line height of 16 start 32 pixels above it.
  int y = area.top + (area.bottom - area.top) / 2 - line * (static_cast<int>(title.size()) / 2);
  for (QChar character : title) {
    const QString text(character);
    layout.y_title.push_back({text, QPoint(x_width / 2 + text_width(metrics, text) / 2, y)});
    y += line;
  }
}

void lay_out_legend(GRAPH_LAYOUT& layout, const PLOT_DATA& data, GRAPH_VIEW& view, const QFontMetrics& metrics) {
  int widest = 0;
  int tallest = 0;
  for (int s = 0; s < data.used_series(); ++s) {
    if (!data.series[s].legend_name) continue;
    widest = std::max(widest, text_width(metrics, QString::fromStdString(*data.series[s].legend_name)));
    tallest = std::max(tallest, text_height(metrics));
  }
  // Empty names have width 0, so a plot whose names are all empty gets no legend. The view is left
  // untouched then, and its default position is still chosen by the first legend that is laid out.
  if (widest <= 0) return;
  layout.has_legend = true;

  const PIXEL_BOX& area = layout.plot_area;
  // The 13 X widths are shared out below: two before the name, one between name and sample line,
  // eight for the line and two after it. Changing this string means changing the three offsets
  // that follow.
  const int box_width = widest + text_width(metrics, QStringLiteral("XXXXXXXXXXXXX"));
  // Each row takes one and a half text heights, and the extra half closes the box at the bottom.
  // Two rows of height 16 need 16 * 7 / 2 = 56 pixels.
  const int box_height = tallest * (3 * data.used_series() + 1) / 2;
  const int area_width = area.right - area.left;
  const int area_height = area.bottom - area.top;
  // The default leaves 3/7 of the box width free at the right and 2/7 of its height at the top; a
  // box 140 wide starts 200 pixels left of the area's right edge. Storing fractions lets the
  // legend keep its relative place when the graph changes size. The divisions rely on LayoutGraph
  // having refused an empty area.
  if (!view.legend_position_known) {
    const int left = area.right - box_width * 10 / 7;
    const int top = area.top + box_height * 2 / 7;
    view.legend_x_fraction = static_cast<float>(left - area.left) / static_cast<float>(area_width);
    view.legend_y_fraction = static_cast<float>(top - area.top) / static_cast<float>(area_height);
    view.legend_position_known = true;
  }
  PIXEL_BOX& box = layout.legend_box;
  box.left = static_cast<int>(static_cast<float>(area_width) * view.legend_x_fraction + static_cast<float>(area.left));
  box.top = static_cast<int>(static_cast<float>(area_height) * view.legend_y_fraction + static_cast<float>(area.top));
  box.right = box.left + box_width;
  box.bottom = box.top + box_height;

  const int two_x_height = text_height(metrics);
  const int line_start = box.right - text_width(metrics, QStringLiteral("XXXXXXXXXX"));
  const int line_end = line_start + text_width(metrics, QStringLiteral("XXXXXXXX"));
  const int text_x = box.left + text_width(metrics, QStringLiteral("XX"));
  int row_y = box.top + two_x_height / 2;
  for (int s = 0; s < data.used_series(); ++s) {
    const PLOT_SERIES& series = data.series[s];
    if (!series.legend_name) continue;
    LEGEND_ROW row;
    // Series without a name get no row, so a row's place in legend_rows can differ from its series
    // index, which is therefore kept here.
    row.series = s;
    row.name = {QString::fromStdString(*series.legend_name), QPoint(text_x, row_y)};
    const int sample_y = row_y + two_x_height / 2;
    row.has_line = series.line_style != LineStyle::none;
    row.line_start = QPoint(line_start, sample_y);
    row.line_end = QPoint(line_end, sample_y);
    row.has_marker = series.marker != Marker::none;
    row.marker_centre = QPoint((line_start + line_end) / 2, sample_y);
    layout.legend_rows.push_back(row);
    row_y += 3 * tallest / 2;
  }
}

}  // namespace

GRAPH_LAYOUT LayoutGraph(const PLOT_DATA& data, GRAPH_VIEW& view, const QFontMetrics& metrics, QSize size) {
  GRAPH_LAYOUT layout;
  layout.size = size;
  const int w = size.width();
  const int h = size.height();
  const int hg_height = text_height(metrics);
  const int x_width = text_width(metrics, QStringLiteral("X"));
  const int right_margin = text_width(metrics, QStringLiteral("000."));

  // The left margin depends on the labels, the labels on the axis scaling, and the scaling on the
  // area's size. This estimate, with a margin for a fixed sample text, breaks that circle and
  // serves only to scale the axes.
  layout.provisional_area = {text_width(metrics, QStringLiteral("10000000.")), 2 * hg_height, w - right_margin,
                             h - 5 * hg_height};
  layout.help = {QStringLiteral("F1 Help"),
                 QPoint(w - text_width(metrics, QStringLiteral("F1 Help ")), text_height(metrics) / 5)};

  // A zoomed view keeps its range; otherwise the range follows the data on each call, so changed
  // points show up at the next drawing.
  if (!view.zoomed) view.data_range = ComputeDataRange(data);
  const PIXEL_BOX& provisional = layout.provisional_area;
  layout.axes = ScaleAxes(view.data_range, static_cast<float>(provisional.right - provisional.left),
                          static_cast<float>(provisional.bottom - provisional.top));

  const std::string top_label =
      FormatLabel(layout.axes.y.label_format, MajorTickValue(layout.axes.y.scale, major_count(layout.axes.y.scale)));
  // The left margin counts the characters of the top label, blanks included, as X widths and adds
  // three more. Six characters at 8 pixels put the edge at 72.
  layout.plot_area = {x_width * static_cast<int>(top_label.size()) + 3 * x_width, 2 * hg_height, w - right_margin,
                      h - 4 * hg_height};
  const PIXEL_BOX& area = layout.plot_area;
  // Stopping here keeps the helpers from dividing by an empty area. The view's data range has been
  // updated by now, but not its legend position.
  if (area.right <= area.left || area.bottom <= area.top) return layout;
  layout.has_plot_area = true;

  layout.tick_length = text_height(metrics) / 2;
  layout.marker = {text_height(metrics) / 3, x_width / 3, text_height(metrics) / 3};
  lay_out_x_axis(layout, data, metrics);
  lay_out_y_axis(layout, data, metrics);
  lay_out_legend(layout, data, view, metrics);
  return layout;
}

// The y axis is passed from bottom to top, so larger values get smaller pixel rows. With an axis
// of 0 to 10 and an area from row 20 to row 220, the value 2.5 lands on row 170.
QPointF value_to_pixel(const GRAPH_LAYOUT& layout, float x, float y) {
  const PIXEL_BOX& area = layout.plot_area;
  const AXIS_SCALE& xs = layout.axes.x.scale;
  const AXIS_SCALE& ys = layout.axes.y.scale;
  return {axis_pixel(x, xs.axis_min, xs.axis_max, area.left, area.right),
          axis_pixel(y, ys.axis_min, ys.axis_max, area.bottom, area.top)};
}

// Inverse of the x mapping; a pixel outside the plot area extrapolates beyond the axis range. With
// the area from 80 to 480 and an axis of 0 to 10, pixel 180 gives 2.5.
float pixel_to_x(const GRAPH_LAYOUT& layout, int px) {
  const PIXEL_BOX& area = layout.plot_area;
  const AXIS_SCALE& xs = layout.axes.x.scale;
  const float fraction = static_cast<float>(px - area.left) / static_cast<float>(area.right - area.left);
  return static_cast<float>(xs.axis_min + (static_cast<double>(xs.axis_max) - xs.axis_min) * fraction);
}

// Numerator and denominator are both negative inside the area, so the fraction grows upwards from
// 0 at the bottom edge to 1 at the top.
float pixel_to_y(const GRAPH_LAYOUT& layout, int py) {
  const PIXEL_BOX& area = layout.plot_area;
  const AXIS_SCALE& ys = layout.axes.y.scale;
  const float fraction = static_cast<float>(py - area.bottom) / static_cast<float>(area.top - area.bottom);
  return static_cast<float>(ys.axis_min + (static_cast<double>(ys.axis_max) - ys.axis_min) * fraction);
}

std::optional<std::pair<QPointF, QPointF>> clip_segment(QPointF a, QPointF b, const PIXEL_BOX& box) {
  // A point that is not a number, or at infinity, leaves a gap.
  if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y())) {
    return std::nullopt;
  }
  // Cohen-Sutherland: an end outside is moved onto the edge it lies beyond,
  // so that edge coordinate is exact however far away the end was.
  enum : unsigned { kLeft = 1, kRight = 2, kAbove = 4, kBelow = 8 };
  const double left = box.left;
  const double right = box.right;
  const double top = box.top;
  const double bottom = box.bottom;
  // The comparisons are strict, so a point exactly on an edge counts as inside; this is also what
  // ends the work on an end that was just moved.
  auto outcode = [&](QPointF p) {
    unsigned code = 0;
    if (p.x() < left) code |= kLeft;
    if (p.x() > right) code |= kRight;
    if (p.y() < top) code |= kAbove;
    if (p.y() > bottom) code |= kBelow;
    return code;
  };
  unsigned code_a = outcode(a);
  unsigned code_b = outcode(b);
  // Each round puts one end on an edge line; four rounds per end suffice.
  for (int round = 0; round < 8; ++round) {
    if ((code_a | code_b) == 0) return std::make_pair(a, b);
    // Both ends lie beyond the same edge, so no part of the segment can reach the box. Past this
    // test the other end is not beyond the edge being handled, which keeps dx or dy from being
    // zero in the division for it.
    if ((code_a & code_b) != 0) return std::nullopt;
    const bool move_a = code_a != 0;
    const QPointF& out = move_a ? a : b;
    const QPointF& other = move_a ? b : a;
    const unsigned code = move_a ? code_a : code_b;
    const double dx = out.x() - other.x();
    const double dy = out.y() - other.y();
    QPointF moved;
    if (code & (kAbove | kBelow)) {
      const double edge = (code & kAbove) ? top : bottom;
      // An end beyond a corner is first brought to the top or bottom line and, if still outside,
      // to a side in a later round. In a box of 0 to 100, the segment from (-50, 0) to (50, 100)
      // takes the other branch and has its first end moved to (0, 50).
      moved = QPointF(other.x() + dx * ((edge - other.y()) / dy), edge);
    } else {
      const double edge = (code & kLeft) ? left : right;
      moved = QPointF(edge, other.y() + dy * ((edge - other.x()) / dx));
    }
    if (move_a) {
      a = moved;
      code_a = outcode(a);
    } else {
      b = moved;
      code_b = outcode(b);
    }
  }
  return std::nullopt;
}

// The leading blanks go so that centring under the tick uses the visible text only. A text that is
// empty or all blanks gives an empty label.
QString x_label_text(const std::string& format, double value) {
  const std::string text = FormatLabel(format, value);
  const std::size_t first = text.find_first_not_of(' ');
  return QString::fromStdString(first == std::string::npos ? std::string() : text.substr(first));
}

// Leading blanks are kept, so padding from the format still counts in the label's width. A text of
// blanks alone gives an empty label.
QString y_label_text(const std::string& format, double value) {
  const std::string text = FormatLabel(format, value);
  const std::size_t last = text.find_last_not_of(' ');
  return QString::fromStdString(last == std::string::npos ? std::string() : text.substr(0, last + 1));
}

}  // namespace tarn
