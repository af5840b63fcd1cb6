#include "shell/program.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "browse/browse_save.h"
#include "core/connections.h"
#include "core/message_box.h"
#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/run_files.h"
#include "kit/data_file.h"
#include "kit/help_window.h"
#include "kit/message_box_dialog.h"
#include "kit/teardown.h"
#include "shell/file_window.h"
#include "shell/instance_lock.h"
#include "shell/main_window.h"
#include "shell/network_path.h"
#include "shell/start_screen.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

void close_file(std::FILE*& file) {
  if (file) std::fclose(file);
  file = nullptr;
}

}  // namespace

TarnProgram::TarnProgram(RunWindows& run_windows) : run_windows_(run_windows) {}

// Boxes appear on screen, unless TARN_MESSAGE_BOXES=console asks for them on
// stderr (unattended runs answer each with its first button).
void TarnProgram::buildWindowLayer(const QString& start_directory) {
  if (qEnvironmentVariable("TARN_MESSAGE_BOXES") == QLatin1String("console"))
    install_presenter(nullptr);
  else
    install_qt_presenter();
  install_kit_teardown();
  open_data_file(start_directory);
  if (data_file_has(QStringLiteral("icons/tarn.svg")))
    QApplication::setWindowIcon(QIcon(data_file_resource(QStringLiteral("icons/tarn.svg"))));
  install_f1_help();
  // The browse viewer's Save command asks for its name in the file window.
  set_save_path_chooser([](const std::string& title, const std::string& proposed) {
    FILE_WINDOW window(FILE_NAME_ONLY, QString::fromStdString(title), QString::fromStdString(proposed));
    return window.run().path;
  });
}

int TarnProgram::run(const QStringList& arguments) {
  // A second start asks the running instance to show its window, and ends.
  InstanceLock lock;
  if (!lock.acquire()) {
    QString error;
    if (!InstanceLock::askToRaise(error))
      std::fprintf(stderr, "wtarn: TARN is already running but could not be asked to show its window (%s)\n",
                   error.toLocal8Bit().constData());
    return 0;
  }
  add_teardown_step([&lock] { lock.release(); });

  start_free_memory_ = free_memory_bytes();
  std::error_code error;
  const fs::path start_directory = fs::current_path(error);
  buildWindowLayer(QString::fromStdString(start_directory.string()));

  NET_SETUP setup;
  if (!arguments.isEmpty()) {
    std::string path = arguments.join(QLatin1Char(' ')).toStdString();
    ResolveNetworkPath(start_directory.string(), path, setup);
  }
  setup_defaults(setup);

  {
    START_SCREEN start;
    start.run();
  }
  {
    MAIN_WINDOW main_window(setup, run_windows_, start_free_memory_);
    main_window.run();
  }

  shutDown(setup);
  fs::current_path(start_directory, error);
  kit_teardown();  // runs the steps (the lock is released) and forgets them
  return 0;
}

void TarnProgram::shutDown(NET_SETUP& setup) {
  close_file(setup.network_file);
  close_file(setup.error_history_file);  // the history has no name to remove
  remove_run_temporaries(".");
}

void remove_run_temporaries(const std::string& folder) {
  for (const char* name : {BROWSE_TEMP_FILE, TEMP_CONNECTION_FILE})
    remove_fixed_name_file((fs::path(folder) / name).string());
}

}  // namespace tarn
