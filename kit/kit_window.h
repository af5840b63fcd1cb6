// KitWindow: one window of the program, loaded by object name from the data
// file. It wires the window's buttons and menu items to post their commands
// to it, shows field hints as the focus moves, and maps each command number
// to a handler of the window class.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "core/message_box.h"

class QEventLoop;

namespace tarn {

// Dynamic property of a window's widget: true once its done flag is set.
inline constexpr const char* DONE_PROPERTY = "kitDone";

class KitWindow : public QObject {
 public:
  explicit KitWindow(const QString& name);
  ~KitWindow() override;
  KitWindow(const KitWindow&) = delete;
  KitWindow& operator=(const KitWindow&) = delete;

  QWidget* widget() const { return widget_.get(); }

  // A named object of the window; a window without it cannot work, so a
  // missing object counts as an unreadable data file (FatalError).
  template <class T>
  T* child(const QString& name) const {
    T* object = findObject<T>(name);
    if (!object) FatalError("Error in TARN setup - Tarn sys file unreadable");
    return object;
  }
  template <class T>
  T* findObject(const QString& name) const {
    return widget_->findChild<T*>(name);
  }

  // The done flag ends the loop the window runs in.
  bool done() const { return done_; }
  void setDone();
  void clearDone();

  // Shows the window and handles events until the done flag is set.
  void runLoop();

  // Sets the window's title (NUMID_TITLE).
  void setTitle(const QString& title);
  QString title() const;

 protected:
  using Handler = std::function<void(const QString& argument)>;
  // Registers the handler of one command number.
  void on(int command, Handler handler);
  template <class Window>
  void on(int command, void (Window::*member)()) {
    on(command, [this, member](const QString&) { (static_cast<Window*>(this)->*member)(); });
  }
  template <class Window>
  void on(int command, void (Window::*member)(const QString&)) {
    on(command, [this, member](const QString& argument) { (static_cast<Window*>(this)->*member)(argument); });
  }
  // The command that closing the window from its frame stands for. Where a
  // button of the window carries it (Cancel, Close), Escape selects that
  // button too.
  void setCloseCommand(int command) { close_command_ = command; }

  // Called after each command was handled and after each focus move.
  virtual void afterCommand(int) {}
  virtual void afterFocusMove(QWidget*) {}
  // Key presses of the watched objects reach keyPressed; true when the
  // window used the key.
  void watchKeys(QObject* object) { object->installEventFilter(this); }
  virtual bool keyPressed(QObject*, int /*key*/) { return false; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void wireCommands();
  void focusChanged(QWidget* old, QWidget* now);
  void dispatch(int command, const QString& argument);
  bool escapeToCloseButton();

  std::unique_ptr<QWidget> widget_;
  std::map<int, Handler> handlers_;
  int close_command_ = 0;
  bool done_ = false;
  QPointer<QEventLoop> loop_;
};

// Shows window modally with a help bar showing help_text, handles events
// until its done flag is set, then hides it and removes the help bar.
void ModalLoop(KitWindow& window, const QString& help_text);

}  // namespace tarn
