#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/auto_save_file.h"
#include "tests/core/test_support.h"
#include "tests/support/file_size_limit.h"

namespace tarn::testing {
namespace {

struct BlocksCase {
  const char* what;
  std::string content;
  std::vector<AUTO_SAVE_BLOCK> blocks;
};

TEST(AutoSaveFile, BlocksOfAFile) {
  const std::vector<BlocksCase> cases = {
      {"CR LF line ends",
       "ITERATION 10\r\nTARNV1.0\r\nx\r\nITERATION 20\r\nTARNV1.0\r\n",
       {{"10", "TARNV1.0\r\nx\r\n"}, {"20", "TARNV1.0\r\n"}}},
      {"LF line ends",
       "ITERATION 5\nA\nB\nITERATION 15\nC\nITERATION 150\n",
       {{"5", "A\nB\n"}, {"15", "C\n"}, {"150", ""}}},
      {"no line end at the end", "ITERATION 7\r\nlast", {{"7", "last"}}},
      {"head without line end", "ITERATION 8", {{"8", ""}}},
      {"text before the first head is no block", "junk\r\nITERATION 1\r\nA\r\n", {{"1", "A\r\n"}}},
      {"a head must start its line", "ITERATION 1\r\n  ITERATION 2\r\n", {{"1", "  ITERATION 2\r\n"}}},
      {"the head is case sensitive", "ITERATION 1\r\niteration 2\r\n", {{"1", "iteration 2\r\n"}}},
      {"an empty number", "ITERATION \r\nA\r\n", {{"", "A\r\n"}}},
      {"a bare word is no head", "ITERATION\r\nA\r\n", {}},
      {"NUL bytes stay in the text", std::string("ITERATION 3\n\0x\n", 15), {{"3", std::string("\0x\n", 3)}}},
      {"empty file", "", {}},
      {"the unended start of a head at the end", "ITERATION 1\r\nA\r\nITERAT", {{"1", "A\r\n"}}},
  };
  for (const BlocksCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<AUTO_SAVE_BLOCK> blocks = auto_save_blocks(c.content);
    ASSERT_EQ(blocks.size(), c.blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].iteration, c.blocks[i].iteration);
      EXPECT_EQ(blocks[i].text, c.blocks[i].text);
    }
  }
}

TEST(AutoSaveFile, IterationNumbersAreClampedAndFoundByValue) {
  EXPECT_EQ(auto_save_iteration_number("250"), 250);
  EXPECT_EQ(auto_save_iteration_number("99999999999999999999"), INT32_MAX);
  EXPECT_EQ(auto_save_iteration_number("-99999999999"), INT32_MIN);
  EXPECT_EQ(auto_save_iteration_number("abc"), 0);

  const std::vector<AUTO_SAVE_BLOCK> blocks =
      auto_save_blocks("ITERATION 010\r\nA\r\nITERATION 10\r\nB\r\nITERATION 10\r\nC\r\n");
  const AUTO_SAVE_BLOCK* found = find_auto_save_block(blocks, 10);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->text, "B\r\n");  // the first one written as "10"
  EXPECT_EQ(find_auto_save_block(blocks, 11), nullptr);
}

// A whole network of 2, hidden and 1 nodes in the writer's layout, fully
// connected, without ranges.
std::string network_text(int hidden) {
  std::string text = "TARNV1.0\r\nnet\r\n3\r\n2 " + std::to_string(hidden) +
                     " 1 \r\n0.000000 0.500000 0.001000 1.000000 0.900000\r\n2000\r\n1 100\r\n5\r\n"
                     "in.dat\r\n1\r\n0 0\r\nin.dat\r\n3\r\n0 0\r\n\r\n-20000\r\n";
  for (int j = 0; j < hidden; ++j) text += "0.125 -0.25 0.5\r\n";
  for (int k = 0; k <= hidden; ++k) text += k % 11 == 10 || k == hidden ? "0.75\r\n" : "0.75 ";
  return text + "\r\n-20000\r\nFULL\r\n";
}

TEST(AutoSaveFile, BlocksThatDoNotAddUpAreDamaged) {
  const std::string whole = network_text(2);
  EXPECT_EQ(auto_save_block_damage({"1", whole}), std::nullopt);
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"no tag", "TARNV2.0" + whole.substr(8)},
      {"cut in the header", whole.substr(0, whole.find("2000"))},
      {"more nodes than weights", std::string(whole).replace(whole.find("2 2 1"), 5, "2 3 1")},
      {"a weight that is no number", std::string(whole).replace(whole.find("0.125"), 5, "nan  ")},
      {"cut in the weights", whole.substr(0, whole.find("0.75"))},
      {"no closing marker", whole.substr(0, whole.rfind("-20000"))},
      {"cut in the connections", whole.substr(0, whole.size() - 3)},
      {"a removed connection out of range",
       std::string(whole).replace(whole.find("FULL"), 4, "-30000\r\n1\r\n1 5 0\r\n\r\n-30000")},
      {"ranges the flags call for are missing", std::string(whole).replace(whole.find("0 0\r\nin"), 3, "1 0")},
      {"text after the network", whole + "0.5\r\n"},
      {"a node count past the limit", std::string(whole).replace(whole.find("2 2 1"), 5, "2 99999 1")},
  };
  for (const auto& [what, text] : damaged) EXPECT_NE(auto_save_block_damage({"1", text}), std::nullopt) << what;
  const std::string removed = std::string(whole).replace(whole.find("FULL"), 4, "-30000\r\n1\r\n1 1 0\r\n\r\n-30000");
  EXPECT_EQ(auto_save_block_damage({"1", removed}), std::nullopt);
}

TEST(AutoSaveFile, ACopyReplacesTheDestinationOnlyWhenComplete) {
  TempDir dir;
  // Large enough to pass the file-size limit below.
  const AUTO_SAVE_BLOCK block{"20", network_text(100)};
  ASSERT_GT(block.text.size(), 1024u);
  const std::string destination = dir.file("chosen.net");
  write_file(destination, "previous network\r\n");
  {
    FileSizeLimit limit(1024);
    EXPECT_FALSE(copy_auto_save_block(block, destination));
  }
  EXPECT_EQ(read_file(destination), "previous network\r\n");
  EXPECT_FALSE(copy_auto_save_block(block, dir.file("missing/chosen.net")));
  // A damaged block is never copied: the destination stays as it was.
  std::string error;
  EXPECT_FALSE(copy_auto_save_block({"20", block.text.substr(0, 2000)}, destination, &error));
  EXPECT_NE(error.find("The auto-save of iteration 20 is damaged"), std::string::npos) << error;
  EXPECT_EQ(read_file(destination), "previous network\r\n");

  ASSERT_TRUE(copy_auto_save_block(block, destination));
  EXPECT_EQ(read_file(destination), block.text);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()),
            1);  // no temporary file left beside it
}

}  // namespace
}  // namespace tarn::testing
