// Closes every plot window that comes up in front and counts them, so tests
// of the run windows' plot commands do not wait in a plot window's loop.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "shell/plot_window.h"
#include "tests/kit/kit_test_support.h"

namespace tarn {

class PlotCloser {
 public:
  PlotCloser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // The plot in front: with plots opened inside plots, the innermost.
      QWidget* plot = QApplication::activeModalWidget();
      if (!plot || plot->objectName() != QStringLiteral("PLOT_WIN") || plot == last_) return;
      last_ = plot;
      ++closed;
      testing::post(plot, PLOT_CLOSE);
    });
    timer_.start();
  }
  int closed = 0;

 private:
  QTimer timer_;
  QPointer<QWidget> last_;
};

}  // namespace tarn
