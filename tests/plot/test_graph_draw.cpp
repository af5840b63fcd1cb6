// What a drawing of a graph puts into an image: frame, series in their
// colours and widths only inside the plot area, clipped far-out points,
// markers, the legend box, and PNG and SVG files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "plot/graph_draw.h"
#include "plot_fixture.h"

namespace tarn {
namespace {

using testing::count_colour;
using testing::PlotFixture;

const QColor kDarkRed(128, 0, 0);
const QColor kDarkBlue(0, 0, 128);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);

class GraphDrawing : public ::testing::Test {
 protected:
  GraphDrawing() : image(800, 600, QImage::Format_RGB32) { plot.fix_ranges(0, 10, 0, 10); }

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

  PlotFixture plot;
  GRAPH_VIEW view;
  QImage image;
};

TEST_F(GraphDrawing, FrameBackgroundAndBorder) {
  const GRAPH_LAYOUT layout = draw();
  const PIXEL_BOX& area = layout.plot_area;
  EXPECT_EQ(at({0, 300}), kBlack);    // border of the graph
  EXPECT_EQ(at({799, 599}), kBlack);
  EXPECT_EQ(at({3, 3}), kWhite);      // background, not the gray underneath
  // The frame is three pixels wide around the plot area's edges.
  for (int d : {-1, 0, 1}) {
    EXPECT_EQ(at({area.left + d, (area.top + area.bottom) / 2 + 3}), kBlack) << d;
    EXPECT_EQ(at({(area.left + area.right) / 2 + 3, area.bottom + d}), kBlack) << d;
  }
  EXPECT_EQ(at({area.left + 40, area.top + 40}), kWhite);
}

TEST_F(GraphDrawing, SeriesAppearInTheirColourOnlyInsideThePlotArea) {
  plot.add_series({-5, 2, 4, 8, 15}, {-5, 3, 9, 1, 20}, std::nullopt, LineStyle::solid, 2,
                  Marker::square, 3);
  const GRAPH_LAYOUT layout = draw();
  EXPECT_GT(count_colour(image, kDarkRed, layout.plot_area), 100);
  EXPECT_EQ(count_colour(image, kDarkRed, layout.plot_area, true), 0);
  EXPECT_EQ(at(pixel_of(layout, 4, 9)), kDarkRed);  // a marker
}

TEST_F(GraphDrawing, FarOutPointsAreClippedAtTheEdges) {
  // From the middle straight up to 1e30, then far to the right, then back.
  plot.add_series({5, 5, 1e30F, 5}, {5, 1e30F, 1e30F, 5}, std::nullopt, LineStyle::solid, 1,
                  Marker::circle, 1);
  plot.add_series({5, -1e30F}, {5, 5}, std::nullopt, LineStyle::solid, 1, Marker::none, 1);
  const GRAPH_LAYOUT layout = draw();
  const PIXEL_BOX& area = layout.plot_area;
  const QPoint middle = pixel_of(layout, 5, 5);
  EXPECT_EQ(at({middle.x(), area.top + 3}), kDarkBlue);       // up to the top edge
  EXPECT_EQ(at({middle.x(), (area.top + middle.y()) / 2}), kDarkBlue);
  EXPECT_EQ(at({area.left + 3, middle.y()}), kDarkBlue);      // left to the left edge
  // The diagonal back from (1e30, 1e30) to the middle enters at the corner.
  EXPECT_EQ(at({(middle.x() + area.right) / 2, (middle.y() + area.top) / 2}), kDarkBlue);
  EXPECT_EQ(count_colour(image, kDarkBlue, area, true), 0);
}

TEST_F(GraphDrawing, LineWidthIsThatManyAdjacentLines) {
  plot.add_series({0, 10}, {2.5F, 2.5F}, std::nullopt, LineStyle::solid, 3, Marker::none, 3);
  plot.add_series({0, 10}, {7.5F, 7.5F}, std::nullopt, LineStyle::dotted, 2, Marker::none, 1);
  const GRAPH_LAYOUT layout = draw();
  const int column = pixel_of(layout, 3.3F, 0).x();
  int thick = 0;
  for (int y = layout.plot_area.top; y <= layout.plot_area.bottom; ++y) {
    if (at({column, y}) == kDarkRed) ++thick;
  }
  EXPECT_EQ(thick, 3);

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
    EXPECT_GT(ink, 10) << r;
    EXPECT_GT(gaps, 10) << r;
  }
  EXPECT_EQ(dotted_rows, 2);
}

TEST_F(GraphDrawing, ColourOutsideThePaletteDrawsInBlack) {
  plot.add_series({3.3F, 3.3F}, {1, 9}, std::nullopt, LineStyle::solid, 1, Marker::none, 99);
  const GRAPH_LAYOUT layout = draw();
  EXPECT_EQ(at(pixel_of(layout, 3.3F, 4.1F)), kBlack);
}

TEST_F(GraphDrawing, LegendBoxCoversTheSeriesBehindIt) {
  plot.add_series({0, 10}, {0, 10}, std::string("Training Set Error"), LineStyle::solid, 2,
                  Marker::none, 1);
  plot.add_series({0, 10}, {9, 9}, std::string("Test Set Error"), LineStyle::solid, 4,
                  Marker::none, 3);
  // A third, unnamed line is moved to run just below the box's top edge.
  const float xs[] = {0, 10};
  float behind[] = {0, 0};
  PLOT_SERIES& hidden = plot.add_series({}, {}, std::nullopt, LineStyle::solid, 3, Marker::none, 3);
  hidden.point_count = 2;
  hidden.x = xs;
  hidden.y = behind;
  GRAPH_LAYOUT layout = draw();
  ASSERT_TRUE(layout.has_legend);
  const PIXEL_BOX box = layout.legend_box;
  behind[0] = behind[1] = pixel_to_y(layout, box.top + 3);
  layout = draw();
  ASSERT_EQ(layout.legend_box, box);

  EXPECT_EQ(at({box.left - 5, box.top + 3}), kDarkRed);  // the line left of the box
  EXPECT_EQ(at({box.left + 5, box.top + 3}), kWhite);    // covered by the box
  EXPECT_EQ(at({box.right - 3, box.top + 3}), kWhite);
  EXPECT_EQ(at({box.left, (box.top + box.bottom) / 2}), kBlack);  // its border
  EXPECT_EQ(at({(box.left + box.right) / 2, box.top}), kBlack);
  // Sample lines in the series' colours.
  const LEGEND_ROW& first = layout.legend_rows[0];
  const LEGEND_ROW& second = layout.legend_rows[1];
  EXPECT_EQ(at((first.line_start + first.line_end) / 2), kDarkBlue);
  EXPECT_EQ(at((second.line_start + second.line_end) / 2), kDarkRed);
}

TEST_F(GraphDrawing, TooSmallGraphShowsOnlyBackgroundAndHint) {
  plot.add_series({0, 10}, {0, 10}, std::string("Series"), LineStyle::solid, 3, Marker::none, 3);
  QImage small(70, 45, QImage::Format_RGB32);
  small.fill(Qt::gray);
  QPainter painter(&small);
  const GRAPH_LAYOUT layout = DrawGraph(painter, small.rect(), plot.data, view);
  painter.end();
  EXPECT_FALSE(layout.has_plot_area);
  EXPECT_EQ(count_colour(small, kDarkRed, {0, 0, 69, 44}), 0);
  EXPECT_EQ(QColor(small.pixel(35, 40)), kWhite);
}

TEST_F(GraphDrawing, DrawsIntoAnyTargetRectangle) {
  plot.add_series({0, 10}, {5, 5}, std::nullopt, LineStyle::solid, 1, Marker::none, 3);
  image.fill(Qt::gray);
  QPainter painter(&image);
  const GRAPH_LAYOUT layout = DrawGraph(painter, QRect(100, 50, 600, 500), plot.data, view);
  painter.end();
  EXPECT_EQ(layout.size, QSize(600, 500));
  EXPECT_EQ(at({50, 25}), QColor(Qt::gray));  // outside the target untouched
  EXPECT_EQ(at({100, 300}), kBlack);          // the graph's border
  const QPoint p = pixel_of(layout, 5, 5) + QPoint(100, 50);
  EXPECT_EQ(at(p), kDarkRed);
}

// ---- files ----

class GraphFiles : public ::testing::Test {
 protected:
  GraphFiles() {
    plot.add_series({0, 1, 2}, {0, 1, 4}, std::string("Outputs"));
    plot.data.title = "Output Node 1";
    plot.data.x_title = "Input Sequence";
  }
  QString path(const char* name) const { return directory.filePath(QString::fromLatin1(name)); }

  PlotFixture plot;
  QTemporaryDir directory;
};

TEST_F(GraphFiles, PngHasTheRequestedSize) {
  ASSERT_TRUE(save_graph_png(plot.data, path("graph.png"), QSize(640, 480)));
  const QImage saved(path("graph.png"));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), QSize(640, 480));
  EXPECT_EQ(QColor(saved.pixel(0, 200)), kBlack);
}

TEST_F(GraphFiles, SvgHoldsTheTextsAndTitle) {
  ASSERT_TRUE(save_graph_svg(plot.data, path("graph.svg"), QSize(640, 480)));
  QFile file(path("graph.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray svg = file.readAll();
  EXPECT_TRUE(svg.contains("<svg"));
  EXPECT_TRUE(svg.contains("Output Node 1"));
  EXPECT_TRUE(svg.contains("F1 Help"));
  EXPECT_TRUE(svg.contains("Input Sequence"));
  EXPECT_TRUE(svg.contains("Outputs"));
}

// An SVG picture has the screen's text size and holds each series as one
// path. Its size: a point of a one-pixel line is a pair of coordinates of
// at most three digits each, "123,456 " or so, well under 16 bytes; the
// two series here make three such lines of 2000 points (the second is two
// pixels wide), and the frame, grid, ticks and texts take under 20 KB.
TEST_F(GraphFiles, SvgHasTheScreensTextSizeAndOnePathPerSeries) {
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
  ASSERT_TRUE(save_graph_svg(history.data, path("history.svg"), QSize(720, 540)));
  QFile file(path("history.svg"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray svg = file.readAll();
  const QByteArray screen_size = "font-size=\"" + QByteArray::number(QFontInfo(QApplication::font()).pixelSize()) + "\"";
  EXPECT_TRUE(svg.contains(screen_size)) << screen_size.constData();
  EXPECT_EQ(svg.count("font-size=\""), svg.count(screen_size));
  EXPECT_EQ(svg.count("<path"), 2);
  EXPECT_LT(svg.size(), 3 * 2000 * 16 + 20000);
}

TEST_F(GraphFiles, FailuresAreReported) {
  const QString unwritable = path("no-such-directory/graph");
  EXPECT_FALSE(save_graph_png(plot.data, unwritable + ".png", QSize(640, 480)));
  EXPECT_FALSE(save_graph_svg(plot.data, unwritable + ".svg", QSize(640, 480)));
  EXPECT_FALSE(save_graph_png(plot.data, path("empty.png"), QSize(0, 480)));
  EXPECT_FALSE(save_graph_svg(plot.data, path("empty.svg"), QSize(640, 0)));
  EXPECT_FALSE(QFile::exists(path("empty.png")));
}

}  // namespace
}  // namespace tarn
