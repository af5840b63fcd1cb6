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

#include <unistd.h>

#include "core/message_box.h"

namespace tarn::testing {

struct FatalErrorThrown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// While alive, FatalError throws FatalErrorThrown (its box is recorded by
// the scripted presenter) instead of ending the test program.
class FatalThrows {
 public:
  FatalThrows() : guard_(presenter) {
    install_fatal_exit([](const std::string& text) { throw FatalErrorThrown(text); });
  }
  ~FatalThrows() { install_fatal_exit(nullptr); }
  ScriptedPresenter presenter;

 private:
  PresenterGuard guard_;
};

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "tarn_" + std::string(info ? info->name() : "test") + "_" +
                       std::to_string(::getpid()) + "_" + std::to_string(counter++);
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

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Joins lines with CR LF after each.
inline std::string crlf_lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace tarn::testing
