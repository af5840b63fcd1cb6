// Input that never ends (a device, a pipe whose writer never stops) or one
// huge line ends with the readers' own messages and within bounded memory.
// Every case runs in a child process killed at a generous deadline, so a
// reader that does not stop fails its case instead of hanging the tests.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include "core/data_listing.h"
#include "core/patterns.h"
#include "core/text_lines.h"
#include "robustness_support.h"
#include "tests/support/child_process.h"

using namespace tarn;
using namespace tarn::robustness;
using tarn::testing::ChildResult;
using tarn::testing::run_in_child;

namespace {

// Starts a thread that opens the pipe and writes chunk to it until the
// reader closes its end.
void write_forever(const std::string& fifo, const std::string& chunk) {
  std::signal(SIGPIPE, SIG_IGN);
  std::thread([fifo, chunk] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::string block;
    while (block.size() < 65536) block += chunk;
    while (write(fd, block.data(), block.size()) > 0) {
    }
    close(fd);
  }).detach();
}

// What counting the patterns of data_file ends with: the fatal message, or
// the count and the boxes it asks for.
std::string count(const std::string& data_file) {
  pattern_testing::RecordedBoxes boxes;
  NET_SETUP setup;
  setup.run_mode = RUN_TRAINING;
  PATTERN_SET patterns;
  try {
    const PatternCount counted = count_patterns(setup, patterns, data_file, data_file);
    std::string text = std::to_string(counted.records);
    if (counted.failure)
      for (const std::string& box : counted.failure->texts) text += " | " + box;
    for (const std::string& box : boxes.texts()) text += " | shown by the reader: " + box;
    return text;
  } catch (const FatalErrorThrown& e) {
    return std::string("fatal: ") + e.what();
  }
}

// What listing data_file ends with: the record width and the boxes shown.
std::string list(const std::string& data_file, const std::string& listing) {
  pattern_testing::RecordedBoxes boxes;
  std::string text = std::to_string(ListDataFile(data_file, listing));
  for (const std::string& box : boxes.texts()) text += " | " + box;
  return text;
}

}  // namespace

TEST(EndlessInput, DataFilesEndWithTheirMessages) {
  const std::string too_long = "fatal: Record Length of Input Data Exceeds 32K Limit!";
  const std::string no_text = "0 | File too large or not a text file!";
  const std::string not_plain = "0 | Data File %s Is Not a Plain File!";
  const char* const HUGE_FILE = "";  // a 200 MB file of NUL bytes (a sparse hole)
  struct Case {
    const char* name;
    const char* written;  // written to a pipe forever; nullptr: read the zero device
    std::function<std::string(const std::string& data, const std::string& listing)> read;
    std::string outcome;
  };
  const auto counted = [](const std::string& data, const std::string&) { return count(data); };
  const std::vector<Case> cases = {
      {"counting the zero device", nullptr, counted, not_plain},
      {"listing the zero device", nullptr, list, no_text},
      {"counting a pipe without line feeds", "1 2 3 ", counted, not_plain},
      {"listing a pipe without line feeds", "1 2 3 ", list, no_text},
      {"counting a pipe of endless empty lines", "\n", counted, not_plain},
      {"counting a huge file without line feeds", HUGE_FILE, counted, too_long},
      {"listing a huge file without line feeds", HUGE_FILE, list, no_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string listing = dir.file("_tmpout.dat");
    std::string data = "/dev/zero";
    if (c.written == HUGE_FILE) {
      data = dir.file("huge.dat");
      std::FILE* file = std::fopen(data.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      ASSERT_EQ(ftruncate(fileno(file), 200LL << 20), 0);
      std::fclose(file);
    } else if (c.written) {
      data = dir.file("data.fifo");
      ASSERT_EQ(mkfifo(data.c_str(), 0600), 0);
    }
    const ChildResult result = run_in_child(
        [&] {
          if (c.written) write_forever(data, c.written);
          return c.read(data, listing);
        },
        30);
    EXPECT_TRUE(result.finished) << "the reader did not return";
    if (!result.finished) continue;
    std::string outcome = c.outcome;
    if (const std::size_t name = outcome.find("%s"); name != std::string::npos) outcome.replace(name, 2, data);
    EXPECT_EQ(result.text, outcome);
    EXPECT_LT(result.peak_growth_kib, 64 * 1024);
  }
}

// A 200 MB name line (a hole in a sparse file, read as NUL bytes) is refused
// at the line limit, naming its line, without being read whole.
TEST(EndlessInput, AHugeNetworkFileLineIsRefusedByItsNumber) {
  TempDir dir;
  const std::string path = dir.file("huge.net");
  {
    auto lines = default_network_lines();
    const std::string before = lines[0] + "\r\nname";
    lines.erase(lines.begin(), lines.begin() + 2);
    const std::string after = "\r\n" + join_lines(lines);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    ASSERT_GE(lseek(fd, off_t{200} << 20, SEEK_CUR), 0);
    ASSERT_EQ(write(fd, after.data(), after.size()), static_cast<ssize_t>(after.size()));
    close(fd);
  }
  const ChildResult result = run_in_child(
      [&] {
        ScriptedPresenter boxes;
        PresenterGuard quiet(boxes);
        NET_SETUP setup;
        setup_defaults(setup);
        setup.network_path = path;
        setup.network_dir = dir.path().string();
        setup.network_file = std::fopen(path.c_str(), "r+b");
        return read_network_header(setup).value_or("read");
      },
      30);
  ASSERT_TRUE(result.finished) << "the reader did not return";
  EXPECT_EQ(result.text,
            "Line 2 of the network file is longer than " + std::to_string(TEXT_LINE_LIMIT) + " characters!");
  EXPECT_LT(result.peak_growth_kib, 64 * 1024);
}
