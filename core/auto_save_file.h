// The auto-save file of a training run: a series of blocks, each a line
// "ITERATION <n>" followed by the network text saved at that iteration.
// Listing the blocks and copying one of them into a network file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// One saved iteration of the auto-save file: its number as written and its
// network text, line ends included.
struct AUTO_SAVE_BLOCK {
  std::string iteration;
  std::string text;
};

// The blocks of an auto-save file's content, in file order. Text before the
// first "ITERATION " line belongs to no block and is left out.
std::vector<AUTO_SAVE_BLOCK> auto_save_blocks(const std::string& content);

// The iteration number of a listed block's text, clamped to 32 bits; 0 when
// the text does not start with a number.
std::int32_t auto_save_iteration_number(const std::string& text);

// The first block saved at that iteration; nullptr when there is none.
const AUTO_SAVE_BLOCK* find_auto_save_block(const std::vector<AUTO_SAVE_BLOCK>& blocks,
                                            std::int32_t iteration);

// Writes the block's network text to destination without loss (the old file
// stays whole until the copy is complete). False when it could not.
bool copy_auto_save_block(const AUTO_SAVE_BLOCK& block, const std::string& destination);

}  // namespace tarn
