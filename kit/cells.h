// Character cells: window and box sizes are measured in cells of the font's
// average character width and its line height plus a half line of padding.
#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>

class QWidget;

namespace tarn {

struct CellSize {
  int width;
  int height;
};

CellSize cell_size(const QFont& font);

// Top-left corner that centres a window of window_pixels on a screen of
// screen_pixels, counted in whole cells (integer division as the cell rules
// state).
QPoint centred_origin(QSize screen_pixels, QSize window_pixels, CellSize cell);

// Moves window to the middle of its screen; its size stays the same.
void CenterWindow(QWidget* window);

}  // namespace tarn
