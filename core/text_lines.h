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

// Reads one whole line of any length, without its LF and a CR before it.
// False only at end of file with nothing read; a last line without a line
// end is still returned.
bool read_text_line(std::FILE* file, std::string& line);

// Reads and drops count lines; false when the file ends first.
bool skip_text_lines(std::FILE* file, int count);

bool begins_with(std::string_view text, std::string_view prefix);

// Number scanning with the formatted-scan conventions: leading white space
// skipped, optional sign, the value ends at the first character that cannot
// belong to it. The cursor moves behind the value; on failure the value is
// left alone. Integers saturate at the 64-bit range instead of wrapping.
bool scan_integer(const char*& cursor, std::int64_t& value);
bool scan_float(const char*& cursor, float& value);

// The same, reading from a file as a stream of numbers across lines.
bool scan_integer(std::FILE* file, std::int64_t& value);
bool scan_float(std::FILE* file, float& value);

// Clamping to the width a value is held in.
std::int16_t clamp_to_int16(std::int64_t value);
std::int32_t clamp_to_int32(std::int64_t value);

}  // namespace tarn
