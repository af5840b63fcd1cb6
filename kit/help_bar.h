// HELP_BAR: the one-line sunken status bar along the bottom edge of a window
// that shows the hint of the current field or the step in progress.
#pragma once

#include <QString>
#include <QWidget>

namespace tarn {

class HELP_BAR : public QWidget {
 public:
  // Adds the bar to window (it makes room for itself at the bottom edge).
  HELP_BAR(QWidget* window, const QString& text);
  ~HELP_BAR() override;

  // Redraws at once, unless the text is the one already shown.
  void setText(const QString& text);
  QString text() const { return text_; }
  // How often a new text was drawn (for tests of the no-repaint rule).
  int redrawCount() const { return redraw_count_; }

  // The help bar of the outermost window of object, or nullptr.
  static HELP_BAR* of(const QObject* object);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeAtBottom();

  QWidget* window_;
  QString text_;
  int redraw_count_ = 0;
  QMargins saved_margins_;
};

}  // namespace tarn
