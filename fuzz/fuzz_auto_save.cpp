// The auto-save file of a training run, as the auto-save selection reads it:
// the iterations are listed, the last listed one is chosen and its network
// text copied into a network file. Whatever the file holds, the listing
// keeps every byte of the blocks, a chosen iteration is found by its number
// and the copy is exactly its text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/auto_save_file.h"
#include "fuzz/fuzz_support.h"

using namespace tarn;
using namespace tarn::fuzzing;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prepare_process();
  const std::string auto_save_path = scratch_file("autosave.trn");
  if (!write_whole_file(auto_save_path, data, size)) return 0;
  const std::string content = read_whole_file(auto_save_path);
  require(content.size() == size, "the auto-save file reads back whole");

  const std::vector<AUTO_SAVE_BLOCK> blocks = auto_save_blocks(content);
  std::size_t listed = 0;
  for (const AUTO_SAVE_BLOCK& block : blocks) {
    require(block.iteration.find('\n') == std::string::npos, "an iteration is one line");
    require(block.text.find("\nITERATION ") == std::string::npos, "a block holds no other head");
    require(block.text.rfind("ITERATION ", 0) != 0, "a block does not start with a head");
    listed += block.iteration.size() + block.text.size();
  }
  require(listed <= content.size(), "the blocks come from the file");
  if (blocks.empty()) return 0;

  const std::int32_t chosen = auto_save_iteration_number(blocks.back().iteration);
  const AUTO_SAVE_BLOCK* found = find_auto_save_block(blocks, chosen);
  if (!found) return 0;
  require(found->iteration == std::to_string(chosen), "the block found has the chosen number");
  const std::string destination = scratch_file("chosen.net");
  require(copy_auto_save_block(*found, destination), "a block can be copied");
  require(read_whole_file(destination) == found->text, "the copy is the block's text");
  return 0;
}
