// WTARN: the windowed TARN program.
#include <QApplication>
#include <csignal>

#include "core/connections.h"
#include "core/run_files.h"
#include "core/safe_save.h"
#include "shell/program.h"
#include "shell/program_run_windows.h"

namespace {

// The run's temporary files in the network's folder, as the shut-down
// removes them.
void remove_run_temporaries_now() noexcept {
  static const char* const names[] = {tarn::BROWSE_TEMP_FILE, tarn::TEMP_CONNECTION_FILE};
  tarn::remove_fixed_name_files_now(names, 2);
}

}  // namespace

int main(int argc, char** argv) {
  // Ended by a signal, the program removes the temporary files of the saves
  // it is writing and its own: TERM, HUP and INT end it with 128 + the
  // signal, a file grown past the size limit and QUIT as they always do.
  tarn::also_on_signals(remove_run_temporaries_now);
  tarn::remove_save_temporaries_on_signals({SIGTERM, SIGHUP, SIGINT}, tarn::SignalEnding::EXIT_STATUS);
  tarn::remove_save_temporaries_on_signals({SIGQUIT, SIGXFSZ}, tarn::SignalEnding::DEFAULT_ACTION);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("wtarn"));
  QApplication::setQuitOnLastWindowClosed(false);
  tarn::ProgramRunWindows run_windows;
  tarn::TarnProgram program(run_windows);
  return program.run(QCoreApplication::arguments().mid(1));
}
