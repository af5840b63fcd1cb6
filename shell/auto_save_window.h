// AUTO_SAVE: the auto-save selection window. Lists the iterations saved in
// the auto-save file; the user picks one and OK copies that iteration's
// network text into the destination network file (without loss: an old file
// of that name stays whole until the copy is complete).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/auto_save_file.h"
#include "kit/kit_window.h"
#include "shell/file_listing.h"

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace tarn {

inline constexpr int AUTO_SAVE_OK = 27001;
inline constexpr int AUTO_SAVE_CANCEL = 27002;
inline constexpr int AUTO_SAVE_SELECT = 27003;

// Can a file be saved at path by writing beside it and renaming: the
// directory takes new files and an existing file there is not
// write-protected. Nothing at path is changed.
bool destination_writable(const std::string& path);

class AUTO_SAVE : public KitWindow {
 public:
  AUTO_SAVE(const std::string& destination, const std::string& auto_save_path);
  // The iteration whose network was written to the destination; 0 when
  // nothing was written.
  std::int32_t run();

  std::int32_t selected() const { return selected_; }
  // The double-select rule of the iteration list (its clock can be set).
  DoubleSelect& doubleSelect() { return double_select_; }

 private:
  void confirm();
  void cancel();
  void select(const QString& text);

  void itemSelected(QListWidgetItem* item);
  bool keyPressed(QObject* watched, int key) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::string readAll();

  std::string destination_;
  std::string auto_save_path_;
  std::ifstream auto_save_;
  bool files_ok_ = false;
  bool written_ = false;
  std::int32_t selected_ = 0;
  QLabel* select_field_ = nullptr;
  QListWidget* list_ = nullptr;  // filtered events may come before it is found
  DoubleSelect double_select_;
};

}  // namespace tarn
