// Drawing a graph with QPainter into any target: a widget, an image or an
// SVG file. The drawing is recomputed from the plot data on every call.
#pragma once

#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>

#include "plot/graph_layout.h"
#include "plot/graph_palette.h"
#include "plot/plot_data.h"

namespace tarn {

// Draws the whole graph into target with the painter's font: background and
// border, "F1 Help", then (when the target is large enough for a plot area)
// frame, grid, ticks, labels, titles, the series and the legend. Updates the
// view as LayoutGraph does and returns the layout it drew.
GRAPH_LAYOUT DrawGraph(QPainter& painter, const QRect& target, const PLOT_DATA& data, GRAPH_VIEW& view,
                       const GRAPH_PALETTE& palette = kGraphPalette);

// The graph drawn at the given size into a PNG or an SVG file, with the
// standard font and a copy of the view (a fresh one by default). False when
// the size is empty or the file cannot be written.
bool save_graph_png(const PLOT_DATA& data, const QString& path, QSize size, GRAPH_VIEW view = {});
bool save_graph_svg(const PLOT_DATA& data, const QString& path, QSize size, GRAPH_VIEW view = {});

}  // namespace tarn
