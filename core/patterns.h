// Pattern data: counting, splitting and reading the input and target files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "core/load_failure.h"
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
inline constexpr const char* SAVED_RANGES_INVALID = "Invalid Normalization Ranges in Network File!";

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
bool next_record(std::string& record, std::FILE* file, std::size_t line_limit = MAX_RECORD_LENGTH);

void commas_to_blanks(std::string& text);

// Start of the first field: a comma turned blank before it is white space too.
std::size_t first_field(const std::string& record);

// Start of the field after the one at position, or npos when the record ends.
std::size_t next_field(const std::string& record, std::size_t position);

// Scans the number at the start of the field at position ("%f" rules: the
// characters after the number are ignored). False when the field does not
// begin with a number, when the value is not finite or position is npos.
bool scan_field(const std::string& record, std::size_t position, float& value);

// What counting the pattern files found: the number of input records, or 0
// and, where a file could not be counted, the boxes that say why.
struct PatternCount {
  std::int16_t records = 0;
  std::optional<LoadFailure> failure;
};

// Counts the input records (and the target records where they are a separate
// file). Sets patterns.longest_record on success. Counting stops one record
// past 32000 (or past the input count for the targets), so endless input ends
// with the message of too many records.
PatternCount count_patterns(const NET_SETUP& setup, PATTERN_SET& patterns, const std::string& input_file,
                            const std::string& target_file);

inline constexpr const char* BAD_PATTERN_FILE = "Bad Input Pattern File";
inline constexpr const char* NO_TRAINING_PATTERNS_LEFT = "Test Set leaves no Training Patterns - Correct and Retry";
inline constexpr const char* TEST_RANGE_INVALID = "Test Set Range not valid - Correct and Retry";

// Where training and testing take their patterns from (1-based, inclusive).
struct PATTERN_SPLIT {
  std::int16_t training_start = 1;
  std::int16_t training_end = 0;
  std::int16_t test_start = 0;  // 0 and 0: no test set
  std::int16_t test_end = 0;
  const char* refusal = nullptr;  // set when the requested test range is refused

  std::int16_t training_count() const { return static_cast<std::int16_t>(training_end - training_start + 1); }
  std::int16_t test_count() const {
    return test_start == 0 ? std::int16_t{0} : static_cast<std::int16_t>(test_end - test_start + 1);
  }
};

// The split of pattern_count patterns for the test range first..last a user
// asked for: a test set is a block at the start (first 1) or one running to
// the last pattern; a range that starts at 0, at the last pattern or beyond
// it asks for none. Refused (TEST_RANGE_INVALID) for negative pattern numbers
// and (NO_TRAINING_PATTERNS_LEFT) when no training pattern would remain.
PATTERN_SPLIT split_test_range(std::int16_t pattern_count, std::int16_t first, std::int16_t last);

// Layer kinds, pattern count and, in training, the training/test split.
// Fails with the boxes of counting and BAD_PATTERN_FILE when there are no
// records, or with the split's refusal, which leaves the requested test
// range unchanged. Fatal beyond 16000 patterns.
std::optional<LoadFailure> determine_storage(NET_SETUP& setup, PATTERN_SET& patterns, const std::string& input_file,
                                             const std::string& target_file);

// The normalisation ranges a trained network holds behind its connections,
// read from network_file's position as recall reads them (the inputs' and
// then the targets', each where the network normalises; missing values 0,
// empty ranges widened by one). False when a value is not a finite number.
bool read_recall_ranges(const NET_SETUP& setup, NET_STORAGE& storage);

// Reads, normalises and, in training, checks the patterns into the storage
// allocated for them. Fails with the boxes that say why (none when the
// storage does not fit the patterns).
std::optional<LoadFailure> read_patterns(const NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns,
                                         const std::string& input_file, std::int16_t first_input_column,
                                         const std::string& target_file, std::int16_t first_target_column);

}  // namespace tarn
