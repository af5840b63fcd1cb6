/*
 * Converts pixel sizes to whole character cells of a window's font and moves the window to the
 * centred cell position on its screen.
 */
#include "kit/cells.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tarn {

// The lower bound of 1 keeps the divisions in centred_origin away from zero.
CellSize cell_size(const QFont& font) {
  const QFontMetrics metrics(font);
  const int height = metrics.height();
  return {std::max(1, metrics.averageCharWidth()), std::max(1, height + height / 2)};
}

// With cells 8 wide, a 1000-pixel screen has 125 columns and a 300-pixel window 37, so x is 88 / 2
// * 8 = 352.
QPoint centred_origin(QSize screen_pixels, QSize window_pixels, CellSize cell) {
  const int screen_columns = screen_pixels.width() / cell.width;
  const int screen_lines = screen_pixels.height() / cell.height;
  const int window_columns = window_pixels.width() / cell.width;
  const int window_lines = window_pixels.height() / cell.height;
  return {(screen_columns - window_columns) / 2 * cell.width, (screen_lines - window_lines) / 2 * cell.height};
}

void CenterWindow(QWidget* window) {
  if (!window) return;
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  window->ensurePolished();
  QSize size = window->size();
  if (!window->testAttribute(Qt::WA_Resized)) size = window->sizeHint().expandedTo(size);
  const QRect screen_area = screen->geometry();
  const QPoint origin = centred_origin(screen_area.size(), size, cell_size(window->font()));
  // The origin is relative to the screen, whose own corner need not be at 0, 0 on a multi-screen
  // desktop.
  window->move(screen_area.topLeft() + origin);
}

}  // namespace tarn
