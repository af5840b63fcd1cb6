/*
 * Finds the binary resource bundle, registers it with Qt's resource system and serves its layouts,
 * pages and icon as paths below ":/tarn/". registered_path is the shared state: open_data_file_at
 * sets it, close_data_file clears it, and the readers take an empty value to mean that no bundle
 * is open. A bundle therefore has to be open before load_window is called.
 */
#include "kit/data_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QResource>
#include <QUiLoader>
#include <QWidget>

#include "core/message_box.h"

namespace tarn {

namespace {

QString registered_path;

// An unset variable gives an empty list. Empty entries are dropped because QDir would read an
// empty name as the current directory.
QStringList path_list(const char* variable) {
  const QString value = qEnvironmentVariable(variable);
  QStringList directories;
  for (const QString& entry : value.split(QDir::listSeparator(), Qt::SkipEmptyParts)) directories << entry;
  return directories;
}

}  // namespace

QStringList data_file_search_path(const QString& start_directory) {
  QStringList directories;
  directories << (start_directory.isEmpty() ? QDir::currentPath() : start_directory);
  directories << path_list("ZINC_PATH") << path_list("PATH");
  const QString executable_dir = QCoreApplication::applicationDirPath();
  if (!executable_dir.isEmpty()) {
    directories << executable_dir;
    directories << QDir(executable_dir).filePath(QStringLiteral(TARN_RELATIVE_DATA_DIR));
  }
  directories << QStringLiteral(TARN_INSTALLED_DATA_DIR);
  return directories;
}

// The old bundle goes first, so a failed open leaves none in use. The windows check below depends
// on this too: the old bundle's ":/tarn/windows" would otherwise satisfy it for the new file.
bool open_data_file_at(const QString& path) {
  close_data_file();
  QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) return false;
  // Unregistering has to name the same file again, and an absolute path still does so after the
  // current directory changes.
  const QString absolute = info.absoluteFilePath();
  if (!QResource::registerResource(absolute)) return false;
  // A bundle that registers but holds no windows is not our data file.
  if (!QFileInfo(QStringLiteral(":/tarn/windows")).isDir()) {
    QResource::unregisterResource(absolute);
    return false;
  }
  registered_path = absolute;
  return true;
}

bool open_data_file(const QString& start_directory) {
  for (const QString& directory : data_file_search_path(start_directory))
    if (open_data_file_at(QDir(directory).filePath(QString::fromLatin1(DATA_FILE_NAME)))) return true;
  return false;
}

QString data_file_path() { return registered_path; }

void close_data_file() {
  if (registered_path.isEmpty()) return;
  QResource::unregisterResource(registered_path);
  registered_path.clear();
}

QString data_file_resource(const QString& relative_path) { return QStringLiteral(":/tarn/") + relative_path; }

bool data_file_has(const QString& relative_path) {
  return !registered_path.isEmpty() && QFileInfo(data_file_resource(relative_path)).isFile();
}

QString data_file_text(const QString& relative_path) {
  if (registered_path.isEmpty()) return QString();
  QFile file(data_file_resource(relative_path));
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

QWidget* load_window(const QString& name) {
  QFile file(data_file_resource(QStringLiteral("windows/") + name + QStringLiteral(".ui")));
  if (registered_path.isEmpty() || !file.open(QIODevice::ReadOnly)) FatalError(SETUP_UNREADABLE);
  QUiLoader loader;
  // Loaded without a parent, so the caller owns the window; KitWindow keeps it in a unique_ptr.
  QWidget* window = loader.load(&file, nullptr);
  if (!window) FatalError(SETUP_UNREADABLE);
  if (window->objectName() != name) {
    delete window;
    FatalError(SETUP_UNREADABLE);
  }
  window->setWindowIcon(QIcon(data_file_resource(QStringLiteral("icons/tarn.svg"))));
  return window;
}

}  // namespace tarn
