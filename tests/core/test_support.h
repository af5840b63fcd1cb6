// Helpers shared by the core tests: a per-test temporary directory, whole-file
// reading and writing, and fatal errors turned into exceptions.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/message_box.h"
#include "core/net_setup.h"
#include "tests/support/fatal_throws.h"
#include "tests/support/file_text.h"

namespace tarn::testing {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "tarn_" + std::string(info ? info->name() : "test") + "_" + std::to_string(::getpid()) + "_" +
                       std::to_string(counter++);
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string read_file(const std::string& path) { return tarn::testing::file_text(path); }

// The 16 lines of a new network, to be changed line by line by the tests.
inline std::vector<std::string> default_network_lines() {
  return {"TARNV1.0", "NO NAME", "3",   "2 2 1", "0.0  0.1  0.001  1.0  0.8",
          "1000",     "100",     "500", "none",  "1",
          "1 1",      "none",    "1",   "0 0",   "RANDOM",
          "FULL"};
}

inline std::string join_lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// A network file in a temporary directory, held open in a defaulted setup
// as the current network; closes what the setup holds open at the end.
class OpenNetwork {
 public:
  explicit OpenNetwork(const std::string& content, const std::string& name = "net.net") {
    setup_defaults(setup);
    setup.network_path = dir.file(name);
    setup.network_dir = dir.path().string();
    write_file(setup.network_path, content);
    setup.network_file = std::fopen(setup.network_path.c_str(), "r+b");
    EXPECT_NE(setup.network_file, nullptr);
  }
  ~OpenNetwork() {
    if (setup.network_file) std::fclose(setup.network_file);
    if (setup.error_history_file) std::fclose(setup.error_history_file);
  }
  OpenNetwork(const OpenNetwork&) = delete;
  OpenNetwork& operator=(const OpenNetwork&) = delete;

  TempDir dir;
  NET_SETUP setup;
};

// Runs a block with the current directory set to dir, then restores it.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~CurrentDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

}  // namespace tarn::testing
