// Layout of a graph from text metrics: plot area, ticks, labels, titles,
// legend, and the mapping between values and pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/graph_layout.h"
#include "plot_fixture.h"

namespace tarn {
namespace {

using testing::PlotFixture;
using testing::standard_metrics;
using testing::width_of;

constexpr QSize kGraphSize(800, 600);

// One line 0 .. 45 against 0 .. 1, the ranges fixed so that the axes are
// known: x 0 .. 50 in steps of 10 ("%4.0f"), y 0 .. 1 in steps of 0.2
// ("%5.2f").
class GraphLayout : public ::testing::Test {
 protected:
  GraphLayout() {
    plot.add_series({0, 45}, {0, 1});
    plot.fix_ranges(0, 45, 0, 1);
    plot.data.x_title = "Iteration";
    plot.data.y_title = "RMS";
  }
  GRAPH_LAYOUT lay_out(QSize size = kGraphSize) {
    return LayoutGraph(plot.data, view, metrics, size);
  }

  PlotFixture plot;
  GRAPH_VIEW view;
  QFontMetrics metrics = standard_metrics();
  int h = metrics.height();
  int x_width = width_of(metrics, "X");
};

TEST_F(GraphLayout, PlotAreaComesFromTextMetrics) {
  const GRAPH_LAYOUT layout = lay_out();
  EXPECT_EQ(layout.provisional_area,
            (PIXEL_BOX{width_of(metrics, "10000000."), 2 * h, 800 - width_of(metrics, "000."),
                       600 - 5 * h}));
  ASSERT_TRUE(layout.has_plot_area);
  EXPECT_EQ(layout.axes.y.label_format, "%5.2f");
  // The label of the y axis max, " 1.00", is five characters wide.
  EXPECT_EQ(layout.plot_area,
            (PIXEL_BOX{5 * x_width + 3 * x_width, 2 * h, 800 - width_of(metrics, "000."),
                       600 - 4 * h}));
  EXPECT_EQ(layout.help.text, "F1 Help");
  EXPECT_EQ(layout.help.position, QPoint(800 - width_of(metrics, "F1 Help "), h / 5));
}

TEST_F(GraphLayout, AxesAreScaledOverTheProvisionalArea) {
  const GRAPH_LAYOUT layout = lay_out();
  EXPECT_FLOAT_EQ(layout.axes.x.scale.axis_max, 50.0F);
  EXPECT_FLOAT_EQ(layout.axes.x.scale.major_step, 10.0F);
  EXPECT_EQ(layout.axes.x.label_format, "%4.0f");
  EXPECT_FLOAT_EQ(layout.axes.y.scale.axis_max, 1.0F);
  EXPECT_FLOAT_EQ(layout.axes.y.scale.major_step, 0.2F);
  EXPECT_EQ(layout.axes.y.scale.minor_divisions, 4);
}

TEST_F(GraphLayout, XLabelsSitBelowTheFrameAtIntegerSpacing) {
  const GRAPH_LAYOUT layout = lay_out();
  const PIXEL_BOX& area = layout.plot_area;
  const char* texts[] = {"0", "10", "20", "30", "40", "50"};
  ASSERT_EQ(layout.x_labels.size(), 6U);
  const int spacing = (area.right - area.left) / 5;
  for (int i = 0; i < 6; ++i) {
    const TEXT_ITEM& label = layout.x_labels[i];
    EXPECT_EQ(label.text, texts[i]) << i;
    EXPECT_EQ(layout.x_major[i], area.left + spacing * i);
    EXPECT_EQ(label.position, QPoint(area.left + spacing * i - width_of(metrics, texts[i]) / 2,
                                     area.bottom + h / 2));
  }
  // The first label is at the frame's left edge; the last may sit up to
  // NX - 1 pixels left of its right edge.
  EXPECT_EQ(layout.x_major.front(), area.left);
  EXPECT_LE(area.right - layout.x_major.back(), 4);
  EXPECT_EQ(layout.x_title.text, "Iteration");
  EXPECT_EQ(layout.x_title.position,
            QPoint(area.left + (area.right - area.left) / 2 - width_of(metrics, "Iteration") / 2,
                   area.bottom + 5 * h / 2));
}

TEST_F(GraphLayout, MinorTicksDivideEveryMajorStep) {
  const GRAPH_LAYOUT layout = lay_out();
  const PIXEL_BOX& area = layout.plot_area;
  // x: 5 steps of 5 divisions; y: 5 steps of 4 divisions.
  ASSERT_EQ(layout.x_minor.size(), 24U);
  EXPECT_EQ(layout.x_minor[0], area.left + (area.right - area.left) / 25);
  EXPECT_EQ(layout.x_minor[23], area.left + (area.right - area.left) * 24 / 25);
  ASSERT_EQ(layout.y_minor.size(), 19U);
  EXPECT_EQ(layout.y_minor[9], area.top + (area.bottom - area.top) * 10 / 20);
  EXPECT_EQ(layout.tick_length, metrics.height() / 2);
}

TEST_F(GraphLayout, YLabelsFallFromTheTopAlignedOnTheWidestSoFar) {
  const GRAPH_LAYOUT layout = lay_out();
  const PIXEL_BOX& area = layout.plot_area;
  // Leading blanks stay, and the bottom label is zero, not "-0.00", although
  // 1 - 5 x 0.2 in float steps is slightly below zero.
  const char* texts[] = {" 1.00", " 0.80", " 0.60", " 0.40", " 0.20", " 0.00"};
  ASSERT_EQ(layout.y_labels.size(), 6U);
  int left_edge = 1000;
  for (int i = 0; i < 6; ++i) {
    const TEXT_ITEM& label = layout.y_labels[i];
    EXPECT_EQ(label.text, texts[i]) << i;
    left_edge = std::min(left_edge, area.left - x_width - width_of(metrics, texts[i]));
    EXPECT_EQ(label.position, QPoint(left_edge, layout.y_major[i] - h / 2)) << i;
  }
  EXPECT_EQ(layout.y_major[1], area.top + (area.bottom - area.top) / 5);
}

TEST_F(GraphLayout, YTitleStandsOneCharacterPerLineAroundTheMiddle) {
  const GRAPH_LAYOUT layout = lay_out();
  const PIXEL_BOX& area = layout.plot_area;
  ASSERT_EQ(layout.y_title.size(), 3U);
  const int first = area.top + (area.bottom - area.top) / 2 - h * (3 / 2);
  const char* characters[] = {"R", "M", "S"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(layout.y_title[i].text, characters[i]);
    EXPECT_EQ(layout.y_title[i].position,
              QPoint(x_width / 2 + width_of(metrics, characters[i]) / 2, first + h * i));
  }
}

TEST_F(GraphLayout, TooSmallGraphHasOnlyItsHint) {
  const GRAPH_LAYOUT layout = lay_out(QSize(60, 40));
  EXPECT_FALSE(layout.has_plot_area);
  EXPECT_TRUE(layout.x_labels.empty());
  EXPECT_FALSE(layout.has_legend);
  EXPECT_EQ(layout.help.position, QPoint(60 - width_of(metrics, "F1 Help "), h / 5));
}

TEST_F(GraphLayout, ValuesAndPixelsMapBothWays) {
  const GRAPH_LAYOUT layout = lay_out();
  const PIXEL_BOX& area = layout.plot_area;
  EXPECT_EQ(value_to_pixel(layout, 0, 0), QPointF(area.left, area.bottom));
  EXPECT_EQ(value_to_pixel(layout, 50, 1), QPointF(area.right, area.top));
  const QPointF middle = value_to_pixel(layout, 25, 0.5F);
  EXPECT_NEAR(middle.x(), (area.left + area.right) / 2.0, 1e-3);
  EXPECT_NEAR(middle.y(), (area.top + area.bottom) / 2.0, 1e-3);
  EXPECT_FLOAT_EQ(pixel_to_x(layout, area.left), 0.0F);
  EXPECT_FLOAT_EQ(pixel_to_x(layout, area.right), 50.0F);
  EXPECT_FLOAT_EQ(pixel_to_y(layout, area.bottom), 0.0F);
  EXPECT_FLOAT_EQ(pixel_to_y(layout, area.top), 1.0F);
  // Far outside stays far outside, without overflow.
  const QPointF far = value_to_pixel(layout, 1e30F, -1e30F);
  EXPECT_GT(far.x(), 1e20);
  EXPECT_GT(far.y(), 1e20);
}

TEST_F(GraphLayout, ZoomedViewKeepsItsDataRange) {
  view.zoomed = true;
  view.data_range = {10, 20, 0.25F, 0.5F};
  const GRAPH_LAYOUT layout = lay_out();
  EXPECT_EQ(view.data_range.x_min, 10.0F);  // not recomputed from the data
  EXPECT_FLOAT_EQ(layout.axes.x.scale.axis_min, 10.0F);
  EXPECT_FLOAT_EQ(layout.axes.x.scale.axis_max, 20.0F);
  view.zoomed = false;
  lay_out();
  EXPECT_EQ(view.data_range.x_max, 45.0F);  // the fixed range again
}

// Each label names the value at its tick: the axis min plus whole steps,
// with an end that snapped to the data labelled by the nearest step, and no
// drift from steps added up in float over a deep zoom. The graph is sized so
// that the axis under test has the given provisional length.
TEST_F(GraphLayout, LabelsNameTheValuesAtTheirTicks) {
  struct LabelCase {
    const char* name;
    bool y_axis;
    float lo, hi;
    int length;
    std::vector<const char*> labels;  // from the axis min upwards
  };
  const std::vector<LabelCase> cases = {
      {"end snapped to the data", true, 9996.955F, 30004.045F, 480,
       {"      0", "  10000", "  20000", "  30000"}},
      {"exponent labels under a snapped end", true, 990000, 3000420, 480,
       {"0.0e+00", "1.0e+06", "2.0e+06", "3.0e+06"}},
      {"start snapped to the data", false, -10000.1F, 29000, 500,
       {"-10000", "0", "10000", "20000", "30000"}},
      {"deep zoom", false, 69.3875F, 69.3895F, 600,
       {"69.38700", "69.38750", "69.38800", "69.38850", "69.38900", "69.38950", "69.39000"}},
      {"deep zoom with a snapped end", true, 69.3871F, 69.3893F, 700,
       {" 69.38700", " 69.38750", " 69.38800", " 69.38850", " 69.38900", " 69.38950"}},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    view.zoomed = true;
    view.data_range = c.y_axis ? DATA_RANGE{0, 45, c.lo, c.hi} : DATA_RANGE{c.lo, c.hi, 0, 1};
    const int width = c.y_axis ? 800
                               : c.length + width_of(metrics, "000.") +
                                     width_of(metrics, "10000000.");
    const int height = c.y_axis ? c.length + 7 * h : 600;
    const GRAPH_LAYOUT layout = lay_out(QSize(width, height));
    ASSERT_TRUE(layout.has_plot_area);
    std::vector<std::string> texts;
    if (c.y_axis) {
      for (auto it = layout.y_labels.rbegin(); it != layout.y_labels.rend(); ++it)
        texts.push_back(it->text.toStdString());
    } else {
      for (const TEXT_ITEM& label : layout.x_labels) texts.push_back(label.text.toStdString());
    }
    EXPECT_EQ(texts, std::vector<std::string>(c.labels.begin(), c.labels.end()));
  }
}

// ---- legend ----

class LegendLayout : public GraphLayout {
 protected:
  LegendLayout() { plot.data.series_count = 0; }
};

TEST_F(LegendLayout, EmptyNameGivesNoLegendAndANameGivesOneRow) {
  plot.add_series({0, 1}, {0, 1}, std::string(""));
  EXPECT_FALSE(lay_out().has_legend);

  plot.data.series[0].legend_name = "Training Set Error";
  const GRAPH_LAYOUT layout = lay_out();
  ASSERT_TRUE(layout.has_legend);
  ASSERT_EQ(layout.legend_rows.size(), 1U);
  EXPECT_EQ(layout.legend_box.bottom - layout.legend_box.top, h * 4 / 2);
}

TEST_F(LegendLayout, TwoNamedSeriesTakeTheirDefaultPlace) {
  plot.add_series({0, 1}, {0, 1}, std::string("Training Set Error"));
  plot.add_series({0, 1}, {1, 0}, std::string("Test Set Error"), LineStyle::dotted, 3);
  const GRAPH_LAYOUT layout = lay_out();
  ASSERT_TRUE(layout.has_legend);
  const PIXEL_BOX& area = layout.plot_area;
  const PIXEL_BOX& box = layout.legend_box;
  const int box_width =
      width_of(metrics, "Training Set Error") + width_of(metrics, "XXXXXXXXXXXXX");
  const int box_height = h * 7 / 2;
  EXPECT_EQ(box.right - box.left, box_width);
  EXPECT_EQ(box.bottom - box.top, box_height);
  // Stored as fractions and read back, so truncation may lose a pixel.
  EXPECT_NEAR(box.left, area.right - box_width * 10 / 7, 1);
  EXPECT_NEAR(box.top, area.top + box_height * 2 / 7, 1);
  EXPECT_TRUE(view.legend_position_known);
  EXPECT_FLOAT_EQ(view.legend_x_fraction,
                  static_cast<float>(area.right - box_width * 10 / 7 - area.left) /
                      static_cast<float>(area.right - area.left));

  ASSERT_EQ(layout.legend_rows.size(), 2U);
  const int text_x = box.left + width_of(metrics, "XX");
  const int line_start = box.right - width_of(metrics, "XXXXXXXXXX");
  for (int i = 0; i < 2; ++i) {
    const LEGEND_ROW& row = layout.legend_rows[i];
    const int row_y = box.top + h / 2 + i * (3 * h / 2);
    EXPECT_EQ(row.series, i);
    EXPECT_EQ(row.name.position, QPoint(text_x, row_y));
    EXPECT_TRUE(row.has_line);
    EXPECT_FALSE(row.has_marker);
    EXPECT_EQ(row.line_start, QPoint(line_start, row_y + h / 2));
    EXPECT_EQ(row.line_end, QPoint(line_start + width_of(metrics, "XXXXXXXX"), row_y + h / 2));
  }
  EXPECT_EQ(layout.legend_rows[1].name.text, "Test Set Error");
}

TEST_F(LegendLayout, UnnamedSeriesHaveNoRowButCountInTheHeight) {
  plot.add_series({0, 1}, {0, 1}, std::string("A"));
  plot.add_series({0, 1}, {0, 1});
  plot.add_series({0, 1}, {0, 1}, std::string("C"));
  const GRAPH_LAYOUT layout = lay_out();
  ASSERT_EQ(layout.legend_rows.size(), 2U);
  EXPECT_EQ(layout.legend_rows[1].series, 2);
  EXPECT_EQ(layout.legend_box.bottom - layout.legend_box.top, h * 10 / 2);
}

TEST_F(LegendLayout, ScatterRowsShowOnlyTheMarker) {
  plot.add_series({0.2F, 0.5F}, {0.3F, 0.6F}, std::string("Training Patterns"), LineStyle::none,
                  2, Marker::circle);
  const GRAPH_LAYOUT layout = lay_out();
  ASSERT_EQ(layout.legend_rows.size(), 1U);
  const LEGEND_ROW& row = layout.legend_rows[0];
  EXPECT_FALSE(row.has_line);
  EXPECT_TRUE(row.has_marker);
  EXPECT_EQ(row.marker_centre, QPoint((row.line_start.x() + row.line_end.x()) / 2,
                                      row.line_start.y()));
  EXPECT_EQ(layout.marker.circle_radius, h / 3);
  EXPECT_EQ(layout.marker.square_half_width, x_width / 3);
}

TEST_F(LegendLayout, KeepsItsFractionsAcrossSizes) {
  plot.add_series({0, 1}, {0, 1}, std::string("Series"));
  lay_out();
  view.legend_x_fraction = 0.25F;
  view.legend_y_fraction = 0.5F;
  const GRAPH_LAYOUT wide = lay_out(QSize(1000, 700));
  const PIXEL_BOX& area = wide.plot_area;
  EXPECT_EQ(wide.legend_box.left,
            static_cast<int>(static_cast<float>(area.right - area.left) * 0.25F +
                             static_cast<float>(area.left)));
  EXPECT_EQ(wide.legend_box.top, area.top + (area.bottom - area.top) / 2);
}

// ---- clipping ----

struct ClipCase {
  const char* what;
  QPointF a, b;
  bool visible;
  QPointF clipped_a, clipped_b;
};

TEST(ClipSegment, KeepsThePartInsideTheBox) {
  const PIXEL_BOX box{100, 50, 300, 250};
  const double huge = 1e30;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ClipCase cases[] = {
      {"inside", {120, 60}, {280, 240}, true, {120, 60}, {280, 240}},
      {"out to the right", {200, 100}, {400, 100}, true, {200, 100}, {300, 100}},
      {"across", {0, 150}, {400, 150}, true, {100, 150}, {300, 150}},
      {"diagonal through", {50, 0}, {350, 300}, true, {100, 50}, {300, 250}},
      {"both left", {0, 60}, {90, 240}, false, {}, {}},
      {"passes by a corner", {260, 0}, {360, 100}, false, {}, {}},
      {"touches a corner", {250, 0}, {350, 100}, true, {300, 50}, {300, 50}},
      {"far above", {200, 150}, {200, -huge}, true, {200, 150}, {200, 50}},
      {"far right and below", {200, 150}, {huge, huge}, true, {200, 150}, {300, 250}},
      {"far across", {-huge, 150}, {huge, 150}, true, {100, 150}, {300, 150}},
      {"not a number", {200, 150}, {nan, 100}, false, {}, {}},
  };
  for (const ClipCase& c : cases) {
    const auto clipped = clip_segment(c.a, c.b, box);
    ASSERT_EQ(clipped.has_value(), c.visible) << c.what;
    if (!clipped) continue;
    EXPECT_NEAR(clipped->first.x(), c.clipped_a.x(), 1e-6) << c.what;
    EXPECT_NEAR(clipped->first.y(), c.clipped_a.y(), 1e-6) << c.what;
    EXPECT_NEAR(clipped->second.x(), c.clipped_b.x(), 1e-6) << c.what;
    EXPECT_NEAR(clipped->second.y(), c.clipped_b.y(), 1e-6) << c.what;
  }
}

}  // namespace
}  // namespace tarn
