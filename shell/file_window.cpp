#include "shell/file_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyle>
#include <filesystem>
#include <system_error>

#include "core/message_box.h"
#include "kit/cells.h"
#include "kit/command.h"
#include "kit/help_bar.h"
#include "kit/wait_pointer.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

const QString PARENT_DIRECTORY = QStringLiteral("..");

std::string current_directory() {
  std::error_code error;
  const fs::path path = fs::current_path(error);
  return error ? std::string() : path.string();
}

void change_directory(const fs::path& path) {
  std::error_code error;
  fs::current_path(path, error);  // a directory that cannot be entered leaves us where we are
}

// False, after an error box naming it, when folder is not a folder.
bool folder_exists(const std::string& folder) {
  std::error_code error;
  if (fs::is_directory(fs::path(folder), error)) return true;
  error_box("Folder %s does not exist!", folder.c_str());
  return false;
}

std::string in_directory(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

ItemKind kind_of_list(const QListWidget* list) {
  if (list->objectName() == QLatin1String("DRIVE_LIST")) return ItemKind::DRIVE;
  if (list->objectName() == QLatin1String("DIRECTORY_LIST")) return ItemKind::DIRECTORY;
  return ItemKind::FILE;
}

}  // namespace

QString file_window_hint(int field) {
  switch (field) {
    case 94: return QStringLiteral("Type in a filename or file mask (e.g. *.dat, *.* etc.).");
    case 92: return QStringLiteral("Select a new drive.");
    case 91: return QStringLiteral("Select a new directory.");
    case 93: return QStringLiteral("Select a file.");
    case 90: return QStringLiteral("Select OK to use selected file name.");
    case 89: return QStringLiteral("Select CANCEL to abort file operation.");
    default: return QStringLiteral("DEFAULT TEXT");
  }
}

FILE_WINDOW::FILE_WINDOW(std::int32_t mode, const QString& title, const QString& mask_or_name)
    : KitWindow(QStringLiteral("FILE_WINDOW")), mode_(mode) {
  name_field_ = child<QLineEdit>(QStringLiteral("NAME_FIELD"));
  directory_field_ = child<QLabel>(QStringLiteral("DIRECTORY_FIELD"));
  drive_list_ = child<QListWidget>(QStringLiteral("DRIVE_LIST"));
  directory_list_ = child<QListWidget>(QStringLiteral("DIRECTORY_LIST"));
  file_list_ = child<QListWidget>(QStringLiteral("FILE_LIST"));
  setTitle(title);
  name_field_->setText(mask_or_name);

  // This platform has no drives: the drive list stays empty and is hidden
  // with its prompt.
  const bool has_drives = drive_list_->count() > 0;
  drive_list_->setVisible(has_drives);
  if (QWidget* prompt = findObject<QWidget>(QStringLiteral("DRIVE_PROMPT"))) prompt->setVisible(has_drives);
  watchKeys(name_field_);
  for (QListWidget* list : {drive_list_, directory_list_, file_list_}) {
    watchKeys(list);
    list->viewport()->installEventFilter(this);
  }

  on(FILE_CHANGE_DRIVE, &FILE_WINDOW::changeDrive);
  on(FILE_CHANGE_DIRECTORY, &FILE_WINDOW::changeDirectory);
  on(FILE_REFILL_LISTS, &FILE_WINDOW::refillLists);
  on(FILE_TAKE_NAME, &FILE_WINDOW::takeFileName);
  on(FILE_OK, &FILE_WINDOW::confirm);
  on(FILE_CANCEL, &FILE_WINDOW::cancel);
  setCloseCommand(FILE_CANCEL);
  CenterWindow(widget());
  refillLists();
}

FileChoice FILE_WINDOW::run() {
  // The text starts selected, so that typing replaces the mask or name.
  name_field_->setFocus();
  name_field_->selectAll();
  ModalLoop(*this, QStringLiteral("File Selection default HelpBar text"));
  return choice_;
}

// No drives to change to: the drive stays the same, so nothing changes.
void FILE_WINDOW::changeDrive(const QString&) {}

void FILE_WINDOW::changeDirectory(const QString& directory) {
  change_directory(fs::path(directory.toStdString()));
  refillLists();
}

void FILE_WINDOW::refillLists() {
  const std::string directory = current_directory();
  if (directory.empty()) return;
  showDirectory(QString::fromStdString(directory));
  const DirectoryListing listing = list_directory(directory, effective_mask(name_field_->text().toStdString()));

  directory_list_->clear();
  file_list_->clear();
  QStyle* style = widget()->style();
  if (!listing.at_root)
    new QListWidgetItem(style->standardIcon(QStyle::SP_FileDialogToParent), PARENT_DIRECTORY, directory_list_);
  for (const std::string& name : listing.directories)
    new QListWidgetItem(style->standardIcon(QStyle::SP_DirIcon), QString::fromStdString(name), directory_list_);
  for (const std::string& name : listing.files) new QListWidgetItem(QString::fromStdString(name), file_list_);
}

void FILE_WINDOW::takeFileName(const QString& name) { name_field_->setText(name); }

void FILE_WINDOW::showDirectory(const QString& text) { directory_field_->setText(text); }

void FILE_WINDOW::confirm() {
  if (done()) return;
  const std::string text = name_field_->text().toStdString();
  if (text.empty()) return;
  if (text.find('/') != std::string::npos) {
    confirmPath(text);
    return;
  }
  if (text.find_first_of("*?") != std::string::npos) {
    refillLists();
    return;
  }
  confirmFileName(text);
}

// A path: with a "." it names a file in a directory, which becomes current
// with the name in the name field for a second confirmation; without one it
// names a directory to change into. A folder that does not exist is
// reported, and the name field keeps the path as typed.
void FILE_WINDOW::confirmPath(const std::string& text) {
  if (text.find('.') == std::string::npos) {
    if (!folder_exists(text)) return;
    name_field_->setText(QStringLiteral("*.*"));
    change_directory(fs::path(text));
    refillLists();
    return;
  }
  const std::size_t slash = text.rfind('/');
  const std::string directory = slash == 0 ? std::string("/") : text.substr(0, slash);
  const std::string name = text.substr(slash + 1);
  if (!folder_exists(directory)) return;
  change_directory(fs::path(directory));
  name_field_->setText(name.empty() ? QStringLiteral("*.*") : QString::fromStdString(name));
  refillLists();
}

void FILE_WINDOW::confirmFileName(const std::string& name) {
  std::error_code error;
  const bool found = fs::exists(fs::path(name), error);
  if (mode_ == FILE_OPEN_UPDATE && !found) {
    const std::int32_t answer = MESSAGE_BOX("Open Option!", BoxIcon::QUESTION, BUTTON_YES | BUTTON_NO,
                                            "File:   %s   Not Found!\r\nCreate as New?", name.c_str())
                                    .run();
    if (answer != RESULT_YES) return;
    mode_ = FILE_CREATE;
  }
  choice_.path = in_directory(current_directory(), name);
  if (mode_ == FILE_CREATE)
    choice_.file = std::fopen(choice_.path.c_str(), "w+b");
  else if (mode_ == FILE_OPEN_UPDATE)
    choice_.file = std::fopen(choice_.path.c_str(), "r+b");
  setDone();
}

// A cancel queued behind the confirm that closed the window keeps the
// choice, and the file it opened.
void FILE_WINDOW::cancel() {
  if (done()) return;
  choice_ = FileChoice{};
  setDone();
}

// A select of a list item: files copy their name on a single select and are
// confirmed on a double select; drives and directories change on a double
// select or on Enter.
void FILE_WINDOW::itemSelected(QListWidget* list, QListWidgetItem* item, bool by_enter) {
  if (!item) return;
  const ItemKind kind = kind_of_list(list);
  const bool is_double = DoubleSelect::instance().select(kind) || (by_enter && kind != ItemKind::FILE);
  const QString text = item->text();
  switch (kind) {
    case ItemKind::DRIVE:
    case ItemKind::DIRECTORY:
      if (!is_double) return;
      show_wait_pointer();
      post_command(widget(), kind == ItemKind::DRIVE ? FILE_CHANGE_DRIVE : FILE_CHANGE_DIRECTORY, text);
      return;
    case ItemKind::FILE:
      post_command(widget(), FILE_TAKE_NAME, text);
      if (is_double) {
        show_wait_pointer();
        post_command(widget(), FILE_OK);
      }
      return;
  }
}

bool FILE_WINDOW::keyPressed(QObject* watched, int key) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  if (watched == name_field_) {
    // The name field's Enter confirms the text in it.
    if (!name_field_->text().isEmpty()) {
      show_wait_pointer();
      post_command(widget(), FILE_OK);
    }
    return true;
  }
  if (auto* list = qobject_cast<QListWidget*>(watched)) {
    itemSelected(list, list->currentItem(), true);
    return true;
  }
  return false;
}

bool FILE_WINDOW::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress;
  if (press || event->type() == QEvent::MouseButtonDblClick) {
    for (QListWidget* list : {drive_list_, directory_list_, file_list_}) {
      if (watched != list->viewport()) continue;
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) itemSelected(list, list->itemAt(mouse->position().toPoint()), false);
    }
  }
  return KitWindow::eventFilter(watched, event);
}

void FILE_WINDOW::afterCommand(int) { show_normal_pointer(); }

void FILE_WINDOW::afterFocusMove(QWidget* now) {
  const int field = field_of(now);
  if (field == 0) return;
  if (HELP_BAR* bar = HELP_BAR::of(widget())) bar->setText(file_window_hint(field));
}

void ReturnToDirectory(const std::string& directory) {
  if (directory.empty()) return;
  std::error_code error;
  fs::current_path(fs::path(directory), error);
}

}  // namespace tarn
