/*
 * Works on Qt's application-wide stack of override cursors, the only state here, so waits do not
 * nest: one restore ends them all.
 */
#include "kit/wait_pointer.h"

#include <QApplication>
#include <QCursor>

namespace tarn {

void show_wait_pointer() {
  if (!wait_pointer_shown()) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void show_normal_pointer() {
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

bool wait_pointer_shown() {
  const QCursor* cursor = QApplication::overrideCursor();
  return cursor && cursor->shape() == Qt::WaitCursor;
}

}  // namespace tarn
