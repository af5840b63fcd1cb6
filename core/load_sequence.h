// The load sequences of a training run and of a recall run: the network file
// header, the setup checks, the pattern count and split, the storage, the
// weights, the removed connections and the patterns, in this order. Each
// returns nothing on success or the message boxes to show; every step is
// announced through the status callback (the help bar).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/load_failure.h"
#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

namespace tarn {

inline constexpr const char* INVALID_FILE_TITLE = "Invalid Input File!";
inline constexpr const char* TRAINING_SETUP_INVALID = "Training Setup was Invalid -\r\nCorrect and Try Again!";
inline constexpr const char* RECALL_SETUP_INVALID = "Recall Setup was Invalid -\r\nCorrect and Try Again!";
inline constexpr const char* PATTERNS_UNREADABLE = "Error Reading Input Training data.\r\nCheck file format!";
inline constexpr const char* NEW_NETWORK_IN_RECALL = "New Networks Cannot Be Used in Recall Mode!";

inline constexpr const char* STATUS_DETERMINE_STORAGE = "Determine storage requirements ...";
inline constexpr const char* STATUS_ALLOCATING = "Allocating network storage...";
inline constexpr const char* STATUS_READING_WEIGHTS = "Reading network weights...";
inline constexpr const char* STATUS_READING_CONNECTIONS = "Reading connections...";
inline constexpr const char* STATUS_READING_PATTERNS = "Reading input training data...";

using LoadStatus = std::function<void(const char* help_text)>;

// Sets run_mode and reads the header of network_file. A header the reader
// refuses gives its text under "Invalid Input File!" (the caller then closes
// the file). Recall refuses a network that asks for random weights and sets
// iteration_limit to 1.
std::optional<LoadFailure> read_run_header(NET_SETUP& setup, std::int16_t run_mode);

// After the training setup: validate_setup, determine_storage on the
// training files, allocate_storage, read_weights (or random weights),
// read_connections, read_patterns. On failure the storage is released.
std::optional<LoadFailure> load_training_run(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
                                             const LoadStatus& status = {});

// The recall setup rules (input file named, valid columns, no column
// conflict); sets targets_present. Returns the first failed rule's text.
std::optional<std::string> check_recall_setup(const NET_SETUP& setup, PATTERN_SET& patterns);

// After the recall setup: check_recall_setup, then the sequence of a training
// run on the recall files. On failure the storage is released.
std::optional<LoadFailure> load_recall_run(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
                                           const LoadStatus& status = {});

// A trained network as recall has it, without pattern files, for exporting:
// the header (in recall mode), storage for one pattern, the weights, the
// removed connections and the saved ranges. Anything that recall would
// replace or fill in (broken weights, a network of random weights, an
// unreadable connection list) is a failure here; so is a shape outside
// 3 to 10 layers of 1 to 16000 nodes.
std::optional<LoadFailure> load_trained_network(NET_SETUP& setup, NET_STORAGE& storage);

}  // namespace tarn
