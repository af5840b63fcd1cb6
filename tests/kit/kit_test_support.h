// Helpers for tests that drive the real windows: the data file of the build,
// scripted answers to message boxes, steps that run once a window is up,
// and a temporary working directory per test.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/message_box.h"
#include "kit/command.h"
#include "kit/data_file.h"
#include "kit/kit_window.h"
#include "kit/message_box_dialog.h"

namespace tarn::testing {

// The data file copied beside the test programs.
inline bool open_build_data_file() {
  return open_data_file_at(QDir(QCoreApplication::applicationDirPath()).filePath(DATA_FILE_NAME));
}

// One box as it was shown.
struct ShownBox {
  BoxContent content;
  BoxLayout layout;
};

// Answers every box while alive: with the next queued code, or with the
// first button's code when the queue is empty.
class BoxAnswers {
 public:
  BoxAnswers() {
    install_qt_presenter();
    set_box_test_hook([this](MessageBoxDialog& box) {
      shown.push_back({box.content(), box.boxLayout()});
      if (!answers.empty()) {
        const std::int32_t answer = answers.front();
        answers.pop_front();
        return answer;
      }
      const auto buttons = buttons_in_set(box.content().buttons);
      return buttons.empty() ? RESULT_CLOSED : buttons.front().result;
    });
  }
  ~BoxAnswers() { set_box_test_hook({}); }
  BoxAnswers(const BoxAnswers&) = delete;
  BoxAnswers& operator=(const BoxAnswers&) = delete;

  std::vector<std::string> titles() const {
    std::vector<std::string> result;
    for (const ShownBox& box : shown) result.push_back(box.content.title);
    return result;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const ShownBox& box : shown) result.push_back(box.content.text);
    return result;
  }

  std::deque<std::int32_t> answers;
  std::vector<ShownBox> shown;
};

// The visible top-level window with that object name, or nullptr.
inline QWidget* visible_window(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name && widget->isVisible()) return widget;
  return nullptr;
}

// The visible window of that name that is not already leaving (its done
// flag set), or nullptr; a leaving window may stay on screen for a moment.
inline QWidget* live_window(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name && widget->isVisible() && !widget->property(DONE_PROPERTY).toBool())
      return widget;
  return nullptr;
}

// Steps that each run once their window is on screen, in order, while the
// code under test runs its loops. A step that never comes fails the test
// through timedOut().
class UiScript {
 public:
  using Action = std::function<void(QWidget*)>;
  UiScript() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  void when(const QString& window, Action action) { steps_.push_back({window, std::move(action)}); }
  bool finished() const { return steps_.empty(); }
  QString pending() const { return steps_.empty() ? QString() : steps_.front().window; }

 private:
  struct Step {
    QString window;
    Action action;
  };
  void poll() {
    if (steps_.empty() || scheduled_) return;
    QWidget* widget = live_window(steps_.front().window);
    if (!widget) return;
    // Only the window in front (the innermost modal one) takes input.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != widget) return;
    // The action runs from a timer of its own, so that when it opens a
    // modal window the next steps still run inside that window's loop.
    Action action = std::move(steps_.front().action);
    steps_.pop_front();
    scheduled_ = true;
    QTimer::singleShot(0, [this, action, target = QPointer<QWidget>(widget)] {
      scheduled_ = false;
      if (target) action(target.data());
    });
  }
  QTimer timer_;
  std::deque<Step> steps_;
  bool scheduled_ = false;
};

// A fresh directory that is the current directory while the object lives.
class WorkDirectory {
 public:
  WorkDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path());
  }
  ~WorkDirectory() {
    std::error_code error;
    std::filesystem::current_path(previous_, error);
  }
  std::string path() const { return std::filesystem::canonical(dir_.path().toStdString()).string(); }
  std::string file(const std::string& name) const { return path() + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
    std::ofstream(file(name), std::ios::binary) << text;
  }

 private:
  QTemporaryDir dir_;
  std::filesystem::path previous_;
};

inline std::string current_directory() { return std::filesystem::current_path().string(); }

inline void post(QWidget* window, int command, const QString& argument = QString()) {
  post_command(window, command, argument);
}

// Lets posted commands run.
inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace tarn::testing
