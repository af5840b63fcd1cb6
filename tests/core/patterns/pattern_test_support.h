// Helpers for the pattern, listing and report tests: a temporary directory,
// whole-file reading and writing, recorded message boxes, fatal errors turned
// into exceptions and a file-size limit that makes writes fail.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "core/load_failure.h"
#include "core/message_box.h"
#include "core/net_setup.h"
#include "tests/support/fatal_throws.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_text.h"

namespace tarn {

// Failures print as their title and boxes in test messages.
inline void PrintTo(const LoadFailure& failure, std::ostream* out) {
  *out << failure.title << ":";
  for (const std::string& text : failure.texts) *out << " [" << text << "]";
}

}  // namespace tarn

namespace tarn::pattern_testing {

using testing::FatalErrorThrown;
using testing::FileSizeLimit;

// Records every box; while alive, FatalError throws FatalErrorThrown.
class RecordedBoxes : public testing::FatalThrows {
 public:
  std::vector<std::string> texts() const {
    std::vector<std::string> result;
    for (const BoxContent& box : presenter.shown) result.push_back(box.text);
    return result;
  }
  // Every box so far was the common error box.
  bool all_error_boxes() const {
    for (const BoxContent& box : presenter.shown)
      if (box.title != "Error!" || box.icon != BoxIcon::EXCLAMATION || box.buttons != BUTTON_OK) return false;
    return true;
  }
};

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("tarn_patterns_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string write(const std::string& name, const std::string& content) const {
    std::ofstream out(file(name), std::ios::binary);
    out << content;
    return file(name);
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::string& name) { return tarn::testing::file_text(name); }

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

// A setup with the given node counts per layer, input layer first.
inline NET_SETUP network_setup(std::initializer_list<int> nodes, std::int16_t run_mode) {
  NET_SETUP setup;
  setup.layer_count = static_cast<std::int16_t>(nodes.size());
  int i = 0;
  for (int n : nodes) setup.layers[i++].node_count = static_cast<std::int16_t>(n);
  setup.run_mode = run_mode;
  return setup;
}

// n lines of text, each ending with a line feed.
inline std::string repeated_lines(int n, const std::string& line) {
  std::string text;
  text.reserve(static_cast<std::size_t>(n) * (line.size() + 1));
  for (int i = 0; i < n; ++i) text += line + "\n";
  return text;
}

}  // namespace tarn::pattern_testing
