// What a user picks in a window, found the way the user finds it: a menu
// item by the menu's title and the item's text as the menu shows them, a
// button by its caption. And a record of the commands a window receives,
// so that a test can tell which command an item leads to.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "kit/command.h"

namespace tarn::testing {

// A caption as shown: "&Save Network..." reads "Save Network...", "&&" is
// a plain "&".
inline QString shown_text(const QString& caption) {
  QString shown;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) shown += caption[++i];
      continue;
    }
    shown += caption[i];
  }
  return shown;
}

// The item shown as item in the menu shown as menu on the window's menu
// bar; nullptr when the bar has no such menu or the menu no such item.
inline QAction* menu_item(QWidget* window, const QString& menu, const QString& item) {
  for (QMenuBar* bar : window->findChildren<QMenuBar*>())
    for (QAction* entry : bar->actions()) {
      if (!entry->menu() || shown_text(entry->text()) != menu) continue;
      for (QAction* action : entry->menu()->actions())
        if (!action->isSeparator() && shown_text(action->text()) == item) return action;
    }
  return nullptr;
}

// The visible button of the window whose caption reads caption, or nullptr.
inline QAbstractButton* button_shown_as(QWidget* window, const QString& caption) {
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
    if (button->isVisibleTo(window) && shown_text(button->text()) == caption) return button;
  return nullptr;
}

// Records, in order, the command numbers that reach a window, before the
// window acts on them; it does not take them away from the window.
class CommandsSeen : public QObject {
 public:
  explicit CommandsSeen(QWidget* window) : window_(window) { window_->installEventFilter(this); }
  ~CommandsSeen() override {
    if (window_) window_->removeEventFilter(this);
  }
  CommandsSeen(const CommandsSeen&) = delete;
  CommandsSeen& operator=(const CommandsSeen&) = delete;

  std::vector<int> numbers;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == CommandEvent::eventType())
      numbers.push_back(static_cast<CommandEvent*>(event)->command());
    return false;
  }

 private:
  QPointer<QWidget> window_;
};

}  // namespace tarn::testing
