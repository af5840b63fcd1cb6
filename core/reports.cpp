/*
 * Turns the stored outputs, targets and weights of a run into text: a tab-separated outputs file
 * and three fixed-width listings. The outputs file goes through save_atomically; a listing is
 * created, written record by record under a flag that carries any failure, and handed to
 * finish_listing, which closes it and settles the return value. Nothing here runs the network, so
 * the figures are those the last forward pass left in the storage. Row and node counts are clamped
 * to what the storage holds, so without layers the loops do nothing.
 */
#include "core/reports.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <new>
#include <vector>

#include "core/file_numbers.h"
#include "core/normalisation.h"
#include "core/run_files.h"
#include "core/safe_save.h"

namespace tarn {

namespace {

// The network outputs per pattern; an empty matrix when there is no network.
const FloatMatrix& network_outputs(const NET_STORAGE& storage) {
  // Static because a reference to it is returned and must outlive the call.
  static const FloatMatrix none;
  return storage.layers.empty() ? none : storage.output_layer().outputs;
}

// Rows and output nodes that both the pattern set and the storage hold.
int pattern_rows_shown(const NET_STORAGE& storage, const PATTERN_SET& patterns) {
  // A count of 12 with 10 stored rows gives 10, and a negative count gives 0.
  return std::clamp<int>(patterns.pattern_count, 0, network_outputs(storage).rows);
}

// The layer count is tested first, so that output_nodes is asked only of a setup that has a layer.
int output_nodes_shown(const NET_SETUP& setup, const NET_STORAGE& storage) {
  if (setup.layer_count < 1) return 0;
  return std::clamp<int>(setup.output_nodes(), 0, network_outputs(storage).columns);
}

// A training run shows targets whatever targets_present says; other modes need it to be exactly 1.
bool targets_shown(const NET_SETUP& setup, const PATTERN_SET& patterns) {
  return setup.run_mode == RUN_TRAINING || patterns.targets_present == 1;
}

// A position outside the target matrix reads as a stored 0. Callers still pass it through
// shown_output_value, so with normalisation on the figure shown need not be 0.
float stored_target(const NET_STORAGE& storage, int row, int node) {
  if (row >= storage.targets.rows || node >= storage.targets.columns) return 0.0f;
  return storage.targets.at(row, node);
}

// A listing file that cannot be created; 0 with the reason.
// A listing goes to a file of a fixed name in the current folder: a link or
// another file planted there is refused, never written through.
std::FILE* create_listing(const std::string& name, std::string* error) {
  std::string why;
  std::FILE* file = create_fixed_name_file(name, &why);
  if (!file && error) *error = "Cannot create " + name + ": " + why;
  return file;
}

// Closes a listing; on any failure the partial file is removed. Returns width
// on success, 0 otherwise with the reason of the first failed write (errno
// stays as that write left it: later records are not attempted).
int finish_listing(std::FILE* file, const std::string& name, bool written, int width, std::string* error) {
  // Taken before fclose, which can overwrite errno: the reason of a failed write wins over one
  // from closing.
  const int write_error = errno;
  // Closing flushes buffered records, so a full disk may show up only here; that counts as a
  // failure too.
  const bool closed = std::fclose(file) == 0;
  if (written && closed) return width;
  if (!written) errno = write_error;
  if (error) *error = "Cannot write " + name + (errno != 0 ? ": " + reason() : std::string());
  std::remove(name.c_str());
  return 0;
}

// A range of patterns that write_error_statistics averages on its own.
struct PatternRange {
  int first;  // 1-based, inclusive
  int last;
};

}  // namespace

// A width below zero counts as 0 and gives an empty string.
std::string pad_record(int width, std::string text) {
  text.resize(static_cast<std::size_t>(std::max(width, 0)), ' ');
  return text;
}

// Formats twice: the first pass has no buffer and just measures, the second writes. Each pass uses
// up a va_list, hence the copy. A negative length, which reports a formatting error, gives an
// empty string.
std::string formatted(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list copy;
  va_copy(copy, args);
  const FileNumberScope file_numbers;
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (length > 0) {
    // vsnprintf also stores a terminating zero, so one extra byte is reserved and then cut off:
    // "%3d = " with 7 has length 6 and needs a buffer of 7.
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(args);
  return text;
}

// No line end is added, so a record is found by its position: with a width of 80 the third one
// begins at byte 160.
bool write_record(std::FILE* file, int width, const std::string& text) {
  const std::string record = pad_record(width, text);
  return std::fwrite(record.data(), 1, record.size(), file) == record.size();
}

double shown_output_value(const NET_SETUP& setup, const NET_STORAGE& storage, int node, float v) {
  return setup.normalize_targets == 1 ? denormalised(v, storage.target_min, storage.target_max, node) : v;
}

bool write_outputs_file(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                        std::string* error) {
  const int rows = pattern_rows_shown(storage, patterns);
  const int nodes = output_nodes_shown(setup, storage);
  const bool with_targets = targets_shown(setup, patterns);
  const FloatMatrix& outputs = network_outputs(storage);
  // Written beside the old file and put in its place only when complete, so
  // a failed save never destroys an earlier outputs file.
  return save_atomically(
      setup.output_path,
      [&](std::FILE* file) {
        for (int r = 0; r < rows; ++r) {
          // With targets and two output nodes a line holds number, target 1, output 1, target 2,
          // output 2.
          std::string line = formatted("%d", r + 1);
          for (int j = 0; j < nodes; ++j) {
            if (with_targets)
              line += formatted("\t%f", shown_output_value(setup, storage, j, stored_target(storage, r, j)));
            line += formatted("\t%f", shown_output_value(setup, storage, j, outputs.at(r, j)));
          }
          line += "\r\n";
          // The line goes out in one call, so a short count reveals a failure anywhere in it.
          if (std::fwrite(line.data(), 1, line.size(), file) != line.size()) return false;
        }
        return true;
      },
      error);
}

bool save_outputs_file(NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                       const std::string& path, std::string* error) {
  // write_outputs_file takes its path from setup, so the new path must be in place before the
  // call. After a success later writes go there too.
  const std::string previous = setup.output_path;
  setup.output_path = path;
  if (write_outputs_file(setup, storage, patterns, error)) return true;
  setup.output_path = previous;
  return false;
}

int write_prediction_listing(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                             const std::string& file_name, std::string* error) {
  std::FILE* file = create_listing(file_name, error);
  if (!file) return 0;
  // Cleared so that finish_listing cannot report a reason left over from earlier work.
  errno = 0;
  const bool with_targets = patterns.targets_present == 1;
  bool written = write_record(file, PREDICTION_RECORD_WIDTH,
                              with_targets ? "PATTERN #= Output Node #-> Target, Net Prediction... "
                                           : "PATTERN #= Output Node #-> Net Prediction... ");
  // An entry with a target takes 30 characters, so after the prefix of 6 two entries and a blank
  // reach 67 of the 80, and a third would be cut. Without targets three entries of 17 reach 59.
  const int nodes_per_record = with_targets ? 2 : 3;
  const int rows = pattern_rows_shown(storage, patterns);
  const int nodes = output_nodes_shown(setup, storage);
  const FloatMatrix& outputs = network_outputs(storage);
  for (int r = 0; r < rows && written; ++r) {
    std::string record;
    int in_record = 0;
    for (int j = 0; j < nodes; ++j) {
      // The pattern number opens each record, not just the first: five nodes with targets give
      // three records of 2, 2 and 1 entries.
      if (in_record == 0) record = formatted("%3d = ", r + 1);
      const double output = shown_output_value(setup, storage, j, outputs.at(r, j));
      if (with_targets)
        record += formatted("%3d->%12.4f,%12.4f", j + 1,
                            shown_output_value(setup, storage, j, stored_target(storage, r, j)), output);
      else
        record += formatted("%3d->%12.4f", j + 1, output);
      const bool last_node = j == nodes - 1;
      if (!last_node) record += ' ';
      if (++in_record == nodes_per_record || last_node) {
        written = write_record(file, PREDICTION_RECORD_WIDTH, record) && written;
        in_record = 0;
      }
    }
  }
  return finish_listing(file, file_name, written, PREDICTION_RECORD_WIDTH, error);
}

int write_error_statistics(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& patterns,
                           const std::string& file_name, std::string* error) {
  std::FILE* file = create_listing(file_name, error);
  if (!file) return 0;
  errno = 0;
  // At most two ranges: the first is training data or the whole set, the second, if there is one,
  // is test data. The heading choice in the loop relies on this order.
  std::vector<PatternRange> sets;
  if (setup.run_mode == RUN_TRAINING && patterns.test_count > 0) {
    sets.push_back({patterns.training_start, patterns.training_end});
    sets.push_back({setup.test_start, setup.test_end});
  } else {
    sets.push_back({1, patterns.pattern_count});
  }
  const char* heading = " Node     Ave. Error      Max Error";
  bool written =
      write_record(file, ERROR_RECORD_WIDTH, setup.run_mode == RUN_RECALL ? "RECALL DATA:" : "TRAINING DATA:") &&
      write_record(file, ERROR_RECORD_WIDTH, heading);
  const int rows = pattern_rows_shown(storage, patterns);
  const int nodes = output_nodes_shown(setup, storage);
  const FloatMatrix& outputs = network_outputs(storage);
  for (std::size_t s = 0; s < sets.size() && written; ++s) {
    if (s == 1)
      written = write_record(file, ERROR_RECORD_WIDTH, "TEST DATA:") && write_record(file, ERROR_RECORD_WIDTH, heading);
    std::vector<float> sum, maximum;
    // The listing is already open here, so an allocation failure is turned into ENOMEM and leaves
    // through finish_listing, which closes and removes the file.
    try {
      sum.assign(static_cast<std::size_t>(nodes), 0.0f);
      maximum.assign(static_cast<std::size_t>(nodes), 0.0f);
    } catch (const std::bad_alloc&) {
      errno = ENOMEM;
      return finish_listing(file, file_name, false, ERROR_RECORD_WIDTH, error);
    }
    // Only the rows that exist are taken; a set without patterns shows zeros.
    const int first_row = std::max(sets[s].first, 1) - 1;
    // Patterns 5 to 8 with 7 stored rows give first_row 4, end_row 7 and a count of 3. A range of
    // 0 to 0 gives a count of 0.
    const int end_row = std::min(sets[s].last, rows);
    const int count = std::max(end_row - first_row, 0);
    for (int r = first_row; r < end_row; ++r)
      for (int j = 0; j < nodes; ++j) {
        // Both values are converted before subtracting, so the error is in the user's units.
        // Absolute errors of 0.1 and 0.3 list as average 0.2 and maximum 0.3.
        const double e = std::fabs(shown_output_value(setup, storage, j, outputs.at(r, j)) -
                                   shown_output_value(setup, storage, j, stored_target(storage, r, j)));
        sum[j] = static_cast<float>(sum[j] + e);
        if (e > maximum[j]) maximum[j] = static_cast<float>(e);
      }
    for (int j = 0; j < nodes && written; ++j) {
      const float average = count > 0 ? sum[j] / static_cast<float>(count) : 0.0f;
      written = write_record(
          file, ERROR_RECORD_WIDTH,
          formatted("%5d     %10.5f     %10.5f", j + 1, static_cast<double>(average), static_cast<double>(maximum[j])));
    }
  }
  return finish_listing(file, file_name, written, ERROR_RECORD_WIDTH, error);
}

int write_weight_listing(const NET_SETUP& setup, const NET_STORAGE& storage, const PATTERN_SET& /*patterns*/,
                         const std::string& file_name, std::string* error) {
  std::FILE* file = create_listing(file_name, error);
  if (!file) return 0;
  errno = 0;
  bool written = write_record(file, WEIGHT_RECORD_WIDTH, "Layer,Node,Connecting Node,Weight,Weight Delta");
  // The loop starts at index 1, as weights are stored with the layer they lead into. Listed
  // numbers count from 1, so the first layer shown is 2.
  const int layers = std::min<int>(setup.layer_count, static_cast<int>(storage.layers.size()));
  for (int i = 1; i < layers && written; ++i) {
    const LAYER_ARRAYS& layer = storage.layers[i];
    // Bias weights (the last column) are not listed.
    const int nodes = std::min(layer.weights.rows, layer.weight_changes.rows);
    // Four columns mean three connecting nodes and the bias. An empty matrix gives -1, and the
    // loop then lists nothing.
    const int previous = std::min(layer.weights.columns, layer.weight_changes.columns) - 1;
    for (int j = 0; j < nodes && written; ++j)
      for (int k = 0; k < previous && written; ++k)
        written = write_record(
            file, WEIGHT_RECORD_WIDTH,
            formatted("%2d %4d %4d, %14.5f %12.6f", i + 1, j + 1, k + 1, static_cast<double>(layer.weights.at(j, k)),
                      static_cast<double>(layer.weight_changes.at(j, k))));
  }
  return finish_listing(file, file_name, written, WEIGHT_RECORD_WIDTH, error);
}

}  // namespace tarn
