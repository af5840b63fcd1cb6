// The auto-save file of a training run: a series of blocks, each a line
// "ITERATION <n>" followed by the network text saved at that iteration.
// Listing the blocks and copying one of them into a network file.
#pragma once

#include <cstdint>
#include <optional>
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
// first "ITERATION " line belongs to no block and is left out, and so does
// the unended start of a head at the very end (a run stopped writing it).
std::vector<AUTO_SAVE_BLOCK> auto_save_blocks(const std::string& content);

// The iteration number of a listed block's text, clamped to 32 bits; 0 when
// the text does not start with a number.
std::int32_t auto_save_iteration_number(const std::string& text);

// The first block saved at that iteration; nullptr when there is none.
const AUTO_SAVE_BLOCK* find_auto_save_block(const std::vector<AUTO_SAVE_BLOCK>& blocks, std::int32_t iteration);

// What is wrong with a block's network text, when it is not a whole network
// as the training run writes it: cut short (a full disk, a killed run) or
// damaged. Checked are the header lines, the weights of the shape the header
// names between their markers, the connection section, the ranges its
// normalisation flags call for and the line end behind them; nothing may
// follow. Nothing when the block is whole.
std::optional<std::string> auto_save_block_damage(const AUTO_SAVE_BLOCK& block);

// The whole blocks of a listing, in order; damaged (when given) receives the
// iteration numbers of those left out.
std::vector<AUTO_SAVE_BLOCK> whole_auto_save_blocks(const std::vector<AUTO_SAVE_BLOCK>& blocks,
                                                    std::vector<std::string>* damaged = nullptr);

// Writes the block's network text to destination without loss (the old file
// stays whole until the copy is complete). False when it could not, and
// always for a damaged block (nothing is written then); error (when given)
// holds the reason.
bool copy_auto_save_block(const AUTO_SAVE_BLOCK& block, const std::string& destination, std::string* error = nullptr);

}  // namespace tarn
