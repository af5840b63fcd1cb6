// PLOT_WIN: the modal plot window. Its only content is the graph of one
// PLOT_DATA, filling the window; the title names the plot. Besides the
// graph's own zoom (F2, F3) and legend moving (double click) it saves the
// picture as shown, as PNG or SVG (F4, Ctrl+S or the context menu).
#pragma once

#include <QSize>
#include <string>

#include "kit/kit_window.h"
#include "plot/graph_layout.h"
#include "plot/plot_data.h"

namespace tarn {

class WO_GRAPHIC;

inline constexpr int PLOT_SAVE_PICTURE = 24001;
inline constexpr int PLOT_CLOSE = 24002;

class PLOT_WIN : public KitWindow {
 public:
  // The plot data is borrowed for the window's lifetime.
  explicit PLOT_WIN(const PLOT_DATA& data);
  // Shows the window modally until it is closed.
  void run();
  WO_GRAPHIC* graph() const { return graph_; }

 private:
  void savePicture();
  void close();
  bool keyPressed(QObject* watched, int key) override;

  const PLOT_DATA& data_;
  WO_GRAPHIC* graph_;
};

// The file a picture is saved in: the chosen path, with ".png" added when
// its file name has no extension.
std::string picture_path(const std::string& chosen);

// Draws the graph at the given size with the given view (zoom and legend
// place) into path: an SVG drawing when the name ends in ".svg" (in any
// case), a PNG image otherwise. False when it cannot be written.
bool save_plot_picture(const PLOT_DATA& data, const GRAPH_VIEW& view, QSize size, const std::string& path);

// Builds PLOT_WIN around the data, runs it until it is closed and destroys
// it. The plot data is only read.
void ShowPlot(const PLOT_DATA& data);

}  // namespace tarn
