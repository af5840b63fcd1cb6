// NET_SETUP: the one record of a run, with its defaults, the parsing of window
// text into its fields and the ordered validation rules.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tarn {

// Capacities of the text fields (characters, without the terminating NUL).
inline constexpr std::size_t NETWORK_NAME_CAPACITY = 80;
// Paths on this platform are far longer than the old 79 characters; cutting a
// path would silently name another file, so paths keep the system limit, and
// so do the data file names a network file holds (a longer one is refused).
inline constexpr std::size_t PATH_CAPACITY = 4095;
inline constexpr std::size_t FILE_NAME_CAPACITY = PATH_CAPACITY;

// The largest FAST-Prop coefficient, both where a network is set up and where
// a training run changes it, so that every network TARN saves it reads again.
inline constexpr float MAX_FAST_PROP_COEFFICIENT = 5.0f;
inline constexpr int LAYER_SLOTS = 12;  // "Slab Count"
inline constexpr int MIN_LAYERS = 3;
inline constexpr int MAX_LAYERS = 10;
inline constexpr int MAX_LAYER_NODES = 16000;

enum RunMode : std::int16_t { RUN_TRAINING = 1, RUN_RECALL = 2, RUN_NONE = 3 };
enum LayerKind : std::int16_t { LAYER_INPUT = 0, LAYER_HIDDEN = 1, LAYER_OUTPUT = 2 };

struct LAYER_SETUP {
  std::int16_t node_count = 0;
  std::int16_t kind = LAYER_INPUT;  // set by determine_storage
};

// stop_request values.
inline constexpr std::int16_t STOP_NOT_REQUESTED = 0;    // a run window is open, nothing asked
inline constexpr std::int16_t STOP_NO_RUN_WINDOW = 1;    // no run window has set it yet
inline constexpr std::int16_t STOP_WINDOW_CLOSED = 2;    // the run window is closing
inline constexpr std::int16_t STOP_AFTER_ITERATION = 3;  // the command line's first interrupt

struct NET_SETUP {
  // Network shape
  std::string network_name;
  std::int16_t layer_count = 0;
  LAYER_SETUP layers[LAYER_SLOTS];

  // Training controls
  float eta = 0.0f;
  float alpha = 0.0f;
  float eta_min = 0.0f;
  float eta_max = 0.0f;
  float fast_prop_coefficient = 0.0f;
  std::int32_t iteration_limit = 0;
  std::int32_t learn_start = 0;
  std::int16_t report_rate = 0;
  std::int32_t save_rate = 0;
  std::int16_t random_weights = 0;

  // Training data
  std::string input_file;
  std::int16_t input_column = 0;
  std::int16_t normalize_inputs = 0;
  std::string target_file;
  std::int16_t target_column = 0;
  std::int16_t normalize_targets = 0;
  std::int16_t test_start = 0;
  std::int16_t test_end = 0;

  // Recall data (never stored in the network file)
  std::string recall_input_file = "none";
  std::int16_t recall_input_column = 1;
  std::string recall_target_file = "none";
  std::int16_t recall_target_column = 1;

  // Run state (never stored in the network file)
  std::int16_t run_mode = RUN_NONE;
  std::int32_t iterations_done = 0;
  float training_error = 0.0f;
  float test_error = 0.0f;
  std::int16_t stop_request = STOP_NO_RUN_WINDOW;
  std::int16_t connections_edited = 0;
  std::int16_t fully_connected = 1;
  std::FILE* network_file = nullptr;  // open for reading and updating

  // Program-wide paths and the open error-history file of the current network
  std::string network_path;
  std::string network_dir;
  std::string output_path;
  std::string error_history_path;
  std::FILE* error_history_file = nullptr;

  int input_nodes() const { return layers[0].node_count; }
  int output_nodes() const { return layers[layer_count - 1].node_count; }
  // The nodes of every layer between the input and the output layer.
  int hidden_nodes() const {
    int sum = 0;
    for (int layer = 1; layer < layer_count - 1; ++layer) sum += layers[layer].node_count;
    return sum;
  }
};

// Copies text into a field of the given capacity; longer text is cut.
void set_text_field(std::string& field, std::string_view text, std::size_t capacity);

// How a network file holds the name of a data file at path: by its bare name
// when it lies in the network's own folder (so the folder moves as a whole),
// else by its full path. Empty when that is longer than FILE_NAME_CAPACITY.
std::string stored_file_name(const std::string& path, const std::string& network_dir);

// A data file name held for a network in from_dir, rewritten to name the same
// file for the network saved into to_dir; "none" stays "none".
std::string moved_file_name(const std::string& name, const std::string& from_dir, const std::string& to_dir);

// Rewrites input_file and target_file for the network saved into to_dir;
// false (and nothing changed) when to_dir is the network's folder already.
bool move_data_file_names(NET_SETUP& setup, const std::string& to_dir);

// Program-start defaults; opens network_path (if set) as network_file.
void setup_defaults(NET_SETUP& setup);

// Window text to record field. Underscores in text become blanks first (the
// text is changed in place); numbers scan with %d / %ld / %f conventions and
// leave -999 when the text holds none. Out-of-range integers are clamped to
// the field's width.
void parse_setup_field(std::string& text, std::int16_t& destination);
void parse_setup_field(std::string& text, std::int32_t& destination);
void parse_setup_field(std::string& text, float& destination);
void parse_setup_field(std::string& text, std::string& destination, std::size_t capacity);

// Checks the rules in order; returns the first failure's message, or nothing
// when valid. Silent corrections are applied as they are reached.
std::optional<std::string> validate_setup(NET_SETUP& setup);

}  // namespace tarn
