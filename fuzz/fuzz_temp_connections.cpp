// The temporary connection file "_tmp.cnc" the connection editor leaves for
// the next load (connections_edited = 1). The first byte picks the shape of
// a new network; the rest is the file. Whatever it holds, the mask must stay
// 0 or 1 with the bias connected, removed weights 0, and the network file
// positioned behind its own connection section.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/connections.h"
#include "core/net_storage.h"
#include "core/network_file.h"
#include "core/text_lines.h"
#include "fuzz/fuzz_support.h"

using namespace tarn;
using namespace tarn::fuzzing;

namespace {

constexpr int SHAPES = 8;

// Shapes of 3 to 5 layers of 1 to 6 nodes.
NET_SETUP shape(std::uint8_t choice) {
  static const int nodes[SHAPES][5] = {{2, 2, 1},    {1, 1, 1},    {4, 3, 2},       {6, 6, 6},
                                       {3, 5, 2, 1}, {2, 3, 3, 2}, {1, 6, 1, 6, 1}, {5, 4, 3, 2, 1}};
  NET_SETUP setup;
  setup_defaults(setup);
  const int* counts = nodes[choice % SHAPES];
  int layers = 0;
  while (layers < 5 && counts[layers] > 0) ++layers;
  setup.layer_count = static_cast<std::int16_t>(layers);
  for (int i = 0; i < layers; ++i) setup.layers[i].node_count = static_cast<std::int16_t>(counts[i]);
  return setup;
}

// A new network of that shape with one removed connection and a value after
// its connection section, so that the final position can be checked.
std::string network_text(const NET_SETUP& setup) {
  std::string text = "TARNV1.0\r\nfuzz\r\n" + std::to_string(setup.layer_count) + "\r\n";
  for (int i = 0; i < setup.layer_count; ++i) text += std::to_string(setup.layers[i].node_count) + " ";
  text += "\r\n0.0 0.1 0.001 1.0 0.8\r\n1000\r\n100\r\n500\r\nnone\r\n1\r\n0 0\r\nnone\r\n1\r\n0 0\r\n";
  return text + "RANDOM\r\n-30000\r\n1\r\n1 0 0\r\n\r\n-30000\r\n0.25\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  prepare_process();
  if (size == 0) return 0;
  NET_SETUP setup = shape(data[0]);
  const std::string network_path = scratch_file("edited.net");
  write_whole_file(network_path, network_text(setup));
  // The file is read from the current directory.
  InScratchDir in_scratch;
  write_whole_file(TEMP_CONNECTION_FILE, data + 1, size - 1);

  setup.network_path = network_path;
  setup.network_file = std::fopen(network_path.c_str(), "r+b");
  setup.connections_edited = 1;
  setup.random_weights = 1;
  NET_STORAGE storage;
  run_to_fatal([&] {
    allocate_storage(setup, 1, storage);
    read_weights(setup, storage);
    read_connections(setup, storage);
  });

  bool any_removed = false;
  for (std::size_t i = 1; i < storage.layers.size(); ++i) {
    const LAYER_ARRAYS& layer = storage.layers[i];
    for (std::int32_t j = 0; j < layer.nodes; ++j)
      for (std::int32_t k = 0; k <= layer.previous_nodes; ++k) {
        const float mask = layer.connection_mask.at(j, k);
        require(mask == 0.0f || mask == 1.0f, "mask values are 0 or 1");
        require(k < layer.previous_nodes || mask == 1.0f, "bias weights stay connected");
        any_removed = any_removed || mask == 0.0f;
        require(mask == 1.0f || layer.weights.at(j, k) == 0.0f, "removed weights are 0");
      }
  }
  require(setup.fully_connected == (any_removed ? 0 : 1), "fully_connected matches the mask");
  float next = 0.0f;
  require(scan_float(setup.network_file, next) && next == 0.25f,
          "the network file is left behind its connection section");
  close_file(setup.network_file);
  return 0;
}
