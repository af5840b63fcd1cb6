// A scripted training run window and clock for the run control tests.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/run_control.h"

namespace engine_test {

// Stands in for the user and the clock, so a run can be driven without a display or real time. A
// test sets the clock's values and the window's two callbacks, lets the run call the overrides,
// then reads what they recorded.
class FakeClock : public tarn::TrainingClock {
 public:
  double ticks() override {
    const double value = now;
    // The reading is taken before the step: now 0 and step 5 give 0, 5, 10, while step 0 freezes
    // time.
    now += step;
    return value;
  }
  std::int64_t calendar_seconds() override { return calendar; }
  double now = 0.0;
  double step = 0.0;  // ticks added after every reading
  std::int64_t calendar = 1000;
};

class FakeWindow : public tarn::TrainingWindow {
 public:
  tarn::TRAIN_RUN_STATE& run_state() override { return state; }
  void show_field(const char* name, const std::string& text) override { fields.emplace_back(name, text); }
  void set_help_text(const std::string& text) override { help_texts.push_back(text); }
  bool event_pending() override {
    // Counted even when no callback is set, in which case no event is ever waiting.
    ++looks;
    return pending ? pending(*this) : false;
  }
  void dispatch_next_event() override {
    ++dispatches;
    // After training_completed the script is bypassed: the next dispatch closes the run instead of
    // calling on_event.
    if (completed) {
      state.phase = tarn::RunPhase::CLOSED;  // the user closes the finished run
      return;
    }
    if (on_event) on_event(*this);
  }
  void set_wait_pointer(bool on) override { wait_pointer_changes.push_back(on); }
  void training_completed() override { completed = true; }
  void show_window() override { shown = true; }
  void remove_window() override { removed = true; }

  std::vector<std::string> values_of(const std::string& name) const {
    // Keeps repeats and the order shown, so a test can follow one field through the run.
    std::vector<std::string> values;
    for (const auto& [field, text] : fields)
      if (field == name) values.push_back(text);
    return values;
  }

  tarn::TRAIN_RUN_STATE state;
  std::vector<std::pair<std::string, std::string>> fields;
  std::vector<std::string> help_texts;
  std::vector<bool> wait_pointer_changes;
  int looks = 0;
  int dispatches = 0;
  bool completed = false, shown = false, removed = false;
  std::function<bool(FakeWindow&)> pending;   // is an event waiting?
  std::function<void(FakeWindow&)> on_event;  // the command it carries
};

}  // namespace engine_test
