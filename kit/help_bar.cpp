/*
 * Draws a one-line status bar as a child of a window and keeps it at the bottom edge while the
 * window is resized. The constructor enlarges the window's bottom margin and installs an event
 * filter; the destructor undoes both. Other code reaches the bar through of(), which finds it by
 * object name.
 */
#include "kit/help_bar.h"

#include <QEvent>
#include <QPainter>
#include <QPalette>

#include "kit/cells.h"

namespace tarn {

// Only the bottom margin grows, by one cell line: a margin of 9 with a cell height of 16 becomes
// 25, so a layout stays clear of the bar.
HELP_BAR::HELP_BAR(QWidget* window, const QString& text) : QWidget(window), window_(window), text_(text) {
  setObjectName(QStringLiteral("HELP_BAR"));
  setAttribute(Qt::WA_OpaquePaintEvent);  // painting fills the whole bar
  saved_margins_ = window_->contentsMargins();
  QMargins margins = saved_margins_;
  margins.setBottom(margins.bottom() + cell_size(font()).height);
  window_->setContentsMargins(margins);
  window_->installEventFilter(this);
  placeAtBottom();
  show();
}

HELP_BAR::~HELP_BAR() {
  if (window_) {
    window_->removeEventFilter(this);
    window_->setContentsMargins(saved_margins_);
  }
}

// An object that is no widget, such as an action, is followed up its parents to the nearest
// widget, whose window is then searched.
HELP_BAR* HELP_BAR::of(const QObject* object) {
  const QWidget* widget = qobject_cast<const QWidget*>(object);
  for (const QObject* o = object; !widget && o; o = o->parent()) widget = qobject_cast<const QWidget*>(o);
  if (!widget) return nullptr;
  return widget->window()->findChild<HELP_BAR*>(QStringLiteral("HELP_BAR"), Qt::FindDirectChildrenOnly);
}

void HELP_BAR::setText(const QString& text) {
  // A null and an empty QString compare equal, so the second test makes a change between them
  // count as new text.
  if (text == text_ && text.isNull() == text_.isNull()) return;
  text_ = text;
  ++redraw_count_;
  // Unlike update(), this paints before returning, so a step text appears even if the caller works
  // on without handling events.
  repaint();
}

bool HELP_BAR::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) placeAtBottom();
  return QWidget::eventFilter(watched, event);
}

// One cell line high across the whole bottom edge, one pixel wider than the
// window's space on the left, right and bottom.
void HELP_BAR::placeAtBottom() {
  const int line = cell_size(font()).height;
  // In a window of 400 by 300 with a line of 16, the bar starts at -1, 285 and is 402 wide, so its
  // outermost pixels are clipped.
  setGeometry(-1, window_->height() - line + 1, window_->width() + 2, line);
  raise();
}

void HELP_BAR::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect area = rect();
  painter.fillRect(area, QColor(192, 192, 192));
  const int cell_width = cell_size(font()).width;
  area.adjust(cell_width, 1, -cell_width, -1);

  // Sunken frame: shadow on the left and top, white on the right and bottom.
  const QPoint top_left = area.topLeft();
  const QPoint top_right = area.topRight();
  const QPoint bottom_left(area.left(), area.bottom() - 1);
  const QPoint bottom_right(area.right(), area.bottom() - 1);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawLine(bottom_left, top_left);
  painter.drawLine(top_left, top_right);
  painter.setPen(Qt::white);
  painter.drawLine(top_right, bottom_right);
  painter.drawLine(bottom_right, bottom_left + QPoint(-1, 0));

  area.adjust(1, 1, -1, -1);
  painter.setPen(Qt::black);
  painter.setBackgroundMode(Qt::TransparentMode);
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

}  // namespace tarn
