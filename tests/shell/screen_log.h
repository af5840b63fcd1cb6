// What comes up on screen while a run window handles a command, in order,
// each dismissed at once: the windows a command opens (file selection by
// its title, the value prompt by its text, plots and listings by their
// titles, the connection editor) and the message boxes (by title). With
// each goes whether the caller counted as halted at that moment. Boxes get
// the next queued answer or their first button (BoxAnswers); windows are
// cancelled or closed.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

#include "browse/browse_window.h"
#include "kit/data_enter.h"
#include "shell/connect_edit.h"
#include "shell/file_window.h"
#include "shell/plot_window.h"
#include "tests/kit/kit_test_support.h"

namespace tarn::testing {

class ScreenLog {
 public:
  struct Sighting {
    QString what;  // "FILE_WINDOW: Save Network File", "box: Error!", ...
    bool halted;
  };

  explicit ScreenLog(std::function<bool()> halted = [] { return false; }) : halted_(std::move(halted)) {
    boxes.on_shown = [this](const ShownBox& box) {
      seen.push_back({QStringLiteral("box: ") + QString::fromStdString(box.content.title), halted_()});
    };
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start();
  }
  ScreenLog(const ScreenLog&) = delete;
  ScreenLog& operator=(const ScreenLog&) = delete;

  QStringList whats() const {
    QStringList list;
    for (const Sighting& sighting : seen) list << sighting.what;
    return list;
  }
  void clear() {
    seen.clear();
    boxes.shown.clear();
  }

  std::vector<Sighting> seen;
  BoxAnswers boxes;  // their answers, and the boxes as shown

 private:
  void poll() {
    for (const char* name : {"FILE_WINDOW", "DATA_ENTER", "PLOT_WIN", "BROWSE_WINDOW", "CONNECT_EDIT"}) {
      QWidget* window = window_in_front(QString::fromLatin1(name));
      if (!window || seenBefore(window)) continue;
      handled_.push_back(window);
      QString what = window->windowTitle();
      if (auto* prompt = window->findChild<QLabel*>(QStringLiteral("DATA_ENTRY_STRING"))) what = prompt->text();
      seen.push_back({QString::fromLatin1(name) + QStringLiteral(": ") + what, halted_()});
      dismiss(QString::fromLatin1(name), window);
      return;  // one at a time: what the dismissal leads to comes next
    }
  }
  bool seenBefore(QWidget* window) const {
    for (const QPointer<QWidget>& before : handled_)
      if (before == window) return true;
    return false;
  }
  static void dismiss(const QString& name, QWidget* window) {
    if (name == QLatin1String("FILE_WINDOW")) post(window, FILE_CANCEL);
    if (name == QLatin1String("DATA_ENTER")) post(window, DATA_ENTER_CANCEL);
    if (name == QLatin1String("PLOT_WIN")) post(window, PLOT_CLOSE);
    if (name == QLatin1String("CONNECT_EDIT")) post(window, CONNECT_CANCEL);
    if (name == QLatin1String("BROWSE_WINDOW")) static_cast<BROWSE_WINDOW*>(window)->command(BROWSE_EXIT_COMMAND);
  }

  std::function<bool()> halted_;
  QTimer timer_;
  std::vector<QPointer<QWidget>> handled_;
};

}  // namespace tarn::testing
