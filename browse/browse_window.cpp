/*
 * Shows a browse file in a modal window and carries out its File menu. A chosen item goes through
 * ActionFunction and comes back to the window as a CommandEvent, which event() passes to
 * command(). RunBrowse blocks in a local event loop; Exit and the close button both end it through
 * leave(), after which the window is hidden and its file closed.
 */
#include "browse/browse_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>

#include "browse/browse_lines.h"
#include "browse/browse_print.h"
#include "browse/browse_save.h"
#include "kit/cells.h"
#include "kit/command.h"
#include "kit/window_size.h"

namespace tarn {

int browse_width_cells(int screen_columns, int record_length) {
  // A record narrower than the screen gets the width halfway between the two: 80 columns and
  // length 40 give 60 cells. From 80 upwards the result stays at 79, one short of the screen.
  if (record_length < screen_columns) return (screen_columns + record_length) / 2;
  return screen_columns - 1;
}

BROWSE_WINDOW::BROWSE_WINDOW(const std::string& file_name, int record_length, const QString& title, QWidget* parent)
    : QMainWindow(parent), file_(file_name, record_length), lines_(new BROWSE_LINES(file_name, record_length, this)) {
  setObjectName("BROWSE_WINDOW");
  setWindowTitle(title);

  QMenu* menu = menuBar()->addMenu("&File");
  menu->setObjectName("PD_BROWSE_FILE");
  add_menu_item(menu, "PD_BROWSE_SAVE", " &Save...", BROWSE_SAVE_COMMAND);
  add_menu_item(menu, "PD_BROWSE_PRINT", " &Print", BROWSE_PRINT_COMMAND);
  menu->addSeparator();
  add_menu_item(menu, "PD_BROWSE_EXIT", " E&xit", BROWSE_EXIT_COMMAND);

  setCentralWidget(lines_);
  lines_->setFocus();

  // Measured in cells of the fixed font the lines are drawn in.
  keep_minimum_size(this);
  CellSize cell = cell_size(lines_->font());
  QScreen* screen = QGuiApplication::primaryScreen();
  // Pixels become whole cells by integer division; without a screen, 640 pixels and a cell 8 wide
  // give 80 columns.
  int columns = (screen ? screen->geometry().width() : 640) / cell.width;
  resize(browse_width_cells(columns, record_length) * cell.width, BROWSE_HEIGHT_CELLS * cell.height);
  CenterWindow(this);
}

BROWSE_WINDOW::~BROWSE_WINDOW() = default;

void BROWSE_WINDOW::add_menu_item(QMenu* menu, const char* name, const char* text, int code) {
  QAction* action = menu->addAction(text);
  action->setObjectName(name);
  action->setProperty(COMMAND_PROPERTY, code);
  connect(action, &QAction::triggered, this, [this, action] { ActionFunction(action, this, ObjectNotice::SELECTED); });
}

bool BROWSE_WINDOW::event(QEvent* event) {
  if (event->type() == CommandEvent::eventType()) {
    command(static_cast<CommandEvent*>(event)->command());
    return true;
  }
  return QMainWindow::event(event);
}

void BROWSE_WINDOW::command(int code) {
  switch (code) {
    case BROWSE_SAVE_COMMAND: SaveBrowse(file_); break;
    case BROWSE_PRINT_COMMAND: PrintBrowse(*this); break;
    case BROWSE_EXIT_COMMAND: leave(); break;
    default: break;
  }
}

void BROWSE_WINDOW::leave() {
  closing_ = true;
  // The loop exists only while RunBrowse is running, so the pointer is null before and after.
  if (loop_) loop_->quit();
}

// The close button leaves the run like Exit; the window itself stays for
// its caller to destroy.
void BROWSE_WINDOW::closeEvent(QCloseEvent* event) {
  if (loop_) {
    // Ignoring the event keeps Qt from closing the window itself; RunBrowse hides it once the loop
    // has returned.
    event->ignore();
    leave();
    return;
  }
  QMainWindow::closeEvent(event);
}

void RunBrowse(BROWSE_WINDOW& window) {
  window.closing_ = false;
  window.setWindowModality(Qt::ApplicationModal);
  window.show();
  window.raise();
  window.activateWindow();
  window.lines().setFocus();
  QEventLoop loop;
  window.loop_ = &loop;
  loop.exec();
  // The loop lives on this stack frame, so the pointer must be cleared before returning or a later
  // close would call into a dead object.
  window.loop_ = nullptr;
  window.hide();
  window.file_.close();
}

}  // namespace tarn
