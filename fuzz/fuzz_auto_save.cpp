// The auto-save file of a training run, as the auto-save selection reads it:
// the iterations are listed, the last listed one is chosen and its network
// text copied into a network file. Whatever the file holds, the listing
// keeps every byte of the blocks, a chosen iteration is found by its number,
// a damaged block is never copied (the destination stays as it was), and a
// whole one is copied exactly and then loads through the network reader
// without a message: header, weights and connections.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/auto_save_file.h"
#include "core/connections.h"
#include "core/net_storage.h"
#include "core/network_file.h"
#include "fuzz/fuzz_support.h"

using namespace tarn;
using namespace tarn::fuzzing;

namespace {

// Keeps the storage of one input small.
constexpr int LARGEST_FUZZED_LAYER = 200;

// The copied network as a training run loads it, up to its connections;
// false when the reader refused it or said anything.
bool loads_silently(const std::string& path) {
  NET_SETUP setup;
  NET_STORAGE storage;
  setup_defaults(setup);
  setup.network_path = path;
  setup.network_dir = scratch_dir();
  setup.run_mode = RUN_TRAINING;
  setup.network_file = std::fopen(path.c_str(), "rb");
  const int boxes_before = presenter().shown;
  bool loaded = false;
  run_to_fatal([&] {
    if (!setup.network_file || read_network_header(setup)) return;
    for (int i = 0; i < setup.layer_count; ++i)
      if (setup.layers[i].node_count > LARGEST_FUZZED_LAYER) {
        loaded = true;  // too large to allocate here; the check read it
        return;
      }
    allocate_storage(setup, 1, storage);
    read_weights(setup, storage);
    read_connections(setup, storage);
    loaded = setup.random_weights == 0;
  });
  close_file(setup.network_file);
  close_file(setup.error_history_file);
  return loaded && presenter().shown == boxes_before;
}

}  // namespace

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
  const bool whole = !auto_save_block_damage(*found);
  const std::vector<AUTO_SAVE_BLOCK> offered = whole_auto_save_blocks(blocks);
  const AUTO_SAVE_BLOCK* offered_block = find_auto_save_block(offered, chosen);
  require(!whole || (offered_block && offered_block->text == found->text), "a whole block is offered");
  for (const AUTO_SAVE_BLOCK& block : offered) require(!auto_save_block_damage(block), "only whole blocks are offered");
  const std::string previous = "previous network\r\n";
  require(write_whole_file(destination, previous), "the destination can be written");
  require(copy_auto_save_block(*found, destination) == whole, "a block can be copied exactly when it is whole");
  if (!whole) {
    require(read_whole_file(destination) == previous, "a damaged block leaves the destination alone");
    return 0;
  }
  require(read_whole_file(destination) == found->text, "the copy is the block's text");
  require(loads_silently(destination), "a whole block loads without a message");
  return 0;
}
