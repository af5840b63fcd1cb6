// The graph object: a widget that draws one PLOT_DATA and lets the user zoom
// into a rectangle (F2, then drag with the left button; F3 returns to the
// full view) and move the legend (double click).
#pragma once

#include <QWidget>
#include <optional>

#include "plot/graph_draw.h"
#include "plot/graph_layout.h"
#include "plot/graph_palette.h"
#include "plot/plot_data.h"

namespace tarn {

// What every graph offers: drawing itself, zooming and moving its legend.
class GRAPHIC_OBJECT : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void DrawGraph(QPainter& painter) = 0;
  // Zooms to the selection (graph pixels) with the axes in force, or back to
  // the full view.
  virtual void SetZoom(bool on, const PIXEL_BOX& selection) = 0;
  // Places the legend's top-left corner at a point of the graph.
  virtual void MoveLegend(QPoint position) = 0;
};

class WO_GRAPHIC final : public GRAPHIC_OBJECT {
 public:
  enum class ZoomState { idle, armed, dragging };

  // The plot data and the palette are borrowed for the graph's lifetime.
  explicit WO_GRAPHIC(const PLOT_DATA& plot_data, const GRAPH_PALETTE& graph_palette = kGraphPalette,
                      QWidget* parent = nullptr);

  void DrawGraph(QPainter& painter) override;
  void SetZoom(bool on, const PIXEL_BOX& selection) override;
  void MoveLegend(QPoint position) override;

  ZoomState zoom_state() const { return zoom_state_; }
  bool zoomed() const { return view_.zoomed; }
  const PIXEL_BOX& selection() const { return selection_; }
  const GRAPH_VIEW& view() const { return view_; }
  // The layout of the latest drawing; before the first one, the layout the
  // graph would draw at its present size.
  GRAPH_LAYOUT layout() const;
  // Large enough for the x labels to stand apart and the legend to fit.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void start_selection(QPoint anchor);

  const PLOT_DATA& data_;
  const GRAPH_PALETTE& palette_;
  GRAPH_VIEW view_;
  std::optional<GRAPH_LAYOUT> last_layout_;
  ZoomState zoom_state_ = ZoomState::idle;
  PIXEL_BOX selection_;
};

}  // namespace tarn
