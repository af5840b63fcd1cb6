#include "kit/kit_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include "kit/command.h"
#include "kit/data_file.h"
#include "kit/help_bar.h"
#include "kit/window_size.h"

namespace tarn {

namespace {

// A field that only shows a value gets the window's background instead of
// the base colour of a field that takes typing, so that it does not invite
// typing.
void show_read_only_fields(QWidget* window) {
  for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
    if (!field->isReadOnly()) continue;
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    field->setPalette(palette);
  }
}

}  // namespace

KitWindow::KitWindow(const QString& name) : widget_(load_window(name)) {
  show_read_only_fields(widget_.get());
  keep_minimum_size(widget_.get());
  widget_->installEventFilter(this);
  wireCommands();
  connect(qApp, &QApplication::focusChanged, this, &KitWindow::focusChanged);
}

KitWindow::~KitWindow() {
  if (loop_) loop_->quit();
  widget_->removeEventFilter(this);
}

void KitWindow::wireCommands() {
  QWidget* window = widget_.get();
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (!command_of(button)) continue;
    watchKeys(button);
    connect(button, &QAbstractButton::clicked, this,
            [button, window] { ActionFunction(button, window, ObjectNotice::SELECTED); });
  }
  for (QAction* action : window->findChildren<QAction*>()) {
    if (!command_of(action)) continue;
    connect(action, &QAction::triggered, this,
            [action, window] { ActionFunction(action, window, ObjectNotice::SELECTED); });
  }
}

void KitWindow::on(int command, Handler handler) { handlers_[command] = std::move(handler); }

// The flag is mirrored on the widget, so that anything looking at the
// screen (tests among them) can tell a window that is already leaving.
void KitWindow::setDone() {
  done_ = true;
  widget_->setProperty(DONE_PROPERTY, true);
  if (loop_) loop_->quit();
}

void KitWindow::clearDone() {
  done_ = false;
  widget_->setProperty(DONE_PROPERTY, false);
}

void KitWindow::runLoop() {
  widget_->show();
  widget_->raise();
  widget_->activateWindow();
  if (done_) return;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
}

void KitWindow::setTitle(const QString& title) { widget_->setWindowTitle(title); }
QString KitWindow::title() const { return widget_->windowTitle(); }

void KitWindow::focusChanged(QWidget* old, QWidget* now) {
  QWidget* window = widget_.get();
  if (old && old->window() == window) ActionFunction(old, window, ObjectNotice::STOPPED_CURRENT);
  if (now && now->window() == window) {
    ActionFunction(now, window, ObjectNotice::BECAME_CURRENT);
    afterFocusMove(now);
  }
}

void KitWindow::dispatch(int command, const QString& argument) {
  auto handler = handlers_.find(command);
  if (handler != handlers_.end()) handler->second(argument);
  afterCommand(command);
}

bool KitWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == widget_.get()) {
    if (event->type() == CommandEvent::eventType()) {
      auto* command = static_cast<CommandEvent*>(event);
      dispatch(command->command(), command->argument());
      return true;
    }
    if (event->type() == QEvent::Close && close_command_ && !done_) {
      // Closing from the frame is the window's own close command.
      event->ignore();
      post_command(widget_.get(), close_command_);
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (keyPressed(watched, key->key())) return true;
    // Escape that no field of the window used reaches the window itself.
    if (watched == widget_.get() && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
        escapeToCloseButton())
      return true;
    // Enter on a focused command button selects it, as Space does.
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      button->click();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

// Escape is the window's Cancel or Close: it selects the enabled button
// that carries the close command, through the same path as a click.
bool KitWindow::escapeToCloseButton() {
  if (!close_command_ || done_) return false;
  QWidget* window = widget_.get();
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (command_of(button) != close_command_ || !button->isEnabled() || !button->isVisibleTo(window)) continue;
    ActionFunction(button, window, ObjectNotice::SELECTED);
    return true;
  }
  return false;
}

void ModalLoop(KitWindow& window, const QString& help_text) {
  QWidget* widget = window.widget();
  HELP_BAR bar(widget, help_text);
  widget->setWindowModality(Qt::ApplicationModal);
  window.runLoop();
  widget->hide();
}

}  // namespace tarn
