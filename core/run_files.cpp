#include "core/run_files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarn {

namespace {

std::string system_reason() { return std::strerror(errno); }

void set_why(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// The fd of a file with no name in dir: O_TMPFILE where the file system has
// it, else a fresh name that is taken away again at once.
int unnamed_file(const std::string& dir) {
  const std::string folder = dir.empty() ? std::string(".") : dir;
#ifdef O_TMPFILE
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
#endif
  std::string name = folder + "/.tarn-history-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// Refuses what must not be written at a fixed name: a link (never followed),
// anything but a plain file, a file with another name as well, or one of
// another user.
bool foreign(const struct stat& status, const std::string& name, std::string* why) {
  if (S_ISLNK(status.st_mode)) {
    set_why(why, name + " is a symbolic link - TARN does not write through it");
    return true;
  }
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != ::geteuid()) {
    set_why(why, name + " is not a plain file of this user - TARN leaves it alone");
    return true;
  }
  return false;
}

// Opens name for writing without following a link; the caller empties it.
int open_fixed_name(const std::string& name, int flags, std::string* why) {
  const int fd = ::open(name.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    set_why(why, errno == ELOOP ? name + " is a symbolic link - TARN does not write through it" : system_reason());
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || foreign(status, name, why)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::FILE* create_run_history(const std::string& dir, std::string* why) {
  const int fd = unnamed_file(dir);
  if (fd < 0) {
    set_why(why, system_reason());
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "w+b");
  if (!file) {
    set_why(why, system_reason());
    ::close(fd);
  }
  return file;
}

bool restart_run_history(std::FILE* history, std::string* why) {
  if (!history) return false;
  std::clearerr(history);
  if (std::fflush(history) != 0 || ::ftruncate(::fileno(history), 0) != 0 || std::fseek(history, 0, SEEK_SET) != 0) {
    set_why(why, system_reason());
    return false;
  }
  return true;
}

std::FILE* reopen_for_reading(std::FILE* file) {
  if (!file) return nullptr;
  std::fflush(file);
  // The descriptor's own entry reaches the file even when it has no name.
  if (std::FILE* reopened = std::fopen(("/proc/self/fd/" + std::to_string(::fileno(file))).c_str(), "rb"))
    return reopened;
  // Without /proc: a copy read through the descriptor itself.
  std::FILE* copy = std::tmpfile();
  if (!copy) return nullptr;
  char buffer[65536];
  off_t offset = 0;
  for (ssize_t got; (got = ::pread(::fileno(file), buffer, sizeof buffer, offset)) > 0; offset += got)
    if (std::fwrite(buffer, 1, static_cast<std::size_t>(got), copy) != static_cast<std::size_t>(got)) break;
  std::rewind(copy);
  return copy;
}

std::FILE* create_fixed_name_file(const std::string& name, std::string* why) {
  const int fd = open_fixed_name(name, O_WRONLY, why);
  if (fd < 0) return nullptr;
  if (::ftruncate(fd, 0) != 0) {
    set_why(why, "Cannot empty " + name + ": " + system_reason());
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    set_why(why, "Cannot open " + name + ": " + system_reason());
    ::close(fd);
  }
  return file;
}

bool fixed_name_refused(const std::string& name, std::string* why) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) != 0) return false;
  return foreign(status, name, why);
}

void remove_fixed_name_file(const std::string& name) {
  struct stat status {};
  if (::lstat(name.c_str(), &status) == 0 && !foreign(status, name, nullptr)) ::unlink(name.c_str());
}

void remove_fixed_name_files_now(const char* const* names, int count) noexcept {
  const int saved_errno = errno;
  for (int i = 0; i < count; ++i) {
    struct stat status {};
    if (::lstat(names[i], &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1 &&
        status.st_uid == ::geteuid())
      ::unlink(names[i]);
  }
  errno = saved_errno;
}

std::FILE* open_fixed_name_file(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) ::close(fd);
  return file;
}

bool AutoSaveHold::take(const std::string& path, std::string* why) {
  release(false);
  const int fd = open_fixed_name(path, O_RDWR | O_APPEND, why);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      set_why(why, AUTOSAVE_IN_USE);
    else
      set_why(why, "Cannot lock " + path + ": " + system_reason());
    ::close(fd);
    return false;
  }
  // A run starts with an empty auto-save file: earlier blocks are of
  // another run.
  if (::ftruncate(fd, 0) != 0) {
    set_why(why, "Cannot empty " + path + ": " + system_reason());
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

std::FILE* AutoSaveHold::append_handle() const {
  if (fd_ < 0) return nullptr;
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return nullptr;
  std::FILE* file = ::fdopen(copy, "ab");
  if (!file) ::close(copy);
  return file;
}

long AutoSaveHold::length() const {
  struct stat status {};
  return fd_ >= 0 && ::fstat(fd_, &status) == 0 ? static_cast<long>(status.st_size) : -1;
}

bool AutoSaveHold::cut_to(long length) const { return fd_ >= 0 && length >= 0 && ::ftruncate(fd_, length) == 0; }

std::string AutoSaveHold::reading_path() const { return fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : path_; }

void AutoSaveHold::release(bool remove) {
  if (fd_ < 0) return;
  // Only this file goes, and only while the name still names it; an empty
  // one goes as well, it holds nothing worth keeping.
  struct stat held {};
  struct stat named {};
  if ((remove || length() == 0) && ::fstat(fd_, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
      held.st_dev == named.st_dev && held.st_ino == named.st_ino)
    ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace tarn
