// The helper that runs programs for the command-line tests: what each option
// does to the child, and that no child outlives its wait or its test.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/cli/tarn_process.h"

namespace fs = std::filesystem;

namespace {

using tarn::testing::PastSizeLimit;
using tarn::testing::Process;
using tarn::testing::Result;
using tarn::testing::RunOptions;

class TarnProcess : public tarn::testing::ScratchDirectory {};

// Small system programs show what the child was given.
TEST_F(TarnProcess, TheChildRunsAsTheOptionsSay) {
  fs::create_directory(dir / "sub");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    RunOptions options;
    bool exited;
    int status_or_signal;
    std::string out;  // the start of stdout
    std::string err;  // a part of stderr
  };
  const std::vector<Case> cases = {
      {"in the working directory, output named by the prefix",
       {},
       {.program = "pwd", .dir = dir / "sub", .output_prefix = "p-"},
       true,
       0,
       (dir / "sub").string() + "\n",
       ""},
      {"with the added environment",
       {"TARN_PROCESS_VALUE"},
       {.program = "printenv", .environment = {{"TARN_PROCESS_VALUE", "a b=c"}}},
       true,
       0,
       "a b=c\n",
       ""},
      {"writes past the limit fail",
       {},
       // The C locale, so that the system's error text is the one below.
       {.program = "yes",
        .file_size_limit = 1000,
        .past_limit = PastSizeLimit::fails,
        .environment = {{"LC_ALL", "C"}}},
       true,
       1,
       "y\ny\n",
       "File too large"},
      {"writes past the limit signal",
       {},
       {.program = "yes", .file_size_limit = 1000, .past_limit = PastSizeLimit::signals},
       false,
       SIGXFSZ,
       "y\ny\n",
       ""},
      {"a program that is not there", {}, {.program = "./no-such-program"}, true, 127, "", "cannot start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result result = run(c.arguments, c.options);
    EXPECT_EQ(result.exited, c.exited) << result.err;
    EXPECT_EQ(result.exited ? result.status : result.signal, c.status_or_signal) << result.err;
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    if (c.options.file_size_limit) {
      EXPECT_EQ(result.out.size(), *c.options.file_size_limit);
    }
  }
  EXPECT_TRUE(fs::exists(dir / "sub/p-stdout.txt"));
}

TEST_F(TarnProcess, AChildPastItsDeadlineIsKilledAndFailsTheTest) {
  Result result;
  EXPECT_NONFATAL_FAILURE(result = run({"30"}, {.program = "sleep", .deadline = std::chrono::milliseconds(100)}),
                          "sleep 30 did not end within 100 ms and was killed");
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGKILL);
}

TEST_F(TarnProcess, AChildDroppedUnfinishedIsEnded) {
  pid_t pid = 0;
  {
    const Process sleeping = start({"30"}, {.program = "sleep"});
    pid = sleeping.pid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(sleeping.has_ended());
  }
  EXPECT_EQ(kill(pid, 0), -1);  // gone and reaped
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
