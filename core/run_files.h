// The files a run keeps for itself: its error history, the auto-save file it
// holds, and the temporary files of fixed names in the network's folder.
// Another process in the same folder (a second run, someone who plants a
// link at one of the names) can change none of what this run reads, writes
// or reports.
#pragma once

#include <cstdio>
#include <string>

namespace tarn {

// A new, empty file in dir (the current directory when empty) that has no
// name: only this run's handle reaches it, it goes away with the handle, and
// it lies on the folder's own file system. Opened for reading and writing;
// nothing (and why) when it cannot be created.
std::FILE* create_run_history(const std::string& dir, std::string* why = nullptr);

// Empties the run's history for a new run; false (and why) on failure.
bool restart_run_history(std::FILE* history, std::string* why = nullptr);

// A handle of its own that reads the file behind an open handle from its
// start, whatever that handle's mode and position; nothing when it cannot.
std::FILE* reopen_for_reading(std::FILE* file);

// A file of a fixed name (in the current directory unless the name has a
// folder) opened for writing from empty, only when it is a plain file of
// this user with no other name, or is new; a symbolic link or another file
// planted at the name is refused, never followed or emptied (why says so).
std::FILE* create_fixed_name_file(const std::string& name, std::string* why = nullptr);

// Whether what lies at a fixed name now must be left alone (a link, a
// folder, a file with a second name or of another user; why says which).
// Nothing at the name is no reason.
bool fixed_name_refused(const std::string& name, std::string* why = nullptr);

// Removes a temporary file of a fixed name when it is a plain file of this
// user; anything else at the name is not ours to remove.
void remove_fixed_name_file(const std::string& name);

// remove_fixed_name_file for names in the current folder, for a signal
// handler: async-signal-safe (lstat and unlink only).
void remove_fixed_name_files_now(const char* const* names, int count) noexcept;

// The same file opened for reading; a link at the name is not followed.
std::FILE* open_fixed_name_file(const std::string& name);

// The auto-save file "autosave.trn" of a training run: created or emptied at
// the start and held, under an exclusive lock, until the run ends. A second
// run in the same folder cannot take it and leaves it alone.
class AutoSaveHold {
 public:
  AutoSaveHold() = default;
  ~AutoSaveHold() { release(false); }
  AutoSaveHold(const AutoSaveHold&) = delete;
  AutoSaveHold& operator=(const AutoSaveHold&) = delete;

  // Takes the file at path: false (and why) when another run holds it, when a
  // link or a foreign file lies at the name, or when it cannot be created.
  bool take(const std::string& path, std::string* why = nullptr);
  bool held() const { return fd_ >= 0; }
  // A handle for appending one block (the caller closes it), and the
  // length of the file, where the next block starts.
  std::FILE* append_handle() const;
  long length() const;
  // Cuts the file back to length (after a block that was not written whole).
  bool cut_to(long length) const;
  // The path that reads this very file (for the auto-save selection).
  std::string reading_path() const;
  // Lets the file go; with remove, deletes it first when the name still
  // names it.
  void release(bool remove);

 private:
  int fd_ = -1;
  std::string path_;
};

// Shown when another run in the same folder holds the auto-save file.
inline constexpr const char* AUTOSAVE_IN_USE =
    "Another training run is using autosave.trn in this folder -\r\nthis run makes no auto-saves!";

}  // namespace tarn
