// The command line's stand-ins for the run windows: figures go to stdout,
// Ctrl-C is the only window event, message boxes are counted.
#pragma once

#include <csignal>
#include <map>
#include <string>

#include "core/message_box.h"
#include "core/net_setup.h"
#include "core/recall.h"
#include "core/run_control.h"

namespace tarn_cli {

// Shows every box on stderr like the console presenter and counts them: any
// box shown makes the command fail.
class CountingPresenter : public tarn::MessagePresenter {
 public:
  std::int32_t present(const tarn::BoxContent& box) override;
  int shown = 0;

 private:
  tarn::ConsolePresenter console_;
};

// Ctrl-C while training: the first press ends the run after the current
// iteration, the second abandons it. Outside training a second press ends
// the program at once. The handler only counts.
void install_interrupt_handler();
void restore_interrupt_handler();
int interrupts_seen();
void set_training_active(bool active);

class ConsoleTrainingWindow : public tarn::TrainingWindow {
 public:
  ConsoleTrainingWindow(tarn::NET_SETUP& setup, bool quiet);

  tarn::TRAIN_RUN_STATE& run_state() override { return state_; }
  void show_field(const char* object_name, const std::string& text) override;
  void set_help_text(const std::string& text) override;
  bool event_pending() override;
  void dispatch_next_event() override;
  void set_wait_pointer(bool) override {}
  void training_completed() override {}
  void show_window() override {}
  void remove_window() override;
  void figures_refreshed() override;

  bool completed() const { return tarn::training_complete(state_.phase); }
  bool interrupted() const { return handled_interrupts_ > 0; }
  bool abandoned() const { return state_.phase == tarn::RunPhase::ABANDONED; }
  std::string field(const std::string& name) const;

 private:
  tarn::NET_SETUP& setup_;
  tarn::TRAIN_RUN_STATE state_;
  std::map<std::string, std::string> fields_;
  bool quiet_;
  bool terminal_;
  bool line_open_ = false;
  int handled_interrupts_ = 0;
};

// Recall has nothing to wait for: the window closes once the pass is done.
class ConsoleRecallWindow : public tarn::RecallWindow {
 public:
  void set_help_text(const std::string&) override {}
  void set_wait_pointer(bool) override {}
  void show_window() override {}
  void remove_window() override {}
  bool closing() override { return true; }
  void dispatch_next_event() override {}
};

}  // namespace tarn_cli
