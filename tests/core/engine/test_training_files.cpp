// Whole training runs from network and data files to the saved network,
// checked against the independent reference: the saved weights agree to six
// significant digits. Then recall of the saved network.
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/load_sequence.h"
#include "core/message_box.h"
#include "core/network_writer.h"
#include "core/recall.h"
#include "core/run_control.h"
#include "engine_fixture.h"
#include "fake_window.h"

using engine_test::FakeClock;
using engine_test::FakeWindow;
using engine_test::ScratchDirectory;

namespace {

// One training run, described twice: as values written to the network file and as the training
// rows expected from them. The file counts patterns from 1, inclusive, with 0 0 for no test set.
// Test rows 9 to 12 of 12 thus leave 0-based rows 0 to 7 for training.
struct RunCase {
  const char* name;
  std::vector<int> nodes;
  float eta, alpha, coefficient;
  std::int32_t learn_start;
  bool normalise;
  // Each triple is layer, node, source. A source equal to the node count of the previous layer
  // means the bias: {2, 1, 3} in a 3-4-2 net is an ordinary weight, since layer 1 has four nodes.
  std::vector<std::array<int, 3>> removed;
  int test_start, test_end;  // as written in the file
  int first_row, last_row;   // the training rows they leave, 0-based
};

constexpr int PATTERNS = 12;
// A learn_start at or above this count keeps learn-rate control from acting during the run, as in
// the case with 1000.
constexpr int ITERATIONS = 30;

// Nine significant digits are enough to read any float back to the same bits, so the engine and
// the reference start from identical numbers despite the trip through text.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Data values: inputs then targets, one pattern per line. Raw values lie in
// 0..10 and 2..5 when the run normalises, else in 0..1.
std::vector<std::vector<float>> make_data(const RunCase& c, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<std::vector<float>> rows;
  for (int r = 0; r < PATTERNS; ++r) {
    std::vector<float> row;
    for (int i = 0; i < c.nodes.front(); ++i) row.push_back(c.normalise ? 10.0f * unit(generator) : unit(generator));
    for (int j = 0; j < c.nodes.back(); ++j) {
      // Targets take two values, 0.1 and 0.9, which become 2.3 and 4.7 in a normalised run.
      const float t = unit(generator) < 0.5f ? 0.1f : 0.9f;
      row.push_back(c.normalise ? 2.0f + 3.0f * t : t);
    }
    rows.push_back(row);
  }
  return rows;
}

// The names are relative, while load() opens net.net through the scratch path. The scratch
// directory must therefore be the working directory when this is called.
void write_files(const RunCase& c, const reference::Net& start, const std::vector<std::vector<float>>& data) {
  // Binary mode keeps each "\r\n" as written; text mode on Windows would expand it to "\r\r\n".
  std::ofstream out("data.dat", std::ios::binary);
  out << "# generated patterns\r\n";
  for (const auto& row : data) {
    for (float v : row) out << number(v) << ' ';
    out << "\r\n";
  }
  out.close();
  std::ofstream net("net.net", std::ios::binary);
  net << "TARNV1.0\r\n" << c.name << "\r\n" << c.nodes.size() << "\r\n";
  for (int n : c.nodes) net << n << ' ';
  // This is the fifth line of the file, with ETA as its second number. saved_weights picks out the
  // same line after training.
  net << "\r\n" << number(c.coefficient) << ' ' << number(c.eta) << " 0.001 1.0 " << number(c.alpha) << "\r\n";
  net << ITERATIONS << "\r\n" << c.learn_start << " 7\r\n0\r\ndata.dat\r\n1\r\n";
  // Inputs and targets share data.dat, so the target start column, counted from 1, follows the
  // inputs: with three inputs it is 4.
  net << (c.normalise ? "1 1" : "0 0") << "\r\ndata.dat\r\n" << c.nodes.front() + 1 << "\r\n";
  net << c.test_start << ' ' << c.test_end << "\r\n\r\n-20000\r\n";
  // One text line per node, with the bias last, layer by layer. The weights stand between two
  // -20000 markers.
  for (std::size_t l = 1; l < c.nodes.size(); ++l)
    for (const auto& group : start.weight[l]) {
      for (float w : group) net << number(w) << ' ';
      net << "\r\n";
    }
  net << "-20000\r\n";
  // A net without removals says FULL; otherwise a count and the triples stand between two -30000
  // markers.
  if (c.removed.empty()) {
    net << "FULL\r\n";
  } else {
    net << "-30000\r\n" << c.removed.size() << "\r\n";
    for (const auto& [a, b, k] : c.removed) net << a << ' ' << b << ' ' << k << "\r\n";
    net << "\r\n-30000\r\n";
  }
}

// Maps low..high onto 0.15..0.85: with low 2.3 and high 4.7, 4.7 gives 0.85 and 2.3 gives 0.15. A
// constant column would divide by zero, so its range is widened to 1 and each of its values
// becomes 0.15.
float scaled(float x, float low, float high) {
  if (high == low) high = low + 1.0f;
  return static_cast<float>((static_cast<double>(x) - low) / (static_cast<double>(high) - low) * 0.7 + 0.15);
}

// The reference network on the same data, normalised the same way.
void fill_reference(const RunCase& c, const std::vector<std::vector<float>>& data, reference::Net& net) {
  const int n_in = c.nodes.front(), n_out = c.nodes.back();
  // The start values lie far outside the data, so the first row replaces both bounds. The range is
  // taken per column over every row, test rows included.
  std::vector<float> low(n_in + n_out, 1e30f), high(n_in + n_out, -1e30f);
  for (const auto& row : data)
    for (int k = 0; k < n_in + n_out; ++k) {
      low[k] = std::min(low[k], row[k]);
      high[k] = std::max(high[k], row[k]);
    }
  net.inputs.clear();
  net.targets.clear();
  for (const auto& row : data) {
    reference::Vec in, out;
    for (int k = 0; k < n_in; ++k) in.push_back(c.normalise ? scaled(row[k], low[k], high[k]) : row[k]);
    for (int k = n_in; k < n_in + n_out; ++k) out.push_back(c.normalise ? scaled(row[k], low[k], high[k]) : row[k]);
    net.inputs.push_back(in);
    net.targets.push_back(out);
  }
  net.eta = c.eta;
  net.alpha = c.alpha;
  net.coefficient = c.coefficient;
  net.learn_start = c.learn_start;
  net.first_row = c.first_row;
  net.last_row = c.last_row;
  // Removal happens here, in the reference alone. The engine has to do its own from the list in
  // the network file.
  for (const auto& [a, b, k] : c.removed) net.remove(a, b, k);
}

// The numbers between the two "-20000" lines of a network file, and line 5.
std::vector<double> saved_weights(const std::string& path, std::string& learning_line) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  std::vector<double> weights;
  int markers = 0, line_number = 0;
  while (std::getline(file, line)) {
    // getline drops the "\n" but leaves the "\r", which would make the comparison with "-20000"
    // fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (++line_number == 5) learning_line = line;
    if (line == "-20000") {
      // The first marker opens the section and is skipped itself; the second ends the reading, so
      // the removal list after it is not taken for weights.
      if (++markers == 2) break;
      continue;
    }
    if (markers == 1) {
      std::istringstream values(line);
      double v;
      while (values >> v) weights.push_back(v);
    }
  }
  return weights;
}

// The order matters: the test-set suite picks its two cases by index, 5 and 6. A case inserted
// before them would shift that choice.
const std::vector<RunCase> RUN_CASES = {
    RunCase{"control_off", {3, 4, 2}, 0.2f, 0.8f, 0.0f, 1000, false, {}, 0, 0, 0, PATTERNS - 1},
    RunCase{"control_on", {3, 4, 2}, 0.2f, 0.8f, 0.0f, 0, false, {}, 0, 0, 0, PATTERNS - 1},
    RunCase{"fastprop_deep", {3, 5, 4, 2}, 0.3f, 0.5f, 1.5f, 5, false, {}, 0, 0, 0, PATTERNS - 1},
    RunCase{"removed", {3, 4, 2}, 0.3f, 0.7f, 0.5f, 5, false, {{1, 0, 1}, {2, 1, 3}, {1, 3, 2}}, 0, 0, 0, PATTERNS - 1},
    RunCase{"normalised", {3, 4, 2}, 0.25f, 0.8f, 0.0f, 3, true, {}, 0, 0, 0, PATTERNS - 1},
    RunCase{"test_set_at_end", {3, 4, 2}, 0.25f, 0.8f, 1.0f, 3, true, {}, 9, 12, 0, 7},
    RunCase{"test_set_at_start", {3, 4, 2}, 0.25f, 0.8f, 0.0f, 0, false, {{2, 0, 0}}, 1, 3, 3, PATTERNS - 1}};

class TrainingFiles : public testing::TestWithParam<RunCase> {
 protected:
  ScratchDirectory scratch;
  tarn::NET_SETUP setup;
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;

  // Brings a run to the point where training can start: defaults, header, then data and storage.
  // It returns void because the ASSERT macros leave the function with a plain return.
  void load() {
    setup.network_path = (scratch.path() / "net.net").string();
    tarn::setup_defaults(setup);
    setup.network_dir = scratch.path().string();
    // The file is already open here, before the header is read from it.
    ASSERT_NE(setup.network_file, nullptr);
    ASSERT_FALSE(tarn::read_run_header(setup, tarn::RUN_TRAINING));
    ASSERT_FALSE(tarn::load_training_run(setup, storage, patterns));
  }

  // This also runs after a failed ASSERT, so the files are closed on that path too. The null
  // checks cover a load that stopped before opening one of them.
  void TearDown() override {
    if (setup.network_file) std::fclose(setup.network_file);
    if (setup.error_history_file) std::fclose(setup.error_history_file);
  }
};

// A separate suite name allows its tests to run on just the cases that have test rows.
class TrainingFilesWithTestSet : public TrainingFiles {};

TEST_P(TrainingFiles, SavedWeightsAgreeWithTheReferenceToSixDigits) {
  const RunCase& c = GetParam();
  // No patterns are requested, since fill_reference supplies them. The fixed seed gives the start
  // weights used by both sides.
  reference::Net net = engine_test::random_net(c.nodes, 0, 41);
  const std::vector<std::vector<float>> data = make_data(c, 43);
  // Written before fill_reference removes connections, so the file holds the original weights plus
  // the removal list. The engine must apply that list to match the reference.
  write_files(c, net, data);
  fill_reference(c, data, net);

  tarn::ScriptedPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  load();
  // The streamed text is evaluated only when the assertion fails, so front() is not called on an
  // empty list.
  ASSERT_TRUE(presenter.shown.empty()) << presenter.shown.front().text;
  // The engine's bounds count from 1, the case's from 0.
  EXPECT_EQ(patterns.training_start - 1, c.first_row);
  EXPECT_EQ(patterns.training_end - 1, c.last_row);
  FakeWindow window;
  FakeClock clock;
  tarn::init_train_run_state(window.state, setup, patterns, clock);
  tarn::train_network(window, setup, storage, patterns, clock);
  ASSERT_EQ(setup.iterations_done, ITERATIONS);
  std::FILE* file = std::fopen("saved.net", "wb");
  // saved_weights opens this file right afterwards, so the output must have reached it when
  // write_network returns.
  ASSERT_TRUE(tarn::write_network(file, setup, storage));

  reference::train(net, ITERATIONS);
  std::string learning_line;
  const std::vector<double> saved = saved_weights("saved.net", learning_line);
  std::vector<double> expected;
  // Flattened in the order of the file, so the two lists can be compared by position.
  for (std::size_t l = 1; l < c.nodes.size(); ++l)
    for (const auto& group : net.weight[l])
      for (float w : group) expected.push_back(w);
  ASSERT_EQ(saved.size(), expected.size());
  // Rounding to six digits shifts a value by at most 5e-6 of its size, which the relative part
  // covers. The absolute 1e-9 is for removed connections, whose expected value is 0 and whose
  // relative tolerance would be 0 as well.
  for (std::size_t k = 0; k < saved.size(); ++k)
    EXPECT_NEAR(saved[k], expected[k], 1e-5 * std::fabs(expected[k]) + 1e-9) << "weight " << k;
  for (const auto& [a, b, k] : c.removed) EXPECT_EQ(net.weight[a][b][k], 0.0f);

  // ETA as learn-rate control left it, read back to the same float.
  float saved_eta = 0.0f;
  // "%*f" skips the coefficient without counting it, so one successful conversion is expected.
  ASSERT_EQ(std::sscanf(learning_line.c_str(), "%*f %f", &saved_eta), 1) << learning_line;
  EXPECT_EQ(saved_eta, net.eta) << learning_line;
  // With 30 iterations a start of 0, 3 or 5 must have moved ETA from its initial value, while 1000
  // must leave it as it was.
  const bool controlled = c.learn_start < ITERATIONS;
  EXPECT_EQ(net.eta != c.eta, controlled);
}

INSTANTIATE_TEST_SUITE_P(Runs, TrainingFiles, testing::ValuesIn(RUN_CASES),
                         [](const testing::TestParamInfo<RunCase>& param_info) { return param_info.param.name; });

TEST_P(TrainingFilesWithTestSet, TestErrorIsTheRmsErrorOfTheTestRows) {
  const RunCase& c = GetParam();
  reference::Net net = engine_test::random_net(c.nodes, 0, 41);
  const std::vector<std::vector<float>> data = make_data(c, 43);
  write_files(c, net, data);
  fill_reference(c, data, net);
  load();
  FakeWindow window;
  FakeClock clock;
  tarn::init_train_run_state(window.state, setup, patterns, clock);
  tarn::train_network(window, setup, storage, patterns, clock);
  // The last refresh (the last iteration) computed the test error after the
  // final update; the reference does the same with its final weights.
  reference::train(net, ITERATIONS);
  double sse = 0.0;
  int rows = 0;
  for (int r = 0; r < PATTERNS; ++r) {
    // Skipping the training rows leaves the test rows, whether they come before or after them.
    if (r >= c.first_row && r <= c.last_row) continue;
    const reference::Vec out = reference::run_forward(net, net.inputs[r]).back();
    for (std::size_t j = 0; j < out.size(); ++j) sse += std::pow(static_cast<double>(net.targets[r][j]) - out[j], 2);
    ++rows;
  }
  EXPECT_EQ(rows, patterns.test_count);
  // The mean is over rows times output nodes: four test rows and two outputs give 8 squared
  // errors, three rows give 6.
  EXPECT_NEAR(setup.test_error, std::sqrt(sse / (rows * c.nodes.back())), 1e-6);
  const std::vector<tarn::ERROR_HISTORY_RECORD> history = tarn::read_error_history(setup);
  // One history record per iteration is expected, and the last one must carry the same test error
  // as the setup.
  ASSERT_EQ(history.size(), static_cast<std::size_t>(ITERATIONS));
  EXPECT_EQ(history.back().test_error, setup.test_error);
}

INSTANTIATE_TEST_SUITE_P(Runs, TrainingFilesWithTestSet, testing::Values(RUN_CASES[5], RUN_CASES[6]),
                         [](const testing::TestParamInfo<RunCase>& param_info) { return param_info.param.name; });

// A recall window without a screen. It records help texts and pointer states in call order and
// reports closing after two dispatched events, which lets the event loop in recall_network end by
// itself.
class ClosingRecallWindow : public tarn::RecallWindow {
 public:
  void set_help_text(const std::string& text) override { help.push_back(text); }
  void set_wait_pointer(bool on) override { pointer.push_back(on); }
  void show_window() override { shown = true; }
  void remove_window() override { removed = true; }
  bool closing() override { return dispatches >= 2; }
  void dispatch_next_event() override { ++dispatches; }
  std::vector<std::string> help;
  std::vector<bool> pointer;
  bool shown = false, removed = false;
  int dispatches = 0;
};

// Trains and saves, then recalls the training inputs with the saved file:
// the outputs are those of the final (saved) weights.
TEST(RecallFiles, RecallOfTheSavedNetworkGivesTheOutputsOfItsFinalWeights) {
  ScratchDirectory scratch;
  const RunCase c{"recall", {3, 4, 2}, 0.25f, 0.8f, 0.0f, 3, true, {{1, 2, 0}}, 0, 0, 0, PATTERNS - 1};
  reference::Net net = engine_test::random_net(c.nodes, 0, 47);
  const std::vector<std::vector<float>> data = make_data(c, 53);
  write_files(c, net, data);
  fill_reference(c, data, net);
  {
    // Training lives in its own scope. The recall below starts with new objects, so what it knows
    // of the trained weights comes from trained.net.
    tarn::NET_SETUP setup;
    tarn::NET_STORAGE storage;
    tarn::PATTERN_SET patterns;
    setup.network_path = (scratch.path() / "net.net").string();
    tarn::setup_defaults(setup);
    setup.network_dir = scratch.path().string();
    ASSERT_FALSE(tarn::read_run_header(setup, tarn::RUN_TRAINING));
    ASSERT_FALSE(tarn::load_training_run(setup, storage, patterns));
    FakeWindow window;
    FakeClock clock;
    tarn::init_train_run_state(window.state, setup, patterns, clock);
    tarn::train_network(window, setup, storage, patterns, clock);
    ASSERT_TRUE(tarn::write_network(std::fopen("trained.net", "wb"), setup, storage));
    // There is no fixture here to close the files, and the second half opens its own.
    std::fclose(setup.network_file);
    std::fclose(setup.error_history_file);
  }
  reference::train(net, ITERATIONS);

  tarn::NET_SETUP setup;
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;
  setup.network_path = (scratch.path() / "trained.net").string();
  tarn::setup_defaults(setup);
  setup.network_dir = scratch.path().string();
  ASSERT_FALSE(tarn::read_run_header(setup, tarn::RUN_RECALL));
  // Recall needs a single pass, so the limit is 1 and not the 30 iterations of the training run.
  EXPECT_EQ(setup.iteration_limit, 1);
  setup.recall_input_file = "data.dat";
  setup.recall_target_file = "data.dat";
  // Column 4 follows the three input columns of the shared data file.
  setup.recall_target_column = 4;
  ASSERT_FALSE(tarn::load_recall_run(setup, storage, patterns));
  EXPECT_EQ(patterns.targets_present, 1);
  const std::vector<float> weights_before = storage.layers[1].weights.values;
  ClosingRecallWindow window;
  tarn::recall_network(window, setup, storage, patterns);
  // Exact lists check the order as well as the content: the recalling text comes before the
  // completion text, and the wait pointer goes on and then off.
  EXPECT_EQ(window.help, (std::vector<std::string>{tarn::HELP_RECALLING, tarn::HELP_RECALL_COMPLETE}));
  EXPECT_EQ(window.pointer, (std::vector<bool>{true, false}));
  EXPECT_EQ(window.dispatches, 2);
  EXPECT_TRUE(window.shown && window.removed);
  // Recall must leave the weights as they were loaded.
  EXPECT_EQ(storage.layers[1].weights.values, weights_before);
  for (int r = 0; r < PATTERNS; ++r) {
    const reference::Vec out = reference::run_forward(net, net.inputs[r]).back();
    // The saved weights have six digits, so the outputs agree closely but not bit for bit. The
    // reference inputs are the scaled ones, which means recall has to normalise data.dat in the
    // same way.
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(storage.output_layer().outputs.at(r, j), out[j], 2e-6) << r << " " << j;
  }
  std::fclose(setup.network_file);
  std::fclose(setup.error_history_file);
}

TEST(Recall, OnePatternGivesOneRowPerLayerAndIgnoresTheMask) {
  reference::Net net = engine_test::random_net({2, 3, 2}, 1, 59);
  engine_test::Engine e;
  engine_test::load_engine(net, e);
  // Zeroing the mask after loading shows whether recall reads it: if it did, the weights would
  // drop out and the outputs would miss the reference. Exact comparison is possible because no
  // weight passed through rounded text.
  for (std::size_t l = 1; l < 3; ++l)
    std::fill(e.storage.layers[l].connection_mask.values.begin(), e.storage.layers[l].connection_mask.values.end(),
              0.0f);
  tarn::recall_patterns(e.storage, e.patterns);
  const std::vector<reference::Vec> out = reference::run_forward(net, net.inputs[0]);
  for (std::size_t l = 1; l < 3; ++l) {
    EXPECT_EQ(e.storage.layers[l].outputs.rows, 1);
    for (std::size_t j = 0; j < out[l].size(); ++j)
      EXPECT_EQ(e.storage.layers[l].outputs.at(0, static_cast<int>(j)), out[l][j]);
  }
}

TEST(LoadSequence, NewNetworkIsRefusedInRecall) {
  ScratchDirectory scratch;
  { std::ofstream("new.net"); }  // empty: receives the default content
  tarn::NET_SETUP setup;
  setup.network_path = (scratch.path() / "new.net").string();
  tarn::setup_defaults(setup);
  setup.network_dir = scratch.path().string();
  // An empty file is accepted for training, as the next test shows, but recall has no trained
  // weights to use and must refuse it.
  const std::optional<tarn::LoadFailure> failure = tarn::read_run_header(setup, tarn::RUN_RECALL);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->title, "Error!");
  EXPECT_EQ(failure->texts, (std::vector<std::string>{tarn::NEW_NETWORK_IN_RECALL}));
  std::fclose(setup.network_file);
  std::fclose(setup.error_history_file);
}

TEST(LoadSequence, FailuresCarryTheMainWindowMessages) {
  ScratchDirectory scratch;
  { std::ofstream("bad.net") << "TARNV2.0\r\n"; }
  tarn::NET_SETUP setup;
  setup.network_path = (scratch.path() / "bad.net").string();
  tarn::setup_defaults(setup);
  setup.network_dir = scratch.path().string();
  // The first line is checked for the exact signature, so another version number is enough for a
  // refusal.
  std::optional<tarn::LoadFailure> failure = tarn::read_run_header(setup, tarn::RUN_TRAINING);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->title, tarn::INVALID_FILE_TITLE);
  EXPECT_EQ(failure->texts, (std::vector<std::string>{"Not a TARN Network Definition File!"}));
  std::fclose(setup.network_file);

  // A valid header naming a data file that does not exist.
  { std::ofstream("net.net"); }
  tarn::NET_SETUP fresh;
  fresh.network_path = (scratch.path() / "net.net").string();
  tarn::setup_defaults(fresh);
  fresh.network_dir = scratch.path().string();
  ASSERT_FALSE(tarn::read_run_header(fresh, tarn::RUN_TRAINING));
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;
  // The default header is valid but names no usable input file. That surfaces in this second
  // stage, not while the header is read.
  failure = tarn::load_training_run(fresh, storage, patterns);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->texts, (std::vector<std::string>{"Set a valid input node file name."}));
  fresh.input_file = fresh.target_file = "missing.dat";
  tarn::ScriptedPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  failure = tarn::load_training_run(fresh, storage, patterns);
  ASSERT_TRUE(failure);
  // The reader's own box comes first, then its verdict and the setup's; the
  // caller shows them all, the reader none.
  EXPECT_EQ(failure->texts, (std::vector<std::string>{"Invalid Input Node Training File", "Bad Input Pattern File",
                                                      tarn::TRAINING_SETUP_INVALID}));
  EXPECT_EQ(failure->title, "Error!");
  EXPECT_TRUE(presenter.shown.empty());

  // Data that are not normalised into 0..1 fail in the pattern reader.
  { std::ofstream("big.dat") << "2 0.5 0.5\r\n0.1 0.2 0.3\r\n"; }
  fresh.input_file = fresh.target_file = "big.dat";
  // With normalisation off the raw values must already lie in 0..1, so the leading 2 in big.dat is
  // rejected.
  fresh.normalize_inputs = fresh.normalize_targets = 0;
  // Two inputs and a target in column 3 match the three values on each line of big.dat, so the
  // range is the one thing wrong with it.
  fresh.target_column = 3;
  fresh.layers[0].node_count = 2;
  failure = tarn::load_training_run(fresh, storage, patterns);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->texts, (std::vector<std::string>{"Input Value = 2.000000",
                                                      "Inputs must be normalized between 0. and 1. - Correct and Retry",
                                                      tarn::PATTERNS_UNREADABLE}));
  EXPECT_TRUE(presenter.shown.empty());
  // A failed load leaves the storage without layers.
  EXPECT_TRUE(storage.layers.empty());
  std::fclose(fresh.network_file);
  std::fclose(fresh.error_history_file);
}

// The rules show the order of the checks: input file, input column, target column, then a clash of
// the two columns within one file. An empty message means the setup is accepted.
TEST(LoadSequence, RecallSetupRules) {
  struct Rule {
    std::string input, target;
    std::int16_t input_column, target_column;
    std::optional<std::string> message;
    std::int16_t targets_present;
  };
  // The third rule shows that a target column of -999 does not matter without a target file; with
  // one, as in the fourth, it is refused. In the last two rules the file is shared, and equal
  // columns clash while 1 and 3 do not.
  const std::vector<Rule> rules = {
      {"none", "none", 1, 1, "No Input Node File Specified!", 0},
      {"in.dat", "none", 0, 1, "Invalid Start Column for\r\nInput Node File!", 0},
      {"in.dat", "none", 1, -999, std::nullopt, 0},
      {"in.dat", "t.dat", 1, -999, "Invalid Start Column for\r\nOutput Node File!", 1},
      {"in.dat", "in.dat", 2, 2, "Start Columns Conflict for\r\nInput and Output Node Files!", 1},
      {"in.dat", "in.dat", 1, 3, std::nullopt, 1},
  };
  for (const Rule& rule : rules) {
    tarn::NET_SETUP setup;
    tarn::PATTERN_SET patterns;
    setup.recall_input_file = rule.input;
    setup.recall_target_file = rule.target;
    setup.recall_input_column = rule.input_column;
    setup.recall_target_column = rule.target_column;
    EXPECT_EQ(tarn::check_recall_setup(setup, patterns), rule.message) << rule.input << " " << rule.target;
    // The targets flag is compared only once the input checks have passed. It is expected even
    // from refused setups: the fourth and fifth rules fail on their columns, yet must report
    // targets as present.
    if (rule.input != "none" && rule.input_column >= 1) {
      EXPECT_EQ(patterns.targets_present, rule.targets_present);
    }
  }
}

}  // namespace
