// Inputs the fuzzers found that a reader or writer mishandled, one case each.
#include <gtest/gtest.h>

#include "core/network_file.h"
#include "core/safe_save.h"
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
