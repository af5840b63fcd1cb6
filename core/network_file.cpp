#include "core/network_file.h"

#include <array>
#include <cmath>

#include "core/message_box.h"
#include "core/run_files.h"
#include "core/text_lines.h"

namespace tarn {

namespace {

constexpr std::array<const char*, 16> DEFAULT_NETWORK_LINES = {
    "TARNV1.0", "NO NAME", "3",   "2 2 1", "0.0  0.1  0.001  1.0  0.8",
    "1000",     "100",     "500", "none",  "1",
    "1 1",      "none",    "1",   "0 0",   "RANDOM",
    "FULL"};

std::int64_t file_length(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(file);
  std::rewind(file);
  return length;
}

// Scans up to count integers from the start of a line; returns how many.
int scan_integers(const std::string& line, std::int64_t* values, int count) {
  const char* cursor = line.c_str();
  int scanned = 0;
  while (scanned < count && scan_integer(cursor, values[scanned])) ++scanned;
  return scanned;
}

// One line holding (at least) one integer.
bool read_integer_line(std::FILE* file, std::int64_t& value) {
  std::string line;
  return read_text_line(file, line) && scan_integers(line, &value, 1) == 1;
}

bool read_int16_line(std::FILE* file, std::int16_t& field) {
  std::int64_t value = 0;
  if (!read_integer_line(file, value)) return false;
  field = clamp_to_int16(value);
  return true;
}

bool read_int32_line(std::FILE* file, std::int32_t& field) {
  std::int64_t value = 0;
  if (!read_integer_line(file, value)) return false;
  field = clamp_to_int32(value);
  return true;
}

// Two integers on one line, both required.
bool read_int16_pair_line(std::FILE* file, std::int16_t& first, std::int16_t& second) {
  std::string line;
  std::int64_t values[2] = {};
  if (!read_text_line(file, line) || scan_integers(line, values, 2) != 2) return false;
  first = clamp_to_int16(values[0]);
  second = clamp_to_int16(values[1]);
  return true;
}

// A name ends at a NUL byte, as it does when written back with "%s"; a name
// that kept it would be saved shorter than it was read.
std::string_view name_text(const std::string& line) { return std::string_view(line.c_str()); }

// A file name line: the whole line, not empty. A name is never cut: a cut
// name would name another file (the caller refuses one that is too long).
bool read_file_name_line(std::FILE* file, std::string& field) {
  std::string line;
  if (!read_text_line(file, line) || name_text(line).empty()) return false;
  field.assign(name_text(line));
  return true;
}

std::string too_long_name(const char* which) {
  return std::string(which) + " file name is longer than " + std::to_string(FILE_NAME_CAPACITY) + " characters!";
}

bool read_learning_values(std::FILE* file, NET_SETUP& setup) {
  std::string line;
  if (!read_text_line(file, line)) return false;
  float values[5] = {};
  const char* cursor = line.c_str();
  for (float& value : values)
    if (!scan_float(cursor, value) || !std::isfinite(value)) return false;
  setup.fast_prop_coefficient = values[0];
  setup.eta = values[1];
  setup.eta_min = values[2];
  setup.eta_max = values[3];
  setup.alpha = values[4];
  return true;
}

// Learn start, then optionally the report rate.
bool read_learn_start_line(std::FILE* file, NET_SETUP& setup) {
  std::string line;
  std::int64_t values[2] = {};
  if (!read_text_line(file, line)) return false;
  int scanned = scan_integers(line, values, 2);
  if (scanned == 0) return false;
  setup.learn_start = clamp_to_int32(values[0]);
  if (scanned == 2) setup.report_rate = clamp_to_int16(values[1]);
  return true;
}

// Lines 6-14; returns the message of the first line that cannot be read.
std::optional<std::string> read_training_lines(std::FILE* file, NET_SETUP& setup) {
  if (!read_int32_line(file, setup.iteration_limit)) return "Input error reading iterations!";
  if (!read_learn_start_line(file, setup)) return "Input error reading learn rate control!";
  if (!read_int32_line(file, setup.save_rate)) return "Input error reading min error!";
  if (!read_file_name_line(file, setup.input_file)) return "Input error reading input node file name!";
  if (setup.input_file.size() > FILE_NAME_CAPACITY) return too_long_name("Input node");
  if (!read_int16_line(file, setup.input_column)) return "Input error reading input node column info!";
  if (!read_int16_pair_line(file, setup.normalize_inputs, setup.normalize_targets))
    return "Input error reading normalization flags!";
  if (!read_file_name_line(file, setup.target_file)) return "Input error reading target file name!";
  if (setup.target_file.size() > FILE_NAME_CAPACITY) return too_long_name("Target");
  if (!read_int16_line(file, setup.target_column)) return "Input error reading target column info!";
  if (!read_int16_pair_line(file, setup.test_start, setup.test_end))
    return "Input error reading target normalization info!";
  return std::nullopt;
}

// Lines 3 and 4: the layer count and the node counts, read as a stream.
std::optional<std::string> read_shape(std::FILE* file, NET_SETUP& setup) {
  std::int64_t count = 0;
  if (read_integer_line(file, count)) setup.layer_count = clamp_to_int16(count);
  if (setup.layer_count > MAX_FILE_LAYERS) return "Too many layers requested,\r\nadjust Slab Count!";
  // Without a single layer there is no input or output layer to work on.
  if (setup.layer_count < 1) return "Invalid network file!";
  for (int i = 0; i < setup.layer_count; ++i) {
    std::int64_t nodes = 0;
    if (!scan_integer(file, nodes)) return "Invalid network file!";
    if (nodes > MAX_LAYER_NODES) FatalError("Windows Version limited to 16000 nodes!");
    setup.layers[i].node_count = clamp_to_int16(nodes);
  }
  return std::nullopt;
}

std::optional<std::string> open_error_history(NET_SETUP& setup) {
  if (setup.error_history_file) {
    std::fclose(setup.error_history_file);
    setup.error_history_file = nullptr;
  }
  // The history is the run's own file without a name in the network's
  // folder: no other run can change it, nothing is left behind, and the
  // path names it in messages only.
  setup.error_history_path = build_error_history_path(setup.network_dir);
  setup.error_history_file = create_run_history(setup.network_dir);
  if (!setup.error_history_file) return "Error openning Tarn error file -\r\n" + setup.error_history_path + "!";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> read_network_header(NET_SETUP& setup) {
  std::FILE* file = setup.network_file;
  if (!file) return "Not a TARN Network Definition File!";
  if (file_length(file) == 0) write_default_network(setup);

  std::rewind(file);
  std::string line;
  if (!read_text_line(file, line) || !begins_with(line, NETWORK_FILE_TAG)) return "Not a TARN Network Definition File!";
  // Lines 2-15 are refused before any is read for its values when one is
  // beyond the line limit: none is that long in a network file.
  if (const int long_line = first_long_line(file, HEADER_LINES))
    return "Line " + std::to_string(long_line + 1) + " of the network file is longer than " +
           std::to_string(TEXT_LINE_LIMIT) + " characters!";
  std::rewind(file);
  skip_text_lines(file, 1);
  read_text_line(file, line);
  set_text_field(setup.network_name, name_text(line), NETWORK_NAME_CAPACITY);

  if (auto message = read_shape(file, setup)) return message;
  // Go back to whole lines: the node counts may have been read from
  // anywhere on line 4 or beyond.
  std::rewind(file);
  skip_text_lines(file, 4);

  if (!read_learning_values(file, setup)) return "Invalid learning rates!";
  if (auto message = read_training_lines(file, setup)) return message;

  setup.random_weights = read_text_line(file, line) && begins_with(line, "RANDOM") ? 1 : 0;
  skip_header(file);

  setup.output_path = build_output_path(setup.network_path);
  return open_error_history(setup);
}

void write_default_network(NET_SETUP& setup) {
  if (!setup.network_file) return;
  for (const char* line : DEFAULT_NETWORK_LINES) {
    std::fputs(line, setup.network_file);
    std::fputs(LINE_END, setup.network_file);
  }
  std::fflush(setup.network_file);
  std::rewind(setup.network_file);
}

void skip_header(std::FILE* file) {
  if (!file) return;
  std::rewind(file);
  skip_text_lines(file, HEADER_LINES);
}

std::string build_output_path(const std::string& network_path) {
  std::string path = network_path;
  std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && dot != 0) path.erase(dot);
  return path + ".out";
}

std::string build_error_history_path(const std::string& network_dir) {
  if (network_dir.empty()) return ERROR_HISTORY_NAME;
  std::string path = network_dir;
  if (path.back() != '/') path += '/';
  return path + ERROR_HISTORY_NAME;
}

}  // namespace tarn
