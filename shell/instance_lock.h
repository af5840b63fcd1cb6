// One TARN per user: a lock file in the user's runtime directory (or in
// TARN_LOCK_DIR when that is set), and beside it a local socket on which the
// running instance hears a later start and brings its window to the front.
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

class QLocalServer;
class QWidget;

namespace tarn {

class InstanceLock {
 public:
  InstanceLock();
  ~InstanceLock();
  // False when another instance holds the lock. Once it is held, the
  // instance listens for later starts and raises its window for each.
  bool acquire();
  void release();
  static QString lockPath();
  static QString socketPath();

  // Asks the instance that holds the lock to raise its window; false (with
  // the reason in error) when it could not be reached.
  static bool askToRaise(QString& error);

 private:
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

// Brings the window the user works in to the front and activates it: the
// open modal window, else the main window, else the program's visible
// window; a minimized one is restored. Returns it, or nullptr.
QWidget* raise_program_window();

}  // namespace tarn
