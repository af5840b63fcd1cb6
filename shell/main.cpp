// WTARN: the windowed TARN program.
#include <QApplication>
#include <csignal>

#include "core/safe_save.h"
#include "shell/program.h"
#include "shell/program_run_windows.h"

int main(int argc, char** argv) {
  // Ended by a signal, the program removes the temporary files of the saves
  // it is writing: TERM, HUP and INT end it with 128 + the signal, a file
  // grown past the size limit and QUIT as they always do.
  tarn::remove_save_temporaries_on_signals({SIGTERM, SIGHUP, SIGINT}, tarn::SignalEnding::EXIT_STATUS);
  tarn::remove_save_temporaries_on_signals({SIGQUIT, SIGXFSZ}, tarn::SignalEnding::DEFAULT_ACTION);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("wtarn"));
  QApplication::setQuitOnLastWindowClosed(false);
  tarn::ProgramRunWindows run_windows;
  tarn::TarnProgram program(run_windows);
  return program.run(QCoreApplication::arguments().mid(1));
}
