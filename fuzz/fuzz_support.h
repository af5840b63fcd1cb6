// What every fuzz target shares: message boxes answered silently, fatal
// errors turned into an exception that ends one input (a fatal message for
// an oversized input is a correct outcome), a scratch directory of the
// process, and whole-file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/message_box.h"

namespace tarn::fuzzing {

// Thrown by the installed fatal exit instead of ending the process.
struct FatalStop {
  std::string text;
};

// Answers every box with the first button of its set and counts the boxes.
class SilentPresenter : public MessagePresenter {
 public:
  std::int32_t present(const BoxContent& box) override;
  int shown = 0;
};

// Once per process: installs the silent presenter, the throwing fatal exit,
// a fixed free-memory figure and a fixed weight seed.
void prepare_process();
SilentPresenter& presenter();

// A directory of this process for the files of one input.
const std::string& scratch_dir();
std::string scratch_file(const std::string& name);

// The scratch directory as the current directory for the guard's lifetime
// (libFuzzer keeps its corpus and artifact paths relative to the old one).
class InScratchDir {
 public:
  InScratchDir();
  ~InScratchDir();
  InScratchDir(const InScratchDir&) = delete;
  InScratchDir& operator=(const InScratchDir&) = delete;

 private:
  int previous_;
};

bool write_whole_file(const std::string& path, const void* data, std::size_t size);
bool write_whole_file(const std::string& path, const std::string& text);
std::string read_whole_file(const std::string& path);

// Ends the run with a finding when a property does not hold.
void require(bool condition, const char* what);

// Runs one step chain; false when a FatalError ended it.
template <class Steps>
bool run_to_fatal(Steps steps) {
  try {
    steps();
    return true;
  } catch (const FatalStop&) {
    return false;
  }
}

// Closes a file of the setup record and forgets it.
void close_file(std::FILE*& file);

}  // namespace tarn::fuzzing
