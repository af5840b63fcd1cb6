// BROWSE_WINDOW: the modal viewer over a browse file, with a File menu to
// save, print and leave, and the scrolling line area. The window is built in
// code; its object names (BROWSE_WINDOW, PD_BROWSE_SAVE, PD_BROWSE_PRINT,
// PD_BROWSE_EXIT, BROWSE_LINES, BROWSE_LINE_0.., BROWSE_SCROLL) are stable.
#pragma once

#include <QMainWindow>
#include <QString>
#include <string>

#include "browse/browse_file.h"

class QAction;
class QEventLoop;

namespace tarn {

class BROWSE_LINES;

// Commands of the File menu.
inline constexpr int BROWSE_SAVE_COMMAND = 21001;
inline constexpr int BROWSE_PRINT_COMMAND = 21002;
inline constexpr int BROWSE_EXIT_COMMAND = 21003;

// Height of the window in screen cells.
inline constexpr int BROWSE_HEIGHT_CELLS = 14;

// Width of the window in screen cells for record length L on a screen of
// the given cell columns.
int browse_width_cells(int screen_columns, int record_length);

class BROWSE_WINDOW : public QMainWindow {
  Q_OBJECT

 public:
  // Opens the file for the window and, separately, for its line area.
  BROWSE_WINDOW(const std::string& file_name, int record_length, const QString& title, QWidget* parent = nullptr);
  ~BROWSE_WINDOW() override;

  BROWSE_FILE& file() { return file_; }
  BROWSE_LINES& lines() { return *lines_; }
  int record_count() const { return file_.record_count(); }
  int record_length() const { return file_.record_length(); }
  bool closing() const { return closing_; }

  // Acts on one command; menu items post theirs to the window's queue as
  // command events.
  void command(int code);

  friend void RunBrowse(BROWSE_WINDOW& window);

 protected:
  bool event(QEvent* event) override;  // command events of the menu
  void closeEvent(QCloseEvent* event) override;

 private:
  void add_menu_item(QMenu* menu, const char* name, const char* text, int code);
  void leave();

  BROWSE_FILE file_;
  BROWSE_LINES* lines_;
  bool closing_ = false;
  QEventLoop* loop_ = nullptr;
};

// Runs the window modally until Exit or its close button; then hides it and
// closes the window's file. The caller destroys the window afterwards.
void RunBrowse(BROWSE_WINDOW& window);

}  // namespace tarn
