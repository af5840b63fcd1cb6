// Helpers for the tests of the training windows: a copy of the XOR example
// loaded as the main window loads it, steps that run when their condition
// holds while the windows run their loops, and answers to prompts and file
// selections.
#pragma once

#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/connections.h"
#include "core/load_sequence.h"
#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "kit/data_enter.h"
#include "shell/file_window.h"
#include "tests/kit/kit_test_support.h"
#include "tests/support/file_text.h"

namespace tarn::testing {

inline std::string read_text(const std::string& path) { return tarn::testing::file_text(path); }

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// A bundled example (XOR unless named) copied into a fresh working
// directory and opened as the current network.
struct ExampleNetwork {
  WorkDirectory dir;
  NET_SETUP setup;
  NET_STORAGE storage;
  PATTERN_SET patterns;

  explicit ExampleNetwork(const std::string& example = "xor") {
    const std::string examples = std::string(TARN_SOURCE_DIR) + "/examples/" + example + "/";
    for (const char* extension : {".net", ".dat"})
      std::filesystem::copy_file(examples + example + extension, dir.file(example + extension));
    setup_defaults(setup);
    setup.network_path = dir.file(example + ".net");
    setup.network_dir = dir.path();
    setup.network_file = std::fopen(setup.network_path.c_str(), "r+b");
    set_weight_seed(7u);
  }
  ~ExampleNetwork() {
    if (storage.allocated) free_storage(setup, storage);
    if (setup.network_file) std::fclose(setup.network_file);
    if (setup.error_history_file) std::fclose(setup.error_history_file);
    set_weight_seed(std::nullopt);
  }
  bool readHeader() { return !read_run_header(setup, RUN_TRAINING); }
  bool load() { return !load_training_run(setup, storage, patterns); }
  // Header and load in one, with the training controls changed first.
  bool prepare(std::int32_t iteration_limit, std::int32_t save_rate = 0) {
    if (!readHeader()) return false;
    setup.iteration_limit = iteration_limit;
    setup.save_rate = save_rate;
    return load();
  }
};
using XorNetwork = ExampleNetwork;

// Steps run in order, each once its condition holds; a step for a window
// waits until that window is live and the one in front, and every step
// waits until what the step before it posted has been handled. As with
// UiScript, no step waits longer than WINDOW_WAIT, nor the test after the
// last step, without ending the test program with a message naming it.
class Steps {
 public:
  using Condition = std::function<bool()>;
  using Action = std::function<void(QWidget*)>;
  Steps() : settled_([this] { busy_ = false; }) {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  // awaited names the condition in the message of a step that never comes.
  void when(Condition condition, std::function<void()> action, const QString& awaited = QString()) {
    add({QString(), std::move(condition), [action](QWidget*) { action(); }, awaited});
  }
  void window(const QString& name, Action action, Condition condition = {}) {
    add({name, std::move(condition), std::move(action), QString()});
  }
  bool finished() const { return steps_.empty(); }
  int left() const { return static_cast<int>(steps_.size()); }

 private:
  struct Step {
    QString window;
    Condition condition;
    Action action;
    QString awaited;
  };
  void poll() {
    // A failed check inside a step leaves the windows waiting for steps
    // that will not come: end the test program at once.
    if (QTest::currentTestFailed()) qFatal("a step of the test failed");
    if (steps_.empty() || busy_) return;
    Step& step = steps_.front();
    QWidget* widget = nullptr;
    if (!step.window.isEmpty()) {
      widget = window_in_front(step.window);
      if (!widget) return;
    }
    if (step.condition && !step.condition()) return;
    Step current = std::move(step);
    steps_.pop_front();
    ++done_;
    awaitNext();
    busy_ = true;
    settled_.arm();
    current.action(widget);
    // An action that let events through may have had its marker already;
    // what it posted after that must be handled too.
    if (!busy_) {
      busy_ = true;
      settled_.arm();
    }
  }
  void add(Step step) {
    steps_.push_back(std::move(step));
    if (steps_.size() == 1) awaitNext();
  }
  void awaitNext() {
    if (steps_.empty()) {
      limit_.await(QStringLiteral("the windows under test to finish after the last of %1 steps").arg(done_));
      return;
    }
    const Step& next = steps_.front();
    const QString condition = next.awaited.isEmpty() ? QStringLiteral("the condition") : next.awaited;
    QString what = next.window.isEmpty() ? QStringLiteral("%1 (step %2)").arg(condition).arg(done_ + 1)
                                         : QStringLiteral("the window %1 (step %2)").arg(next.window).arg(done_ + 1);
    if (!next.window.isEmpty() && next.condition) what += QStringLiteral(" and its condition");
    limit_.await(what);
  }
  QTimer timer_;
  std::deque<Step> steps_;
  bool busy_ = false;
  int done_ = 0;
  AfterPostedEvents settled_;
  WaitLimit limit_;
};

// Types text into the DATA_ENTER prompt and presses Enter.
inline void answer_prompt(QWidget* prompt, const QString& text) {
  auto* input = prompt->findChild<QLineEdit*>(QStringLiteral("DATA_ENTRY_INPUT"));
  QVERIFY(input);
  input->setText(text);
  QTest::keyClick(input, Qt::Key_Return);
}

// Puts a name into the file selection window and confirms it.
inline void choose_file(QWidget* files, const QString& name) {
  auto* field = files->findChild<QLineEdit*>(QStringLiteral("NAME_FIELD"));
  QVERIFY(field);
  field->setText(name);
  post(files, FILE_OK);
}

inline void cancel_file(QWidget* files) { post(files, FILE_CANCEL); }

inline QString field_text(QWidget* window, const char* name) {
  QWidget* object = window->findChild<QWidget*>(QString::fromLatin1(name));
  if (!object) return QStringLiteral("<missing>");
  if (auto* edit = qobject_cast<QLineEdit*>(object)) return edit->text();
  return object->property("text").toString();
}

}  // namespace tarn::testing
