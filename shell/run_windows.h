// The windows the main window hands over to in a TRAIN or RECALL load
// sequence: the setup window of the mode, and after a successful load the
// run window of the mode. The main window owns the record, the storage and
// the pattern counts; the windows work on them in place.
#pragma once

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

namespace tarn {

class RunWindows {
 public:
  virtual ~RunWindows() = default;
  // TRAIN_SETUP: edit and check the training setup; true when the user
  // confirmed a valid setup (train_setup_ok).
  virtual bool trainingSetup(NET_SETUP& setup) = 0;
  // RECALL_SETUP: choose the recall data; true when confirmed (recall_setup_ok).
  virtual bool recallSetup(NET_SETUP& setup, PATTERN_SET& patterns) = 0;
  // TRAIN_RUN and RECALL_RUN: run until the window closes. The window
  // releases the storage in its close command. To leave the program from
  // there, a run window calls request_program_exit() and closes.
  virtual void trainingRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) = 0;
  virtual void recallRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) = 0;
};

// Stands in until the setup and run windows exist: says so in a box and
// ends the sequence as a cancelled setup would.
class PendingRunWindows : public RunWindows {
 public:
  bool trainingSetup(NET_SETUP& setup) override;
  bool recallSetup(NET_SETUP& setup, PATTERN_SET& patterns) override;
  void trainingRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) override;
  void recallRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) override;
};

}  // namespace tarn
