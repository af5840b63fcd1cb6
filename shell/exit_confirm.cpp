/*
 * Runs a Yes/No box and turns any result but RESULT_YES into false.
 */
#include "shell/exit_confirm.h"

#include "core/message_box.h"

namespace tarn {

bool ExitConfirm() {
  return MESSAGE_BOX("EXIT TARN", BoxIcon::QUESTION, BUTTON_YES | BUTTON_NO, "Exit this TARN Session?").run() ==
         RESULT_YES;
}

}  // namespace tarn
