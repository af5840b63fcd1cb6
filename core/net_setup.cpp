/*
 * Fills, checks and rewrites the NET_SETUP record that a run works from. setup_defaults gives the
 * starting values and opens the network file, the parse_setup_field overloads turn window text
 * into fields, and validate_setup then accepts the record or names the first rule it breaks. The
 * file name functions choose between bare name and full path by comparing folders, so a network
 * saved elsewhere still finds its data files.
 */
#include "core/net_setup.h"

#include <algorithm>
#include <filesystem>

#include "core/safe_save.h"
#include "core/text_lines.h"

namespace tarn {

namespace {

// Negative, so the range checks catch it: as a report rate it is raised to 1, as an iteration
// limit it is refused.
constexpr std::int16_t NO_NUMBER = -999;

void underscores_to_blanks(std::string& text) { std::replace(text.begin(), text.end(), '_', ' '); }

namespace fs = std::filesystem;

// The empty component gives both paths a trailing slash, and normalising removes "." and ".."
// before same_file compares them.
bool same_directory(const fs::path& a, const fs::path& b) {
  // "/a/b" and "/a/b/" name one directory.
  return same_file((a / "").lexically_normal().string(), (b / "").lexically_normal().string());
}

// Written as "inside the range" tests so that a NaN is refused as well.
bool within(float value, float low, float high) { return value >= low && value <= high; }

}  // namespace

std::string stored_file_name(const std::string& path, const std::string& network_dir) {
  const fs::path file(path);
  std::string stored = path;
  // Only the immediate parent counts: for network folder "/n", "/n/in.dat" is stored as "in.dat"
  // but "/n/sub/in.dat" stays whole.
  if (!network_dir.empty() && same_directory(file.parent_path(), fs::path(network_dir)))
    stored = file.filename().string();
  // A cut name would name another file when the network is read back.
  if (stored.size() > FILE_NAME_CAPACITY) return std::string();
  return stored;
}

std::string moved_file_name(const std::string& name, const std::string& from_dir, const std::string& to_dir) {
  if (name == "none" || name.empty()) return name;
  fs::path file(name);
  // A relative name is relative to the old folder: "../d/in.dat" from "/a/n" becomes
  // "/a/d/in.dat".
  if (file.is_relative()) file = (fs::path(from_dir) / file).lexically_normal();
  const std::string stored = stored_file_name(file.string(), to_dir);
  return stored.empty() ? file.string() : stored;
}

bool move_data_file_names(NET_SETUP& setup, const std::string& to_dir) {
  // Call this while network_dir still names the old folder; once it equals to_dir, nothing is
  // rewritten.
  if (setup.network_dir.empty() || same_directory(fs::path(setup.network_dir), fs::path(to_dir))) return false;
  setup.input_file = moved_file_name(setup.input_file, setup.network_dir, to_dir);
  setup.target_file = moved_file_name(setup.target_file, setup.network_dir, to_dir);
  return true;
}

void set_text_field(std::string& field, std::string_view text, std::size_t capacity) {
  field.assign(text.substr(0, capacity));
}

// Leaves eta, alpha, the training file names and their columns as they are. The network_file
// pointer is overwritten, so a file already open must be closed beforehand.
void setup_defaults(NET_SETUP& setup) {
  setup.network_name.clear();
  setup.stop_request = STOP_NO_RUN_WINDOW;
  setup.report_rate = 10;
  setup.iteration_limit = 0;
  setup.learn_start = 0;
  setup.test_start = 0;
  setup.test_end = 0;
  setup.eta_min = 0.001f;
  setup.eta_max = 1.0f;
  setup.fast_prop_coefficient = 0.0f;
  setup.iterations_done = 0;
  setup.run_mode = RUN_NONE;
  setup.connections_edited = 0;
  setup.fully_connected = 1;
  setup.network_file = nullptr;
  setup.layer_count = 0;
  setup.training_error = 0.0f;
  setup.test_error = 0.0f;
  setup.normalize_inputs = 0;
  setup.normalize_targets = 0;
  setup.save_rate = 500;

  setup.recall_input_file = "none";
  setup.recall_target_file = "none";
  setup.recall_input_column = 1;
  setup.recall_target_column = 1;

  if (!setup.network_path.empty()) {
    // "r+b" needs an existing, writable file and never creates one.
    setup.network_file = std::fopen(setup.network_path.c_str(), "r+b");
    if (!setup.network_file) setup.network_path.clear();
  }
}

void parse_setup_field(std::string& text, std::int16_t& destination) {
  underscores_to_blanks(text);
  destination = NO_NUMBER;
  const char* cursor = text.c_str();
  std::int64_t value = 0;
  // Text holding 40000 is stored as 32767.
  if (scan_integer(cursor, value)) destination = clamp_to_int16(value);
}

void parse_setup_field(std::string& text, std::int32_t& destination) {
  underscores_to_blanks(text);
  destination = NO_NUMBER;
  const char* cursor = text.c_str();
  std::int64_t value = 0;
  if (scan_integer(cursor, value)) destination = clamp_to_int32(value);
}

void parse_setup_field(std::string& text, float& destination) {
  underscores_to_blanks(text);
  destination = -999.0f;
  const char* cursor = text.c_str();
  // The scan result is not tested; the -999 stored beforehand stands when no number is found.
  scan_float(cursor, destination);
}

void parse_setup_field(std::string& text, std::string& destination, std::size_t capacity) {
  underscores_to_blanks(text);
  set_text_field(destination, text, capacity);
}

std::optional<std::string> validate_setup(NET_SETUP& setup) {
  // Comes first because the count bounds the loop over layers below.
  if (setup.layer_count < MIN_LAYERS || setup.layer_count > MAX_LAYERS)
    return "Number of Layers must be between 3 and 10";
  // Negated so that a NaN, for which every comparison is false, is refused.
  if (!(setup.fast_prop_coefficient >= 0.0f && setup.fast_prop_coefficient <= MAX_FAST_PROP_COEFFICIENT))
    return "Back Prop Coefficient must be between 0 and 5";
  if (!(setup.eta_min > 0.0f && setup.eta_min <= 1.0f)) return "ETA minimum must be between 0. and 1.";
  if (!(setup.eta_max > 0.0f && setup.eta_max <= 1.0f)) return "ETA maximum must be between 0. and 1.";
  for (int i = 0; i < setup.layer_count; ++i) {
    if (setup.layers[i].node_count >= 1) continue;
    if (i == 0) return "Input layer has an invalid number of nodes";
    if (i == setup.layer_count - 1) return "Output layer has an invalid number of nodes";
    return "Hidden layer " + std::to_string(i) + " has an invalid number of nodes";
  }
  // Corrections stay in the record even when a later rule fails.
  if (setup.learn_start < 0) setup.learn_start = 0;
  if (setup.report_rate < 1) setup.report_rate = 1;
  if (setup.report_rate > 32000) setup.report_rate = 32000;
  if (setup.iteration_limit < 1) return "Iteration number not set correctly";
  if (!(setup.eta > 0.0f && setup.eta <= 1.0f)) return "Set Learn rate ETA between 0. and 1.";
  // Unlike eta, alpha may be exactly 0.
  if (!within(setup.alpha, 0.0f, 1.0f)) return "Set Learn momentum ALPHA between 0. and 1.";
  if (setup.save_rate < 0) setup.save_rate = 0;
  if (setup.input_column < 1) return "Set starting column for input data.";
  if (setup.target_column < 1) return "Set starting column for target data.";
  if (setup.input_file == "none") return "Set a valid input node file name.";
  if (setup.target_file == "none") return "Set a valid target file name.";
  return std::nullopt;
}

}  // namespace tarn
