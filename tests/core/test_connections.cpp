#include <gtest/gtest.h>

#include <algorithm>

#include "core/connections.h"
#include "core/network_file.h"
#include "core/text_lines.h"
#include "test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Header of a trained 2-2-1 network (both normalisation flags on), then body.
std::string trained_file(const std::vector<std::string>& body) {
  auto lines = default_network_lines();
  lines.resize(14);
  lines.push_back("");
  lines.insert(lines.end(), body.begin(), body.end());
  return join_lines(lines);
}

const std::vector<std::string> WEIGHTS = {"-20000", "0.1 0.2 0.3", "0.4 0.5 0.6", "0.7 0.8 0.9", "", "-20000"};

std::vector<std::string> with(std::vector<std::string> first, const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// A loaded network: header read and storage allocated, as the load sequence does.
struct LoadedNetwork {
  explicit LoadedNetwork(const std::string& content) : net(content) {
    EXPECT_EQ(read_network_header(net.setup), std::nullopt);
    allocate_storage(net.setup, 4, storage);
  }
  OpenNetwork net;
  NET_STORAGE storage;
  ScriptedPresenter boxes;
  PresenterGuard guard{boxes};
  NET_SETUP& setup() { return net.setup; }
  LAYER_ARRAYS& layer(int i) { return storage.layers[static_cast<std::size_t>(i)]; }
};

class SeedGuard {
 public:
  explicit SeedGuard(std::uint32_t seed) { set_weight_seed(seed); }
  ~SeedGuard() { set_weight_seed(std::nullopt); }
};

void expect_random_weights(LoadedNetwork& loaded) {
  for (int i = 1; i < 3; ++i) {
    for (float w : loaded.layer(i).weights.values) {
      EXPECT_GE(w, -0.3f);
      EXPECT_LE(w, 0.3f);
    }
    for (float change : loaded.layer(i).weight_changes.values) EXPECT_EQ(change, 0.0f);
  }
}

void expect_fully_connected(LoadedNetwork& loaded) {
  EXPECT_EQ(loaded.setup().fully_connected, 1);
  for (int i = 1; i < 3; ++i)
    for (float m : loaded.layer(i).connection_mask.values) EXPECT_EQ(m, 1.0f);
}

std::vector<std::string> box_texts(const ScriptedPresenter& boxes) {
  std::vector<std::string> texts;
  for (const BoxContent& box : boxes.shown) texts.push_back(box.title + ": " + box.text);
  return texts;
}

}  // namespace

TEST(RandomWeights, GeneratorIsUniformOver15Bits) {
  seed_random(12345);
  std::int32_t low = 32767, high = 0;
  double sum = 0;
  const int draws = 200000;
  for (int i = 0; i < draws; ++i) {
    std::int32_t r = next_random();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    low = std::min(low, r);
    high = std::max(high, r);
    sum += r;
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 32767);
  EXPECT_NEAR(sum / draws, 16383.5, 150.0);
}

TEST(RandomWeights, WeightsFollowTheDrawsAndASeedRepeatsThem) {
  LoadedNetwork loaded(join_lines(default_network_lines()));
  SeedGuard seed(7);
  loaded.layer(1).weight_changes.at(0, 0) = 5.0f;
  loaded.layer(2).connection_mask.at(0, 1) = 0.5f;
  init_random_weights(loaded.setup(), loaded.storage);

  seed_random(7);
  for (int i = 1; i < 3; ++i)
    for (float w : loaded.layer(i).weights.values) {
      double r = next_random();
      EXPECT_EQ(w, static_cast<float>((1.0 - r * 2.0 / 32767.0) * static_cast<double>(0.3f)));
    }
  EXPECT_EQ(loaded.layer(1).weight_changes.at(0, 0), 0.0f);
  EXPECT_EQ(loaded.layer(2).connection_mask.at(0, 1), 0.5f);  // the mask is not touched

  auto first = loaded.layer(1).weights.values;
  init_random_weights(loaded.setup(), loaded.storage);
  EXPECT_EQ(loaded.layer(1).weights.values, first);
}

TEST(ReadWeights, NewNetworkGetsRandomWeightsAndFullConnectionsSilently) {
  LoadedNetwork loaded(join_lines(default_network_lines()));
  read_weights(loaded.setup(), loaded.storage);
  read_connections(loaded.setup(), loaded.storage);
  expect_random_weights(loaded);
  expect_fully_connected(loaded);
  EXPECT_TRUE(loaded.boxes.shown.empty());
}

TEST(ReadWeights, TrainedNetworkWeightsAreRead) {
  LoadedNetwork loaded(trained_file(with(WEIGHTS, {"FULL"})));
  EXPECT_EQ(loaded.setup().random_weights, 0);
  loaded.layer(1).weight_changes.at(1, 2) = 3.0f;
  read_weights(loaded.setup(), loaded.storage);
  EXPECT_EQ(loaded.layer(1).weights.values, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));
  EXPECT_EQ(loaded.layer(2).weights.values, (std::vector<float>{0.7f, 0.8f, 0.9f}));
  EXPECT_EQ(loaded.layer(1).weight_changes.at(1, 2), 0.0f);
  EXPECT_TRUE(loaded.boxes.shown.empty());
}

TEST(ReadWeights, BrokenSectionsFallBackToRandomWeights) {
  const std::vector<std::vector<std::string>> bodies = {
      {"-20000", "0.1 0.2 0.3", "0.4 0.5 0.6", "0.7 0.8", "", "-20000", "FULL"},           // one too few
      {"-20000", "0.1 0.2 0.3", "0.4 0.5 0.6", "0.7 0.8 0.9 0.95", "", "-20000", "FULL"},  // one too many
      {"-20000", "0.1 0.2 0.3", "x"},                                                      // unreadable
      {"-20000", "0.1 nan 0.3", "0.4 0.5 0.6", "0.7 0.8 0.9", "", "-20000", "FULL"},       // not a number
      {"-20000", "0.1 0.2 0.3", "0.4 -inf 0.6", "0.7 0.8 0.9", "", "-20000", "FULL"},      // infinite
      {"-20000", "0.1 0.2 0.3", "0.4 0.5 0.6", "0.7 0.8 1e39", "", "-20000", "FULL"},      // past float range
      {"-2000", "0.1 0.2 0.3", "0.4 0.5 0.6", "0.7 0.8 0.9", "", "-20000", "FULL"},        // wrong marker
      {"FULL"},                                                                            // no section
      {},                                                                                  // nothing
  };
  for (const auto& body : bodies) {
    LoadedNetwork loaded(trained_file(body));
    read_weights(loaded.setup(), loaded.storage);
    EXPECT_EQ(box_texts(loaded.boxes), std::vector<std::string>{"Error!: Error Reading Weights - Random Initializing"});
    EXPECT_EQ(loaded.setup().random_weights, 1);
    expect_random_weights(loaded);
    EXPECT_NE(loaded.layer(1).weights.at(0, 0), 0.1f);  // values read before the failure are replaced
  }
}

TEST(ReadWeights, RandomFlagOverridesTheStoredWeights) {
  LoadedNetwork loaded(trained_file(with(WEIGHTS, {"-30000", "1", "1 0 1", "", "-30000"})));
  loaded.setup().random_weights = 1;  // the randomize check mark
  read_weights(loaded.setup(), loaded.storage);
  read_connections(loaded.setup(), loaded.storage);
  EXPECT_TRUE(loaded.boxes.shown.empty());
  expect_random_weights(loaded);
  EXPECT_NE(loaded.layer(1).weights.at(0, 0), 0.1f);
  EXPECT_EQ(loaded.layer(1).weights.at(0, 1), 0.0f);  // the removed connection is still zeroed
  EXPECT_EQ(loaded.layer(1).connection_mask.at(0, 1), 0.0f);
}

TEST(ReadConnections, RemovesListedConnectionsAndReportsInvalidOnes) {
  LoadedNetwork loaded(trained_file(with(WEIGHTS, {"-30000", "4", "1 0 1", "2 0 5", "0 0 0", "3 0 0", "", "-30000"})));
  read_weights(loaded.setup(), loaded.storage);
  read_connections(loaded.setup(), loaded.storage);
  EXPECT_EQ(box_texts(loaded.boxes),
            (std::vector<std::string>{"Invalid Connection To Remove!: From: Layer 2 Node 0  To: 5",
                                      "Invalid Connection To Remove!: From: Layer 0 Node 0  To: 0",
                                      "Invalid Connection To Remove!: From: Layer 3 Node 0  To: 0"}));
  EXPECT_EQ(loaded.boxes.shown[0].icon, BoxIcon::EXCLAMATION);
  EXPECT_EQ(loaded.boxes.shown[0].buttons, BUTTON_OK);
  EXPECT_EQ(loaded.setup().fully_connected, 0);
  EXPECT_EQ(loaded.layer(1).connection_mask.values, (std::vector<float>{1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(loaded.layer(1).weights.values, (std::vector<float>{0.1f, 0.0f, 0.3f, 0.4f, 0.5f, 0.6f}));
  EXPECT_EQ(loaded.layer(2).connection_mask.values, (std::vector<float>{1, 1, 1}));
  EXPECT_EQ(loaded.layer(2).weights.values, (std::vector<float>{0.7f, 0.8f, 0.9f}));
}

TEST(ReadConnections, BrokenListsFullyConnectTheNetwork) {
  const std::vector<std::vector<std::string>> sections = {
      {"-30000", "2", "1 0 1", "2 0"},    // a triple cut short, after one applied
      {"-30000", "1", "1 0 1", ""},       // no closing marker
      {"-30000", "1", "1 0 1", "-3000"},  // a wrong closing marker
      {"-30000", "count"},                // no count
      {},                                 // no section at all
  };
  for (const auto& section : sections) {
    LoadedNetwork loaded(trained_file(with(WEIGHTS, section)));
    read_weights(loaded.setup(), loaded.storage);
    read_connections(loaded.setup(), loaded.storage);
    EXPECT_EQ(box_texts(loaded.boxes),
              std::vector<std::string>{"Error!: Error Reading Connections - Fully Connecting Network"});
    expect_fully_connected(loaded);
    if (section.size() > 2) {
      EXPECT_EQ(loaded.layer(1).weights.at(0, 1), 0.0f);  // applied before the failure
    }
  }
}

TEST(ReadConnections, LeavesTheFileAtTheRanges) {
  const std::vector<std::string> ranges = {"4.300000 2.000000", "7.900000 4.400000", "0.100000", "2.500000"};
  for (const auto& section : std::vector<std::vector<std::string>>{
           {"FULL"}, {"-30000", "1", "1 0 1", "", "-30000"}, {"-30000", "1", "1 0 1", "-3000"}}) {
    LoadedNetwork loaded(trained_file(with(with(WEIGHTS, section), ranges)));
    read_weights(loaded.setup(), loaded.storage);
    read_connections(loaded.setup(), loaded.storage);
    float first = 0;
    const bool found = scan_float(loaded.setup().network_file, first);
    if (section.back() == "-3000") {
      // A list without its closing line is skipped up to the end of the file.
      EXPECT_FALSE(found);
    } else {
      EXPECT_TRUE(found && first == 4.3f) << section.back();
    }
  }
}

TEST(ReadConnections, EditedConnectionsComeFromTheTemporaryFile) {
  struct Case {
    const char* temp_content;  // nullptr: no temporary file
    std::vector<std::string> expected_boxes;
    std::vector<float> layer1_mask;
  };
  const Case cases[] = {
      {"FULL", {}, {1, 1, 1, 1, 1, 1}},
      {"-30000\r\n1\r\n1 1 0\r\n-30000\r\n", {}, {1, 1, 1, 0, 1, 1}},
      {"-30000\n1\n1 1 0\n", {"Error!: Error Reading Connections - Fully Connecting Network"}, {1, 1, 1, 1, 1, 1}},
      {nullptr, {"Error!: Error Reading Connections - Fully Connecting Network"}, {1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    // The network file's own list differs, and ranges follow it.
    LoadedNetwork loaded(trained_file(with(WEIGHTS, {"-30000", "1", "1 0 1", "", "-30000", "4.300000 2.000000"})));
    CurrentDirectory cwd(loaded.net.dir.path());
    if (c.temp_content) write_file("_tmp.cnc", c.temp_content);
    loaded.setup().connections_edited = 1;
    read_weights(loaded.setup(), loaded.storage);
    read_connections(loaded.setup(), loaded.storage);
    EXPECT_EQ(box_texts(loaded.boxes), c.expected_boxes);
    EXPECT_EQ(loaded.layer(1).connection_mask.values, c.layer1_mask);
    float first = 0;
    ASSERT_TRUE(scan_float(loaded.setup().network_file, first));
    EXPECT_EQ(first, 4.3f);
  }
}

// The count the writer puts before the list: connections the masks remove,
// whatever stands in the bias column.
TEST(RemovedConnectionCount, CountsTheMaskedConnectionsOnly) {
  LoadedNetwork loaded(trained_file(with(WEIGHTS, {"-30000", "2", "1 0 1", "2 0 0", "", "-30000"})));
  read_weights(loaded.setup(), loaded.storage);
  read_connections(loaded.setup(), loaded.storage);
  EXPECT_EQ(removed_connection_count(loaded.storage), 2);
  loaded.layer(1).connection_mask.at(1, 2) = 0.0f;  // the bias column of layer 1, node 1
  EXPECT_EQ(removed_connection_count(loaded.storage), 2);
  loaded.layer(1).connection_mask.at(1, 0) = 0.0f;
  EXPECT_EQ(removed_connection_count(loaded.storage), 3);
}
