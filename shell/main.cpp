// WTARN: the windowed TARN program.
#include <QApplication>

#include "shell/program.h"
#include "shell/program_run_windows.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("wtarn"));
  QApplication::setQuitOnLastWindowClosed(false);
  tarn::ProgramRunWindows run_windows;
  tarn::TarnProgram program(run_windows);
  return program.run(QCoreApplication::arguments().mid(1));
}
