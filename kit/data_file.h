// The window data file WTARNWIN.DAT: a binary resource bundle holding every
// window layout (Qt Designer .ui, one per window, the top-level object named
// as the window), the help pages and the icon.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tarn {

inline constexpr const char* DATA_FILE_NAME = "WTARNWIN.DAT";
inline constexpr const char* SETUP_UNREADABLE = "Error in TARN setup - Tarn sys file unreadable";

// The directories searched for the data file, in order: the start directory,
// the ZINC_PATH and PATH directories, the executable's directory and the
// installed data directory (relative to the executable, then absolute).
QStringList data_file_search_path(const QString& start_directory);

// Registers the first data file on the search path that reads as a resource
// bundle. Returns false when there is none; windows then fail to load.
bool open_data_file(const QString& start_directory);
// Registers the data file at path (replacing one opened before).
bool open_data_file_at(const QString& path);
// The path of the data file in use, empty when none is open.
QString data_file_path();
void close_data_file();

// Loads the window with the given object name. A window missing from the
// data file, or no data file at all, ends the program through FatalError.
QWidget* load_window(const QString& name);

// A resource inside the data file, e.g. "help/main_window.html".
QString data_file_resource(const QString& relative_path);  // ":/tarn/..."
bool data_file_has(const QString& relative_path);
QString data_file_text(const QString& relative_path);  // empty when missing

}  // namespace tarn
