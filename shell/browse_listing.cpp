/*
 * Shows a listing held in the shared temp file in a browse window, then deletes the file and
 * brings the owner back to the front. Both callers take a record length of 0 as no listing and
 * only restore the pointer, BrowseReport also showing the error.
 */
#include "shell/browse_listing.h"

#include <QWidget>
#include <cstdio>

#include "browse/browse_window.h"
#include "core/data_listing.h"
#include "core/message_box.h"
#include "kit/wait_pointer.h"
#include "shell/program.h"

namespace tarn {

void BrowseListing(int record_length, const QString& title, QWidget* owner) {
  {
    // The enclosing block destroys the browse window before its file is removed.
    BROWSE_WINDOW browse(BROWSE_TEMP_FILE, record_length, title);
    show_normal_pointer();
    RunBrowse(browse);
  }
  std::remove(BROWSE_TEMP_FILE);
  if (owner) {
    owner->setEnabled(true);
    owner->raise();
    owner->activateWindow();
  }
}

void BrowseDataFile(const std::string& data_file, const QString& title, QWidget* owner) {
  const int record_length = ListDataFile(data_file, BROWSE_TEMP_FILE);
  if (record_length == 0) {
    show_normal_pointer();
    return;
  }
  BrowseListing(record_length, title, owner);
}

void BrowseReport(int record_length, const std::string& error, const QString& title, QWidget* owner) {
  if (record_length == 0) {
    show_normal_pointer();
    error_box("Error Creating Browse File!\r\n%s", error.c_str());
    return;
  }
  BrowseListing(record_length, title, owner);
}

}  // namespace tarn
