// Writes the current network as a network definition file: header, weights,
// removed connections and (in training mode) the normalisation ranges.
#pragma once

#include <cstdio>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"

namespace tarn {

// Writes the four sections to file and consumes it: when file is the
// setup's network_file it is rewound first, cut to the new length, closed
// and network_path is opened again as network_file; any other file is
// closed. False when anything could not be written (or reopened).
bool write_network(std::FILE* file, NET_SETUP& setup, const NET_STORAGE& storage);

// Makes the network file at path the open network_file, opened for reading
// and updating in place of the handle held so far. A path other than
// network_path (by its text) becomes the network's path and folder, and the
// data file names are rewritten to name the same files from there. False
// when path cannot be opened: why (when given) then holds the system's
// reason, and the record is as it was.
bool adopt_network_file(NET_SETUP& setup, const std::string& path, std::string* why = nullptr);

// Lines 1-14.
bool write_header(std::FILE* file, const NET_SETUP& setup, const NET_STORAGE& storage);
// An empty line 15, then the weights between two "-20000" lines.
bool write_weights(std::FILE* file, const NET_SETUP& setup, const NET_STORAGE& storage);
// "FULL", or the removed connections between two "-30000" lines.
bool write_connections(std::FILE* file, const NET_SETUP& setup, const NET_STORAGE& storage);
// The normalisation ranges of the flags that are set (training mode only).
bool write_ranges(std::FILE* file, const NET_SETUP& setup, const NET_STORAGE& storage);

}  // namespace tarn
