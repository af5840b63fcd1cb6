#include "core/safe_save.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/network_writer.h"

namespace tarn {

namespace {

namespace fs = std::filesystem;

constexpr int CREATE_ATTEMPTS = 100;

// Saving through a symbolic link replaces the file it names, not the link.
std::string resolve_link(const std::string& target) {
  std::error_code error;
  if (!fs::is_symlink(target, error)) return target;
  fs::path resolved = fs::canonical(target, error);
  return error ? target : resolved.string();
}

std::string directory_of(const std::string& path) {
  fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

// A new file beside path that no other process uses; -1 when none can be made.
int create_unique(const std::string& path, std::string& created) {
  const fs::path target(path);
  std::string hidden_name = ".";
  hidden_name += target.filename().string();
  hidden_name += ".save";
  const std::string stem = (target.parent_path() / hidden_name).string();
  static unsigned counter = 0;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    created = stem + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The new file takes over the permissions and owner of the one it replaces.
void copy_attributes(int fd, const std::string& target) {
  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode)) return;
  (void)::fchmod(fd, old_file.st_mode & 07777);
  if (::geteuid() == 0) (void)::fchown(fd, old_file.st_uid, old_file.st_gid);
}

bool sync_path(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

// Why an existing file may not be replaced, if it may not: a file the user
// protected stays protected (replacing it by a rename would need only the
// directory's permission), and one on a read-only file system says so.
std::optional<std::string> why_not_writable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  errno = 0;
  if ((info.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0) return std::nullopt;
  if (errno == EROFS) return "Cannot write " + path + ": " + reason();
  return path + " is write-protected";
}

// A device, pipe or socket: replacing it by a rename would put a plain file in
// its place (as root, even /dev/full or /dev/null), so it is written directly.
bool is_special_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

// Lexically the same path, or two names of one existing file.
bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

}  // namespace

std::string reason() { return std::strerror(errno); }

SafeSave::SafeSave(std::string target) : target_(resolve_link(target)) {}

SafeSave::~SafeSave() { abandon(); }

std::FILE* SafeSave::open() {
  if (created_) return file_;
  if (target_.empty()) {
    fail("No file name to save to");
    return nullptr;
  }
  if (std::optional<std::string> refused = why_not_writable(target_)) {
    fail(*refused);
    return nullptr;
  }
  if (is_special_file(target_)) {
    direct_ = true;
    int fd = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    file_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file_) {
      fail("Cannot write " + target_ + ": " + reason());
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
    created_ = true;
    return file_;
  }
  int fd = create_unique(target_, temporary_);
  if (fd < 0) {
    fail("Cannot create a file beside " + target_ + ": " + reason());
    return nullptr;
  }
  created_ = true;
  copy_attributes(fd, target_);
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    fail("Cannot write " + temporary_ + ": " + reason());
    ::close(fd);
    remove_temporary();
    return nullptr;
  }
  return file_;
}

void SafeSave::writer_closed_file() { file_ = nullptr; }

bool SafeSave::commit() {
  if (!created_) {
    if (error_.empty()) error_ = "Nothing was written for " + target_;
    return false;
  }
  if (direct_) {
    created_ = false;
    // A writer that closed the file itself has reported its own errors.
    if (!file_) return true;
    const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    const int write_error = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written) errno = write_error;
    if (!written || !closed) return fail("Cannot write " + target_ + ": " + reason());
    return true;
  }
  if (file_) {
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_) && ::fsync(::fileno(file_)) == 0;
    const int flush_error = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed) errno = flush_error;
    if (!flushed || !closed) return fail("Cannot write " + target_ + ": " + reason());
  } else if (!sync_path(temporary_, O_RDONLY)) {
    // The writer closed the file; the data reach the disk through a new handle.
    return fail("Cannot write " + target_ + ": " + reason());
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0)
    return fail("Cannot replace " + target_ + ": " + reason());
  created_ = false;
  // Makes the rename itself durable; not every file system can sync a
  // directory, and the new content is in place either way.
  (void)sync_path(directory_of(target_), O_RDONLY | O_DIRECTORY);
  return true;
}

void SafeSave::abandon() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  remove_temporary();
}

bool SafeSave::fail(const std::string& what) {
  error_ = what;
  abandon();
  return false;
}

void SafeSave::remove_temporary() {
  if (created_ && !direct_) ::unlink(temporary_.c_str());
  created_ = false;
}

bool save_atomically(const std::string& target, const std::function<bool(std::FILE*)>& write,
                     std::string* error) {
  SafeSave save(target);
  std::FILE* file = save.open();
  bool saved = file != nullptr;
  errno = 0;
  if (saved && !write(file)) {
    // The writer's failed call set errno; a writer that refused for a reason
    // of its own did not.
    const int write_error = errno;
    save.abandon();
    errno = write_error;
    if (error) *error = "Cannot write " + save.target() + (write_error != 0 ? ": " + reason() : std::string());
    return false;
  }
  saved = saved && save.commit();
  if (!saved && error) *error = save.error();
  return saved;
}

bool save_network_file(NET_SETUP& setup, const NET_STORAGE& storage, const std::string& path,
                       std::string* error) {
  SafeSave save(path);
  std::FILE* file = save.open();
  if (!file) {
    if (error) *error = save.error();
    return false;
  }
  // Relative data file names must still name the same files when the
  // network is opened from the folder it is saved into; the record keeps
  // the names of its own folder.
  const std::string input_file = setup.input_file;
  const std::string target_file = setup.target_file;
  move_data_file_names(setup, fs::absolute(fs::path(path)).parent_path().string());
  // write_network closes every file it is given.
  errno = 0;
  const bool written = write_network(file, setup, storage);
  const int write_error = errno;
  setup.input_file = input_file;
  setup.target_file = target_file;
  save.writer_closed_file();
  if (!written) {
    save.abandon();
    errno = write_error;
    if (error) *error = "Cannot write " + save.target() + (write_error != 0 ? ": " + reason() : std::string());
    return false;
  }
  if (!save.commit()) {
    if (error) *error = save.error();
    return false;
  }
  if (!same_file(path, setup.network_path)) return true;
  // The open handle still reads the replaced file; the new one takes its place.
  std::FILE* reopened = std::fopen(setup.network_path.c_str(), "r+b");
  if (!reopened) {
    if (error) *error = "Saved " + path + ", but cannot open it again: " + reason();
    return false;
  }
  if (setup.network_file) std::fclose(setup.network_file);
  setup.network_file = reopened;
  return true;
}

}  // namespace tarn
