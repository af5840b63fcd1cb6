// Weights and removed connections of a freshly allocated network: the
// weights section of the network file or random weights, then the list of
// removed connections ("FULL", or a count and triples between two "-30000"
// lines) from the network file or from the connection editor's "_tmp.cnc".
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/network_file.h"

namespace tarn {

inline constexpr const char* TEMP_CONNECTION_FILE = "_tmp.cnc";

// Fills the weights from network_file (random ones for a new network or when
// random_weights is set) and zeroes the weight changes. A section that cannot
// be read is reported, replaced by random weights and sets random_weights.
void read_weights(NET_SETUP& setup, NET_STORAGE& storage);

// Uniform random weights in [-0.3, 0.3] for every non-input layer, weight
// changes zeroed; the connection mask is left alone.
void init_random_weights(NET_SETUP& setup, NET_STORAGE& storage);

// Sets the connection mask from the removed-connection list, zeroes the
// removed weights, sets fully_connected and leaves network_file behind its
// connection section. Failures are reported and leave the net fully connected.
void read_connections(NET_SETUP& setup, NET_STORAGE& storage);

// Reads lines from the file's position until one begins with "FULL" or
// "-30000", the first line of a removed-connection list; false at the end of
// the file.
bool find_connection_line(std::FILE* file, std::string& line);

// Reads the removed connections that follow a "-30000" line: the count and
// that many triples (receiving layer, its node, the sending node of the layer
// before, all from 0), each handed to take as it is read. False when the
// count or a triple cannot be read; the closing "-30000" is not read.
using TakeRemovedConnection = std::function<void(std::int64_t layer, std::int64_t node, std::int64_t sending)>;
bool read_removed_connections(std::FILE* source, const TakeRemovedConnection& take);

// The connections the storage's masks remove (bias weights are never removed).
std::int64_t removed_connection_count(const NET_STORAGE& storage);

// A fixed seed makes init_random_weights repeatable (every call starts from
// it); nothing seeds from the time of day.
void set_weight_seed(std::optional<std::uint32_t> seed);

// The generator behind the random weights: uniform integers 0..32767.
void seed_random(std::uint32_t seed);
std::int32_t next_random();

}  // namespace tarn
