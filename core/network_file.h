// The network definition file: its header reader, the content of a new
// network, and the paths derived from the network file.
//
// Lines 1-14 form the header (tag "TARNV1.0", name, layer count, node
// counts, the five learning values, iteration limit, learn start and report
// rate, save rate, input file, input column, normalisation flags, target
// file, target column, test range); line 15 reads "RANDOM" for a network
// without weights. The weights (between two "-20000" lines), the removed
// connections ("FULL", or a list between two "-30000" lines) and the
// normalisation ranges follow.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/net_setup.h"

namespace tarn {

inline constexpr int HEADER_LINES = 14;
inline constexpr int MAX_FILE_LAYERS = 12;
inline constexpr const char* NETWORK_FILE_TAG = "TARNV1.0";
inline constexpr const char* ERROR_HISTORY_NAME = "tmp_.err";
// Sentinels opening and closing the weights and the removed-connection list.
inline constexpr std::int64_t WEIGHTS_MARKER = -20000;
inline constexpr std::int64_t CONNECTIONS_MARKER = -30000;

// Reads lines 1-15 of network_file into the record (a new, empty file first
// receives the default content), leaves the file at line 15, sets
// output_path and error_history_path and opens a fresh, empty error history.
// Returns nothing on success, else the message to show. A node count above
// 16000 is fatal.
std::optional<std::string> read_network_header(NET_SETUP& setup);

// Writes the 16 lines of a new network to network_file and rewinds it.
void write_default_network(NET_SETUP& setup);

// Rewinds the file and reads past its 14 header lines.
void skip_header(std::FILE* file);

// The network path with its extension replaced by ".out".
std::string build_output_path(const std::string& network_path);

// "tmp_.err" in the network directory (the current directory when empty):
// the name the run's error history goes by in messages; the history itself
// has no name in the folder.
std::string build_error_history_path(const std::string& network_dir);

}  // namespace tarn
