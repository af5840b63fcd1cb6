#include "kit/data_enter.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "kit/cells.h"

namespace tarn {

DATA_ENTER::DATA_ENTER(const QString& prompt) : KitWindow(QStringLiteral("DATA_ENTER")) {
  child<QLabel>(QStringLiteral("DATA_ENTRY_STRING"))->setText(prompt);
  input_ = child<QLineEdit>(QStringLiteral("DATA_ENTRY_INPUT"));
  input_->setMaxLength(DATA_ENTER_LENGTH);
  watchKeys(input_);
  on(DATA_ENTER_OK, &DATA_ENTER::accept);
  on(DATA_ENTER_CANCEL, &DATA_ENTER::cancel);
  setCloseCommand(DATA_ENTER_CANCEL);
  CenterWindow(widget());
}

void DATA_ENTER::accept() {
  result_ = input_->text();
  setDone();
}

// A cancel queued behind the OK or Enter that closed the prompt keeps the
// value.
void DATA_ENTER::cancel() {
  if (done()) return;
  result_.clear();
  accepted_ = false;
  setDone();
}

// Enter in the input field accepts its text; on a button it selects that
// button, so that Enter on Cancel cancels.
bool DATA_ENTER::keyPressed(QObject* watched, int key) {
  if (watched != input_ || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
  accepted_ = true;
  setDone();
  return true;
}

QString DATA_ENTER::run() {
  widget()->setWindowModality(Qt::ApplicationModal);
  input_->setFocus();
  runLoop();
  widget()->hide();
  if (accepted_) result_ = input_->text();
  return result_;
}

}  // namespace tarn
