#include "core/network_writer.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/connections.h"
#include "core/file_numbers.h"
#include "core/network_file.h"
#include "core/text_lines.h"

namespace tarn {

namespace {

// One formatted piece of the file; false when it could not be written.
bool put(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool put(std::FILE* file, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const FileNumberScope file_numbers;
  int written = std::vfprintf(file, format, args);
  va_end(args);
  return written >= 0;
}

bool end_line(std::FILE* file) { return std::fputs(LINE_END, file) >= 0; }

bool put_line(std::FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool put_line(std::FILE* file, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const FileNumberScope file_numbers;
  int written = std::vfprintf(file, format, args);
  va_end(args);
  return written >= 0 && end_line(file);
}

// A value in the file's print format when that text reads back to the very
// same float; otherwise (a small ETA in "%f", most weights in "%g") in the
// shortest text that does, so that nothing is lost on saving while files of
// values that fit their format stay as they always were.
std::string value_text(const char* format, float value) {
  char text[64];
  {
    const FileNumberScope file_numbers;
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    if (!std::isfinite(value) ||
        std::bit_cast<std::uint32_t>(std::strtof(text, nullptr)) == std::bit_cast<std::uint32_t>(value))
      return text;
  }
  char shortest[32];
  const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
  return std::string(shortest, written.ptr);
}

bool put_value(std::FILE* file, const char* format, float value) {
  return std::fputs(value_text(format, value).c_str(), file) >= 0;
}

// "%f" values, a line end after every 8th and a blank after the others,
// then one more line end.
bool write_range_vector(std::FILE* file, const FloatVector& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!put_value(file, "%f", values[i])) return false;
    if (!(i % 8 == 7 ? end_line(file) : put(file, " "))) return false;
  }
  return end_line(file);
}

// Cuts the file at the current position, so that nothing of a longer old
// content remains behind the network just written.
bool truncate_here(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
  long length = std::ftell(file);
  return length >= 0 && ::ftruncate(::fileno(file), length) == 0;
}

}  // namespace

bool write_header(std::FILE* file, const NET_SETUP& setup, const NET_STORAGE& /*storage*/) {
  bool ok = put_line(file, "%s", NETWORK_FILE_TAG) && put_line(file, "%s", setup.network_name.c_str()) &&
            put_line(file, "%d", setup.layer_count);
  for (int i = 0; ok && i < setup.layer_count; ++i) ok = put(file, "%d ", setup.layers[i].node_count);
  // Learn-rate control acts once the iteration count exceeds the learn
  // start; a network saved after that point has it acting again at once.
  const std::int32_t learn_start = setup.iterations_done > setup.learn_start ? 1 : setup.learn_start;
  return ok && end_line(file) &&
         put_line(file, "%s %s %s %s %s", value_text("%f", setup.fast_prop_coefficient).c_str(),
                  value_text("%f", setup.eta).c_str(), value_text("%f", setup.eta_min).c_str(),
                  value_text("%f", setup.eta_max).c_str(), value_text("%f", setup.alpha).c_str()) &&
         put_line(file, "%ld", static_cast<long>(setup.iteration_limit)) &&
         put_line(file, "%ld %d", static_cast<long>(learn_start), setup.report_rate) &&
         put_line(file, "%ld", static_cast<long>(setup.save_rate)) && put_line(file, "%s", setup.input_file.c_str()) &&
         put_line(file, "%d", setup.input_column) &&
         put_line(file, "%d %d", setup.normalize_inputs, setup.normalize_targets) &&
         put_line(file, "%s", setup.target_file.c_str()) && put_line(file, "%d", setup.target_column) &&
         put_line(file, "%d %d", setup.test_start, setup.test_end);
}

bool write_weights(std::FILE* file, const NET_SETUP& /*setup*/, const NET_STORAGE& storage) {
  if (!(end_line(file) && put_line(file, "%d", static_cast<int>(WEIGHTS_MARKER)))) return false;
  for (std::size_t i = 1; i < storage.layers.size(); ++i) {
    const LAYER_ARRAYS& layer = storage.layers[i];
    const std::int32_t p = layer.previous_nodes;
    for (std::int32_t j = 0; j < layer.nodes; ++j) {
      for (std::int32_t k = 0; k <= p; ++k) {
        if (!put_value(file, "%g", layer.weights.at(j, k))) return false;
        if (!(k % 11 == 10 || k == p ? end_line(file) : put(file, " "))) return false;
      }
    }
  }
  return end_line(file) && put_line(file, "%d", static_cast<int>(WEIGHTS_MARKER));
}

bool write_connections(std::FILE* file, const NET_SETUP& /*setup*/, const NET_STORAGE& storage) {
  const std::int64_t removed = removed_connection_count(storage);
  if (removed == 0) return put_line(file, "FULL");
  if (!(put_line(file, "%d", static_cast<int>(CONNECTIONS_MARKER)) &&
        put_line(file, "%lld", static_cast<long long>(removed))))
    return false;
  for (std::size_t i = 1; i < storage.layers.size(); ++i) {
    const LAYER_ARRAYS& layer = storage.layers[i];
    for (std::int32_t j = 0; j < layer.nodes; ++j)
      for (std::int32_t k = 0; k < layer.previous_nodes; ++k)
        if (layer.connection_mask.at(j, k) == 0.0f && !put_line(file, "%d %d %d", static_cast<int>(i), j, k))
          return false;
  }
  return end_line(file) && put_line(file, "%d", static_cast<int>(CONNECTIONS_MARKER));
}

bool write_ranges(std::FILE* file, const NET_SETUP& setup, const NET_STORAGE& storage) {
  if (setup.run_mode != RUN_TRAINING) return true;
  if (setup.normalize_inputs == 1 &&
      !(write_range_vector(file, storage.input_min) && write_range_vector(file, storage.input_max)))
    return false;
  if (setup.normalize_targets == 1 &&
      !(write_range_vector(file, storage.target_min) && write_range_vector(file, storage.target_max)))
    return false;
  return true;
}

bool adopt_network_file(NET_SETUP& setup, const std::string& path, std::string* why) {
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file) {
    if (why) *why = std::strerror(errno);
    return false;
  }
  if (setup.network_file) std::fclose(setup.network_file);
  setup.network_file = file;
  if (path != setup.network_path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    setup.network_path = path;
    move_data_file_names(setup, folder);
    setup.network_dir = folder;
  }
  return true;
}

bool write_network(std::FILE* file, NET_SETUP& setup, const NET_STORAGE& storage) {
  if (!file) return false;
  const bool is_network_file = file == setup.network_file;
  if (is_network_file) std::rewind(file);
  bool ok = write_header(file, setup, storage) && write_weights(file, setup, storage) &&
            write_connections(file, setup, storage) && write_ranges(file, setup, storage);
  if (is_network_file && ok) ok = truncate_here(file);
  ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
  ok = std::fclose(file) == 0 && ok;
  if (is_network_file) {
    setup.network_file = nullptr;  // closed above
    ok = adopt_network_file(setup, setup.network_path) && ok;
  }
  return ok;
}

}  // namespace tarn
