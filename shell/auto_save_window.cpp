/*
 * Lets the user pick one iteration of the auto-save file and copies its network text to the
 * destination. The constructor checks both files and fills the list; run then blocks in the window
 * loop and returns the iteration written, or 0. Mouse and key input on the list does not act
 * directly but posts commands, which lead to select and confirm. The handlers share selected_,
 * where 0 stands for no choice, and written_, which decides whether run reports the selected
 * iteration.
 */
#include "shell/auto_save_window.h"

#include <unistd.h>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>

#include <filesystem>
#include <sstream>

#include "core/message_box.h"
#include "core/safe_save.h"
#include "kit/cells.h"
#include "kit/command.h"
#include "kit/wait_pointer.h"

namespace tarn {

namespace fs = std::filesystem;

bool destination_writable(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status)) {
    // Renaming over a file needs no write permission on the file itself, so a write-protected one
    // has to be refused here. A directory is refused too, while a missing path goes on to the
    // probe.
    if (!fs::is_regular_file(status) || ::access(path.c_str(), W_OK) != 0) return false;
  }
  SafeSave probe(path);
  const bool created = probe.open() != nullptr;
  probe.abandon();
  return created;
}

AUTO_SAVE::AUTO_SAVE(const std::string& destination, const std::string& auto_save_path)
    : KitWindow(QStringLiteral("AUTO_SAVE")), destination_(destination), auto_save_path_(auto_save_path) {
  auto_save_.open(auto_save_path_, std::ios::binary);
  const bool auto_save_open = auto_save_.is_open();
  if (!auto_save_open) MESSAGE_BOX("File Error", BoxIcon::EXCLAMATION, BUTTON_OK, "Auto-Save Not Found!").run();
  // Tested even when the auto-save file did not open, so one attempt can report both problems.
  const bool destination_ok = destination_writable(destination_);
  if (!destination_ok) MESSAGE_BOX("File Error", BoxIcon::EXCLAMATION, BUTTON_OK, "Selected Save File Invalid!").run();
  files_ok_ = auto_save_open && destination_ok;

  CenterWindow(widget());
  select_field_ = child<QLabel>(QStringLiteral("AUTOSAVE_SELECT_FIELD"));
  list_ = child<QListWidget>(QStringLiteral("AUTOSAVE_LIST"));
  // Only whole blocks are offered: one cut short by a full disk or a killed
  // run would be copied as a broken network file.
  std::vector<std::string> damaged;
  if (auto_save_open)
    for (const AUTO_SAVE_BLOCK& block : whole_auto_save_blocks(auto_save_blocks(readAll()), &damaged))
      new QListWidgetItem(QString::fromStdString(block.iteration), list_);
  if (files_ok_ && !damaged.empty()) {
    // Damaged iterations 10 and 20 give "Iterations: 10 20"; the joined list is cut at 400
    // characters.
    std::string iterations;
    for (const std::string& iteration : damaged) iterations += " " + iteration;
    MESSAGE_BOX("Auto-Save", BoxIcon::EXCLAMATION, BUTTON_OK, "Damaged Auto-Saves Not Listed -\r\nIteration%s:%.400s",
                damaged.size() > 1 ? "s" : "", iterations.c_str())
        .run();
  }

  // Presses and double-clicks are selects, as in the file window: Qt sends
  // no click for the second press of a double-click.
  list_->viewport()->installEventFilter(this);
  watchKeys(list_);
  on(AUTO_SAVE_OK, &AUTO_SAVE::confirm);
  on(AUTO_SAVE_CANCEL, &AUTO_SAVE::cancel);
  on(AUTO_SAVE_SELECT, &AUTO_SAVE::select);
  setCloseCommand(AUTO_SAVE_CANCEL);
}

std::string AUTO_SAVE::readAll() {
  // seekg does nothing on a stream in a failed state, so the state is cleared before going back to
  // the start.
  auto_save_.clear();
  auto_save_.seekg(0);
  std::ostringstream content;
  content << auto_save_.rdbuf();
  return content.str();
}

std::int32_t AUTO_SAVE::run() {
  if (!files_ok_) return 0;
  widget()->setWindowModality(Qt::ApplicationModal);
  list_->setFocus();
  runLoop();
  widget()->hide();
  // Closed only after the loop, because confirm reads the file again.
  auto_save_.close();
  return written_ ? selected_ : 0;
}

void AUTO_SAVE::itemSelected(QListWidgetItem* item) {
  if (!item) return;
  if (double_select_.select(ItemKind::FILE)) {
    // The first select of the pair has already chosen the iteration.
    show_wait_pointer();
    post_command(widget(), AUTO_SAVE_OK);
  } else {
    post_command(widget(), AUTO_SAVE_SELECT, item->text());
  }
}

bool AUTO_SAVE::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress;
  const bool double_click = event->type() == QEvent::MouseButtonDblClick;
  if (list_ && watched == list_->viewport() && (press || double_click)) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    QListWidgetItem* item = mouse->button() == Qt::LeftButton ? list_->itemAt(mouse->position().toPoint()) : nullptr;
    if (item && double_click) {
      // The item under the second click is chosen and saved at once.
      post_command(widget(), AUTO_SAVE_SELECT, item->text());
      show_wait_pointer();
      // Queued behind the select, so confirm finds the new choice already in selected_.
      post_command(widget(), AUTO_SAVE_OK);
    } else if (item) {
      itemSelected(item);
    }
  }
  return KitWindow::eventFilter(watched, event);
}

bool AUTO_SAVE::keyPressed(QObject* watched, int key) {
  // Enter counts as a select like a mouse press: one chooses the current item, and a second that
  // double_select_ pairs with it saves.
  if (watched != list_ || (key != Qt::Key_Return && key != Qt::Key_Enter)) return false;
  itemSelected(list_->currentItem());
  return true;
}

void AUTO_SAVE::select(const QString& text) {
  selected_ = auto_save_iteration_number(text.toStdString());
  select_field_->setText(QString::asprintf("Iteration Selected: %ld", static_cast<long>(selected_)));
}

void AUTO_SAVE::confirm() {
  show_normal_pointer();
  if (selected_ == 0) {
    MESSAGE_BOX("Error", BoxIcon::EXCLAMATION, BUTTON_OK, "Select Iteration From List First!").run();
    return;
  }
  // The window ends here even if the block is gone or the copy fails; written_ then stays false
  // and run returns 0.
  setDone();
  // Read again: the file may have changed since it was listed.
  const std::vector<AUTO_SAVE_BLOCK> blocks = whole_auto_save_blocks(auto_save_blocks(readAll()));
  const AUTO_SAVE_BLOCK* found = find_auto_save_block(blocks, selected_);
  if (!found) {
    MESSAGE_BOX("Error", BoxIcon::EXCLAMATION, BUTTON_OK, "Selected Iteration Not Found!").run();
    return;
  }
  {
    WaitPointer wait;
    written_ = copy_auto_save_block(*found, destination_);
  }
  if (!written_) MESSAGE_BOX("File Error", BoxIcon::EXCLAMATION, BUTTON_OK, "Selected Save File Invalid!").run();
}

// A cancel queued behind the OK that closed the window keeps what it wrote.
void AUTO_SAVE::cancel() {
  if (done()) return;
  // With nothing written run returns 0 in any case; clearing this makes selected() agree with it.
  selected_ = 0;
  setDone();
}

}  // namespace tarn
