// FILE_WINDOW: the program's file selection window. A name field (file
// name, mask or path), the current directory, the drive list (empty on this
// platform), the directory list and the list of files matching the mask.
// Depending on the mode, confirming a name opens the file or only returns
// the chosen path. The current directory follows the user's moves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "kit/kit_window.h"
#include "shell/file_listing.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace tarn {

// Open modes.
inline constexpr std::int32_t FILE_CREATE = 10000;       // create empty, read and write
inline constexpr std::int32_t FILE_OPEN_UPDATE = 10001;  // existing, read and update; offer to create
inline constexpr std::int32_t FILE_NAME_ONLY = 10003;    // only choose a name

// Commands.
inline constexpr int FILE_CHANGE_DRIVE = 10004;
inline constexpr int FILE_CHANGE_DIRECTORY = 10005;
inline constexpr int FILE_REFILL_LISTS = 10010;
inline constexpr int FILE_TAKE_NAME = 10012;
inline constexpr int FILE_OK = 10406;
inline constexpr int FILE_CANCEL = 10407;

struct FileChoice {
  std::string path;           // empty when cancelled
  std::FILE* file = nullptr;  // open in modes 10000 and 10001; the caller closes it
};

class FILE_WINDOW : public KitWindow {
 public:
  FILE_WINDOW(std::int32_t mode, const QString& title, const QString& mask_or_name);
  FileChoice run();

 private:
  void changeDrive(const QString& drive);
  void changeDirectory(const QString& directory);
  void refillLists();
  void takeFileName(const QString& name);
  void confirm();
  void cancel();

  void confirmPath(const std::string& text);
  void confirmFileName(const std::string& name);
  void showDirectory(const QString& text);
  void itemSelected(QListWidget* list, QListWidgetItem* item, bool by_enter);
  bool keyPressed(QObject* watched, int key) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void afterCommand(int command) override;
  void afterFocusMove(QWidget* now) override;

  std::int32_t mode_;
  QLineEdit* name_field_;
  QLabel* directory_field_;
  QListWidget* drive_list_;
  QListWidget* directory_list_;
  QListWidget* file_list_;
  FileChoice choice_;
};

// The file window's own hint for a field number; "DEFAULT TEXT" for a
// number without a row.
QString file_window_hint(int field);

// The file selection window changes the current directory; the windows that
// use it change back to directory (the network's) afterwards. Nothing is
// done for an empty directory.
void ReturnToDirectory(const std::string& directory);

}  // namespace tarn
