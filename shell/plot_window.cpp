/*
 * Shows one plot in a modal window and saves it as a picture on request. ShowPlot keeps the window
 * on the stack and returns after its loop has ended, so the borrowed data has to live only as long
 * as that call. Saving takes the graph's current view, so zoom and legend place carry over into
 * the picture.
 */
#include "shell/plot_window.h"

#include <QAction>
#include <QKeySequence>
#include <QLayout>
#include <QString>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "core/message_box.h"
#include "kit/cells.h"
#include "kit/command.h"
#include "plot/graph_draw.h"
#include "plot/graph_palette.h"
#include "plot/wo_graphic.h"
#include "shell/file_window.h"

namespace tarn {

namespace {

// Pictures of a window too small to show a plot still get a usable size.
constexpr QSize kSmallestPicture(320, 240);

bool is_svg(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The cast matters because tolower is undefined for negative char values, which bytes outside
  // ASCII can be; "Plot.SVG" compares as ".svg".
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".svg";
}

}  // namespace

std::string picture_path(const std::string& chosen) {
  std::filesystem::path path(chosen);
  // "plot" becomes "plot.png" and "plot.svg" stays; a path ending in a slash has no file name and
  // is left alone.
  if (!path.filename().empty() && !path.has_extension()) path += ".png";
  return path.string();
}

bool save_plot_picture(const PLOT_DATA& data, const GRAPH_VIEW& view, QSize size, const std::string& path) {
  const QString file = QString::fromStdString(path);
  return is_svg(path) ? save_graph_svg(data, file, size, view) : save_graph_png(data, file, size, view);
}

PLOT_WIN::PLOT_WIN(const PLOT_DATA& data) : KitWindow(QStringLiteral("PLOT_WIN")), data_(data) {
  QLayout* area = child<QLayout>(QStringLiteral("PLOT_AREA"));
  // widget() is the Qt parent and destroys the graph; graph_ does not own it.
  graph_ = new WO_GRAPHIC(data_, kGraphPalette, widget());
  graph_->setObjectName(QStringLiteral("PLOT_GRAPH"));
  area->addWidget(graph_);
  setTitle(QString::fromStdString(data_.title));

  // Ctrl+S comes from the data file; F4 saves too.
  QAction* save = child<QAction>(QStringLiteral("PD_PLOT_SAVE"));
  // The new key is appended to the existing list, because setShortcuts replaces whatever was
  // there.
  QList<QKeySequence> keys = save->shortcuts();
  keys.append(QKeySequence(Qt::Key_F4));
  save->setShortcuts(keys);
  save->setShortcutContext(Qt::WindowShortcut);

  on(PLOT_SAVE_PICTURE, &PLOT_WIN::savePicture);
  on(PLOT_CLOSE, &PLOT_WIN::close);
  setCloseCommand(PLOT_CLOSE);
  watchKeys(graph_);
  CenterWindow(widget());
}

void PLOT_WIN::run() {
  widget()->setWindowModality(Qt::ApplicationModal);
  graph_->setFocus();
  runLoop();
  widget()->hide();
}

void PLOT_WIN::close() { setDone(); }

bool PLOT_WIN::keyPressed(QObject*, int key) {
  // Escape closes the window only while the zoom is idle; in any other state false leaves the key
  // unhandled here.
  if (key != Qt::Key_Escape || graph_->zoom_state() != WO_GRAPHIC::ZoomState::idle) return false;
  post_command(widget(), PLOT_CLOSE);
  return true;
}

void PLOT_WIN::savePicture() {
  // The file selection follows the user through the directories; the run
  // relies on its working directory, so it is restored afterwards.
  std::error_code error;
  const std::filesystem::path working_directory = std::filesystem::current_path(error);
  FileChoice choice;
  {
    FILE_WINDOW selection(FILE_NAME_ONLY, QStringLiteral("Save Plot Picture"), QStringLiteral("plot.png"));
    choice = selection.run();
  }
  // Done before the test for an empty path, so a cancelled save is covered too. If the directory
  // could not be read above, there is nothing to go back to.
  if (!error) std::filesystem::current_path(working_directory, error);
  widget()->raise();
  widget()->activateWindow();
  if (choice.path.empty()) return;

  const std::string path = picture_path(choice.path);
  // Each dimension is raised on its own: a 200 by 500 graph is saved as 320 by 500.
  const QSize size = graph_->size().expandedTo(kSmallestPicture);
  if (!save_plot_picture(data_, graph_->view(), size, path))
    error_box("Error Saving Plot Picture!\r\n%s", path.c_str());
}

void ShowPlot(const PLOT_DATA& data) {
  PLOT_WIN window(data);
  window.run();
}

}  // namespace tarn
