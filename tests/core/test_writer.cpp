/*
 * Builds small networks in memory, has the core code write them to temporary files, and compares
 * the bytes with expected text or reads them back into a second setup and storage. training_setup
 * and connected_storage supply the starting state, and written turns the pair into the text of one
 * file. The write_network calls hand over an open handle that the tests do not close afterwards.
 * The adopt_network_file tests cover what follows a save: which file the setup's handle reads and
 * how its path, directory and data file names change.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/connections.h"
#include "core/network_file.h"
#include "core/network_writer.h"
#include "core/text_lines.h"
#include "test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// The defaults must go in first, since setup_defaults works on the whole setup and the assignments
// below replace some of its values. What is not assigned here stays at its default, and the
// expected headers rely on that: the "500" line comes from no value set in this function.
NET_SETUP training_setup(std::initializer_list<std::int16_t> nodes) {
  NET_SETUP setup;
  setup_defaults(setup);
  setup.run_mode = RUN_TRAINING;
  setup.network_name = "xor";
  setup.layer_count = static_cast<std::int16_t>(nodes.size());
  int i = 0;
  for (std::int16_t n : nodes) setup.layers[i++].node_count = n;
  setup.eta = 0.05f;
  setup.alpha = 0.8f;
  setup.iteration_limit = 1000;
  setup.learn_start = 100;
  setup.input_file = "in.dat";
  setup.input_column = 1;
  setup.target_file = "tg.dat";
  setup.target_column = 3;
  return setup;
}

// Storage with every connection present, as after reading a network.
NET_STORAGE connected_storage(const NET_SETUP& setup) {
  NET_STORAGE storage;
  // This needs the final layer sizes, because the tests index the arrays straight away by node and
  // input.
  allocate_storage(setup, 2, storage);
  // Layer 0 is the input layer and has no incoming connections, so the masks start at layer 1. A
  // mask value of 1 means present and 0 means removed; the bias column is filled too.
  for (std::size_t i = 1; i < storage.layers.size(); ++i)
    for (float& m : storage.layers[i].connection_mask.values) m = 1.0f;
  return storage;
}

// Writes to a fresh file and returns what it holds.
std::string written(NET_SETUP& setup, const NET_STORAGE& storage) {
  // The directory is deleted when this function returns, so the text has to be read into the
  // result before then.
  TempDir dir;
  std::string path = dir.file("out.net");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_NE(file, nullptr);
  // There is no fclose here: write_network takes the handle over, and the read that follows
  // depends on the text having reached the file by the time it returns.
  EXPECT_TRUE(write_network(file, setup, storage));
  return read_file(path);
}

const char* const HEADER_221 =
    "TARNV1.0\r\nxor\r\n3\r\n2 2 1 \r\n0.000000 0.050000 0.001000 1.000000 0.800000\r\n1000\r\n";
const char* const HEADER_221_AFTER_LEARN_START = "500\r\nin.dat\r\n1\r\n0 0\r\ntg.dat\r\n3\r\n0 0\r\n";

}  // namespace

TEST(WriteNetwork, ExactBytesOfATwoTwoOneNetwork) {
  NET_SETUP setup = training_setup({2, 2, 1});
  setup.iterations_done = 300;
  NET_STORAGE storage = connected_storage(setup);
  // Weights lie node by node with the bias last: two nodes with two inputs and a bias make six
  // values, written as two lines of three. -0.123456789f shows the longer form, since the six
  // digits of "%g" would give -0.123457, a different float.
  storage.layers[1].weights.values = {0.5f, -0.123456789f, 0.00001f, 1.0f, 2.0f, 3.0f};
  storage.layers[2].weights.values = {-1.5f, 0.25f, 0.0f};
  EXPECT_EQ(written(setup, storage), std::string(HEADER_221) + "1 10\r\n" + HEADER_221_AFTER_LEARN_START +
                                         "\r\n-20000\r\n"
                                         // "%g" where it reads back the same,
                                         // else the shortest text that does
                                         "0.5 -0.12345679 1e-05\r\n"
                                         "1 2 3\r\n"
                                         "-1.5 0.25 0\r\n"
                                         "\r\n-20000\r\n"
                                         "FULL\r\n");
}

// Once iterations_done is greater than learn_start, the file gets 1 as its learn start. The limit
// itself does not count: 100 done with a start of 100 still writes 100, while 101 writes 1. With 0
// and 0 the value stays 0.
TEST(WriteNetwork, LearnStartAfterLearnRateControlHasBegun) {
  struct Case {
    std::int32_t iterations_done, learn_start;
    const char* line7;
  };
  for (Case c : {Case{300, 100, "1 10"}, Case{100, 100, "100 10"}, Case{0, 0, "0 10"}, Case{101, 100, "1 10"}}) {
    NET_SETUP setup = training_setup({2, 2, 1});
    setup.iterations_done = c.iterations_done;
    setup.learn_start = c.learn_start;
    NET_STORAGE storage = connected_storage(setup);
    std::string text = written(setup, storage);
    EXPECT_EQ(text.substr(std::string(HEADER_221).size(), std::string(c.line7).size() + 2),
              std::string(c.line7) + "\r\n");
    // The replaced value belongs to the file only; a running training must keep its own learn
    // start after a save.
    EXPECT_EQ(setup.learn_start, c.learn_start);
  }
}

// Twelve inputs and a bias give 13 weights per node, so each node takes a line of 11 and a line of
// 2. The second node starts on a new line instead of filling up the short one.
TEST(WriteNetwork, ElevenWeightsPerLineAndANewLineForEachNode) {
  NET_SETUP setup = training_setup({12, 2, 1});
  NET_STORAGE storage = connected_storage(setup);
  // Taking k modulo 13 gives both nodes the same values 0 to 12, so one expected text serves for
  // both.
  for (std::size_t k = 0; k < storage.layers[1].weights.values.size(); ++k)
    storage.layers[1].weights.values[k] = static_cast<float>(k % 13);
  std::string text = written(setup, storage);
  const std::string node = "0 1 2 3 4 5 6 7 8 9 10\r\n11 12\r\n";
  EXPECT_NE(text.find("-20000\r\n" + node + node + "0 0 0\r\n\r\n-20000\r\n"), std::string::npos) << text;
}

// Each removed connection is listed as layer, node and input, counted from 0, after a line with
// their number. Here at(0, 1) of layer 1 becomes "1 0 1" and at(0, 0) of layer 2 becomes "2 0 0".
// The list stands between two -30000 lines and takes the place of FULL.
TEST(WriteNetwork, RemovedConnectionsAreListed) {
  NET_SETUP setup = training_setup({2, 2, 1});
  NET_STORAGE storage = connected_storage(setup);
  storage.layers[1].connection_mask.at(0, 1) = 0.0f;
  storage.layers[2].connection_mask.at(0, 0) = 0.0f;
  storage.layers[2].connection_mask.at(0, 2) = 0.0f;  // a bias is never a removed connection
  std::string text = written(setup, storage);
  EXPECT_TRUE(text.ends_with("\r\n-20000\r\n-30000\r\n2\r\n1 0 1\r\n2 0 0\r\n\r\n-30000\r\n")) << text;
}

// The eighth value on a line ends it without a space, and the end of a group adds a line end of
// its own. Sixteen values therefore leave an empty line after them, while the single target value
// is followed by a space and its line end. Minima come before maxima, and inputs before targets.
TEST(WriteNetwork, RangesEightValuesPerLine) {
  NET_SETUP setup = training_setup({16, 2, 1});
  setup.normalize_inputs = 1;
  setup.normalize_targets = 1;
  NET_STORAGE storage = connected_storage(setup);
  for (int i = 0; i < 16; ++i) {
    storage.input_min[static_cast<std::size_t>(i)] = static_cast<float>(i);
    storage.input_max[static_cast<std::size_t>(i)] = static_cast<float>(i) + 0.5f;
  }
  storage.target_min[0] = -1.25f;
  storage.target_max[0] = 3.0f;
  std::string text = written(setup, storage);
  const std::string ranges =
      "FULL\r\n"
      "0.000000 1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000\r\n"
      "8.000000 9.000000 10.000000 11.000000 12.000000 13.000000 14.000000 15.000000\r\n\r\n"
      "0.500000 1.500000 2.500000 3.500000 4.500000 5.500000 6.500000 7.500000\r\n"
      "8.500000 9.500000 10.500000 11.500000 12.500000 13.500000 14.500000 15.500000\r\n\r\n"
      "-1.250000 \r\n3.000000 \r\n";
  EXPECT_TRUE(text.ends_with(ranges)) << text;

  setup.run_mode = RUN_RECALL;  // ranges are written in training mode only
  // Both normalize flags are still set, so the missing ranges follow from the run mode alone.
  EXPECT_TRUE(written(setup, storage).ends_with("-20000\r\nFULL\r\n"));
}

// Every value reads back as the float it was: in its print format ("%f" for
// rates and ranges, "%g" for weights) when that text does, so files of such
// values stay as they always were; otherwise in the shortest text that does.
TEST(WriteNetwork, EveryValueReadsBackAsTheSameFloat) {
  struct Case {
    float value;
    const char* rate_text;    // as a learning rate or a range ("%f")
    const char* weight_text;  // as a weight ("%g")
  };
  // The literal 16777217 is one more than 2 to the power 24 and has no float of its own; it is
  // rounded to 16777216 before the writer sees it, hence the expected text. The last value is the
  // largest finite float, which the six digits of "%g" would not give back.
  const Case cases[] = {
      {0.1f, "0.100000", "0.1"},
      {-1.25f, "-1.250000", "-1.25"},
      {0.0f, "0.000000", "0"},
      {2.999f, "2.999000", "2.999"},
      {4e-7f, "4e-07", "4e-07"},  // "%f" would write 0.000000
      {1e-7f, "1e-07", "1e-07"},
      {9e-7f, "9e-07", "9e-07"},  // "%f" would write 0.000001
      {0.0123456f, "0.0123456", "0.0123456"},
      {1234.56789f, "1234.567871", "1234.5679"},  // "%f" reads back; "%g" keeps 6 digits
      {-0.12345679f, "-0.12345679", "-0.12345679"},
      {16777217.0f, "16777216.000000", "16777216"},
      {3.4028235e38f, "340282346638528859811704183484516925440.000000", "3.4028235e+38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate_text);
    NET_SETUP setup = training_setup({1, 1, 1});
    setup.eta = c.value;
    setup.normalize_inputs = 1;
    NET_STORAGE storage = connected_storage(setup);
    storage.input_min[0] = c.value;
    storage.input_max[0] = c.value;
    // One input and a bias make two weights, so the value under test is followed by 0.5 on the
    // same line.
    storage.layers[1].weights.values = {c.value, 0.5f};
    const std::string text = written(setup, storage);
    const std::string rates = std::string("0.000000 ") + c.rate_text + " 0.001000 1.000000 0.800000\r\n";
    EXPECT_NE(text.find("\r\n1 1 1 \r\n" + rates), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("-20000\r\n") + c.weight_text + " 0.5\r\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(std::string("FULL\r\n") + c.rate_text + " \r\n" + c.rate_text + " \r\n")) << text;
    // Checks the table itself: an expected text that did not scan to the exact float would make
    // the comparisons above prove nothing.
    for (const char* shown : {c.rate_text, c.weight_text}) {
      const char* cursor = shown;
      float back = 0.0f;
      ASSERT_TRUE(scan_float(cursor, back));
      EXPECT_EQ(back, c.value) << shown;
    }
  }
}

TEST(WriteNetwork, AutoSaveAppendsAWholeNetwork) {
  NET_SETUP setup = training_setup({2, 2, 1});
  NET_STORAGE storage = connected_storage(setup);
  TempDir dir;
  std::string path = dir.file("autosave.trn");
  // Each pass opens the file again for appending, as the writer has taken the previous handle. The
  // second network must follow the first without replacing it, unlike a write to the setup's own
  // network file.
  for (long iteration : {500L, 1000L}) {
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    std::fprintf(file, "ITERATION %ld\r\n", iteration);
    EXPECT_TRUE(write_network(file, setup, storage));
  }
  std::string text = read_file(path);
  std::string one = written(setup, storage);
  EXPECT_EQ(text, "ITERATION 500\r\n" + one + "ITERATION 1000\r\n" + one);
}

TEST(WriteNetwork, WriteErrorsAreReported) {
  NET_SETUP setup = training_setup({2, 2, 1});
  NET_STORAGE storage = connected_storage(setup);
  // A full device takes the buffered text and fails when it is flushed.
  std::FILE* full = std::fopen("/dev/full", "wb");
  // Where this device does not exist the open fails and the check is skipped, so the test still
  // runs on such systems.
  if (full) {
    EXPECT_FALSE(write_network(full, setup, storage));
  }
  // A file open for reading only refuses every write.
  TempDir dir;
  // The file has to exist first, because opening with "rb" does not create it.
  write_file(dir.file("read_only.net"), "");
  std::FILE* read_only = std::fopen(dir.file("read_only.net").c_str(), "rb");
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(write_network(read_only, setup, storage));
  EXPECT_FALSE(write_network(nullptr, setup, storage));
}

TEST(WriteNetwork, WrittenNetworkReadsBackTheSame) {
  // The network file held longer content before; nothing of it may remain.
  OpenNetwork net(join_lines(default_network_lines()) + std::string(5000, '#') + "\r\n");
  NET_SETUP& setup = net.setup;
  setup.run_mode = RUN_TRAINING;
  // Reading the old header first puts the setup in the state of a loaded network; the assignments
  // below then change it before the save.
  ASSERT_EQ(read_network_header(setup), std::nullopt);
  setup.network_name = "iris 4-5-3";
  setup.layer_count = 3;
  setup.layers[0].node_count = 4;
  setup.layers[1].node_count = 5;
  setup.layers[2].node_count = 3;
  setup.fast_prop_coefficient = 1.75f;
  setup.eta = 0.0123456f;
  setup.eta_min = 0.001f;
  setup.eta_max = 0.9f;
  setup.alpha = 0.7f;
  setup.iteration_limit = 123456;
  setup.learn_start = 50;
  setup.report_rate = 25;
  setup.save_rate = 0;
  setup.input_file = "iris.dat";
  setup.input_column = 1;
  setup.normalize_inputs = 1;
  setup.normalize_targets = 0;
  setup.target_file = "iris.dat";
  setup.target_column = 5;
  setup.test_start = 101;
  setup.test_end = 150;

  NET_STORAGE storage;
  allocate_storage(setup, 3, storage);
  // A fixed seed makes the weights the same on each run, and clearing it afterwards keeps it from
  // reaching later tests in this process.
  set_weight_seed(99);
  init_random_weights(setup, storage);
  set_weight_seed(std::nullopt);
  for (std::size_t i = 1; i < 3; ++i)
    for (float& m : storage.layers[i].connection_mask.values) m = 1.0f;
  storage.layers[1].weights.at(0, 0) = 1234.56789f;
  // Layer 2 has five inputs, so index 5 is the bias of node 1. This weight and the one before it
  // need more digits than "%g" gives.
  storage.layers[2].weights.at(1, 5) = -0.000012345678f;
  storage.layers[1].connection_mask.at(2, 3) = 0.0f;
  // The weight of a removed connection is zeroed too, so the whole arrays can be compared at the
  // end.
  storage.layers[1].weights.at(2, 3) = 0.0f;
  storage.layers[2].connection_mask.at(0, 4) = 0.0f;
  storage.layers[2].weights.at(0, 4) = 0.0f;
  const float minima[] = {4.3f, 2.0f, 1.0f, 0.1f};
  const float maxima[] = {7.9f, 4.4f, 6.9f, 2.5f};
  for (std::size_t i = 0; i < 4; ++i) {
    storage.input_min[i] = minima[i];
    storage.input_max[i] = maxima[i];
  }

  // The writer consumes the handle and opens the network file again.
  ASSERT_TRUE(write_network(setup.network_file, setup, storage));
  ASSERT_NE(setup.network_file, nullptr);
  EXPECT_EQ(read_file(setup.network_path).find('#'), std::string::npos);

  NET_SETUP back;
  setup_defaults(back);
  back.run_mode = RUN_TRAINING;
  back.network_path = setup.network_path;
  back.network_dir = setup.network_dir;
  back.network_file = setup.network_file;  // still closed by the fixture
  // Differs from the 25 that was saved, so finding 25 later shows that it came from the file.
  back.report_rate = 1;
  ASSERT_EQ(read_network_header(back), std::nullopt);
  // The fixture closes only what its own setup holds, so a history file opened for this second
  // setup is closed here.
  if (back.error_history_file) std::fclose(back.error_history_file);
  EXPECT_EQ(back.network_name, setup.network_name);
  EXPECT_EQ(back.layer_count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(back.layers[i].node_count, setup.layers[i].node_count);
  EXPECT_FLOAT_EQ(back.fast_prop_coefficient, 1.75f);
  EXPECT_EQ(back.eta, 0.0123456f);  // more than "%f" keeps: written in full
  EXPECT_FLOAT_EQ(back.eta_min, 0.001f);
  EXPECT_FLOAT_EQ(back.eta_max, 0.9f);
  EXPECT_FLOAT_EQ(back.alpha, 0.7f);
  EXPECT_EQ(back.iteration_limit, 123456);
  EXPECT_EQ(back.learn_start, 50);
  EXPECT_EQ(back.report_rate, 25);
  EXPECT_EQ(back.save_rate, 0);
  EXPECT_EQ(back.input_file, "iris.dat");
  EXPECT_EQ(back.target_column, 5);
  EXPECT_EQ(back.normalize_inputs, 1);
  EXPECT_EQ(back.normalize_targets, 0);
  EXPECT_EQ(back.test_start, 101);
  EXPECT_EQ(back.test_end, 150);
  // The file now holds weights where the default network had RANDOM.
  EXPECT_EQ(back.random_weights, 0);

  NET_STORAGE read_back;
  allocate_storage(back, 3, read_back);
  ScriptedPresenter boxes;
  // The guard must be in place before the reads, so that a message box raised by them lands in
  // boxes.shown.
  PresenterGuard guard(boxes);
  // Weights, connections and ranges are read in turn from one handle, each from where the last
  // stopped, so this order has to match the file.
  read_weights(back, read_back);
  read_connections(back, read_back);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(back.fully_connected, 0);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(read_back.layers[i].connection_mask.values, storage.layers[i].connection_mask.values);
    const auto& expected = storage.layers[i].weights.values;
    const auto& actual = read_back.layers[i].weights.values;
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(actual, expected);  // every weight as it was
  }
  for (std::size_t i = 0; i < 4; ++i) {
    float value = 0;
    ASSERT_TRUE(scan_float(back.network_file, value));
    EXPECT_FLOAT_EQ(value, minima[i]);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    float value = 0;
    ASSERT_TRUE(scan_float(back.network_file, value));
    EXPECT_FLOAT_EQ(value, maxima[i]);
  }
  // Target ranges were switched off, so nothing readable as a number may follow the input maxima.
  float extra = 0;
  EXPECT_FALSE(scan_float(back.network_file, extra));
}

TEST(WriteNetwork, NetworkFileThatCannotBeReopenedIsReported) {
  OpenNetwork net(join_lines(default_network_lines()));
  net.setup.run_mode = RUN_TRAINING;
  ASSERT_EQ(read_network_header(net.setup), std::nullopt);
  NET_STORAGE storage = connected_storage(net.setup);
  // The open handle outlives the name on this platform, so it is the opening by path that fails.
  // The handle must then be null, or the fixture would close it a second time.
  std::filesystem::remove(net.setup.network_path);
  EXPECT_FALSE(write_network(net.setup.network_file, net.setup, storage));
  EXPECT_EQ(net.setup.network_file, nullptr);
}

// The network file after a save: the open handle reads the file now at the
// path; a file elsewhere becomes the network, its data names following it.
TEST(AdoptNetworkFile, TheSameFileIsOpenedAgainUnderItsName) {
  OpenNetwork net("old content\r\n");
  net.setup.input_file = "in.dat";
  std::FILE* before = net.setup.network_file;
  const std::string path = net.setup.network_path;
  std::filesystem::remove(path);  // replaced, as a save's rename does
  write_file(path, "new content\r\n");
  ASSERT_TRUE(adopt_network_file(net.setup, path));
  EXPECT_NE(net.setup.network_file, nullptr);
  // Only the addresses are compared. A handle closed before the new one is opened could give its
  // address back, so this expects the new file to be opened first.
  EXPECT_NE(net.setup.network_file, before);
  std::string line;
  ASSERT_TRUE(read_text_line(net.setup.network_file, line));
  EXPECT_EQ(line, "new content");
  EXPECT_EQ(net.setup.network_path, path);
  EXPECT_EQ(net.setup.network_dir, net.dir.path().string());
  // The directory is unchanged, so the relative name still leads to the same data file.
  EXPECT_EQ(net.setup.input_file, "in.dat");
}

TEST(AdoptNetworkFile, AFileElsewhereBecomesTheNetwork) {
  OpenNetwork net("old\r\n");
  net.setup.input_file = "in.dat";
  net.setup.target_file = "none";
  std::filesystem::create_directory(net.dir.file("saved"));
  const std::string path = net.dir.file("saved/copy.net");
  write_file(path, "copy\r\n");
  ASSERT_TRUE(adopt_network_file(net.setup, path));
  std::string line;
  ASSERT_TRUE(read_text_line(net.setup.network_file, line));
  EXPECT_EQ(line, "copy");
  EXPECT_EQ(net.setup.network_path, path);
  EXPECT_EQ(net.setup.network_dir, net.dir.file("saved"));
  // in.dat was relative to the old directory. With the network now in saved, it gets its full path
  // so that it still names the same file, while "none" stands for no file and is left alone.
  EXPECT_EQ(net.setup.input_file, net.dir.file("in.dat"));
  EXPECT_EQ(net.setup.target_file, "none");
}

TEST(AdoptNetworkFile, AFileThatCannotBeOpenedChangesNothing) {
  OpenNetwork net("old\r\n");
  net.setup.input_file = "in.dat";
  std::FILE* before = net.setup.network_file;
  // A plain copy that shares the handle; only its strings are used, and it must not be closed.
  const NET_SETUP copy = net.setup;
  std::string why;
  // The directory is missing as well, so even an open that creates files would fail with ENOENT.
  EXPECT_FALSE(adopt_network_file(net.setup, net.dir.file("missing/x.net"), &why));
  EXPECT_EQ(why, std::strerror(ENOENT));
  EXPECT_EQ(net.setup.network_file, before);
  EXPECT_EQ(net.setup.network_path, copy.network_path);
  EXPECT_EQ(net.setup.network_dir, copy.network_dir);
  EXPECT_EQ(net.setup.input_file, "in.dat");
  std::string line;
  ASSERT_TRUE(read_text_line(net.setup.network_file, line));  // the old handle still reads
  EXPECT_EQ(line, "old");
}
