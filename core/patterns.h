// Pattern data: counting, splitting and reading the input and target files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"

namespace tarn {

inline constexpr std::int32_t MAX_RECORD_LENGTH = 32000;
inline constexpr std::int32_t MAX_PATTERNS = 16000;
inline constexpr std::int32_t MAX_COUNTED_RECORDS = 32000;

// Shown when a data file is a device, a pipe or a folder ("%s": its name).
inline constexpr const char* NOT_A_PLAIN_DATA_FILE = "Data File %s Is Not a Plain File!";

// Shown when the normalisation ranges saved in a network file hold "nan",
// "inf" or a value past the float range.
inline constexpr const char* SAVED_RANGES_INVALID =
    "Invalid Normalization Ranges in Network File!";

struct PATTERN_SET {
  std::int16_t pattern_count = 0;
  std::int16_t training_count = 0;
  std::int16_t test_count = 0;
  std::int16_t training_start = 0;  // 1-based, inclusive
  std::int16_t training_end = 0;
  std::int16_t targets_present = 0;
  std::int32_t longest_record = 0;  // longest line counted, plus 5
};

// Length of the next record (0 at end of file), skipping blank and comment
// lines (the length of the longest of those before it counts when it is
// longer); longest is raised to the result. Fatal as soon as any line, a
// record or not, passes 32000 characters with its line end.
std::int32_t measure_record(std::FILE* file, std::int32_t& longest);

// Next record without its line end (LF or CR LF) and leading white space,
// skipping blank and comment lines; false at end of file (or on a last line
// without a line feed). A line longer than line_limit characters (without its CR LF or LF)
// ends the reading as if the file ended there, as soon as it passes the limit.
bool next_record(std::string& record, std::FILE* file,
                 std::size_t line_limit = MAX_RECORD_LENGTH);

void commas_to_blanks(std::string& text);

// Start of the first field: a comma turned blank before it is white space too.
std::size_t first_field(const std::string& record);

// Start of the field after the one at position, or npos when the record ends.
std::size_t next_field(const std::string& record, std::size_t position);

// Scans the number at the start of the field at position ("%f" rules: the
// characters after the number are ignored). False when the field does not
// begin with a number, when the value is not finite or position is npos.
bool scan_field(const std::string& record, std::size_t position, float& value);

// Counts the input records (and the target records where they are a separate
// file); 0 after a message box on failure. Sets patterns.longest_record.
// Counting stops one record past 32000 (or past the input count for the
// targets), so endless input ends with the message of too many records.
std::int16_t count_patterns(NET_SETUP& setup, PATTERN_SET& patterns, const std::string& input_file,
                            const std::string& target_file);

// Layer kinds, pattern count and the training/test split. Returns
// "Bad Input Pattern File" (no records), "Test Set leaves no Training Patterns
// - Correct and Retry" or "Test Set Range not valid - Correct and Retry"
// (training only) for the caller to show, or nothing on success; a refused
// split leaves the requested test range unchanged.
std::optional<std::string> determine_storage(NET_SETUP& setup, PATTERN_SET& patterns,
                                             const std::string& input_file,
                                             const std::string& target_file);

// The normalisation ranges a trained network holds behind its connections,
// read from network_file's position as recall reads them (the inputs' and
// then the targets', each where the network normalises; missing values 0,
// empty ranges widened by one). False when a value is not a finite number.
bool read_recall_ranges(const NET_SETUP& setup, NET_STORAGE& storage);

// Reads, normalises and checks the patterns; pattern_count or 0 on failure.
std::int16_t read_patterns(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
                           const std::string& input_file, std::int16_t first_input_column,
                           const std::string& target_file, std::int16_t first_target_column);

}  // namespace tarn
