/*
 * Answers the run window interface with message boxes: a setup request is refused with false, and
 * a run request shows its box and returns.
 */
#include "shell/run_windows.h"

#include "core/message_box.h"

namespace tarn {

namespace {
void not_available(const char* window) {
  MESSAGE_BOX("TARN", BoxIcon::ASTERISK, BUTTON_OK, "The %s is not available yet.", window).run();
}
}  // namespace

bool PendingRunWindows::trainingSetup(NET_SETUP&) {
  not_available("training setup window");
  return false;
}

bool PendingRunWindows::recallSetup(NET_SETUP&, PATTERN_SET&) {
  not_available("recall setup window");
  return false;
}

// The caller leaves releasing the storage to the run window, so it is freed here too.
void PendingRunWindows::trainingRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET&) {
  not_available("training run window");
  free_storage(setup, storage);
}

void PendingRunWindows::recallRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET&) {
  not_available("recall run window");
  free_storage(setup, storage);
}

}  // namespace tarn
