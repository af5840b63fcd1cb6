/*
 * Takes the window layer down in a fixed order: pointer, windows, then the steps collected
 * beforehand.
 */
#include "kit/teardown.h"

#include <QApplication>
#include <QWidget>
#include <vector>

#include "core/message_box.h"
#include "kit/wait_pointer.h"

namespace tarn {

namespace {
std::vector<std::function<void()>>& steps() {
  static std::vector<std::function<void()>> list;
  return list;
}
}  // namespace

void add_teardown_step(std::function<void()> step) { steps().push_back(std::move(step)); }

void kit_teardown() {
  show_normal_pointer();
  for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  std::vector<std::function<void()>> pending;
  // The shared list is emptied before any step runs, so a nested or second call repeats none of
  // them.
  pending.swap(steps());
  for (auto& step : pending) step();
}

void install_kit_teardown() { install_fatal_teardown(&kit_teardown); }

}  // namespace tarn
