// Line reading and number scanning shared by the readers of the core.
// Text files are written with CR LF and read with CR LF or LF alone.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarn {

// The line end every text file of the program is written with.
inline constexpr const char* LINE_END = "\r\n";

// The longest line the line reader takes, without its line end. The program
// writes short lines (at most 11 weights or 8 ranges to a line, names of at
// most 79 characters); the longest a hand-written network file may sensibly
// hold is one node's whole weight row, 16001 values of at most 13 characters
// (about 208 KB). A mebibyte keeps those and any path, and stops a file of
// one endless line (a device, a pipe, a damaged file) from filling memory.
inline constexpr std::size_t TEXT_LINE_LIMIT = std::size_t{1} << 20;

enum class TextLine {
  ENDED,     // a line and its LF
  UNENDED,   // a last line without a line end
  END,       // end of file, nothing read
  TOO_LONG,  // more than the limit before the line end
};

// Reads one line, without its LF and a CR before it. A line longer than
// limit characters (its CR LF or LF not counted) is TOO_LONG as soon as it
// passes the limit: line then holds its first limit characters, and the file
// is left inside the line, so an endless line is never read to its end.
TextLine read_text_line(std::FILE* file, std::string& line, std::size_t limit);

// Reads one line of up to TEXT_LINE_LIMIT characters, without its LF and a CR
// before it. False at end of file with nothing read and on a longer line; a
// last line without a line end is still returned.
bool read_text_line(std::FILE* file, std::string& line);

// Reads and drops count lines; false when the file ends first or a line is
// longer than TEXT_LINE_LIMIT.
bool skip_text_lines(std::FILE* file, int count);

// Reads up to count lines from the file's position; the number (1 for the
// first line read) of the first longer than TEXT_LINE_LIMIT, or 0 when none
// is before the end of the file or of the count.
int first_long_line(std::FILE* file, int count);

bool begins_with(std::string_view text, std::string_view prefix);

// Number scanning with the formatted-scan conventions: leading white space
// skipped, optional sign, the value ends at the first character that cannot
// belong to it. The cursor moves behind the value; on failure the value is
// left alone. Integers saturate at the 64-bit range instead of wrapping.
bool scan_integer(const char*& cursor, std::int64_t& value);
bool scan_float(const char*& cursor, float& value);

// The decimal integer that text begins with, read as scan_integer reads it;
// 0 when text does not begin with one (a typed field or answer).
std::int64_t leading_integer(const std::string& text);

// The same, reading from a file as a stream of numbers across lines.
bool scan_integer(std::FILE* file, std::int64_t& value);
bool scan_float(std::FILE* file, float& value);

// Clamping to the width a value is held in.
std::int16_t clamp_to_int16(std::int64_t value);
std::int32_t clamp_to_int32(std::int64_t value);

}  // namespace tarn
