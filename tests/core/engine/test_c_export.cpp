// The C export of a trained network, compiled with the system's C compiler
// and run on every pattern of the bundled examples, gives the very bits of
// recall's outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/c_export.h"
#include "core/connections.h"
#include "core/load_sequence.h"
#include "core/network_file.h"
#include "core/network_writer.h"
#include "core/recall.h"
#include "core/reports.h"
#include "core/safe_save.h"
#include "fake_window.h"
#include "tests/support/file_text.h"

namespace fs = std::filesystem;

namespace {

// Trains each example network for a few iterations, exports it as C, compiles it with a small
// driver and compares the printed outputs with recall's. TrainedExample makes the scratch copy and
// moves the process into it, so the shell commands can use bare file names. The export and recall
// both start from the same trained.net, loaded separately. The last two tests check the names an
// export may take and how a network name is written into the header.
struct Example {
  const char* name;
  int iterations;
};

// A copy of an example, trained for a few iterations with a fixed seed and
// saved as trained.net.
class TrainedExample {
 public:
  explicit TrainedExample(const Example& example)
      : dir_(fs::temp_directory_path() / ("tarn_c_export_" + std::to_string(::getpid()) + example.name)) {
    // A directory left under the same name would make the copy fail on files that already exist.
    fs::remove_all(dir_);
    fs::copy(fs::path(TARN_EXAMPLES_DIR) / example.name, dir_, fs::copy_options::recursive);
    // The old directory is kept because the whole process moves; the destructor has to go back
    // before it removes the copy.
    previous_ = fs::current_path();
    fs::current_path(dir_);
    network = (dir_ / (std::string(example.name) + ".net")).string();
    data = (dir_ / (std::string(example.name) + ".dat")).string();
    tarn::set_weight_seed(11u);
    tarn::NET_SETUP setup;
    open(setup, network);
    EXPECT_EQ(tarn::read_run_header(setup, tarn::RUN_TRAINING), std::nullopt);
    // Set after the header is read, so these values are in force when training starts; a save rate
    // of 0 turns auto-saves off.
    setup.iteration_limit = example.iterations;
    setup.save_rate = 0;
    tarn::NET_STORAGE storage;
    tarn::PATTERN_SET patterns;
    EXPECT_EQ(tarn::load_training_run(setup, storage, patterns), std::nullopt);
    engine_test::FakeWindow window;
    engine_test::FakeClock clock;
    tarn::init_train_run_state(window.state, setup, patterns, clock);
    tarn::train_network(window, setup, storage, patterns, clock);
    trained = (dir_ / "trained.net").string();
    EXPECT_TRUE(tarn::save_network_file(setup, storage, trained));
    close(setup);
    tarn::free_storage(setup, storage);
    // The seed is set for the whole process, so it is taken back for later tests.
    tarn::set_weight_seed(std::nullopt);
  }
  ~TrainedExample() {
    // The error_code overloads keep a failed clean-up from throwing out of the destructor.
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(dir_, ignored);
  }
  static void open(tarn::NET_SETUP& setup, const std::string& path) {
    // The defaults come first, so they cannot overwrite the path and file set below.
    tarn::setup_defaults(setup);
    setup.network_path = path;
    setup.network_dir = fs::path(path).parent_path().string();
    setup.network_file = std::fopen(path.c_str(), "r+b");
  }
  static void close(tarn::NET_SETUP& setup) {
    if (setup.network_file) std::fclose(setup.network_file);
    if (setup.error_history_file) std::fclose(setup.error_history_file);
    // Cleared pointers make a second call do nothing.
    setup.network_file = setup.error_history_file = nullptr;
  }
  fs::path file(const std::string& name) const { return dir_ / name; }

  std::string network, data, trained;

 private:
  fs::path dir_;
  fs::path previous_;
};

// Recall's outputs of every pattern of the data file, as recall shows them,
// held as the floats the export returns.
std::vector<std::vector<float>> recall_outputs(const std::string& trained, const std::string& data) {
  tarn::NET_SETUP setup;
  TrainedExample::open(setup, trained);
  EXPECT_EQ(tarn::read_run_header(setup, tarn::RUN_RECALL), std::nullopt);
  setup.recall_input_file = data;
  setup.recall_target_file = "none";
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;
  EXPECT_EQ(tarn::load_recall_run(setup, storage, patterns), std::nullopt);
  tarn::recall_patterns(storage, patterns);
  std::vector<std::vector<float>> outputs;
  for (int r = 0; r < patterns.pattern_count; ++r) {
    std::vector<float> row;
    // The shown value is narrowed to float, because the export writes floats and the comparison is
    // made on their bytes.
    for (int j = 0; j < setup.output_nodes(); ++j)
      row.push_back(
          static_cast<float>(tarn::shown_output_value(setup, storage, j, storage.output_layer().outputs.at(r, j))));
    outputs.push_back(row);
  }
  TrainedExample::close(setup);
  tarn::free_storage(setup, storage);
  return outputs;
}

// The raw input values of each pattern: the first `inputs` numbers of each
// line that is not a comment.
std::string input_lines(const std::string& data, int inputs) {
  std::istringstream lines(tarn::testing::file_text(data));
  std::string line, text;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream values(line);
    // Columns after the inputs are dropped: with two inputs the line "0 1 1" becomes "0 1". The
    // numbers are passed on as text, so the driver converts the same digits itself.
    for (int i = 0; i < inputs; ++i) {
      std::string value;
      values >> value;
      text += value + (i + 1 < inputs ? " " : "\n");
    }
  }
  return text;
}

// Reads patterns until the input ends, and prints each output with %a, which writes a float
// exactly in hexadecimal. A failing net() gives exit status 2, which the test sees through
// std::system. The width 63 leaves room for the terminating zero in word.
const char* const DRIVER = R"(#include <stdio.h>
#include <stdlib.h>
#include "net.h"
int main(void) {
  float in[net_INPUTS], out[net_OUTPUTS];
  char word[64];
  for (;;) {
    int i;
    for (i = 0; i < net_INPUTS; ++i) {
      if (scanf("%63s", word) != 1) return 0;
      in[i] = strtof(word, NULL);
    }
    if (net(in, out) != 0) return 2;
    for (i = 0; i < net_OUTPUTS; ++i) printf("%a%s", (double)out[i], i + 1 < net_OUTPUTS ? " " : "\n");
  }
}
)";

class CExport : public testing::TestWithParam<Example> {};

TEST_P(CExport, CompiledItRecallsEveryPatternBitForBit) {
  if (std::system("cc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler (cc) here";
  TrainedExample example(GetParam());
  tarn::NET_SETUP setup;
  TrainedExample::open(setup, example.trained);
  tarn::NET_STORAGE storage;
  ASSERT_EQ(tarn::load_trained_network(setup, storage), std::nullopt);
  const std::optional<std::string> source = tarn::c_export_source(setup, storage, "net");
  ASSERT_TRUE(source);
  // The first system header the source includes must be math.h; a source with none would pass too.
  EXPECT_EQ(source->find("#include <"), source->find("#include <math.h>"));
  // Each stream is a temporary, closed at the end of its statement, so the files are complete
  // before the compiler runs.
  std::ofstream(example.file("net.c")) << *source;
  std::ofstream(example.file("net.h")) << tarn::c_export_header(setup, "net");
  std::ofstream(example.file("driver.c")) << DRIVER;
  std::ofstream(example.file("inputs.txt")) << input_lines(example.data, setup.input_nodes());
  // Everything that needs the setup has been written by now; recall_outputs opens the trained file
  // again for itself.
  TrainedExample::close(setup);
  tarn::free_storage(setup, storage);
  // With -Werror and -pedantic a mere warning about the exported code fails the test.
  ASSERT_EQ(std::system("cc -std=c99 -O2 -Wall -Werror -pedantic -o driver driver.c net.c -lm"), 0);
  ASSERT_EQ(std::system("./driver < inputs.txt > outputs.txt"), 0);

  const std::vector<std::vector<float>> expected = recall_outputs(example.trained, example.data);
  std::istringstream got(tarn::testing::file_text(example.file("outputs.txt")));
  // With no expected rows the loops below would compare nothing and pass.
  ASSERT_FALSE(expected.empty());
  for (std::size_t r = 0; r < expected.size(); ++r)
    for (std::size_t j = 0; j < expected[r].size(); ++j) {
      std::string word;
      ASSERT_TRUE(got >> word) << "pattern " << r + 1;
      const float value = std::strtof(word.c_str(), nullptr);
      // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal.
      EXPECT_EQ(std::memcmp(&value, &expected[r][j], sizeof value), 0)
          << "pattern " << r + 1 << " output " << j + 1 << ": " << value << " against " << expected[r][j];
    }
  // Values left over would mean the driver saw more patterns or printed more outputs than recall.
  std::string extra;
  EXPECT_FALSE(got >> extra);
}

// The name must match both the example's directory and its .net and .dat files; it also becomes
// the test's suffix.
INSTANTIATE_TEST_SUITE_P(Examples, CExport, testing::Values(Example{"xor", 300}, Example{"iris", 60}),
                         [](const testing::TestParamInfo<Example>& param) { return std::string(param.param.name); });

TEST(CExportNames, OnlyCIdentifiersAreTaken) {
  for (const char* good : {"tarn_recall", "_x", "net2", "A"}) EXPECT_TRUE(tarn::valid_c_identifier(good)) << good;
  // Refused in turn: an empty name, a leading digit, a hyphen, a keyword, a blank, a semicolon and
  // a letter outside ASCII.
  for (const char* bad : {"", "2net", "my-net", "int", "a b", "x;y", "\xc3\xa9"})
    EXPECT_FALSE(tarn::valid_c_identifier(bad)) << bad;
  // Length is limited too: 64 letters are refused although each one is allowed.
  EXPECT_FALSE(tarn::valid_c_identifier(std::string(64, 'a')));
}

// A network name cannot end the comment it is written into.
TEST(CExportNames, TheNetworkNameStaysInsideItsComment) {
  tarn::NET_SETUP setup;
  setup.network_name = "evil */ int x; /*";
  setup.layer_count = 3;
  setup.layers[0].node_count = 1;
  setup.layers[1].node_count = 1;
  setup.layers[2].node_count = 1;
  const std::string header = tarn::c_export_header(setup, "net");
  EXPECT_NE(header.find("evil * / int x; / *"), std::string::npos) << header;
  // The first comment end in the header must be the one after ". "; the 2 steps over the dot and
  // the blank. An earlier one would come from the name.
  EXPECT_EQ(header.find("*/"), header.find(". */") + 2);
}

}  // namespace
