/*
 * Reads text lines byte by byte and turns text into numbers. The three-argument read_text_line
 * does the reading and reports how the line ended; the other line functions call it with
 * TEXT_LINE_LIMIT. The scanners store a value only after a successful conversion, and the clamps
 * narrow 64-bit integers.
 */
#include "core/text_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "core/file_numbers.h"

namespace tarn {

TextLine read_text_line(std::FILE* file, std::string& line, std::size_t limit) {
  line.clear();
  if (!file) return TextLine::END;
  int c;
  bool read_any = false;
  while ((c = std::getc(file)) != EOF) {
    read_any = true;
    // c keeps the LF or EOF after the loop, which is how the last return tells ENDED from UNENDED.
    if (c == '\n') break;
    // One character beyond the limit may still be the CR of a CR LF.
    if (line.size() > limit) {
      line.resize(limit);
      return TextLine::TOO_LONG;
    }
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // Catches the one extra character when it was no CR: with limit 3, "abc\r\n" passes as abc,
  // while "abcd\n" is cut to abc and is TOO_LONG.
  if (line.size() > limit) {
    line.resize(limit);
    return TextLine::TOO_LONG;
  }
  // An empty line also leaves line empty, so read_any tells it from the end of the file.
  if (!read_any) return TextLine::END;
  return c == '\n' ? TextLine::ENDED : TextLine::UNENDED;
}

bool read_text_line(std::FILE* file, std::string& line) {
  const TextLine read = read_text_line(file, line, TEXT_LINE_LIMIT);
  return read == TextLine::ENDED || read == TextLine::UNENDED;
}

bool skip_text_lines(std::FILE* file, int count) {
  std::string line;
  for (int i = 0; i < count; ++i)
    if (!read_text_line(file, line)) return false;
  return true;
}

int first_long_line(std::FILE* file, int count) {
  std::string line;
  for (int i = 1; i <= count; ++i) {
    const TextLine read = read_text_line(file, line, TEXT_LINE_LIMIT);
    if (read == TextLine::TOO_LONG) return i;
    // UNENDED and END both mean that no further line follows.
    if (read != TextLine::ENDED) return 0;
  }
  return 0;
}

// substr stops at the end of text, so a text shorter than prefix compares unequal.
bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool scan_integer(const char*& cursor, std::int64_t& value) {
  char* end = nullptr;
  errno = 0;
  long long scanned = std::strtoll(cursor, &end, 10);
  if (end == cursor) return false;
  cursor = end;
  value = scanned;  // strtoll saturates on overflow
  return true;
}

std::int64_t leading_integer(const std::string& text) {
  const char* cursor = text.c_str();
  std::int64_t value = 0;
  return scan_integer(cursor, value) ? value : 0;
}

bool scan_float(const char*& cursor, float& value) {
  char* end = nullptr;
  // Must exist before strtof runs, whose decimal point depends on the locale.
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
  // Clamped while still 64 bits wide, so 40000 gives 32767 instead of wrapping.
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

std::int32_t clamp_to_int32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace tarn
