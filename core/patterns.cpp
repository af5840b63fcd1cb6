#include "core/patterns.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include <sys/stat.h>

#include "core/message_box.h"
#include "core/normalisation.h"
#include "core/text_lines.h"

namespace tarn {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle open_for_reading(const std::string& name) { return FileHandle(std::fopen(name.c_str(), "rb")); }

// Data files are read twice, to count and to load, so only a plain file
// will do; a device or a pipe could also feed empty lines for ever.
std::optional<LoadFailure> refused_unless_plain(std::FILE* file, const std::string& name) {
  struct stat status {};
  if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode)) return std::nullopt;
  return error_boxes({box_text(NOT_A_PLAIN_DATA_FILE, name.c_str())});
}

// Blank, tab, carriage return, line feed, vertical tab and form feed.
bool is_white(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Moves count fields forward from position; npos when the record ends first.
std::size_t skip_fields(const std::string& record, std::size_t position, int count) {
  for (int i = 0; i < count && position != std::string::npos; ++i) position = next_field(record, position);
  return position;
}

// Reads count values from the field at position on, one field each; position
// is left at the field of the last value. False when a value does not scan or
// the record ends early.
bool read_values(const std::string& record, std::size_t& position, float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) position = next_field(record, position);
    if (!scan_field(record, position, values[i])) return false;
  }
  return true;
}

// The messages of reading one file: it cannot be opened ("%s": its name),
// its first column lies beyond a record, or a value is missing or not a
// number (a record missing counts as that too).
struct FileMessages {
  const char* open;
  const char* column;
  const char* value;
};
constexpr FileMessages INPUT_MESSAGES = {"Can't open Input Pattern file %s",
                                         "Input node file column number not valid - Correct and Retry",
                                         "Input node file not valid - Correct and Retry"};
constexpr FileMessages TARGET_MESSAGES = {"Can't open Target file %s",
                                          "Target file column number not valid - Correct and Retry",
                                          "Target file not valid - Correct and Retry"};

// Moves skip fields on from position and reads count values there; the
// matching message when that fails, nullptr when it succeeds.
const char* read_columns(const std::string& record, std::size_t& position, int skip, float* values, int count,
                         const FileMessages& messages) {
  position = skip_fields(record, position, skip);
  if (position == std::string::npos) return messages.column;
  if (!read_values(record, position, values, count)) return messages.value;
  return nullptr;
}

// Values a pass takes from every record: count of them into the record's row
// of values, skip fields on from where the group before it ended (or from the
// record's first field).
struct ColumnGroup {
  int skip;
  FloatMatrix& values;
  int count;
  const FileMessages& messages;
};

// Reads the first rows records of a data file, each group's values in turn.
std::optional<LoadFailure> read_records(const std::string& file_name, const FileMessages& messages, std::int32_t rows,
                                        std::string& record, const std::vector<ColumnGroup>& groups) {
  FileHandle file = open_for_reading(file_name);
  if (!file) return error_boxes({box_text(messages.open, file_name.c_str())});
  for (std::int32_t r = 0; r < rows; ++r) {
    // A file that lost records since it was counted is as invalid as a short record.
    if (!next_record(record, file.get())) return error_boxes({messages.value});
    commas_to_blanks(record);
    std::size_t position = first_field(record);
    for (const ColumnGroup& group : groups)
      if (const char* message =
              read_columns(record, position, group.skip, group.values.row(r), group.count, group.messages))
        return error_boxes({message});
  }
  return std::nullopt;
}

void column_range(const FloatMatrix& data, std::int32_t rows, int column, float& minimum, float& maximum) {
  minimum = 1.0e30f;
  maximum = -1.0e30f;
  for (std::int32_t r = 0; r < rows; ++r) {
    float v = data.at(r, column);
    if (v < minimum) minimum = v;
    if (v > maximum) maximum = v;
  }
}

// Ranges saved with a trained network: minima, then maxima, one "%f" value per
// node from the file's current position. Values that are missing keep 0; a
// value that is not a finite number makes the ranges unusable (false).
bool read_saved_ranges(std::FILE* file, FloatVector& minima, FloatVector& maxima) {
  bool reading = file != nullptr;
  for (FloatVector* range : {&minima, &maxima})
    for (float& value : *range) {
      float scanned = 0.0f;
      reading = reading && scan_float(file, scanned);
      if (!reading) continue;
      if (!std::isfinite(scanned)) return false;
      value = scanned;
    }
  return true;
}

// Ranges of columns columns: sized (zero-filled) unless they are already.
void size_ranges(int columns, FloatVector& minima, FloatVector& maxima) {
  if (minima.size() != static_cast<std::size_t>(columns)) minima.assign(columns, 0.0f);
  if (maxima.size() != static_cast<std::size_t>(columns)) maxima.assign(columns, 0.0f);
}

// An empty range would divide by zero: its maximum is raised by one.
void widen_empty_ranges(int columns, FloatVector& minima, FloatVector& maxima) {
  for (int c = 0; c < columns; ++c)
    if (maxima[c] == minima[c]) maxima[c] = maxima[c] + 1.0f;
}

// Each column's range over the first rows rows of data, for training.
void data_ranges(const FloatMatrix& data, std::int32_t rows, int columns, FloatVector& minima, FloatVector& maxima) {
  size_ranges(columns, minima, maxima);
  for (int c = 0; c < columns; ++c) column_range(data, rows, c, minima[c], maxima[c]);
  widen_empty_ranges(columns, minima, maxima);
}

// The ranges saved with a trained network at network_file's position; false
// when they hold a value that is not a finite number.
bool saved_ranges(std::FILE* network_file, int columns, FloatVector& minima, FloatVector& maxima) {
  size_ranges(columns, minima, maxima);
  if (!read_saved_ranges(network_file, minima, maxima)) return false;
  widen_empty_ranges(columns, minima, maxima);
  return true;
}

// The ranges each normalised side maps by: in training those of the data,
// in recall those saved with the network. False when the saved ones are
// unusable.
bool find_normalisation_ranges(const NET_SETUP& setup, NET_STORAGE& storage, std::int32_t rows) {
  if (setup.run_mode != RUN_TRAINING) return read_recall_ranges(setup, storage);
  if (setup.normalize_inputs)
    data_ranges(storage.layers.front().outputs, rows, setup.input_nodes(), storage.input_min, storage.input_max);
  if (setup.normalize_targets)
    data_ranges(storage.targets, rows, setup.output_nodes(), storage.target_min, storage.target_max);
  return true;
}

// Maps the first rows rows of values into the band, column c by range c.
void normalise_columns(FloatMatrix& values, std::int32_t rows, int columns, const FloatVector& minima,
                       const FloatVector& maxima, float (*normalised)(float, float, float)) {
  for (std::int32_t r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      float& v = values.at(r, c);
      v = normalised(v, minima[c], maxima[c]);
    }
}

bool in_unit_range(float v) { return v >= 0.0f && v <= 1.0f; }  // false for NaN

// A training value outside 0..1 and which side it is on.
struct StrayValue {
  bool target;
  float value;
};

// The first training value outside 0..1, record by record, each record's
// inputs before its targets.
std::optional<StrayValue> first_out_of_range(const FloatMatrix& input_values, int inputs,
                                             const FloatMatrix& target_values, int outputs, std::int32_t rows) {
  for (std::int32_t r = 0; r < rows; ++r) {
    for (int c = 0; c < inputs; ++c)
      if (!in_unit_range(input_values.at(r, c))) return StrayValue{false, input_values.at(r, c)};
    for (int c = 0; c < outputs; ++c)
      if (!in_unit_range(target_values.at(r, c))) return StrayValue{true, target_values.at(r, c)};
  }
  return std::nullopt;
}

LoadFailure out_of_range_boxes(const StrayValue& stray) {
  const auto value = static_cast<double>(stray.value);
  if (stray.target)
    return error_boxes(
        {box_text("Output Target Value = %f", value), "Output targets must be normalized between 0. and 1."});
  return error_boxes(
      {box_text("Input Value = %f", value), "Inputs must be normalized between 0. and 1. - Correct and Retry"});
}

// The failure of counting: its one box.
PatternCount not_counted(const char* text) { return PatternCount{0, error_boxes({text})}; }

// Counts the records of an open data file, stopping one record past limit:
// that is enough for a message, and endless input ends there.
std::int32_t count_records(std::FILE* file, std::int32_t limit, std::int32_t& longest) {
  std::int32_t count = 0;
  while (count <= limit && measure_record(file, longest) > 0) ++count;
  return count;
}

}  // namespace

bool read_recall_ranges(const NET_SETUP& setup, NET_STORAGE& storage) {
  if (setup.normalize_inputs &&
      !saved_ranges(setup.network_file, setup.input_nodes(), storage.input_min, storage.input_max))
    return false;
  return !setup.normalize_targets ||
         saved_ranges(setup.network_file, setup.output_nodes(), storage.target_min, storage.target_max);
}

std::int32_t measure_record(std::FILE* file, std::int32_t& longest) {
  std::int32_t longest_skipped = 0;
  for (;;) {
    std::int32_t length = 0;  // characters of this line, its line feed included
    // Checked at every character: a line without an end (a device, a pipe)
    // ends with the message once it passes the limit, record or not.
    auto count = [&length] {
      if (++length > MAX_RECORD_LENGTH) FatalError("Record Length of Input Data Exceeds 32K Limit!");
    };
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n' && is_white(c)) count();
    if (c == EOF) return 0;
    count();
    const bool skipped_line = c == '\n' || c == '#';
    if (c != '\n') {
      while ((c = std::getc(file)) != EOF && c != '\n') count();
      if (c == EOF) return 0;  // a last line without a line feed is no record
      count();
    }
    if (skipped_line) {
      longest_skipped = std::max(longest_skipped, length);
      continue;
    }
    const std::int32_t result = std::max(length, longest_skipped);
    longest = std::max(longest, result);
    return result;
  }
}

bool next_record(std::string& record, std::FILE* file, std::size_t line_limit) {
  record.clear();
  std::string line;
  // A last line without a line feed is no record; a line beyond the limit
  // ends the reading where it passes the limit.
  while (read_text_line(file, line, line_limit) == TextLine::ENDED) {
    std::size_t start = 0;
    while (start < line.size() && is_white(static_cast<unsigned char>(line[start]))) ++start;
    if (start == line.size() || line[start] == '#') continue;
    record.assign(line, start, std::string::npos);
    return true;
  }
  return false;
}

void commas_to_blanks(std::string& text) { std::replace(text.begin(), text.end(), ',', ' '); }

std::size_t first_field(const std::string& record) {
  std::size_t position = 0;
  while (position < record.size() && is_white(static_cast<unsigned char>(record[position]))) ++position;
  return position < record.size() ? position : std::string::npos;
}

std::size_t next_field(const std::string& record, std::size_t position) {
  if (position >= record.size()) return std::string::npos;
  while (position < record.size() && !is_white(static_cast<unsigned char>(record[position]))) ++position;
  while (position < record.size() && is_white(static_cast<unsigned char>(record[position]))) ++position;
  return position < record.size() ? position : std::string::npos;
}

bool scan_field(const std::string& record, std::size_t position, float& value) {
  if (position >= record.size()) return false;
  const char* cursor = record.c_str() + position;
  float scanned = 0.0f;
  if (!scan_float(cursor, scanned) || !std::isfinite(scanned)) return false;
  value = scanned;
  return true;
}

PatternCount count_patterns(const NET_SETUP& setup, PATTERN_SET& patterns, const std::string& input_file,
                            const std::string& target_file) {
  std::int32_t longest = 0;
  std::int32_t input_count = 0;
  {
    FileHandle input = open_for_reading(input_file);
    if (!input) return not_counted("Invalid Input Node Training File");
    if (std::optional<LoadFailure> refusal = refused_unless_plain(input.get(), input_file))
      return PatternCount{0, std::move(refusal)};
    input_count = count_records(input.get(), MAX_COUNTED_RECORDS, longest);
  }
  if (input_count > MAX_COUNTED_RECORDS) return not_counted("Too Many Training Cases for Windows - Use DOS Version");
  const bool separate_targets =
      target_file != input_file && !(setup.run_mode == RUN_RECALL && patterns.targets_present == 0);
  if (separate_targets) {
    FileHandle target = open_for_reading(target_file);
    if (!target) return not_counted("Invalid Target/Output Node File");
    if (std::optional<LoadFailure> refusal = refused_unless_plain(target.get(), target_file))
      return PatternCount{0, std::move(refusal)};
    if (count_records(target.get(), input_count, longest) != input_count)
      return not_counted("Number of Input and Output Training Patterns not Equal");
  }
  patterns.longest_record = longest + 5;
  return PatternCount{static_cast<std::int16_t>(input_count), std::nullopt};
}

PATTERN_SPLIT split_test_range(std::int16_t pattern_count, std::int16_t first, std::int16_t last) {
  const std::int16_t n = pattern_count;
  PATTERN_SPLIT split;
  // Negative pattern numbers would give negative counts and rows before the
  // first pattern.
  if (first < 0 || (first == 1 && last < 0)) {
    split.refusal = TEST_RANGE_INVALID;
    return split;
  }
  split.training_end = n;
  if (first == 0 || first > n) {
    // no test set
  } else if (first == 1 && last < n) {
    split.training_start = static_cast<std::int16_t>(last + 1);
    split.test_start = 1;
    split.test_end = last;
  } else if (first < n) {
    split.training_end = static_cast<std::int16_t>(first - 1);
    split.test_start = first;
    split.test_end = n;
  }  // first == n: no test set
  // Training needs at least one pattern: its error is averaged over them.
  if (split.training_count() <= 0) split.refusal = NO_TRAINING_PATTERNS_LEFT;
  return split;
}

std::optional<LoadFailure> determine_storage(NET_SETUP& setup, PATTERN_SET& patterns, const std::string& input_file,
                                             const std::string& target_file) {
  for (int i = 0; i < setup.layer_count; ++i)
    setup.layers[i].kind = i == 0 ? LAYER_INPUT : (i == setup.layer_count - 1 ? LAYER_OUTPUT : LAYER_HIDDEN);

  PatternCount counted = count_patterns(setup, patterns, input_file, target_file);
  if (counted.records == 0) {
    LoadFailure failure = counted.failure.value_or(error_boxes({}));
    failure.texts.emplace_back(BAD_PATTERN_FILE);
    return failure;
  }
  const std::int16_t n = counted.records;
  if (n > MAX_PATTERNS) FatalError("WTARN limited to 16000 input patterns - ABORT!");
  patterns.pattern_count = n;

  if (setup.run_mode != RUN_TRAINING) {
    patterns.training_start = 1;
    patterns.training_end = n;
    patterns.training_count = n;
    patterns.test_count = n;
    setup.test_start = 1;
    setup.test_end = n;
    return std::nullopt;
  }

  const PATTERN_SPLIT split = split_test_range(n, setup.test_start, setup.test_end);
  if (split.refusal) return error_boxes({split.refusal});
  patterns.training_start = split.training_start;
  patterns.training_end = split.training_end;
  patterns.training_count = split.training_count();
  patterns.test_count = split.test_count();
  setup.test_start = split.test_start;
  setup.test_end = split.test_end;
  return std::nullopt;
}

std::optional<LoadFailure> read_patterns(const NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns,
                                         const std::string& input_file, std::int16_t first_input_column,
                                         const std::string& target_file, std::int16_t first_target_column) {
  const int inputs = setup.input_nodes();
  const int outputs = setup.output_nodes();
  const std::int32_t rows = patterns.pattern_count;
  const bool targets_wanted = setup.run_mode == RUN_TRAINING || patterns.targets_present == 1;

  // The storage must have been allocated for these patterns.
  if (storage.layers.empty() || storage.layers.front().outputs.rows < rows ||
      storage.layers.front().outputs.columns < inputs ||
      (targets_wanted && (storage.targets.rows < rows || storage.targets.columns < outputs)))
    return error_boxes({});
  FloatMatrix& input_values = storage.layers.front().outputs;
  FloatMatrix& target_values = storage.targets;

  std::string record;
  try {
    record.reserve(static_cast<std::size_t>(std::max(patterns.longest_record, 0)));
  } catch (const std::bad_alloc&) {
    FatalError("OUT OF MEMORY reading Input Data");
  }

  // Targets after the inputs in the same file are read in the same pass.
  const bool one_pass =
      targets_wanted && target_file == input_file && first_target_column >= first_input_column + inputs;
  std::vector<ColumnGroup> input_pass = {{first_input_column - 1, input_values, inputs, INPUT_MESSAGES}};
  if (one_pass)
    input_pass.push_back(
        {first_target_column - (first_input_column + inputs) + 1, target_values, outputs, TARGET_MESSAGES});
  if (std::optional<LoadFailure> failure = read_records(input_file, INPUT_MESSAGES, rows, record, input_pass))
    return failure;
  if (targets_wanted && !one_pass) {
    if (std::optional<LoadFailure> failure =
            read_records(target_file, TARGET_MESSAGES, rows, record,
                         {{first_target_column - 1, target_values, outputs, TARGET_MESSAGES}}))
      return failure;
  }
  record = std::string();

  if (!find_normalisation_ranges(setup, storage, rows)) return error_boxes({SAVED_RANGES_INVALID});
  if (setup.normalize_inputs)
    normalise_columns(input_values, rows, inputs, storage.input_min, storage.input_max, normalised_input);
  if (setup.normalize_targets && targets_wanted)
    normalise_columns(target_values, rows, outputs, storage.target_min, storage.target_max, normalised_target);

  if (setup.run_mode == RUN_TRAINING) {
    if (const std::optional<StrayValue> stray = first_out_of_range(input_values, inputs, target_values, outputs, rows))
      return out_of_range_boxes(*stray);
  }
  return std::nullopt;
}

}  // namespace tarn
