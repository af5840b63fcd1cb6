// Listing of a pattern data file for the browse viewer: two heading records,
// then every data record with its number and its values, five to a line, in
// fixed 77-byte records without separators.
#pragma once

#include <string>

namespace tarn {

inline constexpr int LISTING_RECORD_WIDTH = 77;
inline constexpr int LISTED_RECORDS_LIMIT = 32000;
inline constexpr std::size_t LISTING_BUFFER_SIZE = 10240;

// Returns 77, or 0 after its message box (the listing file is then removed).
// A value too wide for its 12-character column pushes the rest of its line to
// the right; the record is still cut at 77 bytes.
int ListDataFile(const std::string& data_file, const std::string& listing_file);

}  // namespace tarn
