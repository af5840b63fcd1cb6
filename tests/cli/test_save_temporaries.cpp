// tarn ended by a signal while it saves: the hidden temporary of the save
// (".NAME.save<pid>_<n>" beside the network) goes with it, and the network
// file stays as it was.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/tarn_process.h"
#include "tests/support/file_text.h"

namespace fs = std::filesystem;

namespace {

using tarn::testing::Process;
using tarn::testing::Result;

std::string read_text(const fs::path& path) { return tarn::testing::file_text(path); }

// Every save temporary anywhere under dir.
std::vector<std::string> save_temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > 1 && name[0] == '.' && name.find(".save") != std::string::npos)
      found.push_back(it->path().string());
  }
  return found;
}

class SaveTemporaries : public tarn::testing::ScratchDirectory {
 protected:
  // A network of a million connections: its save writes megabytes of text,
  // long enough to be caught while it runs.
  fs::path write_big_network() {
    std::ofstream data(dir / "big.dat", std::ios::binary);
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 1001; ++column) data << ((row * 37 + column * 11) % 100) / 100.0 << ' ';
      data << "\r\n";
    }
    std::ofstream(dir / "big.net", std::ios::binary)
        << "TARNV1.0\r\nbig\r\n3\r\n1000 1000 1 \r\n0.0 0.1 0.001 1.0 0.8\r\n1\r\n100 10\r\n0\r\n"
           "big.dat\r\n1\r\n0 0\r\nbig.dat\r\n1001\r\n0 0\r\nRANDOM\r\nFULL\r\n";
    return dir / "big.net";
  }
};

// Watches dir for the temporary of a save of `target`.
class SaveWatch {
 public:
  SaveWatch(const fs::path& dir, const std::string& target)
      : prefix_("." + target + ".save"), fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0) inotify_add_watch(fd_, dir.c_str(), IN_CREATE);
  }
  ~SaveWatch() {
    if (fd_ >= 0) close(fd_);
  }
  SaveWatch(const SaveWatch&) = delete;
  SaveWatch& operator=(const SaveWatch&) = delete;

  // Stops the process (SIGSTOP) as soon as the temporary appears. False when
  // the process ended first or nothing appeared within a minute.
  bool stop_when_saving(const Process& process) {
    for (int i = 0; i < 600 && fd_ >= 0 && !process.has_ended(); ++i) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      alignas(inotify_event) char events[4096];
      const ssize_t length = read(fd_, events, sizeof events);
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && std::string(event->name).rfind(prefix_, 0) == 0) {
          kill(process.pid(), SIGSTOP);
          return true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

 private:
  std::string prefix_;
  int fd_;
};

// Waits until the run has written its first progress line.
bool wait_for_training(const fs::path& stdout_file) { return tarn::testing::wait_for_text(stdout_file, "Iteration"); }

// tarn is stopped while it writes the big network, sent the signal and
// continued: it ends as the signal asks, the network file is as it was, and
// no temporary of the save is left. A second Ctrl-C during the final save
// (the first one stopped the training) leaves without saving.
TEST_F(SaveTemporaries, ASignalDuringTheSaveLeavesNoTemporary) {
  struct Case {
    const char* name;
    int signal_number;
    bool first_interrupt;  // Ctrl-C during the training, before the save
    bool exited;
    int status;
  };
  const Case cases[] = {
      {"SIGTERM", SIGTERM, false, false, SIGTERM},
      {"SIGHUP", SIGHUP, false, false, SIGHUP},
      {"a second Ctrl-C", SIGINT, true, true, 130},
  };
  const fs::path net = write_big_network();
  const std::string before = read_text(net);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The save is caught while it runs, or the run is made again (the test
    // may have been too slow to stop it in time).
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      SaveWatch watch(dir, "big.net");
      Process training = c.first_interrupt ? start({"train", "big.net", "--iterations", "100000000"})
                                           : start({"train", "big.net", "--quiet"});
      if (c.first_interrupt) {
        ASSERT_TRUE(wait_for_training(dir / "stdout.txt")) << read_text(dir / "stderr.txt");
        kill(training.pid(), SIGINT);
      }
      caught = watch.stop_when_saving(training) && !save_temporaries(dir).empty();
      if (caught) kill(training.pid(), c.signal_number);
      kill(training.pid(), SIGCONT);
      const Result ending = finish(training);
      if (!caught) {
        fs::remove(net);
        std::ofstream(net, std::ios::binary) << before;
        continue;
      }
      EXPECT_EQ(ending.exited, c.exited) << read_text(dir / "stderr.txt");
      EXPECT_EQ(ending.exited ? ending.status : ending.signal, c.status) << read_text(dir / "stderr.txt");
      if (c.first_interrupt) {
        EXPECT_NE(read_text(dir / "stderr.txt").find("leaving without saving"), std::string::npos)
            << read_text(dir / "stderr.txt");
      }
      EXPECT_EQ(read_text(net), before);
    }
    ASSERT_TRUE(caught) << "the save was never caught while it ran";
    EXPECT_EQ(save_temporaries(dir), std::vector<std::string>{});
  }
}

// A network save that outgrows the file-size limit raises SIGXFSZ, whose
// default action ends tarn: the temporary goes too, and no network is saved.
TEST_F(SaveTemporaries, TheFileSizeLimitSignalLeavesNoTemporary) {
  write_big_network();
  fs::create_directory(dir / "out");
  const Result ending = run({"train", "big.net", "--quiet", "--save", "out/saved.net"},
                            {.file_size_limit = 100000, .past_limit = tarn::testing::PastSizeLimit::signals});
  EXPECT_FALSE(ending.exited) << read_text(dir / "stderr.txt");
  EXPECT_EQ(ending.signal, SIGXFSZ) << read_text(dir / "stderr.txt");
  EXPECT_FALSE(fs::exists(dir / "out/saved.net"));
  EXPECT_EQ(save_temporaries(dir), std::vector<std::string>{});
}

}  // namespace
