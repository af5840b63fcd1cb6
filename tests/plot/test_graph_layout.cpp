// Layout of a graph from text metrics: plot area, ticks, labels, titles,
// legend, and the mapping between values and pixels.
#include <QObject>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plot/graph_layout.h"
#include "plot_fixture.h"

using namespace tarn;
using tarn::testing::PlotFixture;
using tarn::testing::standard_metrics;
using tarn::testing::width_of;

namespace {
// The expected margins in the tests below write 800 and 600 out as plain numbers, so a change here
// must be carried into them.
constexpr QSize kGraphSize(800, 600);
}  // namespace

// Each test starts from one line 0 .. 45 against 0 .. 1, the ranges fixed
// so that the axes are known: x 0 .. 50 in steps of 10 ("%4.0f"), y 0 .. 1
// in steps of 0.2 ("%5.2f"). The legend tests start without it.
class GraphLayoutTest : public QObject {
  Q_OBJECT

  GRAPH_LAYOUT lay_out(QSize size = kGraphSize) { return LayoutGraph(plot.data, view, metrics, size); }
  // Only the count goes back to zero. The fixed ranges and the titles set by init() stay, so the
  // axes are the same as in the other tests, and the next series added is series[0].
  void start_without_series() { plot.data.series_count = 0; }

  PlotFixture plot;
  // LayoutGraph both reads and writes this: it stores the data range in use and the legend's
  // fractions here. Two calls of lay_out() in one test are therefore not independent, and the zoom
  // and legend tests rely on that.
  GRAPH_VIEW view;
  // Must stay declared before h and x_width, whose initialisers use it; members are initialised in
  // the order of their declaration.
  QFontMetrics metrics = standard_metrics();
  int h = metrics.height();
  int x_width = width_of(metrics, "X");

 private slots:
  // Qt Test runs this before each test function and before each row of a data-driven one. The same
  // object serves them all, so whatever a test changes in plot or view has to be put back here.
  void init() {
    plot.clear();
    plot.add_series({0, 45}, {0, 1});
    plot.fix_ranges(0, 45, 0, 1);
    plot.data.x_title = "Iteration";
    plot.data.y_title = "RMS";
    view = GRAPH_VIEW{};
  }

  void plotAreaComesFromTextMetrics() {
    const GRAPH_LAYOUT layout = lay_out();
    // These margins depend on fixed sample texts and not on the labels. That lets the axes be
    // scaled first; the width of the resulting labels then gives the final left margin, and the
    // bottom margin shrinks from five text lines to four.
    QCOMPARE(layout.provisional_area,
             (PIXEL_BOX{width_of(metrics, "10000000."), 2 * h, 800 - width_of(metrics, "000."), 600 - 5 * h}));
    QVERIFY(layout.has_plot_area);
    QCOMPARE(layout.axes.y.label_format, "%5.2f");
    // The label of the y axis max, " 1.00", is five characters wide.
    QCOMPARE(layout.plot_area,
             (PIXEL_BOX{5 * x_width + 3 * x_width, 2 * h, 800 - width_of(metrics, "000."), 600 - 4 * h}));
    QCOMPARE(layout.help.text, "F1 Help");
    // The trailing blank in the measured text keeps the hint one blank away from the right edge.
    QCOMPARE(layout.help.position, QPoint(800 - width_of(metrics, "F1 Help "), h / 5));
  }

  void axesAreScaledOverTheProvisionalArea() {
    const GRAPH_LAYOUT layout = lay_out();
    // The data ends at 45, and the axis goes on to the next whole step of 10.
    TARN_COMPARE_FLOAT(layout.axes.x.scale.axis_max, 50.0F);
    TARN_COMPARE_FLOAT(layout.axes.x.scale.major_step, 10.0F);
    QCOMPARE(layout.axes.x.label_format, "%4.0f");
    TARN_COMPARE_FLOAT(layout.axes.y.scale.axis_max, 1.0F);
    TARN_COMPARE_FLOAT(layout.axes.y.scale.major_step, 0.2F);
    // Four divisions of a 0.2 step put a minor tick at every 0.05.
    QCOMPARE(layout.axes.y.scale.minor_divisions, 4);
  }

  void xLabelsSitBelowTheFrameAtIntegerSpacing() {
    const GRAPH_LAYOUT layout = lay_out();
    const PIXEL_BOX& area = layout.plot_area;
    // The x format is "%4.0f", but the texts carry no leading blanks, so each label is centred by
    // the width of its visible digits. The y labels keep theirs.
    const char* texts[] = {"0", "10", "20", "30", "40", "50"};
    QCOMPARE(layout.x_labels.size(), 6U);
    // The division truncates before the spacing is multiplied by i. For an area 723 pixels wide
    // the spacing is 144 and the last label lands at 720, three pixels short of the frame.
    const int spacing = (area.right - area.left) / 5;
    for (int i = 0; i < 6; ++i) {
      const TEXT_ITEM& label = layout.x_labels[i];
      QCOMPARE(label.text, texts[i]);
      QCOMPARE(layout.x_major[i], area.left + spacing * i);
      QCOMPARE(label.position, QPoint(area.left + spacing * i - width_of(metrics, texts[i]) / 2, area.bottom + h / 2));
    }
    // The first label is at the frame's left edge; the last may sit up to
    // NX - 1 pixels left of its right edge.
    QCOMPARE(layout.x_major.front(), area.left);
    // The remainder of a division by five steps is at most 4.
    QCOMPARE_LE(area.right - layout.x_major.back(), 4);
    QCOMPARE(layout.x_title.text, "Iteration");
    QCOMPARE(
        layout.x_title.position,
        QPoint(area.left + (area.right - area.left) / 2 - width_of(metrics, "Iteration") / 2, area.bottom + 5 * h / 2));
  }

  void minorTicksDivideEveryMajorStep() {
    const GRAPH_LAYOUT layout = lay_out();
    const PIXEL_BOX& area = layout.plot_area;
    // x: 5 steps of 5 divisions; y: 5 steps of 4 divisions.
    QCOMPARE(layout.x_minor.size(), 24U);
    // Element k is boundary k + 1 of the 25 divisions, and the 24 elements leave out both ends of
    // the frame. Here the multiplication comes before the division, unlike for the major ticks, so
    // truncation does not add up from tick to tick.
    QCOMPARE(layout.x_minor[0], area.left + (area.right - area.left) / 25);
    QCOMPARE(layout.x_minor[23], area.left + (area.right - area.left) * 24 / 25);
    QCOMPARE(layout.y_minor.size(), 19U);
    // Element 9 is boundary 10 of 20, halfway down, counted from the top.
    QCOMPARE(layout.y_minor[9], area.top + (area.bottom - area.top) * 10 / 20);
    QCOMPARE(layout.tick_length, metrics.height() / 2);
  }

  void yLabelsFallFromTheTopAlignedOnTheWidestSoFar() {
    const GRAPH_LAYOUT layout = lay_out();
    const PIXEL_BOX& area = layout.plot_area;
    // Leading blanks stay, and the bottom label is zero, not "-0.00", although
    // 1 - 5 x 0.2 in float steps is slightly below zero.
    const char* texts[] = {" 1.00", " 0.80", " 0.60", " 0.40", " 0.20", " 0.00"};
    QCOMPARE(layout.y_labels.size(), 6U);
    // Starts beyond the graph's 800 pixels, so the first label sets it. After that it can only
    // move left: a wider label shifts itself and the labels below it, while those above keep their
    // place.
    int left_edge = 1000;
    for (int i = 0; i < 6; ++i) {
      const TEXT_ITEM& label = layout.y_labels[i];
      QCOMPARE(label.text, texts[i]);
      left_edge = std::min(left_edge, area.left - x_width - width_of(metrics, texts[i]));
      QCOMPARE(label.position, QPoint(left_edge, layout.y_major[i] - h / 2));
    }
    // The loop takes y_major from the layout itself, so this line ties a tick to the plot area
    // independently.
    QCOMPARE(layout.y_major[1], area.top + (area.bottom - area.top) / 5);
  }

  void yTitleStandsOneCharacterPerLineAroundTheMiddle() {
    const GRAPH_LAYOUT layout = lay_out();
    const PIXEL_BOX& area = layout.plot_area;
    QCOMPARE(layout.y_title.size(), 3U);
    // 3 / 2 is integer division on the number of characters and gives 1: "R" is placed one line
    // above the middle, "M" at the middle and "S" one line below.
    const int first = area.top + (area.bottom - area.top) / 2 - h * (3 / 2);
    const char* characters[] = {"R", "M", "S"};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(layout.y_title[i].text, characters[i]);
      QCOMPARE(layout.y_title[i].position, QPoint(x_width / 2 + width_of(metrics, characters[i]) / 2, first + h * i));
    }
  }

  void tooSmallGraphHasOnlyItsHint() {
    // The provisional margins take seven text lines of height, which is more than 40 pixels as
    // soon as a line is six pixels high.
    const GRAPH_LAYOUT layout = lay_out(QSize(60, 40));
    QVERIFY(!layout.has_plot_area);
    QVERIFY(layout.x_labels.empty());
    QVERIFY(!layout.has_legend);
    QCOMPARE(layout.help.position, QPoint(60 - width_of(metrics, "F1 Help "), h / 5));
  }

  void valuesAndPixelsMapBothWays() {
    const GRAPH_LAYOUT layout = lay_out();
    const PIXEL_BOX& area = layout.plot_area;
    // Pixel rows grow downwards, so the y axis min belongs to the bottom of the area. The two
    // corners are compared exactly, the middle only within a tolerance.
    QCOMPARE_EQ(value_to_pixel(layout, 0, 0), QPointF(area.left, area.bottom));
    QCOMPARE_EQ(value_to_pixel(layout, 50, 1), QPointF(area.right, area.top));
    const QPointF middle = value_to_pixel(layout, 25, 0.5F);
    TARN_COMPARE_NEAR(middle.x(), (area.left + area.right) / 2.0, 1e-3);
    TARN_COMPARE_NEAR(middle.y(), (area.top + area.bottom) / 2.0, 1e-3);
    TARN_COMPARE_FLOAT(pixel_to_x(layout, area.left), 0.0F);
    TARN_COMPARE_FLOAT(pixel_to_x(layout, area.right), 50.0F);
    TARN_COMPARE_FLOAT(pixel_to_y(layout, area.bottom), 0.0F);
    TARN_COMPARE_FLOAT(pixel_to_y(layout, area.top), 1.0F);
    // Far outside stays far outside, without overflow.
    const QPointF far = value_to_pixel(layout, 1e30F, -1e30F);
    // On an axis of 50 units over some hundred pixels, 1e30 becomes more than 1e30 pixels. No int
    // could hold that, so the result has to stay in floating point until it is clipped.
    QCOMPARE_GT(far.x(), 1e20);
    QCOMPARE_GT(far.y(), 1e20);
  }

  void zoomedViewKeepsItsDataRange() {
    view.zoomed = true;
    view.data_range = {10, 20, 0.25F, 0.5F};
    const GRAPH_LAYOUT layout = lay_out();
    QCOMPARE_EQ(view.data_range.x_min, 10.0F);  // not recomputed from the data
    TARN_COMPARE_FLOAT(layout.axes.x.scale.axis_min, 10.0F);
    TARN_COMPARE_FLOAT(layout.axes.x.scale.axis_max, 20.0F);
    view.zoomed = false;
    // Called for what it writes into view; the returned layout is not needed.
    lay_out();
    QCOMPARE_EQ(view.data_range.x_max, 45.0F);  // the fixed range again
  }

  // Each label names the value at its tick: the axis min plus whole steps,
  // with an end that snapped to the data labelled by the nearest step, and no
  // drift from steps added up in float over a deep zoom. The graph is sized so
  // that the axis under test has the given provisional length.
  void labelsNameTheValuesAtTheirTicks_data() {
    QTest::addColumn<bool>("y_axis");
    QTest::addColumn<float>("lo");
    QTest::addColumn<float>("hi");
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("labels");  // from the axis min upwards
    // The axis ends at 30004.045 and not at 40000. Counting down from that end in steps of 10000
    // would print 30004, 20004, 10004 and 4, so the labels have to be counted from the axis min.
    QTest::newRow("end snapped to the data")
        << true << 9996.955F << 30004.045F << 480 << QStringList{"      0", "  10000", "  20000", "  30000"};
    // One decimal hides the 420 in the upper labels, but counting down from the top would leave
    // 420 at the bottom, printed as 4.2e+02 instead of zero.
    QTest::newRow("exponent labels under a snapped end")
        << true << 990000.0F << 3000420.0F << 480 << QStringList{"0.0e+00", "1.0e+06", "2.0e+06", "3.0e+06"};
    // Here the start is the odd one. Adding 10000 to -10000.1 gives -0.1, which prints as "-0".
    QTest::newRow("start snapped to the data")
        << false << -10000.1F << 29000.0F << 500 << QStringList{"-10000", "0", "10000", "20000", "30000"};
    // Neighbouring floats near 69 are about 7.6e-6 apart, so each step of 0.0005 added in float
    // can be off by almost 4e-6. Over six steps that is enough to change the fifth decimal.
    QTest::newRow("deep zoom") << false << 69.3875F << 69.3895F << 600
                               << QStringList{"69.38700", "69.38750", "69.38800", "69.38850",
                                              "69.38900", "69.38950", "69.39000"};
    QTest::newRow("deep zoom with a snapped end")
        << true << 69.3871F << 69.3893F << 700
        << QStringList{" 69.38700", " 69.38750", " 69.38800", " 69.38850", " 69.38900", " 69.38950"};
  }
  void labelsNameTheValuesAtTheirTicks() {
    QFETCH(bool, y_axis);
    QFETCH(float, lo);
    QFETCH(float, hi);
    QFETCH(int, length);
    QFETCH(QStringList, labels);
    view.zoomed = true;
    view.data_range = y_axis ? DATA_RANGE{0, 45, lo, hi} : DATA_RANGE{lo, hi, 0, 1};
    // Adds the provisional margins back, so that length is exactly what remains. The choice of the
    // major step depends on that length, and other sizes could give other labels than the rows
    // expect. Vertically the margins are 2h above and 5h below.
    const int width = y_axis ? 800 : length + width_of(metrics, "000.") + width_of(metrics, "10000000.");
    const int height = y_axis ? length + 7 * h : 600;
    const GRAPH_LAYOUT layout = lay_out(QSize(width, height));
    QVERIFY(layout.has_plot_area);
    QStringList texts;
    if (y_axis) {
      // The y labels are stored from the top down; reading them backwards gives the same order as
      // on the x axis.
      for (auto it = layout.y_labels.rbegin(); it != layout.y_labels.rend(); ++it) texts << it->text;
    } else {
      for (const TEXT_ITEM& label : layout.x_labels) texts << label.text;
    }
    QCOMPARE(texts, labels);
  }

  // ---- legend ----

  void legendEmptyNameGivesNoLegendAndANameGivesOneRow() {
    start_without_series();
    plot.add_series({0, 1}, {0, 1}, std::string(""));
    QVERIFY(!lay_out().has_legend);

    plot.data.series[0].legend_name = "Training Set Error";
    const GRAPH_LAYOUT layout = lay_out();
    QVERIFY(layout.has_legend);
    QCOMPARE(layout.legend_rows.size(), 1U);
    // A box for n series is (3n + 1) / 2 text lines high: n lines of text with half a line above,
    // between and below them. One series gives 4 / 2, two give 7 / 2, three give 10 / 2.
    QCOMPARE(layout.legend_box.bottom - layout.legend_box.top, h * 4 / 2);
  }

  void legendOfTwoNamedSeriesTakesItsDefaultPlace() {
    start_without_series();
    plot.add_series({0, 1}, {0, 1}, std::string("Training Set Error"));
    plot.add_series({0, 1}, {1, 0}, std::string("Test Set Error"), LineStyle::dotted, 3);
    const GRAPH_LAYOUT layout = lay_out();
    QVERIFY(layout.has_legend);
    const PIXEL_BOX& area = layout.plot_area;
    const PIXEL_BOX& box = layout.legend_box;
    // The thirteen X widths are two before the name, one between the longest name and the sample
    // line, eight for the line and two after it.
    const int box_width = width_of(metrics, "Training Set Error") + width_of(metrics, "XXXXXXXXXXXXX");
    const int box_height = h * 7 / 2;
    QCOMPARE(box.right - box.left, box_width);
    QCOMPARE(box.bottom - box.top, box_height);
    // Stored as fractions and read back, so truncation may lose a pixel.
    TARN_COMPARE_NEAR(box.left, area.right - box_width * 10 / 7, 1);
    // Two sevenths of a box of 3.5 text lines is one line, the gap above the box. To its right,
    // three sevenths of its width stay free.
    TARN_COMPARE_NEAR(box.top, area.top + box_height * 2 / 7, 1);
    // The first layout stores the default place as fractions of the plot area and marks it as
    // known; later layouts start from those fractions.
    QVERIFY(view.legend_position_known);
    TARN_COMPARE_FLOAT(view.legend_x_fraction, static_cast<float>(area.right - box_width * 10 / 7 - area.left) /
                                                   static_cast<float>(area.right - area.left));

    QCOMPARE(layout.legend_rows.size(), 2U);
    const int text_x = box.left + width_of(metrics, "XX");
    const int line_start = box.right - width_of(metrics, "XXXXXXXXXX");
    for (int i = 0; i < 2; ++i) {
      const LEGEND_ROW& row = layout.legend_rows[i];
      // The pitch 3 * h / 2 is truncated once and then multiplied. With h = 15 the rows start 7
      // and 29 pixels below the top of the box.
      const int row_y = box.top + h / 2 + i * (3 * h / 2);
      QCOMPARE(row.series, i);
      QCOMPARE(row.name.position, QPoint(text_x, row_y));
      QVERIFY(row.has_line);
      QVERIFY(!row.has_marker);
      QCOMPARE(row.line_start, QPoint(line_start, row_y + h / 2));
      QCOMPARE(row.line_end, QPoint(line_start + width_of(metrics, "XXXXXXXX"), row_y + h / 2));
    }
    QCOMPARE(layout.legend_rows[1].name.text, "Test Set Error");
  }

  void legendHasNoRowForUnnamedSeriesButCountsThemInTheHeight() {
    start_without_series();
    plot.add_series({0, 1}, {0, 1}, std::string("A"));
    plot.add_series({0, 1}, {0, 1});
    plot.add_series({0, 1}, {0, 1}, std::string("C"));
    const GRAPH_LAYOUT layout = lay_out();
    QCOMPARE(layout.legend_rows.size(), 2U);
    // A row holds the index of its series, not its own position, so that colour and style can
    // still be looked up after a series was left out.
    QCOMPARE(layout.legend_rows[1].series, 2);
    // Three series count, although only two have rows: 10 / 2 and not 7 / 2.
    QCOMPARE(layout.legend_box.bottom - layout.legend_box.top, h * 10 / 2);
  }

  void legendRowsOfAScatterShowOnlyTheMarker() {
    start_without_series();
    plot.add_series({0.2F, 0.5F}, {0.3F, 0.6F}, std::string("Training Patterns"), LineStyle::none, 2, Marker::circle);
    const GRAPH_LAYOUT layout = lay_out();
    QCOMPARE(layout.legend_rows.size(), 1U);
    const LEGEND_ROW& row = layout.legend_rows[0];
    QVERIFY(!row.has_line);
    QVERIFY(row.has_marker);
    // The ends of the sample line are set even when no line is drawn, because the marker is
    // centred between them.
    QCOMPARE(row.marker_centre, QPoint((row.line_start.x() + row.line_end.x()) / 2, row.line_start.y()));
    QCOMPARE(layout.marker.circle_radius, h / 3);
    QCOMPARE(layout.marker.square_half_width, x_width / 3);
  }

  void legendKeepsItsFractionsAcrossSizes() {
    start_without_series();
    plot.add_series({0, 1}, {0, 1}, std::string("Series"));
    // Needed first: it marks the legend's position as known, so the fractions set below are used
    // instead of the default place.
    lay_out();
    view.legend_x_fraction = 0.25F;
    view.legend_y_fraction = 0.5F;
    const GRAPH_LAYOUT wide = lay_out(QSize(1000, 700));
    const PIXEL_BOX& area = wide.plot_area;
    // Repeats the float arithmetic and the truncation step by step, so that the pixel matches
    // exactly. For the top, a half is exact in float and integer division gives the same result.
    QCOMPARE(wide.legend_box.left,
             static_cast<int>(static_cast<float>(area.right - area.left) * 0.25F + static_cast<float>(area.left)));
    QCOMPARE(wide.legend_box.top, area.top + (area.bottom - area.top) / 2);
  }

  // ---- clipping ----

  void clipSegmentKeepsThePartInsideTheBox_data() {
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QPointF>("clipped_a");
    QTest::addColumn<QPointF>("clipped_b");
    const double huge = 1e30;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto row = [](const char* what, QPointF a, QPointF b, bool visible, QPointF clipped_a, QPointF clipped_b) {
      QTest::newRow(what) << a << b << visible << clipped_a << clipped_b;
    };
    // The box of all rows spans 100 .. 300 across and 50 .. 250 down.
    row("inside", {120, 60}, {280, 240}, true, {120, 60}, {280, 240});
    row("out to the right", {200, 100}, {400, 100}, true, {200, 100}, {300, 100});
    row("across", {0, 150}, {400, 150}, true, {100, 150}, {300, 150});
    row("diagonal through", {50, 0}, {350, 300}, true, {100, 50}, {300, 250});
    row("both left", {0, 60}, {90, 240}, false, {}, {});
    // At x = 300 the line is at y = 40, still above the box, and at y = 50 it is at x = 310,
    // already right of it. The ends lie on different sides, so looking at the ends alone would not
    // reject it.
    row("passes by a corner", {260, 0}, {360, 100}, false, {}, {});
    // The edges belong to the box: a segment that meets only the corner is visible, with zero
    // length.
    row("touches a corner", {250, 0}, {350, 100}, true, {300, 50}, {300, 50});
    row("far above", {200, 150}, {200, -huge}, true, {200, 150}, {200, 50});
    row("far right and below", {200, 150}, {huge, huge}, true, {200, 150}, {300, 250});
    // Doubles near 1e30 are about 1e14 apart. An x interpolated from such an end could not meet
    // the tolerance of 1e-6, so this row checks that the result lands on the edges themselves.
    row("far across", {-huge, 150}, {huge, 150}, true, {100, 150}, {300, 150});
    row("not a number", {200, 150}, {nan, 100}, false, {}, {});
  }
  void clipSegmentKeepsThePartInsideTheBox() {
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QFETCH(bool, visible);
    QFETCH(QPointF, clipped_a);
    QFETCH(QPointF, clipped_b);
    const PIXEL_BOX box{100, 50, 300, 250};
    const auto clipped = clip_segment(a, b, box);
    QCOMPARE(clipped.has_value(), visible);
    // Rows without a visible part end here, before the empty optional would be read.
    if (!clipped) return;
    TARN_COMPARE_NEAR(clipped->first.x(), clipped_a.x(), 1e-6);
    TARN_COMPARE_NEAR(clipped->first.y(), clipped_a.y(), 1e-6);
    TARN_COMPARE_NEAR(clipped->second.x(), clipped_b.x(), 1e-6);
    TARN_COMPARE_NEAR(clipped->second.y(), clipped_b.y(), 1e-6);
  }
};

// Creates the application object before the test object. The font metrics are a member and need
// the application to exist when they are built.
QTEST_MAIN(GraphLayoutTest)
#include "test_graph_layout.moc"
