// RECALL_RUN: the window in which the recall runs and whose commands then
// save the outputs, browse them, plot them, go back to the main window or
// leave the program. It is the recall's window: the recall shows it, runs
// the pass and keeps its events flowing until it is closing.
#pragma once

#include <memory>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "core/recall.h"
#include "kit/kit_window.h"
#include "shell/plot_commands.h"  // the plot commands of the menu

namespace tarn {

class HELP_BAR;

inline constexpr int RECALL_SAVE_OUTPUTS = 15001;
inline constexpr int RECALL_MAIN_WINDOW = 15002;
inline constexpr int RECALL_LEAVE_PROGRAM = 15003;
inline constexpr int RECALL_BROWSE_OUTPUTS = 15011;
inline constexpr int RECALL_BROWSE_ERRORS = 15012;
// 15021 .. 15023: the plot commands, RECALL_PLOT_... of plot_commands.h

class RECALL_RUN : public KitWindow, public RecallWindow {
 public:
  RECALL_RUN(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns);
  ~RECALL_RUN() override;
  // Recalls the network in this window and returns when it has closed.
  void run();

  // The window as the recall sees it.
  void set_help_text(const std::string& text) override;
  void set_wait_pointer(bool on) override;
  void show_window() override;
  void remove_window() override;
  bool closing() override { return done(); }
  void dispatch_next_event() override;

 private:
  void saveOutputs();
  void backToMainWindow();
  void leaveProgram();
  void browseOutputs();
  void browseErrors();
  void plot(int command);

  void fill();
  void wireMenuHints();
  void releaseStorage();
  bool needsTargets();

  NET_SETUP& setup_;
  NET_STORAGE& storage_;
  PATTERN_SET& patterns_;
  std::unique_ptr<HELP_BAR> help_bar_;
  QString status_text_;
};

}  // namespace tarn
