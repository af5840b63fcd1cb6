/*
 * Shows the free-memory figure passed to the constructor, then blocks in run as an
 * application-modal window until the close command ends the loop, after which the widget is
 * hidden.
 */
#include "shell/about_window.h"

#include <QLabel>
#include <QWidget>

#include "kit/cells.h"

namespace tarn {

ABOUT_WINDOW::ABOUT_WINDOW(std::int64_t start_free_memory) : KitWindow(QStringLiteral("ABOUT_WINDOW")) {
  child<QLabel>(QStringLiteral("ABOUT_MEM"))
      ->setText(QString::asprintf("%ld Bytes", static_cast<long>(start_free_memory)));
  on(ABOUT_CLOSE, &ABOUT_WINDOW::close);
  setCloseCommand(ABOUT_CLOSE);
  CenterWindow(widget());
}

void ABOUT_WINDOW::close() { setDone(); }

void ABOUT_WINDOW::run() {
  widget()->setWindowModality(Qt::ApplicationModal);
  runLoop();
  widget()->hide();
}

}  // namespace tarn
