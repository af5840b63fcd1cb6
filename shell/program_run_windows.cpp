/*
 * Hands the main window's setup and run requests to the real windows, each of which lives only for
 * the length of its call. The record, storage and patterns go by reference, so a window's changes
 * reach the caller.
 */
#include "shell/program_run_windows.h"

#include "shell/recall_windows.h"
#include "shell/train_run.h"
#include "shell/train_setup.h"

namespace tarn {

bool ProgramRunWindows::trainingSetup(NET_SETUP& setup) {
  TRAIN_SETUP window(setup);
  return window.run();
}

bool ProgramRunWindows::recallSetup(NET_SETUP& setup, PATTERN_SET& patterns) { return runRecallSetup(setup, patterns); }

void ProgramRunWindows::trainingRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) {
  TRAIN_RUN window(setup, storage, patterns);
  window.run();
}

void ProgramRunWindows::recallRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) {
  runRecallRun(setup, storage, patterns);
}

}  // namespace tarn
