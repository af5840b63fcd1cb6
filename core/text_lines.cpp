#include "core/text_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "core/file_numbers.h"

namespace tarn {

bool read_text_line(std::FILE* file, std::string& line) {
  line.clear();
  if (!file) return false;
  int c;
  bool read_any = false;
  while ((c = std::getc(file)) != EOF) {
    read_any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return read_any;
}

bool skip_text_lines(std::FILE* file, int count) {
  std::string line;
  for (int i = 0; i < count; ++i)
    if (!read_text_line(file, line)) return false;
  return true;
}

bool begins_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool scan_integer(const char*& cursor, std::int64_t& value) {
  char* end = nullptr;
  errno = 0;
  long long scanned = std::strtoll(cursor, &end, 10);
  if (end == cursor) return false;
  cursor = end;
  value = scanned;  // strtoll saturates on overflow
  return true;
}

bool scan_float(const char*& cursor, float& value) {
  char* end = nullptr;
  const FileNumberScope file_numbers;
  float scanned = std::strtof(cursor, &end);
  if (end == cursor) return false;
  cursor = end;
  value = scanned;
  return true;
}

bool scan_integer(std::FILE* file, std::int64_t& value) {
  long long scanned = 0;
  if (!file || std::fscanf(file, "%lld", &scanned) != 1) return false;
  value = scanned;
  return true;
}

bool scan_float(std::FILE* file, float& value) {
  float scanned = 0.0f;
  const FileNumberScope file_numbers;
  if (!file || std::fscanf(file, "%f", &scanned) != 1) return false;
  value = scanned;
  return true;
}

std::int16_t clamp_to_int16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

std::int32_t clamp_to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace tarn
