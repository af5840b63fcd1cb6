#include "core/patterns.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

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

FileHandle open_for_reading(const std::string& name) {
  return FileHandle(std::fopen(name.c_str(), "rb"));
}

// Data files are read twice, to count and to load, so only a plain file
// will do; a device or a pipe could also feed empty lines for ever.
bool refused_unless_plain(std::FILE* file, const std::string& name) {
  struct stat status {};
  if (::fstat(::fileno(file), &status) == 0 && S_ISREG(status.st_mode)) return false;
  error_box(NOT_A_PLAIN_DATA_FILE, name.c_str());
  return true;
}

// Blank, tab, carriage return, line feed, vertical tab and form feed.
bool is_white(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Moves count fields forward from position; npos when the record ends first.
std::size_t skip_fields(const std::string& record, std::size_t position, int count) {
  for (int i = 0; i < count && position != std::string::npos; ++i)
    position = next_field(record, position);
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

// The messages of one file's values: its first column lies beyond the
// record, or a value is missing or not a number.
struct ColumnMessages {
  const char* column;
  const char* value;
};
constexpr ColumnMessages INPUT_MESSAGES = {
    "Input node file column number not valid - Correct and Retry",
    "Input node file not valid - Correct and Retry"};
constexpr ColumnMessages TARGET_MESSAGES = {
    "Target file column number not valid - Correct and Retry",
    "Target file not valid - Correct and Retry"};

// Moves skip fields on from position and reads count values there; shows the
// matching message and returns false when that fails.
bool read_columns(const std::string& record, std::size_t& position, int skip, float* values, int count,
                  const ColumnMessages& messages) {
  position = skip_fields(record, position, skip);
  if (position == std::string::npos) {
    error_box("%s", messages.column);
    return false;
  }
  if (!read_values(record, position, values, count)) {
    error_box("%s", messages.value);
    return false;
  }
  return true;
}

void column_range(const FloatMatrix& data, std::int32_t rows, int column, float& minimum,
                  float& maximum) {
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

// Fills minima and maxima (training: from the data; recall: from the network
// file) and widens every empty range by one. False when the saved ranges
// hold a value that is not a finite number.
bool find_ranges(const NET_SETUP& setup, const FloatMatrix& data, std::int32_t rows, int columns,
                 FloatVector& minima, FloatVector& maxima) {
  if (minima.size() != static_cast<std::size_t>(columns)) minima.assign(columns, 0.0f);
  if (maxima.size() != static_cast<std::size_t>(columns)) maxima.assign(columns, 0.0f);
  if (setup.run_mode == RUN_TRAINING) {
    for (int c = 0; c < columns; ++c) column_range(data, rows, c, minima[c], maxima[c]);
  } else if (!read_saved_ranges(setup.network_file, minima, maxima)) {
    return false;
  }
  for (int c = 0; c < columns; ++c)
    if (maxima[c] == minima[c]) maxima[c] = maxima[c] + 1.0f;
  return true;
}

bool in_unit_range(float v) { return v >= 0.0f && v <= 1.0f; }  // false for NaN

}  // namespace

bool read_recall_ranges(const NET_SETUP& setup, NET_STORAGE& storage) {
  const FloatMatrix no_data;
  if (setup.normalize_inputs &&
      !find_ranges(setup, no_data, 0, setup.input_nodes(), storage.input_min, storage.input_max))
    return false;
  return !setup.normalize_targets ||
         find_ranges(setup, no_data, 0, setup.output_nodes(), storage.target_min, storage.target_max);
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
  while (position < record.size() && is_white(static_cast<unsigned char>(record[position])))
    ++position;
  return position < record.size() ? position : std::string::npos;
}

std::size_t next_field(const std::string& record, std::size_t position) {
  if (position >= record.size()) return std::string::npos;
  while (position < record.size() && !is_white(static_cast<unsigned char>(record[position])))
    ++position;
  while (position < record.size() && is_white(static_cast<unsigned char>(record[position])))
    ++position;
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

std::int16_t count_patterns(NET_SETUP& setup, PATTERN_SET& patterns, const std::string& input_file,
                            const std::string& target_file) {
  std::int32_t longest = 0;
  std::int32_t input_count = 0;
  {
    FileHandle input = open_for_reading(input_file);
    if (!input) {
      error_box("Invalid Input Node Training File");
      return 0;
    }
    if (refused_unless_plain(input.get(), input_file)) return 0;
    // Counting stops one record beyond the limit: that is enough for the
    // message, and endless input ends there.
    while (input_count <= MAX_COUNTED_RECORDS && measure_record(input.get(), longest) > 0)
      ++input_count;
  }
  if (input_count > MAX_COUNTED_RECORDS) {
    error_box("Too Many Training Cases for Windows - Use DOS Version");
    return 0;
  }
  const bool separate_targets =
      target_file != input_file && !(setup.run_mode == RUN_RECALL && patterns.targets_present == 0);
  if (separate_targets) {
    FileHandle target = open_for_reading(target_file);
    if (!target) {
      error_box("Invalid Target/Output Node File");
      return 0;
    }
    if (refused_unless_plain(target.get(), target_file)) return 0;
    std::int32_t target_count = 0;
    while (target_count <= input_count && measure_record(target.get(), longest) > 0)
      ++target_count;
    if (target_count != input_count) {
      error_box("Number of Input and Output Training Patterns not Equal");
      return 0;
    }
  }
  patterns.longest_record = longest + 5;
  return static_cast<std::int16_t>(input_count);
}

std::optional<std::string> determine_storage(NET_SETUP& setup, PATTERN_SET& patterns,
                                             const std::string& input_file,
                                             const std::string& target_file) {
  for (int i = 0; i < setup.layer_count; ++i)
    setup.layers[i].kind = i == 0 ? LAYER_INPUT
                                  : (i == setup.layer_count - 1 ? LAYER_OUTPUT : LAYER_HIDDEN);

  const std::int16_t n = count_patterns(setup, patterns, input_file, target_file);
  if (n == 0) return "Bad Input Pattern File";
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

  const std::int16_t first = setup.test_start;
  const std::int16_t last = setup.test_end;
  // Negative pattern numbers would give negative counts and rows before the
  // first pattern.
  if (first < 0 || (first == 1 && last < 0))
    return "Test Set Range not valid - Correct and Retry";

  std::int16_t training_start = 1, training_end = n, test_start = 0, test_end = 0;
  if (first == 0 || first > n) {
    // no test set
  } else if (first == 1 && last < n) {
    training_start = static_cast<std::int16_t>(last + 1);
    test_start = 1;
    test_end = last;
  } else if (first < n) {
    training_end = static_cast<std::int16_t>(first - 1);
    test_start = first;
    test_end = n;
  }  // first == n: no test set
  const auto training_count = static_cast<std::int16_t>(training_end - training_start + 1);
  // Training needs at least one pattern: its error is averaged over them.
  if (training_count <= 0) return "Test Set leaves no Training Patterns - Correct and Retry";

  patterns.training_start = training_start;
  patterns.training_end = training_end;
  patterns.training_count = training_count;
  patterns.test_count = test_start == 0 ? 0 : static_cast<std::int16_t>(test_end - test_start + 1);
  setup.test_start = test_start;
  setup.test_end = test_end;
  return std::nullopt;
}

std::int16_t read_patterns(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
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
    return 0;
  FloatMatrix& input_values = storage.layers.front().outputs;
  FloatMatrix& target_values = storage.targets;

  std::string record;
  try {
    record.reserve(static_cast<std::size_t>(std::max(patterns.longest_record, 0)));
  } catch (const std::bad_alloc&) {
    FatalError("OUT OF MEMORY reading Input Data");
  }

  const bool one_pass = targets_wanted && target_file == input_file &&
                        first_target_column >= first_input_column + inputs;
  const int fields_to_targets = first_target_column - (first_input_column + inputs) + 1;

  {
    FileHandle input = open_for_reading(input_file);
    if (!input) {
      error_box("Can't open Input Pattern file %s", input_file.c_str());
      return 0;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
      // A file that lost records since it was counted is as invalid as a short record.
      if (!next_record(record, input.get())) {
        error_box("%s", INPUT_MESSAGES.value);
        return 0;
      }
      commas_to_blanks(record);
      std::size_t position = first_field(record);
      if (!read_columns(record, position, first_input_column - 1, input_values.row(r), inputs,
                        INPUT_MESSAGES))
        return 0;
      if (one_pass && !read_columns(record, position, fields_to_targets, target_values.row(r), outputs,
                                    TARGET_MESSAGES))
        return 0;
    }
  }

  if (targets_wanted && !one_pass) {
    FileHandle target = open_for_reading(target_file);
    if (!target) {
      error_box("Can't open Target file %s", target_file.c_str());
      return 0;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
      if (!next_record(record, target.get())) {
        error_box("%s", TARGET_MESSAGES.value);
        return 0;
      }
      commas_to_blanks(record);
      std::size_t position = first_field(record);
      if (!read_columns(record, position, first_target_column - 1, target_values.row(r), outputs,
                        TARGET_MESSAGES))
        return 0;
    }
  }
  record = std::string();

  if (setup.normalize_inputs &&
      !find_ranges(setup, input_values, rows, inputs, storage.input_min, storage.input_max)) {
    error_box("%s", SAVED_RANGES_INVALID);
    return 0;
  }
  if (setup.normalize_inputs) {
    for (std::int32_t r = 0; r < rows; ++r)
      for (int c = 0; c < inputs; ++c) {
        float& x = input_values.at(r, c);
        x = normalised_input(x, storage.input_min[c], storage.input_max[c]);
      }
  }

  if (setup.normalize_targets && !find_ranges(setup, target_values, targets_wanted ? rows : 0, outputs,
                                              storage.target_min, storage.target_max)) {
    error_box("%s", SAVED_RANGES_INVALID);
    return 0;
  }
  if (setup.normalize_targets) {
    if (targets_wanted)
      for (std::int32_t r = 0; r < rows; ++r)
        for (int c = 0; c < outputs; ++c) {
          float& t = target_values.at(r, c);
          t = normalised_target(t, storage.target_min[c], storage.target_max[c]);
        }
  }

  if (setup.run_mode == RUN_TRAINING) {
    for (std::int32_t r = 0; r < rows; ++r) {
      for (int c = 0; c < inputs; ++c) {
        const float x = input_values.at(r, c);
        if (!in_unit_range(x)) {
          error_box("Input Value = %f", static_cast<double>(x));
          error_box("Inputs must be normalized between 0. and 1. - Correct and Retry");
          return 0;
        }
      }
      for (int c = 0; c < outputs; ++c) {
        const float t = target_values.at(r, c);
        if (!in_unit_range(t)) {
          error_box("Output Target Value = %f", static_cast<double>(t));
          error_box("Output targets must be normalized between 0. and 1.");
          return 0;
        }
      }
    }
  }
  return patterns.pattern_count;
}

}  // namespace tarn
