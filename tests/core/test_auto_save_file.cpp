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
      {"CR LF line ends", "ITERATION 10\r\nTARNV1.0\r\nx\r\nITERATION 20\r\nTARNV1.0\r\n",
       {{"10", "TARNV1.0\r\nx\r\n"}, {"20", "TARNV1.0\r\n"}}},
      {"LF line ends", "ITERATION 5\nA\nB\nITERATION 15\nC\nITERATION 150\n",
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

  const std::vector<AUTO_SAVE_BLOCK> blocks = auto_save_blocks(
      "ITERATION 010\r\nA\r\nITERATION 10\r\nB\r\nITERATION 10\r\nC\r\n");
  const AUTO_SAVE_BLOCK* found = find_auto_save_block(blocks, 10);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->text, "B\r\n");  // the first one written as "10"
  EXPECT_EQ(find_auto_save_block(blocks, 11), nullptr);
}

TEST(AutoSaveFile, ACopyReplacesTheDestinationOnlyWhenComplete) {
  TempDir dir;
  const AUTO_SAVE_BLOCK block{"20", std::string(4096, 'n') + "\r\n"};
  const std::string destination = dir.file("chosen.net");
  write_file(destination, "previous network\r\n");
  {
    FileSizeLimit limit(1024);
    EXPECT_FALSE(copy_auto_save_block(block, destination));
  }
  EXPECT_EQ(read_file(destination), "previous network\r\n");
  EXPECT_FALSE(copy_auto_save_block(block, dir.file("missing/chosen.net")));

  ASSERT_TRUE(copy_auto_save_block(block, destination));
  EXPECT_EQ(read_file(destination), block.text);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left beside it
}

}  // namespace
}  // namespace tarn::testing
