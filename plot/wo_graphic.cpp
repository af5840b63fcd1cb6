#include "plot/wo_graphic.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

namespace tarn {
namespace {

// The zoom selection starts as a box of this many pixels at the press point.
constexpr int kInitialSelection = 10;

QRect rect_of(const PIXEL_BOX& box) { return QRect(box.left, box.top, box.right - box.left, box.bottom - box.top); }

// How a layout fails to be readable: x labels that run into each other or
// a legend wider than the graph ask for more width, a legend below the
// graph's bottom or no plot area for more height.
struct Shortfall {
  bool width = false;
  bool height = false;
};

Shortfall shortfall_of(const GRAPH_LAYOUT& layout, const QFontMetrics& metrics) {
  Shortfall shortfall;
  if (!layout.has_plot_area) return {true, true};
  const int gap = metrics.averageCharWidth();
  for (std::size_t i = 1; i < layout.x_labels.size(); ++i) {
    const TEXT_ITEM& left = layout.x_labels[i - 1];
    if (left.position.x() + metrics.horizontalAdvance(left.text) + gap > layout.x_labels[i].position.x())
      shortfall.width = true;
  }
  if (!layout.x_labels.empty()) {
    const TEXT_ITEM& last = layout.x_labels.back();
    if (last.position.x() + metrics.horizontalAdvance(last.text) > layout.size.width()) shortfall.width = true;
  }
  if (layout.has_legend) {
    const PIXEL_BOX& box = layout.legend_box;
    if (box.left < 0 || box.right >= layout.size.width()) shortfall.width = true;
    if (box.top < 0 || box.bottom >= layout.size.height()) shortfall.height = true;
  }
  return shortfall;
}

}  // namespace

// The least size at which the labels stand apart and the legend stays in
// the graph, found by growing a small size a character or a line at a time.
QSize WO_GRAPHIC::minimumSizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  QSize size(metrics.averageCharWidth() * 24, metrics.height() * 8);
  for (int step = 0; step < 200; ++step) {
    GRAPH_VIEW view = view_;
    const Shortfall shortfall = shortfall_of(LayoutGraph(data_, view, metrics, size), metrics);
    if (!shortfall.width && !shortfall.height) break;
    if (shortfall.width) size.rwidth() += metrics.averageCharWidth();
    if (shortfall.height) size.rheight() += metrics.height() / 2;
  }
  return size;
}

WO_GRAPHIC::WO_GRAPHIC(const PLOT_DATA& plot_data, const GRAPH_PALETTE& graph_palette, QWidget* parent)
    : GRAPHIC_OBJECT(parent), data_(plot_data), palette_(graph_palette) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void WO_GRAPHIC::DrawGraph(QPainter& painter) {
  last_layout_ = tarn::DrawGraph(painter, rect(), data_, view_, palette_);
}

GRAPH_LAYOUT WO_GRAPHIC::layout() const {
  if (last_layout_) return *last_layout_;
  GRAPH_VIEW view = view_;
  return LayoutGraph(data_, view, fontMetrics(), size());
}

void WO_GRAPHIC::SetZoom(bool on, const PIXEL_BOX& selection) {
  if (on) {
    // The axes of the latest drawing; before any, those a drawing would make
    // now, which also settles the data range they come from.
    const GRAPH_LAYOUT axes_in_force = last_layout_ ? *last_layout_ : LayoutGraph(data_, view_, fontMetrics(), size());
    if (axes_in_force.has_plot_area) {
      DATA_RANGE& range = view_.data_range;
      const float x_min = pixel_to_x(axes_in_force, selection.left);
      const float x_max = pixel_to_x(axes_in_force, selection.right);
      const float y_min = pixel_to_y(axes_in_force, selection.bottom);
      const float y_max = pixel_to_y(axes_in_force, selection.top);
      // An axis whose selection maps to an empty range stays as it was.
      if (x_min != x_max) {
        range.x_min = x_min;
        range.x_max = x_max;
      }
      if (y_min != y_max) {
        range.y_min = y_min;
        range.y_max = y_max;
      }
    }
  }
  view_.zoomed = on;
}

void WO_GRAPHIC::MoveLegend(QPoint position) {
  const PIXEL_BOX area = layout().plot_area;
  if (area.right <= area.left || area.bottom <= area.top) return;
  view_.legend_x_fraction = static_cast<float>(position.x() - area.left) / static_cast<float>(area.right - area.left);
  view_.legend_y_fraction = static_cast<float>(position.y() - area.top) / static_cast<float>(area.bottom - area.top);
  view_.legend_position_known = true;
}

void WO_GRAPHIC::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawGraph(painter);
  if (zoom_state_ == ZoomState::dragging) {
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(rect_of(selection_), Qt::black);
  }
}

void WO_GRAPHIC::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  switch (zoom_state_) {
    case ZoomState::idle:
      if (key == Qt::Key_F2) {
        setCursor(Qt::CrossCursor);
        zoom_state_ = ZoomState::armed;
      } else if (key == Qt::Key_F3) {
        SetZoom(false, {});
        update();
      } else {
        GRAPHIC_OBJECT::keyPressEvent(event);
      }
      return;
    case ZoomState::armed:
      if (key == Qt::Key_F2) {
        setCursor(Qt::ArrowCursor);
        zoom_state_ = ZoomState::idle;
      }
      return;  // while zooming, other keys do nothing
    case ZoomState::dragging: return;
  }
}

void WO_GRAPHIC::start_selection(QPoint anchor) {
  selection_ = {anchor.x(), anchor.y(), anchor.x() + kInitialSelection, anchor.y() + kInitialSelection};
  zoom_state_ = ZoomState::dragging;
  update(rect_of(selection_));
}

void WO_GRAPHIC::mousePressEvent(QMouseEvent* event) {
  if (zoom_state_ == ZoomState::armed && event->button() == Qt::LeftButton) {
    start_selection(event->position().toPoint());
  } else if (zoom_state_ == ZoomState::idle) {
    GRAPHIC_OBJECT::mousePressEvent(event);
  }
}

void WO_GRAPHIC::mouseMoveEvent(QMouseEvent* event) {
  if (zoom_state_ != ZoomState::dragging) {
    if (zoom_state_ == ZoomState::idle) GRAPHIC_OBJECT::mouseMoveEvent(event);
    return;
  }
  const QPoint to = event->position().toPoint();
  // The selection only grows to the right and downwards of its anchor.
  if (to.x() <= selection_.left || to.y() <= selection_.top) return;
  const QRect previous = rect_of(selection_);
  selection_.right = to.x();
  selection_.bottom = to.y();
  update(previous.united(rect_of(selection_)));
}

void WO_GRAPHIC::mouseReleaseEvent(QMouseEvent* event) {
  if (zoom_state_ == ZoomState::dragging && event->button() == Qt::LeftButton) {
    setCursor(Qt::ArrowCursor);
    zoom_state_ = ZoomState::idle;
    SetZoom(true, selection_);
    update();
  } else if (zoom_state_ == ZoomState::idle) {
    GRAPHIC_OBJECT::mouseReleaseEvent(event);
  }
}

void WO_GRAPHIC::mouseDoubleClickEvent(QMouseEvent* event) {
  switch (zoom_state_) {
    case ZoomState::idle:
      if (event->button() == Qt::LeftButton) {
        MoveLegend(event->position().toPoint());
        update();
      }
      return;
    case ZoomState::armed:
      // The second press of a double click still starts a selection.
      mousePressEvent(event);
      return;
    case ZoomState::dragging: return;
  }
}

}  // namespace tarn
