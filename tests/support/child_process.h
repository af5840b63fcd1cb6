// Runs a block in a forked child process, so that a reader that never ends
// cannot hang the test program: the child is killed at a generous deadline.
// The block's text comes back through a pipe, with how far the child's peak
// memory grew while the block ran.
#pragma once

#include <chrono>
#include <csignal>
#include <exception>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarn::testing {

struct ChildResult {
  bool finished = false;  // false: killed at the deadline, or it crashed
  std::string text;       // what the block returned
  long peak_growth_kib = 0;
};

inline long peak_memory_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

inline ChildResult run_in_child(const std::function<std::string()>& block, int deadline_seconds = 60) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    close(fds[0]);
    const long before = peak_memory_kib();
    std::string text;
    try {
      text = block();
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
    }
    const std::string report = std::to_string(peak_memory_kib() - before) + "\n" + text;
    for (std::size_t sent = 0; sent < report.size();) {
      const ssize_t n = write(fds[1], report.data() + sent, report.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    _exit(0);  // no destructors or exit handlers of the test program
  }
  close(fds[1]);
  std::string report;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadline_seconds);
  bool ended = false;
  while (!ended) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{fds[0], POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0)
      report.append(buffer, static_cast<std::size_t>(n));
    else
      ended = true;
  }
  close(fds[0]);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  result.finished = ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const std::size_t line_end = report.find('\n');
  if (result.finished && line_end != std::string::npos) {
    result.peak_growth_kib = std::stol(report.substr(0, line_end));
    result.text = report.substr(line_end + 1);
  }
  return result;
}

}  // namespace tarn::testing
