// A plot record with its own point arrays, for the graph tests.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "plot/graph_layout.h"
#include "plot/plot_data.h"
#include "tests/support/qt_checks.h"

// A box spelled out when a comparison fails.
namespace QTest {
template <>
inline char* toString(const tarn::PIXEL_BOX& box) {
  return qstrdup(QByteArray("{left " + QByteArray::number(box.left) + ", top " + QByteArray::number(box.top) +
                            ", right " + QByteArray::number(box.right) + ", bottom " + QByteArray::number(box.bottom) +
                            "}")
                     .constData());
}
}  // namespace QTest

namespace tarn::testing {

class PlotFixture {
 public:
  PLOT_SERIES& add_series(std::vector<float> x, std::vector<float> y, std::optional<std::string> name = std::nullopt,
                          LineStyle style = LineStyle::solid, int width = 1, Marker marker = Marker::none,
                          int colour = 1) {
    points_.push_back({std::move(x), std::move(y)});
    PLOT_SERIES& series = data.series[data.series_count++];
    series.point_count = static_cast<std::int32_t>(points_.back().x.size());
    series.x = points_.back().x.data();
    series.y = points_.back().y.data();
    series.legend_name = std::move(name);
    series.line_style = style;
    series.line_width = static_cast<std::int16_t>(width);
    series.marker = marker;
    series.colour = static_cast<std::int16_t>(colour);
    return series;
  }

  // Back to a plot without series, titles or fixed ranges.
  void clear() {
    data = PLOT_DATA{};
    points_.clear();
  }

  void fix_ranges(float x_min, float x_max, float y_min, float y_max) {
    data.fixed_x_min = x_min;
    data.fixed_x_max = x_max;
    data.fixed_y_min = y_min;
    data.fixed_y_max = y_max;
  }

  PLOT_DATA data;

 private:
  struct Points {
    std::vector<float> x, y;
  };
  std::deque<Points> points_;  // stable addresses for the borrowed arrays
};

inline QFontMetrics standard_metrics() { return QFontMetrics(QApplication::font()); }

inline int width_of(const QFontMetrics& metrics, const char* text) {
  return metrics.horizontalAdvance(QString::fromLatin1(text));
}

// Number of pixels of one colour inside (or, with outside set, outside) a
// box, edges included.
inline int count_colour(const QImage& image, const QColor& colour, const PIXEL_BOX& box, bool outside = false) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool inside = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
      if (inside != outside && QColor(image.pixel(x, y)) == colour) ++count;
    }
  }
  return count;
}

}  // namespace tarn::testing
