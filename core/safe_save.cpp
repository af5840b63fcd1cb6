#include "core/safe_save.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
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

// The temporaries of the saves now open, where a signal handler can remove
// them with unlink alone. A save lists its temporary before creating it and
// takes it off the list after the rename or removal; a slot is only ever
// freed by the save that holds it. A save that finds the list full (or its
// path too long) goes on unlisted.
constexpr int TEMPORARY_SLOTS = 32;
constexpr std::size_t TEMPORARY_PATH_SIZE = 4096;

enum SlotState : int {
  SLOT_FREE,
  SLOT_FILLING,  // the path is being written; the handler passes it by
  SLOT_LISTED,
  SLOT_REMOVING,  // the handler is removing the file
  SLOT_REMOVED,   // the handler removed it; the save frees the slot
};

struct TemporarySlot {
  std::atomic<int> state{SLOT_FREE};
  char path[TEMPORARY_PATH_SIZE];
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

TemporarySlot temporary_slots[TEMPORARY_SLOTS];

// Lists path, made absolute (the program may change its directory while it
// saves); the slot, or -1 when it is not listed.
int list_temporary(const std::string& path) {
  std::error_code error;
  const std::string absolute = fs::absolute(fs::path(path), error).string();
  if (error || absolute.size() >= TEMPORARY_PATH_SIZE) return -1;
  for (int slot = 0; slot < TEMPORARY_SLOTS; ++slot) {
    int expected = SLOT_FREE;
    if (!temporary_slots[slot].state.compare_exchange_strong(expected, SLOT_FILLING)) continue;
    std::memcpy(temporary_slots[slot].path, absolute.c_str(), absolute.size() + 1);
    temporary_slots[slot].state.store(SLOT_LISTED);
    return slot;
  }
  return -1;
}

void unlist_temporary(int& slot) {
  if (slot < 0) return;
  std::atomic<int>& state = temporary_slots[slot].state;
  for (;;) {
    int expected = state.load();
    // A handler on another thread is removing the file; the process ends.
    if (expected == SLOT_REMOVING) {
      sched_yield();
      continue;
    }
    if (state.compare_exchange_weak(expected, SLOT_FREE)) break;
  }
  slot = -1;
}

// What a signal does once the temporaries are gone, by signal number.
volatile std::sig_atomic_t signal_endings[NSIG];
// More files of the program's own that such a signal removes.
std::atomic<SignalCleanup> extra_cleanup{nullptr};

extern "C" void remove_save_temporaries_and_end(int signal_number) {
  remove_save_temporaries_now();
  if (const SignalCleanup cleanup = extra_cleanup.load()) cleanup();
  if (signal_endings[signal_number] == static_cast<int>(SignalEnding::EXIT_STATUS)) _exit(128 + signal_number);
  // The same signal again at its default action, taken as soon as it is
  // unblocked: the process ends with the status that signal gives.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &pending, nullptr);
  _exit(128 + signal_number);  // a signal whose default action is to go on
}

// The file name of a temporary of target beside it: ".NAME.save".
std::string temporary_prefix(const fs::path& target) {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".save";
  return prefix;
}

// Whole decimal digits without leading zeros, from at up to the first other
// character; false for none.
bool read_number(const std::string& text, std::size_t& at, unsigned long long& value) {
  const std::size_t first = at;
  value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (value > (std::numeric_limits<unsigned long long>::max() - 9) / 10) return false;
    value = value * 10 + static_cast<unsigned>(text[at++] - '0');
  }
  return at > first && (text[first] != '0' || at == first + 1);
}

// The process that made a temporary named name (prefix, "<pid>_<n>" and
// nothing more); 0 when name is not one.
pid_t temporary_owner(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::size_t at = prefix.size();
  unsigned long long pid = 0, number = 0;
  if (!read_number(name, at, pid) || pid == 0 ||
      pid > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max()))
    return 0;
  if (at >= name.size() || name[at++] != '_' || !read_number(name, at, number) || at != name.size()) return 0;
  return static_cast<pid_t>(pid);
}

// Removes the temporaries of target that processes which no longer exist
// left beside it (killed while they saved): regular files of that exact
// name only; a link is neither followed nor removed.
void remove_stale_temporaries(const std::string& target) {
  const std::string prefix = temporary_prefix(target);
  const int folder = ::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  DIR* entries = ::fdopendir(folder);
  if (!entries) {
    ::close(folder);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const pid_t owner = temporary_owner(entry->d_name, prefix);
    if (owner == 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    (void)::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(entries);
}

// A new file beside path that no other process uses, listed in slot; -1
// when none can be made.
int create_unique(const std::string& path, std::string& created, int& slot) {
  const fs::path target(path);
  const std::string stem = (target.parent_path() / temporary_prefix(target)).string();
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    created = stem + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    slot = list_temporary(created);
    int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    const int open_error = errno;
    unlist_temporary(slot);
    errno = open_error;
    if (open_error != EEXIST) return -1;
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

}  // namespace

std::string reason() { return std::strerror(errno); }

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

void remove_save_temporaries_now() noexcept {
  const int saved_errno = errno;
  for (TemporarySlot& slot : temporary_slots) {
    int expected = SLOT_LISTED;
    if (!slot.state.compare_exchange_strong(expected, SLOT_REMOVING)) continue;
    (void)::unlink(slot.path);
    slot.state.store(SLOT_REMOVED);
  }
  errno = saved_errno;
}

void also_on_signals(SignalCleanup cleanup) { extra_cleanup.store(cleanup); }

void remove_save_temporaries_on_signals(std::initializer_list<int> signal_numbers, SignalEnding ending) {
  for (int signal_number : signal_numbers) {
    if (signal_number <= 0 || signal_number >= NSIG) continue;
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
    signal_endings[signal_number] = static_cast<int>(ending);
    struct sigaction action {};
    action.sa_handler = remove_save_temporaries_and_end;
    sigfillset(&action.sa_mask);  // no other handler runs while this one ends the process
    sigaction(signal_number, &action, nullptr);
  }
}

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
  remove_stale_temporaries(target_);
  int fd = create_unique(target_, temporary_, slot_);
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
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return fail("Cannot replace " + target_ + ": " + reason());
  created_ = false;
  unlist_temporary(slot_);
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
  unlist_temporary(slot_);
}

bool save_atomically(const std::string& target, const std::function<bool(std::FILE*)>& write, std::string* error) {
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

bool save_network_file(NET_SETUP& setup, const NET_STORAGE& storage, const std::string& path, std::string* error) {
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
  std::string why;
  if (!adopt_network_file(setup, setup.network_path, &why)) {
    if (error) *error = "Saved " + path + ", but cannot open it again: " + why;
    return false;
  }
  return true;
}

}  // namespace tarn
