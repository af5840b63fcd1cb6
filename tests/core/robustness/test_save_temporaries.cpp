// The hidden temporaries of saves (".NAME.save<pid>_<n>"): those of the
// saves now open are removed when a signal ends the process, those a dead
// process left are removed by the next save of the same file.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/safe_save.h"
#include "robustness_support.h"

using namespace tarn;
using namespace tarn::robustness;

namespace fs = std::filesystem;

namespace {

bool write_text(std::FILE* file, const std::string& text) { return std::fputs(text.c_str(), file) >= 0; }

// The pid of a process that has ended and been waited for.
pid_t pid_of_a_dead_process() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

}  // namespace

// Only a regular file of the exact name of a temporary of this target whose
// process is gone is removed; links (and the files they name), directories,
// other names, other targets, other folders and live processes are left.
TEST(SaveTemporaries, TheNextSaveRemovesThoseOfDeadProcesses) {
  TempDir dir;
  const std::string dead = std::to_string(pid_of_a_dead_process());
  const std::string alive = std::to_string(getpid());
  const fs::path folder = dir.path();
  write_file(dir.file("net.net"), "old\r\n");
  write_file(dir.file("victim"), "named by a link\r\n");
  fs::create_directory(folder / "sub");
  struct Case {
    std::string name;
    enum { FILE, LINK, DIRECTORY } kind;
    bool removed;
  };
  const std::vector<Case> cases = {
      {".net.net.save" + dead + "_0", Case::FILE, true},       {".net.net.save" + dead + "_4711", Case::FILE, true},
      {".net.net.save" + alive + "_0", Case::FILE, false},     {".net.net.save" + dead + "_1", Case::LINK, false},
      {".net.net.save" + dead + "_2", Case::DIRECTORY, false}, {".net.net.save" + dead + "_", Case::FILE, false},
      {".net.net.save" + dead + "_0.bak", Case::FILE, false},  {".net.net.save" + dead + "x_0", Case::FILE, false},
      {".net.net.save0" + dead + "_0", Case::FILE, false},     {".net.net.save_0", Case::FILE, false},
      {"net.net.save" + dead + "_0", Case::FILE, false},       {".other.net.save" + dead + "_0", Case::FILE, false},
      {".net.net.save" + dead + "_0x", Case::FILE, false},     {"sub/.net.net.save" + dead + "_0", Case::FILE, false},
  };
  for (const Case& c : cases) {
    const fs::path path = folder / c.name;
    if (c.kind == Case::FILE) write_file(path.string(), "left behind\r\n");
    if (c.kind == Case::LINK) fs::create_symlink(dir.file("victim"), path);
    if (c.kind == Case::DIRECTORY) fs::create_directory(path);
  }

  ASSERT_TRUE(save_atomically(dir.file("net.net"), [](std::FILE* f) { return write_text(f, "new\r\n"); }));
  EXPECT_EQ(read_file(dir.file("net.net")), "new\r\n");
  for (const Case& c : cases) {
    std::error_code error;
    EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name, error)), !c.removed) << c.name;
  }
  EXPECT_EQ(read_file(dir.file("victim")), "named by a link\r\n");
}

// The temporary of a save that is being written is listed and removed on
// request; the save then fails and the old file stays. Committed and
// abandoned saves give their place on the list back, so saves long after
// the list's size are still listed.
TEST(SaveTemporaries, TheOpenTemporariesAreRemovedOnRequest) {
  TempDir dir;
  const std::string target = dir.file("net.net");
  write_file(target, "old\r\n");
  for (int round = 0; round < 100; ++round) {
    SafeSave committed(target);
    ASSERT_NE(committed.open(), nullptr);
    ASSERT_TRUE(committed.commit()) << committed.error();
    SafeSave abandoned(target);
    ASSERT_NE(abandoned.open(), nullptr);
    abandoned.abandon();
    ASSERT_FALSE(save_atomically(target, [](std::FILE*) { return false; }));
  }
  write_file(target, "old\r\n");
  std::vector<std::unique_ptr<SafeSave>> saves;
  for (const char* name : {"net.net", "net.net", "other.net"}) {
    saves.push_back(std::make_unique<SafeSave>(dir.file(name)));
    std::FILE* file = saves.back()->open();
    ASSERT_NE(file, nullptr);
    write_text(file, "never whole");
  }
  EXPECT_EQ(names_in(dir.path()).size(), 4u);
  remove_save_temporaries_now();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"net.net"});
  EXPECT_FALSE(saves.front()->commit());
  EXPECT_EQ(read_file(target), "old\r\n");
  saves.clear();
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"net.net"});

  // A temporary made in a folder that is left is still found.
  {
    CurrentDirectory in_dir(dir.path());
    SafeSave relative("net.net");
    ASSERT_NE(relative.open(), nullptr);
    CurrentDirectory elsewhere(fs::temp_directory_path());
    remove_save_temporaries_now();
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"net.net"});
  }
}

// A process with the handlers installed, sent a signal while a save is
// open: the temporary is gone and the process ended as asked; an ignored
// signal stays ignored.
TEST(SaveTemporaries, TheSignalHandlersRemoveThemAndEndTheProcess) {
  struct Case {
    const char* name;
    int signal_number;
    SignalEnding ending;
    bool ignored;  // before the handlers are installed
    bool exited;
    int status;  // the exit status, or the signal that ended the process
    bool temporary_left;
  };
  const Case cases[] = {
      {"TERM, default action", SIGTERM, SignalEnding::DEFAULT_ACTION, false, false, SIGTERM, false},
      {"file size, default action", SIGXFSZ, SignalEnding::DEFAULT_ACTION, false, false, SIGXFSZ, false},
      {"HUP, exit status", SIGHUP, SignalEnding::EXIT_STATUS, false, true, 128 + SIGHUP, false},
      {"INT, exit status", SIGINT, SignalEnding::EXIT_STATUS, false, true, 128 + SIGINT, false},
      {"HUP ignored", SIGHUP, SignalEnding::EXIT_STATUS, true, true, 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.file("net.net");
    write_file(target, "old\r\n");
    const pid_t child = fork();
    if (child == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      signal(c.signal_number, c.ignored ? SIG_IGN : SIG_DFL);
      remove_save_temporaries_on_signals({c.signal_number}, c.ending);
      SafeSave save(target);
      std::FILE* file = save.open();
      if (!file) _exit(100);
      std::fputs("never whole", file);
      std::fflush(file);
      raise(c.signal_number);
      _exit(7);  // the temporary stays: _exit runs no destructor
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WIFEXITED(status), c.exited);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status), c.status);
    EXPECT_EQ(names_in(dir.path()).size(), c.temporary_left ? 2u : 1u);
    EXPECT_EQ(read_file(target), "old\r\n");
  }
}
