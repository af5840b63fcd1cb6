// Runs the built tarn (or another program) for the command-line tests: in a
// scratch directory of the test, with stdout and stderr in files there, under
// the limits the test asks for, and never waited for without end. A child
// that outlives its deadline is killed and the test fails with a message.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/file_text.h"

namespace tarn::testing {

// How long one run may take: far beyond what the small runs of these tests
// need, below the test driver's own limit.
inline constexpr std::chrono::seconds PROCESS_WAIT{60};

// What happens to a write past the file-size limit: it fails as on a full
// disk (SIGXFSZ ignored), or it raises SIGXFSZ, whose default action ends
// the program.
enum class PastSizeLimit { fails, signals };

struct RunOptions {
  std::string program = TARN_BINARY;        // looked up on PATH when it has no slash
  std::filesystem::path dir{};              // working directory; the scratch directory when empty
  std::string output_prefix{};              // stdout and stderr go to PREFIXstdout.txt, PREFIXstderr.txt in dir
  std::optional<rlim_t> file_size_limit{};  // of every file the program writes
  PastSizeLimit past_limit = PastSizeLimit::fails;
  bool one_cpu = false;  // held to the first CPU this test may use, as under "taskset -c N"
  std::vector<std::pair<std::string, std::string>> environment{};  // added to the test's own
  std::chrono::milliseconds deadline = PROCESS_WAIT;
};

struct Result {
  bool exited = false;  // false: ended by a signal
  int status = -1;      // the exit status; -1 when ended by a signal
  int signal = 0;       // the signal that ended it, 0 when it exited
  std::string out, err;
};

// A started child. One that is dropped unfinished (a test that stopped at a
// failed assertion) is killed, so that no run outlives its test.
class Process {
 public:
  Process() = default;
  Process(pid_t pid, std::filesystem::path out, std::filesystem::path err, std::string name,
          std::chrono::milliseconds deadline)
      : pid_(pid), out_(std::move(out)), err_(std::move(err)), name_(std::move(name)), deadline_(deadline) {}
  Process(Process&& other) noexcept { *this = std::move(other); }
  Process& operator=(Process&& other) noexcept {
    if (this != &other) {
      end_now();
      pid_ = std::exchange(other.pid_, 0);
      out_ = std::move(other.out_);
      err_ = std::move(other.err_);
      name_ = std::move(other.name_);
      deadline_ = other.deadline_;
    }
    return *this;
  }
  ~Process() { end_now(); }

  pid_t pid() const { return pid_; }

  // True once the child has ended; it is left to be reaped by finish().
  bool has_ended() const {
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }

  // Waits for the end, at most the deadline from now; past it the child is
  // killed and the test fails. Then the output files are read.
  Result finish() {
    Result result;
    if (pid_ <= 0) return result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + deadline_;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ADD_FAILURE() << name_ << " did not end within " << deadline_.count() << " ms and was killed";
    }
    pid_ = 0;
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.out = file_text(out_);
    result.err = file_text(err_);
    return result;
  }

 private:
  void end_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

  pid_t pid_ = 0;
  std::filesystem::path out_, err_;
  std::string name_;
  std::chrono::milliseconds deadline_{PROCESS_WAIT};
};

namespace process_detail {

// In the child, before exec: says what failed on its stderr and leaves with
// 127, the status of a program that could not be run.
[[noreturn]] inline void give_up(const char* what) {
  const char* reason = std::strerror(errno);
  for (const char* part : {"cannot start: ", what, ": ", reason, "\n"})
    if (write(STDERR_FILENO, part, std::strlen(part)) < 0) break;
  _exit(127);
}

inline void hold_to_first_cpu() {
  cpu_set_t usable;
  cpu_set_t first;
  CPU_ZERO(&first);
  if (sched_getaffinity(0, sizeof usable, &usable) != 0) give_up("sched_getaffinity");
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &usable)) {
      CPU_SET(cpu, &first);
      break;
    }
  if (sched_setaffinity(0, sizeof first, &first) != 0) give_up("sched_setaffinity");
}

}  // namespace process_detail

// Starts the program with these arguments. It begins with the default
// actions of the signals the tests send and with no core files.
inline Process start(const std::vector<std::string>& arguments, const RunOptions& options) {
  const std::filesystem::path out = options.dir / (options.output_prefix + "stdout.txt");
  const std::filesystem::path err = options.dir / (options.output_prefix + "stderr.txt");
  std::string name = options.program;
  std::vector<char*> argv{const_cast<char*>(options.program.c_str())};
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
    name += " " + argument;
  }
  argv.push_back(nullptr);
  std::vector<std::string> settings;
  for (const auto& [variable, value] : options.environment) settings.push_back(variable + "=" + value);

  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "cannot fork for " << name << ": " << std::strerror(errno);
    return {};
  }
  if (pid == 0) {
    using process_detail::give_up;
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err_fd < 0 || dup2(err_fd, STDERR_FILENO) < 0) give_up(err.c_str());
    if (out_fd < 0 || dup2(out_fd, STDOUT_FILENO) < 0) give_up(out.c_str());
    if (chdir(options.dir.c_str()) != 0) give_up("chdir");
    for (std::string& setting : settings)
      if (putenv(setting.data()) != 0) give_up("putenv");
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGXFSZ}) signal(signal_number, SIG_DFL);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (options.one_cpu) process_detail::hold_to_first_cpu();
    if (options.file_size_limit) {
      if (options.past_limit == PastSizeLimit::fails) signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) give_up("setrlimit");
    }
    execvp(argv[0], argv.data());
    give_up(argv[0]);
  }
  return Process(pid, out, err, std::move(name), options.deadline);
}

inline Result run(const std::vector<std::string>& arguments, const RunOptions& options) {
  return start(arguments, options).finish();
}

// Waits until the file holds the text, looking every `interval`; false when
// it does not within `limit`.
inline bool wait_for_text(const std::filesystem::path& file, std::string_view text,
                          std::chrono::milliseconds limit = PROCESS_WAIT,
                          std::chrono::microseconds interval = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (file_text(file).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

// A fixture with a fresh directory of the test's own, removed after it;
// the programs it starts run there unless told otherwise.
class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    std::string name = (std::filesystem::temp_directory_path() / ("tarn_" + suite + "_XXXXXX")).string();
    ASSERT_NE(mkdtemp(name.data()), nullptr) << "cannot make " << name << ": " << std::strerror(errno);
    dir = name;
  }
  void TearDown() override {
    if (dir.empty()) return;
    std::error_code ignored;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir, ignored);
  }

  Process start(const std::vector<std::string>& arguments, RunOptions options = {}) const {
    if (options.dir.empty()) options.dir = dir;
    return tarn::testing::start(arguments, options);
  }
  static Result finish(Process& process) { return process.finish(); }
  Result run(const std::vector<std::string>& arguments, RunOptions options = {}) const {
    return start(arguments, std::move(options)).finish();
  }

  std::filesystem::path dir;
};

}  // namespace tarn::testing
