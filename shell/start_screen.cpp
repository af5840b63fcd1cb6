/*
 * Shows the title screen in its own loop until the continue command, which closing the window also
 * sends, ends it, then hides it.
 */
#include "shell/start_screen.h"

#include <QWidget>

#include "kit/cells.h"

namespace tarn {

START_SCREEN::START_SCREEN() : KitWindow(QStringLiteral("START_SCREEN")) {
  on(START_CONTINUE, &START_SCREEN::proceed);
  setCloseCommand(START_CONTINUE);
  CenterWindow(widget());
}

void START_SCREEN::proceed() { setDone(); }

void START_SCREEN::run() {
  runLoop();
  widget()->hide();
}

}  // namespace tarn
