/*
 * Runs the load steps in a fixed order and stops at the first failure, returning the boxes to the
 * caller instead of showing them. Training and recall check their setups differently, then share
 * one sequence on their own files; the export path reads no pattern files and adds stricter
 * checks. Both runs need read_run_header called beforehand, while the export path calls it itself.
 * A step that fails after allocation frees the storage.
 */
#include "core/load_sequence.h"

#include "core/connections.h"
#include "core/message_box.h"
#include "core/network_file.h"

namespace tarn {

namespace {

void announce(const LoadStatus& status, const char* text) {
  if (status) status(text);
}

// determine_storage through read_patterns, shared by both modes.
std::optional<LoadFailure> load_network_and_patterns(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
                                                     const LoadStatus& status, const std::string& input_file,
                                                     std::int16_t input_column, const std::string& target_file,
                                                     std::int16_t target_column, const char* setup_invalid) {
  announce(status, STATUS_DETERMINE_STORAGE);
  if (std::optional<LoadFailure> failure = determine_storage(setup, patterns, input_file, target_file)) {
    // The step's own boxes come first and the general advice last. Nothing has been allocated yet,
    // so there is nothing to free here.
    failure->texts.emplace_back(setup_invalid);
    return failure;
  }

  announce(status, STATUS_ALLOCATING);
  // Sized from pattern_count, so determine_storage has to settle the count first.
  allocate_storage(setup, patterns.pattern_count, storage);
  announce(status, STATUS_READING_WEIGHTS);
  read_weights(setup, storage);
  announce(status, STATUS_READING_CONNECTIONS);
  read_connections(setup, storage);
  announce(status, STATUS_READING_PATTERNS);
  if (std::optional<LoadFailure> failure =
          read_patterns(setup, storage, patterns, input_file, input_column, target_file, target_column)) {
    // The storage exists by now, so this exit has to release it, unlike the one above.
    free_storage(setup, storage);
    failure->texts.emplace_back(PATTERNS_UNREADABLE);
    return failure;
  }
  return std::nullopt;
}

}  // namespace

std::optional<LoadFailure> read_run_header(NET_SETUP& setup, std::int16_t run_mode) {
  setup.run_mode = run_mode;
  if (std::optional<std::string> message = read_network_header(setup))
    return LoadFailure{INVALID_FILE_TITLE, {*message}};
  if (run_mode == RUN_RECALL) {
    if (setup.random_weights) return error_boxes({NEW_NETWORK_IN_RECALL});
    setup.iteration_limit = 1;
  }
  return std::nullopt;
}

std::optional<LoadFailure> load_trained_network(NET_SETUP& setup, NET_STORAGE& storage) {
  if (std::optional<LoadFailure> failure = read_run_header(setup, RUN_RECALL)) return failure;
  // The shape is checked before allocation. The layer count comes first because it bounds the loop
  // over setup.layers, and shape_ok in the loop condition ends it at the first bad layer: node
  // counts 4, 0, 2 stop after the second.
  bool shape_ok = setup.layer_count >= MIN_LAYERS && setup.layer_count <= MAX_LAYERS;
  for (int i = 0; shape_ok && i < setup.layer_count; ++i)
    shape_ok = setup.layers[i].node_count >= 1 && setup.layers[i].node_count <= MAX_LAYER_NODES;
  if (!shape_ok) return LoadFailure{INVALID_FILE_TITLE, {"Invalid network file!"}};
  allocate_storage(setup, 1, storage);
  read_weights(setup, storage);
  read_connections(setup, storage);
  // A header asking for random weights was refused above, so a flag set at this point was raised
  // while weights or connections were being read.
  if (setup.random_weights) {
    free_storage(setup, storage);
    return error_boxes({"The network file holds no readable weights - nothing exported."});
  }
  if (!read_recall_ranges(setup, storage)) {
    free_storage(setup, storage);
    return error_boxes({SAVED_RANGES_INVALID});
  }
  return std::nullopt;
}

std::optional<LoadFailure> load_training_run(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
                                             const LoadStatus& status) {
  if (std::optional<std::string> message = validate_setup(setup)) return error_boxes({*message});
  patterns.targets_present = 1;  // training always reads targets
  return load_network_and_patterns(setup, storage, patterns, status, setup.input_file, setup.input_column,
                                   setup.target_file, setup.target_column, TRAINING_SETUP_INVALID);
}

std::optional<std::string> check_recall_setup(const NET_SETUP& setup, PATTERN_SET& patterns) {
  if (setup.recall_input_file == "none") return "No Input Node File Specified!";
  if (setup.recall_input_column < 1) return "Invalid Start Column for\r\nInput Node File!";
  // Set before the target checks, which apply only with a target file. A return above leaves the
  // earlier value in place.
  patterns.targets_present = setup.recall_target_file != "none" ? 1 : 0;
  if (patterns.targets_present && setup.recall_target_column < 1)
    return "Invalid Start Column for\r\nOutput Node File!";
  // Equal column numbers are fine in two different files; input and target both starting at column
  // 3 of one file are refused.
  if (patterns.targets_present && setup.recall_target_column == setup.recall_input_column &&
      setup.recall_target_file == setup.recall_input_file)
    return "Start Columns Conflict for\r\nInput and Output Node Files!";
  return std::nullopt;
}

std::optional<LoadFailure> load_recall_run(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
                                           const LoadStatus& status) {
  if (std::optional<std::string> message = check_recall_setup(setup, patterns)) return error_boxes({*message});
  return load_network_and_patterns(setup, storage, patterns, status, setup.recall_input_file, setup.recall_input_column,
                                   setup.recall_target_file, setup.recall_target_column, RECALL_SETUP_INVALID);
}

}  // namespace tarn
