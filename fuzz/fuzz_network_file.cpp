// The network definition file as a recall loads it: header, storage of the
// shape it names, weights, removed connections and the normalisation ranges
// read behind them by the pattern reader. A network that loads is then saved
// in place and loaded again: the second load must be silent, hold the very
// same values and a second save must give the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/connections.h"
#include "core/net_storage.h"
#include "core/network_file.h"
#include "core/patterns.h"
#include "core/safe_save.h"
#include "fuzz/fuzz_support.h"

using namespace tarn;
using namespace tarn::fuzzing;

namespace {

// Keeps the storage of one input small: at most this many nodes per layer.
constexpr int LARGEST_FUZZED_LAYER = 200;
constexpr int RECALL_PATTERNS = 2;

bool shape_is_small(const NET_SETUP& setup) {
  for (int i = 0; i < setup.layer_count; ++i)
    if (setup.layers[i].node_count > LARGEST_FUZZED_LAYER) return false;
  return true;
}

// A recall input file with one value per input node in each record.
std::string recall_patterns(int inputs) {
  std::string record;
  for (int i = 0; i < std::max(inputs, 1); ++i) record += "0.5 ";
  std::string text;
  for (int r = 0; r < RECALL_PATTERNS; ++r) text += record + "\r\n";
  return text;
}

struct LoadedNetwork {
  NET_SETUP setup;
  NET_STORAGE storage;
  PATTERN_SET patterns;

  explicit LoadedNetwork(const std::string& path) {
    setup_defaults(setup);
    setup.network_path = path;
    setup.network_dir = scratch_dir();
    setup.run_mode = RUN_RECALL;
    setup.network_file = std::fopen(path.c_str(), "r+b");
  }
  ~LoadedNetwork() {
    close_file(setup.network_file);
    close_file(setup.error_history_file);
  }
  LoadedNetwork(const LoadedNetwork&) = delete;
  LoadedNetwork& operator=(const LoadedNetwork&) = delete;

  // The load sequence of a recall; false where a step refuses the file.
  bool load() {
    if (!setup.network_file || read_network_header(setup)) return false;
    if (!shape_is_small(setup)) return false;
    const std::string inputs = scratch_file("recall.dat");
    write_whole_file(inputs, recall_patterns(setup.input_nodes()));
    setup.recall_input_file = inputs;
    patterns.targets_present = 0;
    if (determine_storage(setup, patterns, inputs, "none")) return false;
    allocate_storage(setup, patterns.pattern_count, storage);
    read_weights(setup, storage);
    read_connections(setup, storage);
    return !read_patterns(setup, storage, patterns, inputs, 1, "none", 1);
  }
};

// A removed connection has weight 0 and mask 0; every other mask value is 1.
void check_connections(const LoadedNetwork& net) {
  bool any_removed = false;
  for (std::size_t i = 1; i < net.storage.layers.size(); ++i) {
    const LAYER_ARRAYS& layer = net.storage.layers[i];
    for (std::int32_t j = 0; j < layer.nodes; ++j)
      for (std::int32_t k = 0; k <= layer.previous_nodes; ++k) {
        const float mask = layer.connection_mask.at(j, k);
        require(mask == 0.0f || mask == 1.0f, "mask values are 0 or 1");
        require(k < layer.previous_nodes || mask == 1.0f, "bias weights stay connected");
        if (mask == 0.0f) {
          any_removed = true;
          require(layer.weights.at(j, k) == 0.0f, "removed connections have weight 0");
        }
      }
  }
  require(net.setup.fully_connected == (any_removed ? 0 : 1), "fully_connected matches the mask");
}

// What a load took from the file and a save keeps: the five rates and the
// weights of every layer. Everything accepted, the ranges too (a save from a
// recall leaves them out), is a finite number.
std::vector<float> loaded_values(const LoadedNetwork& net) {
  const NET_SETUP& s = net.setup;
  std::vector<float> values = {s.fast_prop_coefficient, s.eta, s.eta_min, s.eta_max, s.alpha};
  for (std::size_t i = 1; i < net.storage.layers.size(); ++i)
    values.insert(values.end(), net.storage.layers[i].weights.values.begin(),
                  net.storage.layers[i].weights.values.end());
  std::vector<float> checked = values;
  for (const FloatVector* range :
       {&net.storage.input_min, &net.storage.input_max, &net.storage.target_min, &net.storage.target_max})
    checked.insert(checked.end(), range->begin(), range->end());
  for (float v : checked) require(std::isfinite(v), "a loaded network holds finite numbers only");
  return values;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Saves in place through the no-loss save; the network file must be open on
// the new file afterwards. Saved as from a recall, so without ranges.
std::string save_in_place(LoadedNetwork& net) {
  require(save_network_file(net.setup, net.storage, net.setup.network_path), "saving in place");
  require(net.setup.network_file != nullptr, "the network file is open after saving");
  return read_whole_file(net.setup.network_path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prepare_process();
  const std::string path = scratch_file("fuzz.net");
  if (!write_whole_file(path, data, size)) return 0;

  std::string first_save;
  std::vector<float> first_values;
  {
    LoadedNetwork net(path);
    bool loaded = false;
    run_to_fatal([&] { loaded = net.load(); });
    if (!loaded) return 0;
    check_connections(net);
    first_values = loaded_values(net);
    first_save = save_in_place(net);
  }

  const int boxes_before = presenter().shown;
  LoadedNetwork again(path);
  bool loaded = false;
  run_to_fatal([&] { loaded = again.load(); });
  require(loaded, "a saved network loads again");
  require(presenter().shown == boxes_before, "a saved network loads without messages");
  check_connections(again);
  require(same_bits(loaded_values(again), first_values), "a saved network reads back the same values");
  require(save_in_place(again) == first_save, "saving a loaded network again gives the same file");
  return 0;
}
