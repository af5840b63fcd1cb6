// Saving without loss: new content goes to a temporary file beside the
// target and replaces the target by a rename only when all of it was
// written and synced. Until then, and after any failure, the previous file
// stays exactly as it was. A target that is a device or a pipe is written
// directly (it holds no file to lose), and a failed write is reported.
#pragma once

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"

namespace tarn {

// The system's text for the error of the last failed call (errno): "No space
// left on device", "Read-only file system", ... Every report of a failed
// write names its reason with it.
std::string reason();

// Lexically the same path, or two names of one existing file.
bool same_file(const std::string& a, const std::string& b);

class SafeSave {
 public:
  explicit SafeSave(std::string target);
  ~SafeSave();  // an uncommitted save is abandoned
  SafeSave(const SafeSave&) = delete;
  SafeSave& operator=(const SafeSave&) = delete;

  // Creates the temporary file (binary, for writing) in the target's
  // directory; nullptr when it cannot, or when the target is a
  // write-protected file, with the reason in error().
  std::FILE* open();
  // Tells the save that the writer closed the file itself, as write_network
  // does with every file it is given.
  void writer_closed_file();
  // Flushes, syncs and closes the temporary file, then renames it over the
  // target. False on any failure: the temporary file is removed and the
  // target is left as it was.
  bool commit();
  // Closes and removes the temporary file; the target is left as it was.
  void abandon();

  const std::string& error() const { return error_; }
  // The file a commit replaces: the target, or the file a symbolic link names.
  const std::string& target() const { return target_; }

 private:
  bool fail(const std::string& what);
  void remove_temporary();

  std::string target_;
  std::string temporary_;
  int slot_ = -1;  // of the temporary in the list a signal handler removes
  std::FILE* file_ = nullptr;
  bool created_ = false;
  bool direct_ = false;  // the target is a device or pipe, written in place
  std::string error_;
};

// Writes target through write (which must leave the file open) without ever
// leaving a partly written target behind. False when the file could not be
// created, write returned false, or anything failed on the way; error (when
// given) then holds the reason and the old target is intact.
bool save_atomically(const std::string& target, const std::function<bool(std::FILE*)>& write,
                     std::string* error = nullptr);

// Saves the network (write_network) at path without loss, its data file names
// rewritten for the folder of path (see move_data_file_names). When path names the
// current network file, network_file is reopened ("r+b") on the new file
// afterwards; otherwise network_file is not touched. On failure the file at
// path and network_file are as they were.
bool save_network_file(NET_SETUP& setup, const NET_STORAGE& storage, const std::string& path,
                       std::string* error = nullptr);

// The temporaries of the saves this process has open are listed where a
// signal handler finds them: a save killed by a signal leaves none behind.
// Removes them now; async-signal-safe, for handlers that end the program.
// Saves that are still running fail afterwards.
void remove_save_temporaries_now() noexcept;

// How a signal that removed the save temporaries ends the process.
enum class SignalEnding {
  DEFAULT_ACTION,  // the signal again at its default action: the usual status
  EXIT_STATUS,     // _exit(128 + signal)
};

// Handlers for these signals that remove the save temporaries and end the
// process as asked. A signal the process ignores (nohup) stays ignored.
void remove_save_temporaries_on_signals(std::initializer_list<int> signal_numbers, SignalEnding ending);

// One more removal those handlers make before the process ends (the
// program's own temporary files); it must be async-signal-safe.
using SignalCleanup = void (*)() noexcept;
void also_on_signals(SignalCleanup cleanup);

}  // namespace tarn
