// What a drawing of a graph puts into an image: frame, series in their
// colours and widths only inside the plot area, clipped far-out points,
// markers, the legend box, and PNG and SVG files.
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "plot/graph_draw.h"
#include "plot_fixture.h"

using namespace tarn;
using tarn::testing::count_colour;
using tarn::testing::PlotFixture;

namespace {

const QColor kDarkRed(128, 0, 0);
const QColor kDarkBlue(0, 0, 128);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

}  // namespace

// The drawing tests start from an empty plot over fixed ranges 0 .. 10 and
// an 800 x 600 image; the file tests from a plot of one named series with
// titles, and a directory of their own.
class GraphDrawTest : public QObject {
  Q_OBJECT

  GRAPH_LAYOUT draw() {
    image.fill(Qt::gray);
    QPainter painter(&image);
    return DrawGraph(painter, image.rect(), plot.data, view);
  }
  QColor at(QPoint p) const { return QColor(image.pixel(p)); }
  QPoint pixel_of(const GRAPH_LAYOUT& layout, float x, float y) const {
    const QPointF p = value_to_pixel(layout, x, y);
    return QPoint(static_cast<int>(p.x()), static_cast<int>(p.y()));
  }
  QString path(const char* name) const { return directory->filePath(QString::fromLatin1(name)); }

  PlotFixture plot;
  GRAPH_VIEW view;
  QImage image;

  PlotFixture outputs;
  std::unique_ptr<QTemporaryDir> directory;

 private slots:
  void init() {
    plot.clear();
    plot.fix_ranges(0, 10, 0, 10);
    view = GRAPH_VIEW{};
    image = QImage(800, 600, QImage::Format_RGB32);

    outputs.clear();
    outputs.add_series({0, 1, 2}, {0, 1, 4}, std::string("Outputs"));
    outputs.data.title = "Output Node 1";
    outputs.data.x_title = "Input Sequence";
    directory = std::make_unique<QTemporaryDir>();
  }

  void frameBackgroundAndBorder() {
    const GRAPH_LAYOUT layout = draw();
    const PIXEL_BOX& area = layout.plot_area;
    QCOMPARE(at({0, 300}), kBlack);  // border of the graph
    QCOMPARE(at({799, 599}), kBlack);
    QCOMPARE(at({3, 3}), kWhite);  // background, not the gray underneath
    // The frame is three pixels wide around the plot area's edges.
    for (int d : {-1, 0, 1}) {
      QCOMPARE(at({area.left + d, (area.top + area.bottom) / 2 + 3}), kBlack);
      QCOMPARE(at({(area.left + area.right) / 2 + 3, area.bottom + d}), kBlack);
    }
    QCOMPARE(at({area.left + 40, area.top + 40}), kWhite);
  }

  void seriesAppearInTheirColourOnlyInsideThePlotArea() {
    plot.add_series({-5, 2, 4, 8, 15}, {-5, 3, 9, 1, 20}, std::nullopt, LineStyle::solid, 2, Marker::square, 3);
    const GRAPH_LAYOUT layout = draw();
    QCOMPARE_GT(count_colour(image, kDarkRed, layout.plot_area), 100);
    QCOMPARE(count_colour(image, kDarkRed, layout.plot_area, true), 0);
    QCOMPARE(at(pixel_of(layout, 4, 9)), kDarkRed);  // a marker
  }

  void farOutPointsAreClippedAtTheEdges() {
    // From the middle straight up to 1e30, then far to the right, then back.
    plot.add_series({5, 5, 1e30F, 5}, {5, 1e30F, 1e30F, 5}, std::nullopt, LineStyle::solid, 1, Marker::circle, 1);
    plot.add_series({5, -1e30F}, {5, 5}, std::nullopt, LineStyle::solid, 1, Marker::none, 1);
    const GRAPH_LAYOUT layout = draw();
    const PIXEL_BOX& area = layout.plot_area;
    const QPoint middle = pixel_of(layout, 5, 5);
    QCOMPARE(at({middle.x(), area.top + 3}), kDarkBlue);  // up to the top edge
    QCOMPARE(at({middle.x(), (area.top + middle.y()) / 2}), kDarkBlue);
    QCOMPARE(at({area.left + 3, middle.y()}), kDarkBlue);  // left to the left edge
    // The diagonal back from (1e30, 1e30) to the middle enters at the corner.
    QCOMPARE(at({(middle.x() + area.right) / 2, (middle.y() + area.top) / 2}), kDarkBlue);
    QCOMPARE(count_colour(image, kDarkBlue, area, true), 0);
  }

  void lineWidthIsThatManyAdjacentLines() {
    plot.add_series({0, 10}, {2.5F, 2.5F}, std::nullopt, LineStyle::solid, 3, Marker::none, 3);
    plot.add_series({0, 10}, {7.5F, 7.5F}, std::nullopt, LineStyle::dotted, 2, Marker::none, 1);
    const GRAPH_LAYOUT layout = draw();
    const int column = pixel_of(layout, 3.3F, 0).x();
    int thick = 0;
    for (int y = layout.plot_area.top; y <= layout.plot_area.bottom; ++y) {
      if (at({column, y}) == kDarkRed) ++thick;
    }
    QCOMPARE(thick, 3);

    // The dotted line keeps its gaps in both of its rows.
    const int row = pixel_of(layout, 0, 7.5F).y();
    int dotted_rows = 0;
    for (int r : {row - 1, row, row + 1}) {
      int ink = 0;
      int gaps = 0;
      for (int x = layout.plot_area.left + 30; x < layout.plot_area.left + 90; ++x) {
        (at({x, r}) == kDarkBlue ? ink : gaps) += 1;
      }
      if (ink == 0) continue;  // the row outside the two lines
      ++dotted_rows;
      QCOMPARE_GT(ink, 10);
      QCOMPARE_GT(gaps, 10);
    }
    QCOMPARE(dotted_rows, 2);
  }

  void colourOutsideThePaletteDrawsInBlack() {
    plot.add_series({3.3F, 3.3F}, {1, 9}, std::nullopt, LineStyle::solid, 1, Marker::none, 99);
    const GRAPH_LAYOUT layout = draw();
    QCOMPARE(at(pixel_of(layout, 3.3F, 4.1F)), kBlack);
  }

  void legendBoxCoversTheSeriesBehindIt() {
    plot.add_series({0, 10}, {0, 10}, std::string("Training Set Error"), LineStyle::solid, 2, Marker::none, 1);
    plot.add_series({0, 10}, {9, 9}, std::string("Test Set Error"), LineStyle::solid, 4, Marker::none, 3);
    // A third, unnamed line is moved to run just below the box's top edge.
    const float xs[] = {0, 10};
    float behind[] = {0, 0};
    PLOT_SERIES& hidden = plot.add_series({}, {}, std::nullopt, LineStyle::solid, 3, Marker::none, 3);
    hidden.point_count = 2;
    hidden.x = xs;
    hidden.y = behind;
    GRAPH_LAYOUT layout = draw();
    QVERIFY(layout.has_legend);
    const PIXEL_BOX box = layout.legend_box;
    behind[0] = behind[1] = pixel_to_y(layout, box.top + 3);
    layout = draw();
    QCOMPARE(layout.legend_box, box);

    QCOMPARE(at({box.left - 5, box.top + 3}), kDarkRed);  // the line left of the box
    QCOMPARE(at({box.left + 5, box.top + 3}), kWhite);    // covered by the box
    QCOMPARE(at({box.right - 3, box.top + 3}), kWhite);
    QCOMPARE(at({box.left, (box.top + box.bottom) / 2}), kBlack);  // its border
    QCOMPARE(at({(box.left + box.right) / 2, box.top}), kBlack);
    // Sample lines in the series' colours.
    const LEGEND_ROW& first = layout.legend_rows[0];
    const LEGEND_ROW& second = layout.legend_rows[1];
    QCOMPARE(at((first.line_start + first.line_end) / 2), kDarkBlue);
    QCOMPARE(at((second.line_start + second.line_end) / 2), kDarkRed);
  }

  void tooSmallGraphShowsOnlyBackgroundAndHint() {
    plot.add_series({0, 10}, {0, 10}, std::string("Series"), LineStyle::solid, 3, Marker::none, 3);
    QImage small(70, 45, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QPainter painter(&small);
    const GRAPH_LAYOUT layout = DrawGraph(painter, small.rect(), plot.data, view);
    painter.end();
    QVERIFY(!layout.has_plot_area);
    QCOMPARE(count_colour(small, kDarkRed, {0, 0, 69, 44}), 0);
    QCOMPARE(QColor(small.pixel(35, 40)), kWhite);
  }

  void drawsIntoAnyTargetRectangle() {
    plot.add_series({0, 10}, {5, 5}, std::nullopt, LineStyle::solid, 1, Marker::none, 3);
    image.fill(Qt::gray);
    QPainter painter(&image);
    const GRAPH_LAYOUT layout = DrawGraph(painter, QRect(100, 50, 600, 500), plot.data, view);
    painter.end();
    QCOMPARE(layout.size, QSize(600, 500));
    QCOMPARE(at({50, 25}), QColor(Qt::gray));  // outside the target untouched
    QCOMPARE(at({100, 300}), kBlack);          // the graph's border
    const QPoint p = pixel_of(layout, 5, 5) + QPoint(100, 50);
    QCOMPARE(at(p), kDarkRed);
  }

  // ---- files ----

  void pngFileHasTheRequestedSize() {
    QVERIFY(save_graph_png(outputs.data, path("graph.png"), QSize(640, 480)));
    const QImage saved(path("graph.png"));
    QVERIFY(!saved.isNull());
    QCOMPARE(saved.size(), QSize(640, 480));
    QCOMPARE(QColor(saved.pixel(0, 200)), kBlack);
  }

  void svgFileHoldsTheTextsAndTitle() {
    QVERIFY(save_graph_svg(outputs.data, path("graph.svg"), QSize(640, 480)));
    QFile file(path("graph.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    QVERIFY(svg.contains("<svg"));
    QVERIFY(svg.contains("Output Node 1"));
    QVERIFY(svg.contains("F1 Help"));
    QVERIFY(svg.contains("Input Sequence"));
    QVERIFY(svg.contains("Outputs"));
  }

  // An SVG picture has the screen's text size and holds each series as one
  // path. Its size: a point of a one-pixel line is a pair of coordinates of
  // at most three digits each, "123,456 " or so, well under 16 bytes; the
  // two series here make three such lines of 2000 points (the second is two
  // pixels wide), and the frame, grid, ticks and texts take under 20 KB.
  void svgFileHasTheScreensTextSizeAndOnePathPerSeries() {
    std::vector<float> x, first, second;
    for (int i = 0; i < 2000; ++i) {
      x.push_back(static_cast<float>(i));
      first.push_back(1.0F / (1.0F + 0.01F * static_cast<float>(i)) + 0.02F * static_cast<float>(i % 7));
      second.push_back(0.5F / (1.0F + 0.02F * static_cast<float>(i)) + 0.03F * static_cast<float>(i % 5));
    }
    PlotFixture history;
    history.add_series(x, first, std::string("Training"), LineStyle::solid, 1, Marker::none, 1);
    history.add_series(x, second, std::string("Test"), LineStyle::dashed, 2, Marker::none, 2);
    history.data.title = "Error History";
    QVERIFY(save_graph_svg(history.data, path("history.svg"), QSize(720, 540)));
    QFile file(path("history.svg"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    const QByteArray screen_size =
        "font-size=\"" + QByteArray::number(QFontInfo(QApplication::font()).pixelSize()) + "\"";
    QVERIFY2(svg.contains(screen_size), screen_size.constData());
    QCOMPARE(svg.count("font-size=\""), svg.count(screen_size));
    QCOMPARE(svg.count("<path"), 2);
    QCOMPARE_LT(svg.size(), 3 * 2000 * 16 + 20000);
  }

  void fileFailuresAreReported() {
    const QString unwritable = path("no-such-directory/graph");
    QVERIFY(!save_graph_png(outputs.data, unwritable + ".png", QSize(640, 480)));
    QVERIFY(!save_graph_svg(outputs.data, unwritable + ".svg", QSize(640, 480)));
    QVERIFY(!save_graph_png(outputs.data, path("empty.png"), QSize(0, 480)));
    QVERIFY(!save_graph_svg(outputs.data, path("empty.svg"), QSize(640, 0)));
    QVERIFY(!QFile::exists(path("empty.png")));
  }
};

QTEST_MAIN(GraphDrawTest)
#include "test_graph_draw.moc"
