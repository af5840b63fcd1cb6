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
#include "tests/support/wait_limit.h"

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
// first button's code when the queue is empty. on_shown, when set, hears of
// each box as it comes.
class BoxAnswers {
 public:
  BoxAnswers() {
    install_qt_presenter();
    set_box_test_hook([this](MessageBoxDialog& box) {
      shown.push_back({box.content(), box.boxLayout()});
      if (on_shown) on_shown(shown.back());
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
  std::function<void(const ShownBox&)> on_shown;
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
    if (widget->objectName() == name && widget->isVisible() && !widget->property(DONE_PROPERTY).toBool()) return widget;
  return nullptr;
}

// The live window of that name when it is the one in front (the innermost
// modal window, which alone takes input), or nullptr.
inline QWidget* window_in_front(const QString& name) {
  QWidget* widget = live_window(name);
  if (!widget) return nullptr;
  QWidget* modal = QApplication::activeModalWidget();
  return modal && modal != widget ? nullptr : widget;
}

// Calls back once the events posted before arm() have been handled, and
// the events those posted in turn: its marker event has the lowest
// priority, so every normal event queued meanwhile goes ahead of it. A
// command that opens a modal window does not hold the marker up: the
// window's loop delivers it.
class AfterPostedEvents : public QObject {
 public:
  explicit AfterPostedEvents(std::function<void()> callback) : callback_(std::move(callback)) {}
  void arm() { QCoreApplication::postEvent(this, new QEvent(markerType()), Qt::LowEventPriority); }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != markerType()) return QObject::event(event);
    callback_();
    return true;
  }

 private:
  static QEvent::Type markerType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  std::function<void()> callback_;
};

// Steps that each run once their window is on screen, in order, while the
// code under test runs its loops. A step that never comes leaves
// finished() false, and pending() names the window it waits for. No step
// waits longer than WINDOW_WAIT, nor does the test after the last step: the
// test program then ends with a message naming what it waited for (a window
// that never came, or one that came and stayed).
//
// A step waits until its window is live and in front, and until what the
// step before it posted (a confirm, say) has been handled: otherwise a
// step meant for the next window of a name could land on the window of
// that name that is just closing, and be lost with it. Nor does a step run
// inside the action of the one before (an action that lets events through
// itself), unless that action opened a modal window whose loop it is.
class UiScript {
 public:
  using Action = std::function<void(QWidget*)>;
  UiScript() : settled_([this] { busy_ = false; }) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  void when(const QString& window, Action action) {
    steps_.push_back({window, std::move(action)});
    if (steps_.size() == 1) awaitNext();
  }
  bool finished() const { return steps_.empty(); }
  QString pending() const { return steps_.empty() ? QString() : steps_.front().window; }

 private:
  struct Step {
    QString window;
    Action action;
  };
  void poll() {
    if (steps_.empty() || busy_) return;
    if (!running_.empty() && QApplication::activeModalWidget() == running_.back()) return;
    QWidget* widget = window_in_front(steps_.front().window);
    if (!widget) return;
    // The action runs from a timer of its own, so that when it opens a
    // modal window the next steps still run inside that window's loop; the
    // timer goes with the script.
    busy_ = true;
    QTimer::singleShot(0, &settled_, [this, target = QPointer<QWidget>(widget)] { runFront(target); });
  }
  void runFront(const QPointer<QWidget>& target) {
    // Events handled since the poll may have closed the window: the step
    // then stays for the next poll.
    if (steps_.empty() || !target || window_in_front(steps_.front().window) != target) {
      busy_ = false;
      return;
    }
    Action action = std::move(steps_.front().action);
    steps_.pop_front();
    ++done_;
    awaitNext();
    // Armed first, so that the marker still arrives when the action itself
    // opens a modal window and its loop.
    settled_.arm();
    running_.push_back(QApplication::activeModalWidget());
    action(target.data());
    running_.pop_back();
    // An action that let events through may have had its marker already;
    // what it posted after that must be handled too.
    if (!busy_) {
      busy_ = true;
      settled_.arm();
    }
  }
  // From now on the limit runs for the next step, or for the end of the
  // test once every step has run.
  void awaitNext() {
    if (steps_.empty())
      limit_.await(QStringLiteral("the windows under test to finish after the last of %1 steps").arg(done_));
    else
      limit_.await(QStringLiteral("the window %1 (step %2)").arg(steps_.front().window).arg(done_ + 1));
  }
  QTimer timer_;
  std::deque<Step> steps_;
  bool busy_ = false;
  int done_ = 0;
  // The window in front when each running action began, innermost last.
  std::vector<QPointer<QWidget>> running_;
  AfterPostedEvents settled_;
  WaitLimit limit_;
};

// A fresh directory that is the current directory while the object lives.
class WorkDirectory {
 public:
  WorkDirectory() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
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

// Lets posted commands run. A command that opens a window nobody closes
// would hold settle() in that window's loop: that fails the test instead.
inline void settle() {
  WaitLimit limit;
  limit.await(QStringLiteral("the posted commands to be handled (a window they opened stayed open)"));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace tarn::testing
