/*
 * Asks for a file name and writes the browse listing there as CR LF text, through a temporary file
 * that takes the target's place only when complete. SaveBrowse gets the name from the installed
 * chooser, or from the file dialog when none is installed, and passes it to write_browse_text.
 * That creates the temporary, fills it record by record, forces it to disk and renames it over the
 * target.
 */
#include "browse/browse_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileDialog>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/message_box.h"

namespace tarn {

namespace {

std::string choose_with_file_dialog(const std::string& title, const std::string& proposed) {
  return QFileDialog::getSaveFileName(nullptr, QString::fromStdString(title), QString::fromStdString(proposed))
      .toStdString();
}

SavePathChooser& installed_chooser() {
  static SavePathChooser chooser;
  return chooser;
}

std::string choose_save_path() {
  SavePathChooser& chooser = installed_chooser();
  if (chooser) return chooser(SAVE_BROWSE_TITLE, SAVE_BROWSE_NAME);
  return choose_with_file_dialog(SAVE_BROWSE_TITLE, SAVE_BROWSE_NAME);
}

// Text is written as a text file of the program: every newline becomes CR LF.
bool write_text(std::FILE* out, const std::string& text) {
  for (char c : text) {
    // The stream is opened in binary mode, so the CR has to be added here: "ab\n" goes out as the
    // four bytes a, b, CR, LF.
    if (c == '\n' && std::fputc('\r', out) == EOF) return false;
    if (std::fputc(c, out) == EOF) return false;
  }
  return true;
}

// Creates a new file beside target for writing, with the permissions an
// existing target has (otherwise those of a newly created file).
int create_beside(const std::filesystem::path& target, std::filesystem::path& created) {
  struct stat existing;
  bool has_old = ::stat(target.c_str(), &existing) == 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    created = target;
    created += ".~" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
    // O_EXCL refuses a name that exists, so no other file is overwritten. EEXIST moves on to the
    // next number, browse.out.~4711_0 then browse.out.~4711_1; any other error gives up at once.
    int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (has_old && S_ISREG(existing.st_mode)) (void)::fchmod(fd, existing.st_mode & 07777);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

void set_save_path_chooser(SavePathChooser chooser) { installed_chooser() = std::move(chooser); }

bool write_browse_text(BROWSE_FILE& file, const std::filesystem::path& requested) {
  std::error_code error;
  std::filesystem::path target = requested;
  // Renaming onto a symbolic link would replace the link, so the file it points to becomes the
  // target. A dangling link fails in canonical.
  if (std::filesystem::is_symlink(target, error)) {
    target = std::filesystem::canonical(target, error);
    if (error) return false;
  }
  if (std::filesystem::is_directory(target, error)) return false;

  std::filesystem::path temporary;
  int fd = create_beside(target, temporary);
  if (fd < 0) return false;
  std::FILE* out = ::fdopen(fd, "wb");
  if (!out) {
    ::close(fd);
    std::filesystem::remove(temporary, error);
    return false;
  }
  bool written = true;
  for (int record = 0; written && record < file.record_count(); ++record)
    written = write_text(out, file.read_record(record) + "\n");
  // Each call stands before the && so that it runs even after an earlier failure; fclose must,
  // since it releases the stream and its descriptor.
  written = std::fflush(out) == 0 && written;
  written = ::fsync(::fileno(out)) == 0 && written;
  written = std::fclose(out) == 0 && written;
  if (written) {
    std::filesystem::rename(temporary, target, error);
    written = !error;
  }
  if (!written) std::filesystem::remove(temporary, error);
  return written;
}

void SaveBrowse(BROWSE_FILE& file) {
  std::error_code error;
  std::filesystem::path start = std::filesystem::current_path(error);
  std::string chosen = choose_save_path();
  // Written before the start directory is restored, so a relative name counts from wherever the
  // chooser left the current directory.
  if (!chosen.empty() && !write_browse_text(file, chosen)) error_box("%s", SAVE_BROWSE_FAILED);
  if (!start.empty()) std::filesystem::current_path(start, error);
}

}  // namespace tarn
