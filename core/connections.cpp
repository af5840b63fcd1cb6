/*
 * Fills the weights and connection masks of an allocated network, from its network file where that
 * can be read and otherwise with random weights and full connection. read_weights must run before
 * read_connections, which zeroes the weights of removed connections and would have that undone by
 * a later fill. Both scan the weights section, one to store its values and the other only to move
 * past it. The seed and the generator state are plain variables shared by all callers, so calls
 * that draw random numbers must not overlap.
 */
#include "core/connections.h"

#include <chrono>
#include <cmath>
#include <string>

#include "core/message_box.h"
#include "core/network_file.h"
#include "core/run_files.h"
#include "core/text_lines.h"

namespace tarn {

namespace {

std::optional<std::uint32_t> weight_seed;
std::uint32_t random_state = 1;

std::uint32_t time_of_day_seed() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  // Folds the upper half of the 64-bit count into the lower, so the cast does not simply drop it.
  return static_cast<std::uint32_t>(micros ^ (micros >> 32));
}

bool scan_value(std::FILE* file, std::int64_t expected) {
  std::int64_t value = 0;
  return scan_integer(file, value) && value == expected;
}

// Scans the weights section from the file's position: the marker, one value
// per weight of every non-input layer, handed to store(layer, j, k, value),
// and the closing marker. False at the first thing that does not fit.
template <class Store>
bool scan_weight_section(std::FILE* file, const NET_STORAGE& storage, Store store) {
  if (!scan_value(file, WEIGHTS_MARKER)) return false;
  for (std::size_t i = 1; i < storage.layers.size(); ++i) {
    const LAYER_ARRAYS& layer = storage.layers[i];
    for (std::int32_t j = 0; j < layer.nodes; ++j) {
      // The column at previous_nodes is the bias weight, so 2 nodes behind a layer of 3 take 2 * 4
      // = 8 values.
      for (std::int32_t k = 0; k <= layer.previous_nodes; ++k) {
        float value = 0.0f;
        // "nan", "inf" or a value past the float range is no weight.
        if (!scan_float(file, value) || !std::isfinite(value)) return false;
        // Values are stored as they are read; a later failure leaves the earlier ones in place,
        // and read_weights then overwrites them all with random ones.
        store(i, j, k, value);
      }
    }
  }
  return scan_value(file, WEIGHTS_MARKER);
}

bool read_weight_section(NET_SETUP& setup, NET_STORAGE& storage) {
  skip_header(setup.network_file);
  return scan_weight_section(setup.network_file, storage,
                             [&storage](std::size_t i, std::int32_t j, std::int32_t k, float value) {
                               storage.layers[i].weights.at(j, k) = value;
                               storage.layers[i].weight_changes.at(j, k) = 0.0f;
                             });
}

// Leaves the file behind its header and, when the weights section reads
// whole, behind that too: the search for the connection section must not
// take a weight at the start of a line ("-30000", "-300000") for its marker.
void skip_header_and_weights(std::FILE* file, const NET_STORAGE& storage) {
  skip_header(file);
  const long after_header = std::ftell(file);
  if (!scan_weight_section(file, storage, [](std::size_t, std::int32_t, std::int32_t, float) {}))
    std::fseek(file, after_header, SEEK_SET);
}

void connect_fully(NET_SETUP& setup, NET_STORAGE& storage) {
  setup.fully_connected = 1;
  for (std::size_t i = 1; i < storage.layers.size(); ++i)
    for (float& value : storage.layers[i].connection_mask.values) value = 1.0f;
}

void remove_connection(NET_SETUP& setup, NET_STORAGE& storage, std::int64_t a, std::int64_t b, std::int64_t c) {
  // a is the receiving layer, b its node and c the sending node one layer before. c stops short of
  // node_count, where the bias column lies, so a bias weight cannot be removed. The layers are
  // indexed only after a has passed its bounds.
  const bool valid = a >= 1 && a <= setup.layer_count - 1 && a < static_cast<std::int64_t>(storage.layers.size()) &&
                     b >= 0 && b < setup.layers[a].node_count && c >= 0 && c < setup.layers[a - 1].node_count;
  if (!valid) {
    MESSAGE_BOX("Invalid Connection To Remove!", BoxIcon::EXCLAMATION, BUTTON_OK, "From: Layer %d Node %d  To: %d",
                clamp_to_int32(a), clamp_to_int32(b), clamp_to_int32(c))
        .run();
    return;
  }
  LAYER_ARRAYS& layer = storage.layers[static_cast<std::size_t>(a)];
  // Narrowed only after the 64-bit check, so a huge number cannot wrap into a valid index.
  const auto row = static_cast<std::int32_t>(b);
  const auto column = static_cast<std::int32_t>(c);
  layer.connection_mask.at(row, column) = 0.0f;
  // The weight goes to zero too, since code such as c_export_source reads the weights without the
  // mask.
  layer.weights.at(row, column) = 0.0f;
  setup.fully_connected = 0;
}

// The count, the triples and the closing marker; false when they cannot be read.
bool read_removed_list(std::FILE* source, NET_SETUP& setup, NET_STORAGE& storage) {
  return read_removed_connections(source,
                                  [&setup, &storage](std::int64_t a, std::int64_t b, std::int64_t c) {
                                    remove_connection(setup, storage, a, b, c);
                                  }) &&
         scan_value(source, CONNECTIONS_MARKER);
}

// Leaves network_file behind its own connection section.
void skip_connection_section(std::FILE* file, const NET_STORAGE& storage) {
  skip_header_and_weights(file, storage);
  std::string line;
  // "FULL" is a section of one line, so the file already stands behind it; a list runs on to its
  // closing marker.
  if (!find_connection_line(file, line) || begins_with(line, "FULL")) return;
  while (read_text_line(file, line))
    if (begins_with(line, "-30000")) return;
}

}  // namespace

bool find_connection_line(std::FILE* file, std::string& line) {
  while (read_text_line(file, line))
    if (begins_with(line, "FULL") || begins_with(line, "-30000")) return true;
  return false;
}

bool read_removed_connections(std::FILE* source, const TakeRemovedConnection& take) {
  std::int64_t count = 0;
  if (!scan_integer(source, count)) return false;
  // A count of zero or less reads no triple and succeeds. Triples read before a failure have
  // already been handed to take.
  for (std::int64_t n = 0; n < count; ++n) {
    std::int64_t a = 0, b = 0, c = 0;
    if (!scan_integer(source, a) || !scan_integer(source, b) || !scan_integer(source, c)) return false;
    take(a, b, c);
  }
  return true;
}

std::int64_t removed_connection_count(const NET_STORAGE& storage) {
  std::int64_t removed = 0;
  for (std::size_t i = 1; i < storage.layers.size(); ++i) {
    const LAYER_ARRAYS& layer = storage.layers[i];
    for (std::int32_t j = 0; j < layer.nodes; ++j)
      for (std::int32_t k = 0; k < layer.previous_nodes; ++k)
        if (layer.connection_mask.at(j, k) == 0.0f) ++removed;
  }
  return removed;
}

void set_weight_seed(std::optional<std::uint32_t> seed) { weight_seed = seed; }

void seed_random(std::uint32_t seed) { random_state = seed; }

std::int32_t next_random() {
  // A linear congruential generator; its top 15 bits are the value.
  random_state = random_state * 214013u + 2531011u;
  // Bits 16 to 30 of the state: from seed 1 the state becomes 2745024, and the first value is 41.
  return static_cast<std::int32_t>((random_state >> 16) & 0x7FFFu);
}

void init_random_weights(NET_SETUP& /*setup*/, NET_STORAGE& storage) {
  // Seeding here at each call, and the fixed order of layer, node and weight, make a set seed
  // repeat the same weights.
  seed_random(weight_seed ? *weight_seed : time_of_day_seed());
  const double scale = static_cast<double>(0.3f);
  for (std::size_t i = 1; i < storage.layers.size(); ++i) {
    LAYER_ARRAYS& layer = storage.layers[i];
    for (std::int32_t j = 0; j < layer.nodes; ++j) {
      for (std::int32_t k = 0; k <= layer.previous_nodes; ++k) {
        const double r = next_random();
        // 0 maps to 0.3 and 32767 to -0.3; 41 gives (1 - 82 / 32767) * 0.3, about 0.2992.
        layer.weights.at(j, k) = static_cast<float>((1.0 - r * 2.0 / 32767.0) * scale);
        layer.weight_changes.at(j, k) = 0.0f;
      }
    }
  }
  ++storage.weights_generation;
}

void read_weights(NET_SETUP& setup, NET_STORAGE& storage) {
  std::string line;
  read_text_line(setup.network_file, line);
  // A RANDOM line leaves random_weights as it was; only the fallback at the end sets it.
  if (begins_with(line, "RANDOM") || setup.random_weights == 1) {
    init_random_weights(setup, storage);
    return;
  }
  if (setup.network_file && read_weight_section(setup, storage)) return;
  error_box("Error Reading Weights - Random Initializing");
  init_random_weights(setup, storage);
  setup.random_weights = 1;
}

void read_connections(NET_SETUP& setup, NET_STORAGE& storage) {
  std::FILE* temp_file = nullptr;
  std::FILE* source = nullptr;
  std::string line;
  bool read = false;
  if (setup.connections_edited == 1) {
    temp_file = open_fixed_name_file(TEMP_CONNECTION_FILE);  // a planted link is not followed
    source = temp_file;
    read = temp_file != nullptr;
    if (read) read_text_line(temp_file, line);
  } else if (setup.network_file) {
    source = setup.network_file;
    skip_header_and_weights(source, storage);
    read = find_connection_line(source, line);
  }
  if (read) {
    // Connecting everything must come first, because the list only clears single mask entries; the
    // other way round the removals would be lost.
    connect_fully(setup, storage);
    if (!begins_with(line, "FULL")) read = read_removed_list(source, setup, storage);
  }
  if (!read) {
    error_box("Error Reading Connections - Fully Connecting Network");
    connect_fully(setup, storage);
  }
  if (temp_file) std::fclose(temp_file);
  // Needed on each path: a list from the temporary file has not moved network_file, and a broken
  // one leaves it inside the section.
  if (setup.network_file) skip_connection_section(setup.network_file, storage);
}

}  // namespace tarn
