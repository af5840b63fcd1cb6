/*
 * Prepares one process for many fuzz inputs and gives the targets their file and check helpers.
 * After prepare_process, a fatal error throws FatalStop, which run_to_fatal turns into false,
 * while a failed require aborts. The scratch directory is shared by successive inputs, so writing
 * a file replaces what an earlier input left under that name.
 */
#include "fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <unistd.h>

#include "core/connections.h"
#include "core/net_storage.h"

namespace tarn::fuzzing {

namespace {

// Plenty for the bounded shapes the targets allow; a constant keeps every
// run repeatable and avoids reading /proc/meminfo for each array.
constexpr std::int64_t FUZZ_FREE_MEMORY = std::int64_t{1} << 30;

[[noreturn]] void throw_fatal(const std::string& text) { throw FatalStop{text}; }

}  // namespace

std::int32_t SilentPresenter::present(const BoxContent& box) {
  ++shown;
  // For reproducing a finding: TARN_FUZZ_SHOW_BOXES=1 prints every box.
  static const bool show = std::getenv("TARN_FUZZ_SHOW_BOXES") != nullptr;
  if (show) std::fprintf(stderr, "box %s: %s\n", box.title.c_str(), box.text.c_str());
  auto buttons = buttons_in_set(box.buttons);
  // An empty set has no front element, so such a box counts as closed.
  return buttons.empty() ? RESULT_CLOSED : buttons.front().result;
}

SilentPresenter& presenter() {
  static SilentPresenter silent;
  return silent;
}

const std::string& scratch_dir() {
  static const std::string dir = [] {
    // Memory-backed when possible: every input writes and syncs a few files.
    std::error_code error;
    // A set TMPDIR wins over /dev/shm; the error argument makes a failed check of /dev/shm false
    // instead of an exception.
    std::filesystem::path base = std::getenv("TMPDIR") ? std::filesystem::temp_directory_path()
                                 : std::filesystem::is_directory("/dev/shm", error)
                                     ? std::filesystem::path("/dev/shm")
                                     : std::filesystem::temp_directory_path();
    std::string pattern = (base / "tarn_fuzz_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real directory name.
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

std::string scratch_file(const std::string& name) { return scratch_dir() + "/" + name; }

void prepare_process() {
  static const bool prepared = [] {
    install_presenter(&presenter());
    install_fatal_exit(throw_fatal);
    install_free_memory_source([] { return FUZZ_FREE_MEMORY; });
    set_weight_seed(12345u);
    scratch_dir();  // made before the handler that removes it is registered
    // Exit handlers and static destructors run in reverse order, so the directory's string still
    // exists here. An abort skips this handler.
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_dir(), ignored);
    });
    return true;
  }();
  (void)prepared;
}

// Holds the old directory as a descriptor, so the way back does not depend on its path.
InScratchDir::InScratchDir() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (previous_ < 0 || ::chdir(scratch_dir().c_str()) != 0) std::abort();
}

InScratchDir::~InScratchDir() {
  if (::fchdir(previous_) != 0) std::abort();
  ::close(previous_);
}

bool write_whole_file(const std::string& path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  // fclose stands first so that the file is closed even after a short write; it also reports a
  // failed final flush.
  return std::fclose(file) == 0 && ok;
}

bool write_whole_file(const std::string& path, const std::string& text) {
  return write_whole_file(path, text.data(), text.size());
}

// A file that cannot be opened reads as an empty string.
std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

void close_file(std::FILE*& file) {
  if (file) std::fclose(file);
  file = nullptr;
}

}  // namespace tarn::fuzzing
