// Inputs the fuzzers found that a reader or writer mishandled, one case each.
#include <gtest/gtest.h>

#include "core/network_file.h"
#include "core/safe_save.h"
#include "core/text_lines.h"
#include "robustness_support.h"

using namespace tarn;
using namespace tarn::robustness;

namespace {

// The default network with one header line (1-based) replaced.
std::string network_with_line(int line, const std::string& text) {
  auto lines = default_network_lines();
  lines[static_cast<std::size_t>(line - 1)] = text;
  return join_lines(lines);
}

}  // namespace

// A NUL byte ends a name: a file name line that begins with one is empty,
// and a name that holds one is saved and read back the same.
TEST(ReaderRegressions, NamesEndAtANulByte) {
  using namespace std::string_literals;
  struct Case {
    int line;
    std::string text;
    std::optional<std::string> message;
    std::string name, input_file, target_file;
  };
  const std::vector<Case> cases = {
      {9, "\0\0e"s, "Input error reading input node file name!", "NO NAME", "", ""},
      {12, "\0tg.dat"s, "Input error reading target file name!", "NO NAME", "none", ""},
      {9, "in\0put.dat"s, std::nullopt, "NO NAME", "in", "none"},
      {2, "xor\0junk"s, std::nullopt, "xor", "none", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ScriptedPresenter boxes;
    PresenterGuard quiet(boxes);
    const std::string content = network_with_line(c.line, c.text);
    {
      OpenNetwork net(content);
      ASSERT_EQ(read_network_header(net.setup), c.message);
      EXPECT_EQ(net.setup.network_name, c.name);
      if (!c.input_file.empty()) {
        EXPECT_EQ(net.setup.input_file, c.input_file);
      }
      if (!c.target_file.empty()) {
        EXPECT_EQ(net.setup.target_file, c.target_file);
      }
    }
    if (c.message) continue;

    // What was read is what is saved, and it reads back the same.
    LoadedNetwork loaded(content);
    ASSERT_TRUE(save_network_file(loaded.setup(), loaded.storage, loaded.path()));
    const std::string saved = read_file(loaded.path());
    ASSERT_EQ(read_network_header(loaded.setup()), std::nullopt);
    EXPECT_EQ(loaded.setup().network_name, c.name);
    ASSERT_TRUE(save_network_file(loaded.setup(), loaded.storage, loaded.path()));
    EXPECT_EQ(read_file(loaded.path()), saved);
  }
}

// A weight written at the start of a line may read like the opening marker
// of the removed-connection list; the search for that list starts behind the
// weights, so the list, and the ranges behind it, are still found.
TEST(ReaderRegressions, AWeightThatReadsLikeAConnectionMarker) {
  for (float weight : {-30000.0f, -300000.0f, -30000.5f}) {
    SCOPED_TRACE(weight);
    LoadedNetwork saved;
    NET_STORAGE& storage = saved.storage;
    storage.layers[1].weights.at(1, 0) = weight;  // first value of a line
    storage.layers[2].weights.at(0, 0) = weight;
    storage.layers[1].connection_mask.at(0, 1) = 0.0f;
    storage.layers[1].weights.at(0, 1) = 0.0f;
    storage.input_min = {0.25f, 0.5f};
    storage.input_max = {1.25f, 1.5f};
    ASSERT_TRUE(save_network_file(saved.setup(), storage, saved.path()));

    NET_SETUP& setup = saved.setup();
    ASSERT_EQ(read_network_header(setup), std::nullopt);
    NET_STORAGE loaded;
    allocate_storage(setup, 2, loaded);
    saved.boxes.shown.clear();
    read_weights(setup, loaded);
    read_connections(setup, loaded);
    EXPECT_TRUE(saved.boxes.shown.empty()) << saved.boxes.shown.front().text;
    EXPECT_EQ(setup.fully_connected, 0);
    EXPECT_EQ(loaded.layers[1].connection_mask.at(0, 1), 0.0f);
    EXPECT_EQ(loaded.layers[1].weights.at(1, 0), storage.layers[1].weights.at(1, 0));
    float first_minimum = 0.0f;
    ASSERT_TRUE(scan_float(setup.network_file, first_minimum));
    EXPECT_EQ(first_minimum, 0.25f);
  }
}
