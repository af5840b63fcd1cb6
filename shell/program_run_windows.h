// The run windows of the windowed program: the training setup and training
// run windows, and the recall windows.
#pragma once

#include "shell/run_windows.h"

namespace tarn {

class ProgramRunWindows : public RunWindows {
 public:
  bool trainingSetup(NET_SETUP& setup) override;
  bool recallSetup(NET_SETUP& setup, PATTERN_SET& patterns) override;
  void trainingRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) override;
  void recallRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) override;
};

}  // namespace tarn
