#include <gtest/gtest.h>

#include <filesystem>

#include "core/network_file.h"
#include "core/run_control.h"
#include "core/text_lines.h"
#include "test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

std::string next_line(std::FILE* file) {
  std::string line;
  read_text_line(file, line);
  return line;
}

}  // namespace

TEST(NetworkHeader, EmptyFileBecomesANewNetwork) {
  OpenNetwork net("");
  net.setup.report_rate = 37;
  ASSERT_EQ(read_network_header(net.setup), std::nullopt);
  EXPECT_EQ(read_file(net.setup.network_path), join_lines(default_network_lines()));

  const NET_SETUP& s = net.setup;
  EXPECT_EQ(s.network_name, "NO NAME");
  EXPECT_EQ(s.layer_count, 3);
  EXPECT_EQ(s.layers[0].node_count, 2);
  EXPECT_EQ(s.layers[1].node_count, 2);
  EXPECT_EQ(s.layers[2].node_count, 1);
  EXPECT_EQ(s.fast_prop_coefficient, 0.0f);
  EXPECT_EQ(s.eta, 0.1f);
  EXPECT_EQ(s.eta_min, 0.001f);
  EXPECT_EQ(s.eta_max, 1.0f);
  EXPECT_EQ(s.alpha, 0.8f);
  EXPECT_EQ(s.iteration_limit, 1000);
  EXPECT_EQ(s.learn_start, 100);
  EXPECT_EQ(s.report_rate, 37);  // line 7 holds only the learn start
  EXPECT_EQ(s.save_rate, 500);
  EXPECT_EQ(s.input_file, "none");
  EXPECT_EQ(s.input_column, 1);
  EXPECT_EQ(s.normalize_inputs, 1);
  EXPECT_EQ(s.normalize_targets, 1);
  EXPECT_EQ(s.target_file, "none");
  EXPECT_EQ(s.target_column, 1);
  EXPECT_EQ(s.test_start, 0);
  EXPECT_EQ(s.test_end, 0);
  EXPECT_EQ(s.random_weights, 1);
  // Left at the start of line 15.
  EXPECT_EQ(next_line(s.network_file), "RANDOM");
  EXPECT_EQ(s.output_path, net.dir.file("net.out"));
  EXPECT_EQ(s.error_history_path, net.dir.file("tmp_.err"));
  // The history is open, empty, and has no name in the folder.
  ASSERT_NE(s.error_history_file, nullptr);
  EXPECT_TRUE(read_error_history(net.setup).empty());
  EXPECT_FALSE(std::filesystem::exists(s.error_history_path));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(net.dir.path()), {}), 1);  // net.net alone
}

TEST(NetworkHeader, ReadingAgainStartsAnEmptyErrorHistory) {
  OpenNetwork net(join_lines(default_network_lines()));
  ASSERT_EQ(read_network_header(net.setup), std::nullopt);
  ASSERT_TRUE(append_error_history(net.setup, {1, 0.5f, 0.25f, 0.1f}));
  EXPECT_EQ(read_error_history(net.setup).size(), 1u);
  ASSERT_EQ(read_network_header(net.setup), std::nullopt);
  EXPECT_TRUE(read_error_history(net.setup).empty());
}

// Two networks opened in one folder (two runs side by side) keep histories
// of their own, and a planted file or link at the history's name is neither
// read nor written.
TEST(NetworkHeader, EveryRunHasAnErrorHistoryOfItsOwn) {
  OpenNetwork first(join_lines(default_network_lines()), "a.net");
  ASSERT_EQ(read_network_header(first.setup), std::nullopt);
  ASSERT_TRUE(append_error_history(first.setup, {1, 0.5f, 0.25f, 0.1f}));
  NET_SETUP second;
  setup_defaults(second);
  second.network_path = first.dir.file("a.net");
  second.network_dir = first.setup.network_dir;
  second.network_file = std::fopen(second.network_path.c_str(), "r+b");
  write_file(first.dir.file("elsewhere"), "keep");
  std::filesystem::create_symlink(first.dir.file("elsewhere"), first.dir.file("tmp_.err"));
  ASSERT_EQ(read_network_header(second), std::nullopt);
  ASSERT_TRUE(append_error_history(second, {1, 0.9f, 0.8f, 0.1f}));
  ASSERT_TRUE(append_error_history(second, {2, 0.7f, 0.6f, 0.1f}));
  EXPECT_EQ(read_error_history(first.setup).size(), 1u);
  EXPECT_EQ(read_error_history(first.setup)[0].training_error, 0.5f);
  EXPECT_EQ(read_error_history(second).size(), 2u);
  EXPECT_EQ(read_file(first.dir.file("elsewhere")), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(first.dir.file("tmp_.err")));
  std::fclose(second.network_file);
  std::fclose(second.error_history_file);
}

TEST(NetworkHeader, ErrorHistoryThatCannotBeCreatedFailsTheRead) {
  OpenNetwork net(join_lines(default_network_lines()));
  net.setup.network_dir = net.dir.file("missing");
  auto message = read_network_header(net.setup);
  EXPECT_EQ(message, "Error openning Tarn error file -\r\n" + net.dir.file("missing") + "/tmp_.err!");
  EXPECT_EQ(net.setup.error_history_file, nullptr);
}

TEST(NetworkHeader, BadLinesGiveTheirMessages) {
  struct Case {
    std::size_t line;  // 0-based line to replace
    std::string text;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {0, "TARNV1.1", "Not a TARN Network Definition File!"},
      {0, "tarnv1.0", "Not a TARN Network Definition File!"},
      {0, "TARN", "Not a TARN Network Definition File!"},
      {0, "TARNV1.0 and more", nullptr},
      {2, "13", "Too many layers requested,\r\nadjust Slab Count!"},
      {2, "70000", "Too many layers requested,\r\nadjust Slab Count!"},
      {2, "letters", nullptr},  // the layer count keeps its previous value
      {3, "x 2 1", "Invalid network file!"},
      {3, "0 -5 1", nullptr},
      {3, "16000 2 1", nullptr},
      {4, "0.0 0.1 0.001 1.0", "Invalid learning rates!"},
      // Not finite numbers: the rates are refused, not trained with.
      {4, "0.0 nan 0.001 1.0 0.8", "Invalid learning rates!"},
      {4, "inf 0.1 0.001 1.0 0.8", "Invalid learning rates!"},
      {4, "0.0 0.1 0.001 1e39 0.8", "Invalid learning rates!"},
      {4, "0.0 0.1 0.001 1.0 -INFINITY", "Invalid learning rates!"},
      {4, "0.0 1e-39 0.001 1.0 0.8", nullptr},  // a subnormal is a finite float
      {5, "x", "Input error reading iterations!"},
      {6, "letters", "Input error reading learn rate control!"},
      {6, "", "Input error reading learn rate control!"},
      {7, "letters", "Input error reading min error!"},
      {8, "", "Input error reading input node file name!"},
      {9, "x", "Input error reading input node column info!"},
      {10, "1", "Input error reading normalization flags!"},
      {11, "", "Input error reading target file name!"},
      {12, "", "Input error reading target column info!"},
      // File names are never cut: a longer one than a path may be is refused.
      {8, std::string(4096, 'i'), "Input node file name is longer than 4095 characters!"},
      {11, std::string(4096, 't'), "Target file name is longer than 4095 characters!"},
      {13, "5", "Input error reading target normalization info!"},
  };
  for (const Case& c : cases) {
    auto lines = default_network_lines();
    lines[c.line] = c.text;
    OpenNetwork net(join_lines(lines));
    net.setup.layer_count = 3;
    auto message = read_network_header(net.setup);
    if (c.message)
      EXPECT_EQ(message, c.message) << "line " << c.line + 1 << " \"" << c.text << '"';
    else
      EXPECT_EQ(message, std::nullopt) << "line " << c.line + 1 << " \"" << c.text << '"';
  }
}

TEST(NetworkHeader, FieldsReadBeforeAFailureStay) {
  auto lines = default_network_lines();
  lines[1] = "partly";
  lines[5] = "777";
  lines[7] = "bad";
  OpenNetwork net(join_lines(lines));
  EXPECT_EQ(read_network_header(net.setup), "Input error reading min error!");
  EXPECT_EQ(net.setup.network_name, "partly");
  EXPECT_EQ(net.setup.iteration_limit, 777);
  EXPECT_EQ(net.setup.eta, 0.1f);
}

TEST(NetworkHeader, FileEndingEarlyFailsOnTheMissingLine) {
  auto lines = default_network_lines();
  lines.resize(8);
  OpenNetwork net(join_lines(lines));
  EXPECT_EQ(read_network_header(net.setup), "Input error reading input node file name!");
}

TEST(NetworkHeader, LayerCountsAndNodeCounts) {
  auto lines = default_network_lines();
  lines[2] = "12";
  lines[3] = "1 2 3 4 5 6 7 8 9 10 11 12";
  OpenNetwork twelve(join_lines(lines));
  ASSERT_EQ(read_network_header(twelve.setup), std::nullopt);
  EXPECT_EQ(twelve.setup.layer_count, 12);
  EXPECT_EQ(twelve.setup.layers[11].node_count, 12);
  EXPECT_EQ(twelve.setup.eta, 0.1f);  // line 5 is read as line 5 again

  lines = default_network_lines();
  lines[3] = "0 -5 1";
  OpenNetwork odd(join_lines(lines));
  ASSERT_EQ(read_network_header(odd.setup), std::nullopt);
  EXPECT_EQ(odd.setup.layers[0].node_count, 0);
  EXPECT_EQ(odd.setup.layers[1].node_count, -5);

  lines = default_network_lines();
  lines[6] = "250 20";
  OpenNetwork both(join_lines(lines));
  ASSERT_EQ(read_network_header(both.setup), std::nullopt);
  EXPECT_EQ(both.setup.learn_start, 250);
  EXPECT_EQ(both.setup.report_rate, 20);

  // No layer at all leaves nothing to train or recall.
  lines = default_network_lines();
  lines[2] = "0";
  OpenNetwork none(join_lines(lines));
  EXPECT_EQ(read_network_header(none.setup), "Invalid network file!");
}

TEST(NetworkHeader, NodeCountAbove16000IsFatal) {
  for (const char* counts : {"16001 2 1", "2 70000 1"}) {
    auto lines = default_network_lines();
    lines[3] = counts;
    OpenNetwork net(join_lines(lines));
    FatalThrows fatal;
    EXPECT_THROW(read_network_header(net.setup), FatalErrorThrown) << counts;
    ASSERT_EQ(fatal.presenter.shown.size(), 1u);
    EXPECT_EQ(fatal.presenter.shown[0].text, "Windows Version limited to 16000 nodes!");
  }
}

TEST(NetworkHeader, Line15DecidesRandomWeights) {
  struct Case {
    const char* line15;  // nullptr: no line 15
    std::int16_t random;
  };
  for (Case c : {Case{"RANDOM", 1}, Case{"RANDOMIZE", 1}, Case{" RANDOM", 0}, Case{"random", 0}, Case{"", 0},
                 Case{nullptr, 0}}) {
    auto lines = default_network_lines();
    lines.resize(14);
    if (c.line15) lines.push_back(c.line15);
    OpenNetwork net(join_lines(lines));
    net.setup.random_weights = 7;
    ASSERT_EQ(read_network_header(net.setup), std::nullopt);
    EXPECT_EQ(net.setup.random_weights, c.random) << (c.line15 ? c.line15 : "(none)");
  }
}

TEST(NetworkHeader, LineEndsAndLongLines) {
  // LF alone, and no line end after the last line.
  auto lines = default_network_lines();
  std::string lf = join_lines(lines, "\n");
  lf.pop_back();
  OpenNetwork unix_file(lf);
  ASSERT_EQ(read_network_header(unix_file.setup), std::nullopt);
  EXPECT_EQ(unix_file.setup.network_name, "NO NAME");
  EXPECT_EQ(unix_file.setup.input_file, "none");
  EXPECT_EQ(next_line(unix_file.setup.network_file), "RANDOM");

  // An over-long network name is cut to its capacity; file names up to the
  // path limit are read whole; the lines are still counted whole.
  lines[1] = std::string(300, 'n');
  lines[8] = std::string(FILE_NAME_CAPACITY, 'i');
  lines[11] = std::string(80, 't');
  OpenNetwork long_lines(join_lines(lines));
  ASSERT_EQ(read_network_header(long_lines.setup), std::nullopt);
  EXPECT_EQ(long_lines.setup.network_name, std::string(80, 'n'));
  EXPECT_EQ(long_lines.setup.input_file, std::string(FILE_NAME_CAPACITY, 'i'));
  EXPECT_EQ(long_lines.setup.target_file, std::string(80, 't'));
  EXPECT_EQ(long_lines.setup.test_end, 0);
  EXPECT_EQ(next_line(long_lines.setup.network_file), "RANDOM");
  skip_header(long_lines.setup.network_file);
  EXPECT_EQ(next_line(long_lines.setup.network_file), "RANDOM");
}

// A header line beyond the line limit is refused by its number before its
// values are read; one at the limit is read as before.
TEST(NetworkHeader, LinesBeyondTheLineLimitAreRefusedByTheirNumber) {
  const std::string beyond(TEXT_LINE_LIMIT + 1, 'x');
  auto refused = [](int line) {
    return "Line " + std::to_string(line) + " of the network file is longer than 1048576 characters!";
  };
  struct Case {
    std::size_t line;  // 0-based line to replace
    std::string text;
    std::optional<std::string> message;
  };
  const std::vector<Case> cases = {
      {0, "TARNV1.0" + beyond, "Not a TARN Network Definition File!"},
      {1, beyond, refused(2)},
      {3, "2 2 1 " + beyond, refused(4)},
      {8, beyond, refused(9)},
      {14, "RANDOM" + beyond, refused(15)},
      {1, std::string(TEXT_LINE_LIMIT, 'n'), std::nullopt},
      {3, "2 2 1" + std::string(TEXT_LINE_LIMIT - 5, ' '), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + 1);
    auto lines = default_network_lines();
    lines[c.line] = c.text;
    OpenNetwork net(join_lines(lines));
    EXPECT_EQ(read_network_header(net.setup), c.message);
    if (!c.message) {
      EXPECT_EQ(next_line(net.setup.network_file), "RANDOM");
    }
  }
}

TEST(NetworkHeader, ValuesAfterTheNumbersAreIgnored) {
  auto lines = default_network_lines();
  lines[5] = "  2000 iterations";
  lines[9] = "3\t# column";
  OpenNetwork net(join_lines(lines));
  ASSERT_EQ(read_network_header(net.setup), std::nullopt);
  EXPECT_EQ(net.setup.iteration_limit, 2000);
  EXPECT_EQ(net.setup.input_column, 3);
}

TEST(NetworkPaths, OutputPathReplacesTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/nets/iris.net", "/nets/iris.out"},
      {"/nets.old/iris", "/nets.out"},  // a dot in a directory counts when the name has none
      {"/nets/iris", "/nets/iris.out"},
      {"iris.net", "iris.out"},
      {".net", ".net.out"},  // a dot at the very start is not an extension
      {"", ".out"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(build_output_path(path), expected) << path;
}

TEST(NetworkPaths, ErrorHistoryInTheNetworkDirectory) {
  EXPECT_EQ(build_error_history_path("/"), "/tmp_.err");
  EXPECT_EQ(build_error_history_path("/nets"), "/nets/tmp_.err");
  EXPECT_EQ(build_error_history_path("/nets/"), "/nets/tmp_.err");
  EXPECT_EQ(build_error_history_path(""), "tmp_.err");
}

TEST(TextLines, ReadsWholeLinesWithEitherLineEnd) {
  TempDir dir;
  std::string long_line(100000, 'x');
  write_file(dir.file("lines.txt"), "one\r\ntwo\n\r\n" + long_line + "\r\nin\rside\nlast");
  std::FILE* file = std::fopen(dir.file("lines.txt").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string line;
  const char* expected[] = {"one", "two", ""};
  for (const char* text : expected) {
    ASSERT_TRUE(read_text_line(file, line));
    EXPECT_EQ(line, text);
  }
  ASSERT_TRUE(read_text_line(file, line));
  EXPECT_EQ(line, long_line);
  ASSERT_TRUE(read_text_line(file, line));
  EXPECT_EQ(line, "in\rside");
  ASSERT_TRUE(read_text_line(file, line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(read_text_line(file, line));
  EXPECT_EQ(line, "");
  std::fclose(file);
  EXPECT_FALSE(read_text_line(nullptr, line));
}

// With a limit, a line beyond it is told apart from the end of the file and
// holds its first limit characters; a CR before the LF is not counted.
TEST(TextLines, ALimitTellsALongLineFromTheEnd) {
  struct Case {
    const char* content;
    std::vector<std::pair<TextLine, std::string>> reads;
  };
  const std::vector<Case> cases = {
      {"abcd\r\nab", {{TextLine::ENDED, "abcd"}, {TextLine::UNENDED, "ab"}, {TextLine::END, ""}}},
      {"abcd\r", {{TextLine::UNENDED, "abcd"}, {TextLine::END, ""}}},
      {"abcde", {{TextLine::TOO_LONG, "abcd"}}},
      {"abcde\n", {{TextLine::TOO_LONG, "abcd"}}},
      {"abcd\rx\n", {{TextLine::TOO_LONG, "abcd"}}},
      {"", {{TextLine::END, ""}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    write_file(dir.file("lines.txt"), c.content);
    std::FILE* file = std::fopen(dir.file("lines.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::string line = "old";
    for (const auto& [read, text] : c.reads) {
      EXPECT_EQ(read_text_line(file, line, 4), read);
      EXPECT_EQ(line, text);
    }
    std::fclose(file);
  }
}

// Without a limit of its own the reader takes lines of up to TEXT_LINE_LIMIT
// characters; a longer one reads as the end of the file.
TEST(TextLines, LinesBeyondTheReadersLimitAreNotTaken) {
  TempDir dir;
  const std::string at_limit(TEXT_LINE_LIMIT, 'a');
  write_file(dir.file("lines.txt"), at_limit + "\r\n" + at_limit + "b\nlast\n");
  std::FILE* file = std::fopen(dir.file("lines.txt").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::string line;
  ASSERT_TRUE(read_text_line(file, line));
  EXPECT_EQ(line, at_limit);
  EXPECT_FALSE(read_text_line(file, line));
  std::rewind(file);
  EXPECT_FALSE(skip_text_lines(file, 3));
  std::rewind(file);
  EXPECT_EQ(first_long_line(file, 3), 2);
  std::rewind(file);
  EXPECT_EQ(first_long_line(file, 1), 0);
  std::fclose(file);
}

// Typed fields and answers: the integer the text begins with, as a formatted
// scan reads it, or 0 without one.
TEST(TextLines, LeadingIntegerOfTypedText) {
  const struct {
    const char* text;
    std::int64_t value;
  } cases[] = {
      {.text = "", .value = 0},
      {.text = "  12abc", .value = 12},
      {.text = "x1", .value = 0},
      {.text = "-7.9", .value = -7},
      {.text = "+3", .value = 3},
      {.text = "\t\n 42", .value = 42},
      {.text = "-", .value = 0},
      {.text = "99999999999999999999", .value = INT64_MAX},
      {.text = "-99999999999999999999", .value = INT64_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_integer(c.text), c.value) << '"' << c.text << '"';
}
