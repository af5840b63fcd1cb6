/*
 * Works out a window's least size from its layout and applies it through an event filter, again at
 * each layout request and each show. Wrapped texts add the height they need at the least width.
 */
#include "kit/window_size.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QWidget>
#include <algorithm>

namespace tarn {

namespace {

// The height a layout needs beyond its plain minimum for texts that wrap
// at its least width.
int wrapped_extra_height(QLayout* layout) {
  if (!layout || !layout->hasHeightForWidth()) return 0;
  const QSize least = layout->totalMinimumSize();
  // With a least size of 200 x 50 and a height of 90 at width 200, the extra is 40.
  return std::max(0, layout->totalMinimumHeightForWidth(least.width()) - least.height());
}

class MinimumSizeKeeper : public QObject {
 public:
  explicit MinimumSizeKeeper(QWidget* window) : QObject(window), window_(window), floor_(window->minimumSize()) {
    window->installEventFilter(this);
    update();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) update();
    return QObject::eventFilter(watched, event);
  }

 private:
  void update() {
    // Activating the layout or setting the minimum can send events back into the filter; the flag
    // ends that recursion.
    if (updating_) return;
    updating_ = true;
    window_->setMinimumSize(layout_minimum_size(window_).expandedTo(floor_));
    updating_ = false;
  }

  QWidget* window_;
  // Read before the first update overwrites the window's minimum, so it stays the caller's own
  // lower limit.
  QSize floor_;
  bool updating_ = false;
};

}  // namespace

QSize layout_minimum_size(QWidget* window) {
  QLayout* layout = window->layout();
  if (!layout) return window->minimumSize();
  layout->activate();
  QSize least = layout->totalMinimumSize();
  int extra = wrapped_extra_height(layout);
  // A main window's layout does not pass its central widget's wrapping on.
  if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
    extra = std::max(extra, wrapped_extra_height(main->centralWidget()->layout()));
  least.rheight() += extra;
  return least;
}

// The window is the keeper's parent and deletes it.
void keep_minimum_size(QWidget* window) { new MinimumSizeKeeper(window); }

}  // namespace tarn
