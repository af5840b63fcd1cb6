// The graph widget driven by real key and mouse events: arming and zooming
// with F2 and a drag, back to the full view with F3, moving the legend by a
// double click.
#include <QKeyEvent>
#include <QObject>
#include <QTest>
#include <memory>
#include <vector>

#include "plot/wo_graphic.h"
#include "plot_fixture.h"

using namespace tarn;
using tarn::testing::PlotFixture;
using tarn::testing::width_of;
using ZoomState = WO_GRAPHIC::ZoomState;

namespace {

// A parent that records the keys its graph passes on.
class KeyRecorder : public QWidget {
 public:
  std::vector<int> keys;

 protected:
  // The base class is not called, so the event stays accepted and ends here. It arrives only if
  // the graph ignored it, since Qt hands an ignored key event on to the parent widget.
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

}  // namespace

// Each test starts from the scatter of targets against outputs: fixed
// ranges -0.1 .. 1.1 and a one-row legend, in a graph shown in a parent.
class WoGraphicTest : public QObject {
  Q_OBJECT

  // Sizes the graph so that its provisional plot area has the given width.
  void resize_for_provisional_width(int width) {
    // Measured with the graph's own font, since its layout takes the margins from the same texts.
    // The width matters because it decides the major step: 600 pixels give 0.2 for the full range,
    // 400 give 0.5.
    const QFontMetrics metrics = graph->fontMetrics();
    const int margins = width_of(metrics, "10000000.") + width_of(metrics, "000.");
    graph->resize(width + margins, 500 + 7 * metrics.height());
    parent->resize(graph->size());
  }
  // Renders at once, without waiting for the event loop. The tests call it after a zoom or a
  // resize and before they read the new layout.
  QImage paint() { return graph->grab().toImage(); }
  void key(Qt::Key k) { QTest::keyClick(graph.get(), k); }
  // Offsets count from the top left corner of the current plot area, so a point has to be computed
  // again once a zoom or resize has been painted.
  QPoint inside_plot(int dx, int dy) const {
    const PIXEL_BOX area = graph->layout().plot_area;
    return QPoint(area.left + dx, area.top + dy);
  }

  PlotFixture plot;
  std::unique_ptr<KeyRecorder> parent;
  std::unique_ptr<WO_GRAPHIC> graph;

 private slots:
  void init() {
    plot.clear();
    // The last point, (1.5, -0.4), lies outside the fixed ranges, so axes taken from the data
    // would differ from the expected ones.
    plot.add_series({0.1F, 0.4F, 0.8F, 1.5F}, {0.2F, 0.5F, 0.7F, -0.4F}, std::string("Training Patterns"),
                    LineStyle::none, 2, Marker::circle, 1);
    plot.fix_ranges(-0.1F, 1.1F, -0.1F, 1.1F);
    parent = std::make_unique<KeyRecorder>();
    // Created before the parent is shown, because a child added to a visible widget stays hidden
    // until it is shown itself.
    graph = std::make_unique<WO_GRAPHIC>(plot.data, kGraphPalette, parent.get());
    resize_for_provisional_width(600);
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent.get()));
    paint();
  }
  // The graph has two owners, its unique_ptr and its Qt parent. It has to go first: its destructor
  // takes it out of the parent, whereas a parent destroyed first would delete it and leave the
  // unique_ptr to delete it again.
  void cleanup() {
    graph.reset();
    parent.reset();
  }

  void startsIdleWithAxesFromTheFixedRange() {
    QCOMPARE(graph->zoom_state(), ZoomState::idle);
    QVERIFY(!graph->zoomed());
    const GRAPH_LAYOUT layout = graph->layout();
    QCOMPARE(layout.provisional_area.right - layout.provisional_area.left, 600);
    // The range -0.1 .. 1.1 is widened to whole steps of 0.2.
    TARN_COMPARE_FLOAT(layout.axes.x.scale.axis_min, -0.2F);
    TARN_COMPARE_FLOAT(layout.axes.x.scale.axis_max, 1.2F);
    TARN_COMPARE_FLOAT(layout.axes.x.scale.major_step, 0.2F);
  }

  void f2ArmsAndDisarmsWithTheCursor() {
    key(Qt::Key_F2);
    QCOMPARE(graph->zoom_state(), ZoomState::armed);
    QCOMPARE(graph->cursor().shape(), Qt::CrossCursor);
    key(Qt::Key_F2);
    QCOMPARE(graph->zoom_state(), ZoomState::idle);
    QCOMPARE(graph->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(!graph->zoomed());
  }

  void pressAndReleaseWithoutMovingZoomsIntoTenPixels() {
    // A copy, because the pixels of the selection have to be converted with the axes that were
    // shown when it was made, and the next drawing replaces them.
    const GRAPH_LAYOUT before = graph->layout();
    const QPoint press = inside_plot(200, 150);
    key(Qt::Key_F2);
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, press);
    QCOMPARE(graph->zoom_state(), ZoomState::dragging);
    // A press alone already selects ten by ten pixels, so a plain click zooms too.
    const PIXEL_BOX expected{press.x(), press.y(), press.x() + 10, press.y() + 10};
    QCOMPARE(graph->selection(), expected);
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, press);
    QCOMPARE(graph->zoom_state(), ZoomState::idle);
    QCOMPARE(graph->cursor().shape(), Qt::ArrowCursor);
    QVERIFY(graph->zoomed());

    const DATA_RANGE& range = graph->view().data_range;
    TARN_COMPARE_FLOAT(range.x_min, pixel_to_x(before, expected.left));
    TARN_COMPARE_FLOAT(range.x_max, pixel_to_x(before, expected.right));
    // The lower edge of the selection gives the smaller y, as pixel rows grow downwards.
    TARN_COMPARE_FLOAT(range.y_min, pixel_to_y(before, expected.bottom));
    TARN_COMPARE_FLOAT(range.y_max, pixel_to_y(before, expected.top));

    // The next drawing widens the selection to whole steps.
    paint();
    const AXIS_SCALE& x = graph->layout().axes.x.scale;
    QCOMPARE_LE(x.axis_min, range.x_min);
    QCOMPARE_GE(x.axis_max, range.x_max);
    // Ten pixels out of roughly 600 over a range of 1.4 are about 0.023, so the step has to drop
    // far below the old 0.2.
    QCOMPARE_LT(x.major_step, 0.2F / 10);
    QCOMPARE_EQ(graph->view().data_range.x_min, range.x_min);  // kept while zoomed
  }

  void draggingGrowsTheSelectionOnlyRightAndDown() {
    const QPoint press = inside_plot(100, 100);
    key(Qt::Key_F2);
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, press);
    QTest::mouseMove(graph.get(), press + QPoint(-30, 40));  // left of the anchor
    QTest::mouseMove(graph.get(), press + QPoint(30, -40));  // above it
    // The second move lies 30 pixels to the right but above the anchor, and the width is still 10:
    // a point short of the anchor in one direction changes neither side.
    QCOMPARE(graph->selection(), (PIXEL_BOX{press.x(), press.y(), press.x() + 10, press.y() + 10}));
    QTest::mouseMove(graph.get(), press + QPoint(120, 80));
    QCOMPARE(graph->selection(), (PIXEL_BOX{press.x(), press.y(), press.x() + 120, press.y() + 80}));
    // Keys do nothing while dragging.
    key(Qt::Key_F3);
    QCOMPARE(graph->zoom_state(), ZoomState::dragging);
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, press + QPoint(120, 80));
    QVERIFY(graph->zoomed());
  }

  void selectionIsShownInvertedWhileDragging() {
    const QImage before = paint();
    const QPoint press = inside_plot(37, 53);
    key(Qt::Key_F2);
    QTest::mousePress(graph.get(), Qt::LeftButton, {}, press);
    QTest::mouseMove(graph.get(), press + QPoint(60, 40));
    const QImage during = paint();
    for (const QPoint& p : {press + QPoint(1, 1), press + QPoint(30, 20), press + QPoint(59, 39)}) {
      // The mask drops the alpha byte, which the complement would change as well. White, 0xFFFFFF,
      // becomes 0.
      QCOMPARE(during.pixel(p) & 0xFFFFFF, ~before.pixel(p) & 0xFFFFFF);
    }
    // One pixel beyond the 60 x 40 selection nothing may change.
    QCOMPARE(during.pixel(press + QPoint(61, 41)), before.pixel(press + QPoint(61, 41)));
    QTest::mouseRelease(graph.get(), Qt::LeftButton, {}, press + QPoint(60, 40));
  }

  void f3BringsBackTheAxesOfTheFixedRange() {
    key(Qt::Key_F2);
    QTest::mouseClick(graph.get(), Qt::LeftButton, {}, inside_plot(50, 50));
    paint();
    QVERIFY(graph->zoomed());
    // F3 while armed is ignored.
    key(Qt::Key_F2);
    key(Qt::Key_F3);
    QVERIFY(graph->zoomed());
    // Disarms again; F3 works only in the idle state.
    key(Qt::Key_F2);
    key(Qt::Key_F3);
    QVERIFY(!graph->zoomed());
    paint();
    const AXIS_SCALE& x = graph->layout().axes.x.scale;
    TARN_COMPARE_FLOAT(x.axis_min, -0.2F);
    TARN_COMPARE_FLOAT(x.axis_max, 1.2F);
    TARN_COMPARE_FLOAT(x.major_step, 0.2F);

    // Without a zoom the axes are scaled again for each size: at 400 pixels the step grows to 0.5,
    // and -0.1 .. 1.1 widens to -0.5 .. 1.5.
    resize_for_provisional_width(400);
    paint();
    const AXIS_SCALE& narrow = graph->layout().axes.x.scale;
    TARN_COMPARE_FLOAT(narrow.axis_min, -0.5F);
    TARN_COMPARE_FLOAT(narrow.axis_max, 1.5F);
    TARN_COMPARE_FLOAT(narrow.major_step, 0.5F);
  }

  void zoomThatMapsToAnEmptyRangeKeepsThatAxis() {
    const DATA_RANGE before = graph->view().data_range;
    const QPoint p = inside_plot(100, 100);
    // Left and right are equal, so the box has no width and the x range stays, while its 50 pixels
    // of height still zoom the y range.
    graph->SetZoom(true, {p.x(), p.y(), p.x(), p.y() + 50});
    QVERIFY(graph->zoomed());
    QCOMPARE_EQ(graph->view().data_range.x_min, before.x_min);
    QCOMPARE_EQ(graph->view().data_range.x_max, before.x_max);
    QCOMPARE_LT(graph->view().data_range.y_min, graph->view().data_range.y_max);
    QCOMPARE_NE(graph->view().data_range.y_min, before.y_min);
  }

  void linesToPointsFarOutsideAZoomStayInsideThePlotArea() {
    // The diagonal y = x with its ends a million units away; three zooms into
    // (0.5, 0.5) put them some 1e13 pixels outside the plot area.
    plot.add_series({-1e6F, 1e6F}, {-1e6F, 1e6F}, std::nullopt, LineStyle::solid, 3, Marker::circle, 3);
    paint();
    for (int i = 0; i < 3; ++i) {
      // Computed anew in each round, since every zoom moves the pixel that stands for (0.5, 0.5).
      const QPointF centre = value_to_pixel(graph->layout(), 0.5F, 0.5F);
      key(Qt::Key_F2);
      QTest::mouseClick(graph.get(), Qt::LeftButton, {}, centre.toPoint());
      paint();
    }
    const QImage image = paint();
    const GRAPH_LAYOUT layout = graph->layout();
    QCOMPARE_LT(layout.axes.x.scale.axis_max - layout.axes.x.scale.axis_min, 1e-3F);
    const QColor dark_red(128, 0, 0);
    // Both counts are needed: a line dropped altogether would also leave nothing outside the plot
    // area.
    QCOMPARE_GT(testing::count_colour(image, dark_red, layout.plot_area), 50);
    QCOMPARE(testing::count_colour(image, dark_red, layout.plot_area, true), 0);
  }

  void doubleClickMovesTheLegendAndItKeepsItsPlace() {
    const QPoint target = inside_plot(40, 60);
    QTest::mouseDClick(graph.get(), Qt::LeftButton, {}, target);
    paint();
    const GRAPH_LAYOUT layout = graph->layout();
    // The place is stored as fractions and truncated when read back, which may cost a pixel.
    TARN_COMPARE_NEAR(layout.legend_box.left, target.x(), 1);
    TARN_COMPARE_NEAR(layout.legend_box.top, target.y(), 1);
    // A copy to compare with after the zoom and the resize below.
    const GRAPH_VIEW view = graph->view();
    QVERIFY(view.legend_position_known);

    // Zooming and resizing keep the fractions.
    key(Qt::Key_F2);
    QTest::mouseClick(graph.get(), Qt::LeftButton, {}, inside_plot(300, 200));
    resize_for_provisional_width(700);
    paint();
    QCOMPARE_EQ(graph->view().legend_x_fraction, view.legend_x_fraction);
    QCOMPARE_EQ(graph->view().legend_y_fraction, view.legend_y_fraction);
    const PIXEL_BOX& area = graph->layout().plot_area;
    QCOMPARE(graph->layout().legend_box.left,
             static_cast<int>(static_cast<float>(area.right - area.left) * view.legend_x_fraction +
                              static_cast<float>(area.left)));
  }

  void otherKeysGoToTheWindowWhileIdle() {
    key(Qt::Key_F1);
    key(Qt::Key_A);
    QCOMPARE(parent->keys, (std::vector<int>{Qt::Key_F1, Qt::Key_A}));
    key(Qt::Key_F2);
    key(Qt::Key_F1);  // swallowed while armed
    // Still two: neither the F2 that armed the zoom nor the F1 after it reached the parent.
    QCOMPARE(parent->keys.size(), 2U);
  }
};

QTEST_MAIN(WoGraphicTest)
#include "test_wo_graphic.moc"
