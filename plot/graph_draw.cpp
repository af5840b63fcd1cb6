/*
 * Paints a plot through a QPainter: the graph is measured and laid out first, then background,
 * frame, grid, curves and legend are drawn from the resulting pixel positions. That layout is the
 * common source of coordinates for the drawing steps and is handed back to the caller. Curves are
 * drawn segment by segment, except on an SVG target, which gets one path per series. The two save
 * functions send the same drawing to an image or an SVG generator set to the screen's resolution.
 */
#include "plot/graph_draw.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QScreen>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tarn {
namespace {

// Thicker lines than this are drawn at this width.
constexpr int kWidestLine = 64;

QColor colour_of(const GRAPH_PALETTE& palette, int index) {
  const PALETTE_COLOUR entry = palette_entry(palette, index);
  return QColor(entry.red, entry.green, entry.blue);
}

// A QRect built from two corners includes both, so the right and bottom pixel lines of the box
// stay inside the clip.
QRect clip_rect_of(const PIXEL_BOX& box) { return QRect(QPoint(box.left, box.top), QPoint(box.right, box.bottom)); }

// Any other style, none included, comes out solid, so callers must decide beforehand whether a
// line is drawn at all.
Qt::PenStyle pen_style_of(LineStyle style) {
  switch (style) {
    case LineStyle::dotted: return Qt::DotLine;
    case LineStyle::dashed: return Qt::DashLine;
    default: return Qt::SolidLine;
  }
}

// Every graph text is drawn opaque on the palette's white background.
void draw_text(QPainter& painter, const QFontMetrics& metrics, const TEXT_ITEM& item, const QColor& colour) {
  painter.setPen(colour);
  painter.setBackground(Qt::white);
  painter.setBackgroundMode(Qt::OpaqueMode);
  // The item's position is the top of the text, while drawText expects the baseline; the ascent
  // bridges the two.
  painter.drawText(item.position + QPoint(0, metrics.ascent()), item.text);
  // Opaque mode would also fill the gaps of dotted and dashed lines drawn later.
  painter.setBackgroundMode(Qt::TransparentMode);
}

// A line of the given width as that many adjacent one-pixel lines around the
// ideal one, so that dotted and dashed lines keep their pattern. The pattern
// starts at dash_offset pixels along it.
void draw_styled_line(QPainter& painter, QPoint from, QPoint to, LineStyle style, int width, const QColor& colour,
                      double dash_offset) {
  QPen pen(colour, 1, pen_style_of(style), Qt::FlatCap);
  // Qt counts the dash offset in pen widths, which equal pixels here because the pen is one wide.
  pen.setDashOffset(dash_offset);
  painter.setPen(pen);
  const int lines = std::clamp(width, 1, kWidestLine);
  const bool mostly_horizontal = std::abs(to.x() - from.x()) >= std::abs(to.y() - from.y());
  for (int i = 0; i < lines; ++i) {
    // Width 3 gives offsets -1, 0, 1; width 4 gives -1, 0, 1, 2, the extra line falling below or
    // to the right.
    const int offset = i - (lines - 1) / 2;
    const QPoint shift = mostly_horizontal ? QPoint(0, offset) : QPoint(offset, 0);
    painter.drawLine(from + shift, to + shift);
  }
}

void draw_marker(QPainter& painter, Marker marker, QPoint centre, const MARKER_SIZE& size, const QColor& colour) {
  painter.setPen(QPen(colour, 1));
  painter.setBrush(colour);
  if (marker == Marker::circle) {
    painter.drawEllipse(centre, size.circle_radius, size.circle_radius);
  } else if (marker == Marker::square) {
    const QPoint corner(size.square_half_width, size.square_half_height);
    // Both corners are included, so a half width of 3 fills 7 pixels across.
    painter.fillRect(QRect(centre - corner, centre + corner), colour);
  }
  painter.setBrush(Qt::NoBrush);
}

// Rounds toward zero. Converting a double outside the range of int is undefined, so callers first
// clip or filter the point to the neighbourhood of the plot area.
QPoint truncated(QPointF point) { return QPoint(static_cast<int>(point.x()), static_cast<int>(point.y())); }

void draw_axes(QPainter& painter, const QFontMetrics& metrics, const GRAPH_LAYOUT& layout, const QColor& ink) {
  const PIXEL_BOX& area = layout.plot_area;
  painter.setPen(QPen(ink, 3));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top));

  painter.setPen(QPen(ink, 1, Qt::DotLine));
  // The first and last positions get no grid line. Comparing i + 1 with the size also works for an
  // empty list, where size() - 1 would wrap around.
  for (std::size_t i = 1; i + 1 < layout.x_major.size(); ++i) {
    painter.drawLine(layout.x_major[i], area.top, layout.x_major[i], area.bottom);
  }
  for (std::size_t i = 1; i + 1 < layout.y_major.size(); ++i) {
    painter.drawLine(area.left, layout.y_major[i], area.right, layout.y_major[i]);
  }

  painter.save();
  // The clip trims whatever part of the three-pixel ticks falls outside the plot area. It is
  // lifted again before the labels and titles, which it would otherwise cut off.
  painter.setClipRect(clip_rect_of(area), Qt::IntersectClip);
  painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::FlatCap));
  const int tick = layout.tick_length;
  for (int x : layout.x_minor) {
    painter.drawLine(x - 1, area.bottom - tick, x - 1, area.bottom);
    painter.drawLine(x - 1, area.top, x - 1, area.top + tick);
  }
  for (int y : layout.y_minor) {
    painter.drawLine(area.left + tick, y - 1, area.left, y - 1);
    painter.drawLine(area.right - tick, y - 1, area.right, y - 1);
  }
  painter.restore();

  for (const TEXT_ITEM& label : layout.x_labels) draw_text(painter, metrics, label, ink);
  draw_text(painter, metrics, layout.x_title, ink);
  for (const TEXT_ITEM& label : layout.y_labels) draw_text(painter, metrics, label, ink);
  for (const TEXT_ITEM& character : layout.y_title) draw_text(painter, metrics, character, ink);
}

// Both line painters read point 0 without a check, so this must hold before they are called.
bool has_points(const PLOT_SERIES& series) {
  return series.point_count > 0 && series.x != nullptr && series.y != nullptr;
}

// The connecting lines of one series, clipped to the plot area in double
// before any coordinate becomes an integer.
void draw_series_lines(QPainter& painter, const GRAPH_LAYOUT& layout, const PLOT_SERIES& series, const QColor& colour) {
  // Carries the dash pattern across segments: after one spanning 3 by 4 pixels, the next starts 5
  // pixels into the pattern. Segments wholly outside the area do not advance it.
  double pattern_position = 0.0;
  QPointF from = value_to_pixel(layout, series.x[0], series.y[0]);
  for (std::int32_t k = 0; k + 1 < series.point_count; ++k) {
    const QPointF to = value_to_pixel(layout, series.x[k + 1], series.y[k + 1]);
    if (const auto inside = clip_segment(from, to, layout.plot_area)) {
      const QPoint a = truncated(inside->first);
      const QPoint b = truncated(inside->second);
      draw_styled_line(painter, a, b, series.line_style, series.line_width, colour, pattern_position);
      pattern_position += std::hypot(b.x() - a.x(), b.y() - a.y());
    }
    // The next segment starts from the unclipped data point, even when this one was cut or
    // dropped.
    from = to;
  }
}

// The same lines as one path for a drawing into a file of shapes (SVG):
// the connected runs of the clipped segments, each run once per pixel of
// the line's width, under one pen, so that the file holds one element per
// series.
void draw_series_path(QPainter& painter, const GRAPH_LAYOUT& layout, const PLOT_SERIES& series, const QColor& colour) {
  std::vector<std::vector<QPoint>> runs;
  QPointF from = value_to_pixel(layout, series.x[0], series.y[0]);
  bool joined = false;
  for (std::int32_t k = 0; k + 1 < series.point_count; ++k) {
    const QPointF to = value_to_pixel(layout, series.x[k + 1], series.y[k + 1]);
    const auto inside = clip_segment(from, to, layout.plot_area);
    if (inside) {
      const QPoint a = truncated(inside->first);
      const QPoint b = truncated(inside->second);
      // A new run starts after a cut or dropped segment. Reading runs.back() is valid because
      // joined only becomes true once a run has been added.
      if (!joined || runs.back().back() != a) runs.push_back({a});
      runs.back().push_back(b);
    }
    // A segment clipped at its end point breaks the run there.
    joined = inside && inside->second == to;
    from = to;
  }
  // Without visible segments no path is drawn.
  if (runs.empty()) return;
  const int lines = std::clamp(static_cast<int>(series.line_width), 1, kWidestLine);
  QPainterPath path;
  for (int i = 0; i < lines; ++i) {
    const int offset = i - (lines - 1) / 2;
    for (const std::vector<QPoint>& run : runs) {
      // Offsets across the run's main direction, as the one-pixel lines of
      // draw_styled_line lie.
      const QPoint span = run.back() - run.front();
      // The direction is judged once per run, from its two ends, so each copy is the whole run
      // moved by one shift and its corners stay connected.
      const QPoint shift = std::abs(span.x()) >= std::abs(span.y()) ? QPoint(0, offset) : QPoint(offset, 0);
      path.moveTo(run.front() + shift);
      for (std::size_t j = 1; j < run.size(); ++j) path.lineTo(run[j] + shift);
    }
  }
  painter.setPen(QPen(colour, 1, pen_style_of(series.line_style), Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
}

bool draws_shapes(const QPainter& painter) {
  // The engine is null while the painter is not active, hence the check before asking its type.
  return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::SVG;
}

void draw_series_markers(QPainter& painter, const GRAPH_LAYOUT& layout, const PLOT_SERIES& series,
                         const QColor& colour) {
  const PIXEL_BOX& area = layout.plot_area;
  // The extra pixel allows for the shift of less than one pixel that truncation causes; a largest
  // half size of 4 gives a reach of 5.
  const int reach =
      std::max({layout.marker.circle_radius, layout.marker.square_half_width, layout.marker.square_half_height}) + 1;
  for (std::int32_t k = 0; k < series.point_count; ++k) {
    const QPointF p = value_to_pixel(layout, series.x[k], series.y[k]);
    // Points whose marker cannot reach into the plot area are left out
    // before their coordinates are made integers.
    if (!(p.x() >= area.left - reach && p.x() <= area.right + reach && p.y() >= area.top - reach &&
          p.y() <= area.bottom + reach)) {
      // NaN coordinates end up here too, since every comparison with NaN is false and the test is
      // negated.
      continue;
    }
    draw_marker(painter, series.marker, truncated(p), layout.marker, colour);
  }
}

void draw_series(QPainter& painter, const GRAPH_LAYOUT& layout, const PLOT_DATA& data, const GRAPH_PALETTE& palette) {
  painter.save();
  // Lines are thickened and markers spread after their points were clipped, so both can still
  // reach past the area.
  painter.setClipRect(clip_rect_of(layout.plot_area), Qt::IntersectClip);
  for (int s = 0; s < data.used_series(); ++s) {
    const PLOT_SERIES& series = data.series[s];
    if (series.line_style != LineStyle::none && has_points(series)) {
      if (draws_shapes(painter))
        draw_series_path(painter, layout, series, colour_of(palette, series.colour));
      else
        draw_series_lines(painter, layout, series, colour_of(palette, series.colour));
    }
  }
  // Markers get their own pass after all lines, so that no series' line covers another's marker.
  for (int s = 0; s < data.used_series(); ++s) {
    const PLOT_SERIES& series = data.series[s];
    if (series.marker != Marker::none && has_points(series)) {
      draw_series_markers(painter, layout, series, colour_of(palette, series.colour));
    }
  }
  painter.restore();
}

void draw_legend(QPainter& painter, const QFontMetrics& metrics, const GRAPH_LAYOUT& layout, const PLOT_DATA& data,
                 const GRAPH_PALETTE& palette) {
  const PIXEL_BOX& box = layout.legend_box;
  const QRect outline(box.left, box.top, box.right - box.left, box.bottom - box.top);
  painter.fillRect(outline, colour_of(palette, kLegendFillColour));
  painter.setPen(QPen(colour_of(palette, kTextColour), 1));
  painter.setBrush(Qt::NoBrush);
  // An outline of width w covers w + 1 pixels with a one-pixel pen; taking one off keeps the
  // border on the filled area.
  painter.drawRect(outline.adjusted(0, 0, -1, -1));
  for (const LEGEND_ROW& row : layout.legend_rows) {
    // The row holds an index into the series, so layout and data must belong together.
    const PLOT_SERIES& series = data.series[row.series];
    const QColor colour = colour_of(palette, series.colour);
    draw_text(painter, metrics, row.name, colour);
    if (row.has_line) {
      draw_styled_line(painter, row.line_start, row.line_end, series.line_style, series.line_width, colour, 0.0);
    }
    if (row.has_marker) draw_marker(painter, series.marker, row.marker_centre, layout.marker, colour);
  }
}

}  // namespace

GRAPH_LAYOUT DrawGraph(QPainter& painter, const QRect& target, const PLOT_DATA& data, GRAPH_VIEW& view,
                       const GRAPH_PALETTE& palette) {
  // Measuring with the painter's own font and device makes the layout fit the text as it will be
  // drawn.
  const QFontMetrics metrics(painter.font(), painter.device());
  const GRAPH_LAYOUT layout = LayoutGraph(data, view, metrics, target.size());
  const QColor ink = colour_of(palette, kTextColour);

  painter.save();
  painter.translate(target.topLeft());
  // Intersecting keeps a clip the caller has already set.
  painter.setClipRect(QRect(QPoint(0, 0), target.size()), Qt::IntersectClip);
  // Without smoothing, the adjacent one-pixel lines that make up a thick line join without blended
  // edges.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRect(QPoint(0, 0), target.size()), Qt::white);
  painter.setPen(QPen(ink, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(0, 0, target.width() - 1, target.height() - 1));
  draw_text(painter, metrics, layout.help, ink);

  // Without a plot area, only the background, the outer frame and the help text appear.
  if (layout.has_plot_area) {
    draw_axes(painter, metrics, layout, ink);
    draw_series(painter, layout, data, palette);
    if (layout.has_legend) draw_legend(painter, metrics, layout, data, palette);
  }
  painter.restore();
  return layout;
}

namespace {

// Pictures are drawn at the screen's resolution, so that their texts have
// the size and the room they have on the screen.
int picture_dpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

}  // namespace

// The view is taken by value because DrawGraph needs a modifiable one; the caller's view stays as
// it was.
bool save_graph_png(const PLOT_DATA& data, const QString& path, QSize size, GRAPH_VIEW view) {
  if (size.isEmpty()) return false;
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return false;
  // PNG resolution is set per metre: 96 dots per inch / 0.0254 = 3779.5, rounded to 3780. It must
  // be set before drawing, as the text metrics depend on it.
  const int dots_per_metre = static_cast<int>(std::lround(picture_dpi() / 0.0254));
  image.setDotsPerMeterX(dots_per_metre);
  image.setDotsPerMeterY(dots_per_metre);
  image.fill(Qt::white);
  QPainter painter(&image);
  DrawGraph(painter, image.rect(), data, view);
  // Painting has to be finished before the image is written.
  painter.end();
  return image.save(path, "PNG");
}

bool save_graph_svg(const PLOT_DATA& data, const QString& path, QSize size, GRAPH_VIEW view) {
  if (size.isEmpty()) return false;
  QSvgGenerator generator;
  generator.setFileName(path);
  generator.setSize(size);
  generator.setViewBox(QRect(QPoint(0, 0), size));
  generator.setResolution(picture_dpi());
  generator.setTitle(QString::fromStdString(data.title));
  QPainter painter;
  // Fails, for example, when the output file cannot be opened for writing.
  if (!painter.begin(&generator)) return false;
  DrawGraph(painter, QRect(QPoint(0, 0), size), data, view);
  return painter.end();
}

}  // namespace tarn
