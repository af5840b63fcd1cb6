/*
 * Drives a training run from set-up to the closing of its window. train_network repeats
 * fast_training_iteration, turns the summed error into a mean square and its root, adapts the
 * learning rate, refreshes the window, appends to the error history and auto-saves. These steps
 * share the TRAIN_RUN_STATE held by the window, whose phase decides when the loop ends. Events are
 * dispatched from inside an iteration, so halting, resuming or closing can change that phase, or
 * free the storage, in the middle of a pass. init_train_run_state has to run before train_network,
 * which relies on the counters, poll interval and start time it sets.
 */
#include "core/run_control.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "core/fast_training.h"
#include "core/file_numbers.h"
#include "core/message_box.h"
#include "core/network_writer.h"
#include "core/run_files.h"
#include "core/safe_save.h"
#include "core/text_lines.h"
#include "core/training.h"

namespace tarn {

namespace {

// Two time sources: ticks come from the steady clock, which setting the system time does not
// disturb, and calendar_seconds gives whole seconds for the total run time.
class SteadyTrainingClock : public TrainingClock {
 public:
  // The starting point of the steady clock is arbitrary, so only differences between two readings
  // mean anything. Fractions of a tick are kept.
  double ticks() override {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count() * static_cast<double>(CLOCK_TICKS_PER_SECOND);
  }
  std::int64_t calendar_seconds() override { return static_cast<std::int64_t>(std::time(nullptr)); }
};

// Subtracts in double and narrows afterwards: as floats, two large readings could lose the short
// interval between them.
float elapsed_seconds(double from_tick, double to_tick) {
  return static_cast<float>((to_tick - from_tick) / static_cast<double>(CLOCK_TICKS_PER_SECOND));
}

// Meant for short window fields: text beyond 127 characters is cut by snprintf.
std::string format(const char* pattern, auto... values) {
  char text[128];
  const FileNumberScope file_numbers;
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Carries the window into fast_training_iteration, which is itself given just this check. The
// window must outlive the object, as a reference is kept.
class RunEventCheck : public PatternEventCheck {
 public:
  explicit RunEventCheck(TrainingWindow& window) : window_(window) {}
  bool after_pattern() override { return training_event_check(window_); }

 private:
  TrainingWindow& window_;
};

// Mean over training patterns and output nodes: an sse of 5 with 10 patterns and 2 outputs gives
// 0.25. The 0 returned without a positive divisor also makes train_network skip the learning rate
// control, which divides by this value.
float training_mse(float sse, const NET_SETUP& setup, const PATTERN_SET& patterns) {
  const std::int32_t divisor = static_cast<std::int32_t>(patterns.training_count) * setup.output_nodes();
  if (divisor <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(sse) / divisor);
}

// Finds the seconds per iteration from two samples. The first is kept, and later calls are
// measured against it until more than 2 seconds and at least one iteration lie between; from then
// on the rate stays fixed. A sample at iteration 1 and one 4 seconds later at iteration 41 give
// 0.1. The samples are plain clock readings, so time spent on display and saving is part of the
// rate.
void take_timing_sample(TRAIN_RUN_STATE& state, double now, std::int32_t iteration) {
  if (state.benchmark_state == BENCH_NO_SAMPLE) {
    state.first_sample_clock = now;
    state.first_sample_iteration = iteration;
    state.benchmark_state = BENCH_FIRST_SAMPLE;
  } else if (state.benchmark_state == BENCH_FIRST_SAMPLE) {
    const float seconds = elapsed_seconds(state.first_sample_clock, now);
    state.second_sample_clock = now;
    state.second_sample_iteration = iteration;
    const std::int32_t iterations = iteration - state.first_sample_iteration;
    if (seconds > 2.0f && iterations >= 1) {
      state.benchmark_state = BENCH_RATE_KNOWN;
      state.seconds_per_iteration = seconds / static_cast<float>(iterations);
    }
  }
}

// Benchmark in thousands of connection updates per second; left unchanged
// when no clock time has passed. Computed in double: the product of
// connections, patterns and iterations soon exceeds 32 bits.
void update_benchmark(TrainingWindow& window, TRAIN_RUN_STATE& state, const PATTERN_SET& patterns,
                      std::int32_t iteration, float elapsed) {
  // Written as a negation so that a NaN is turned away too.
  if (!(elapsed > 0.0f)) return;
  const double updates = static_cast<double>(state.connection_count) * patterns.training_count * iteration;
  // 100 connections, 50 patterns and 200 iterations make 1,000,000 updates; in 2 seconds that is
  // 500, shown as 500K.
  const float benchmark = static_cast<float>(updates / (static_cast<double>(elapsed) * 1000.0));
  if (benchmark > state.best_benchmark) {
    state.best_benchmark = benchmark;
    // Capped because converting a double beyond the int range is undefined. The best value itself
    // is stored uncapped.
    const double shown = std::fmin(static_cast<double>(benchmark), static_cast<double>(INT_MAX));
    window.show_field("TRAIN_BENCH", format("%dK", static_cast<int>(shown)));
  }
}

void refresh_figures(TrainingWindow& window, NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns,
                     TrainingClock& clock) {
  TRAIN_RUN_STATE& state = window.run_state();
  const std::int32_t iteration = setup.iterations_done;
  // Read before the costly work below, so that the test pass and the display fall after it and can
  // be taken out of the elapsed time at the end.
  const double now = clock.ticks();
  take_timing_sample(state, now, iteration);
  if (state.benchmark_state == BENCH_RATE_KNOWN) {
    // With a limit of 1000, 400 iterations done and 0.1 seconds each, 60 seconds are left, shown
    // as 0:1:0.
    const float seconds_left = static_cast<float>(setup.iteration_limit - iteration) * state.seconds_per_iteration;
    window.show_field("TRAIN_TIMELEFT", format_time_left(static_cast<std::int32_t>(seconds_left)));
  }
  const float elapsed = elapsed_seconds(state.start_clock, now);
  if (patterns.test_count > 0) {
    // Kept in setup because the history record takes it from there: iterations between two
    // refreshes record the test error of the last refresh.
    setup.test_error = compute_test_error(setup, storage, patterns);
    window.show_field("TEST_ERROR", format("%f", static_cast<double>(setup.test_error)));
  }
  update_benchmark(window, state, patterns, iteration, elapsed);
  window.show_field("TRAIN_ITERATION", format("%ld", static_cast<long>(iteration)));
  window.show_field("TRAIN_ETA", format("%f", static_cast<double>(setup.eta)));
  window.show_field("TRAIN_ERROR", format("%f", static_cast<double>(setup.training_error)));
  window.show_field("TRAIN_COMPLETEPERCENT", format_complete_percent(iteration, setup.iteration_limit));
  window.figures_refreshed();
  // Moves the start forward by the time this refresh took. With a start at 100 and a refresh from
  // 500 to 520 the start becomes 120, so at 620 the elapsed time is 500, not 520.
  state.start_clock += clock.ticks() - now;
}

// The first failure of a run is reported with its reason; later ones are
// not (one box per save interval would bury the run), but the run state
// keeps that the auto-saves are incomplete.
void auto_save_failed(TRAIN_RUN_STATE& state, const char* what, const std::string& why) {
  // The stored text doubles as the flag for a failure already reported, so callers have to pass a
  // reason that is not empty.
  if (!state.autosave_error.empty()) return;
  state.autosave_error = why;
  error_box("%s\r\n%s", what, why.c_str());
}

// Takes the run's auto-save file, emptied. A run that makes no auto-saves
// lets it go again at once (removed, as it holds nothing); one that does is
// told when it cannot have it.
bool take_auto_save_file(TRAIN_RUN_STATE& state, bool auto_saving) {
  std::string why;
  if (!state.auto_save_hold->take(AUTOSAVE_FILE_NAME, &why)) {
    if (auto_saving) auto_save_failed(state, "Cannot Open Auto-Save File!", why);
    return false;
  }
  if (!auto_saving) state.auto_save_hold->release(true);
  return true;
}

// Appends one block. A block that could not be written whole is cut off
// again, so that the file holds whole blocks only.
void auto_save(TrainingWindow& window, NET_SETUP& setup, const NET_STORAGE& storage, TrainingClock& clock) {
  TRAIN_RUN_STATE& state = window.run_state();
  const double now = clock.ticks();
  // The file is taken at the first auto-save when the rate was 0 at the
  // start; without it (another run holds it) there is nothing to save into.
  if (!state.auto_save_hold || (!state.auto_save_hold->held() && !take_auto_save_file(state, true))) return;
  std::FILE* file = state.auto_save_hold->append_handle();
  if (!file) {
    auto_save_failed(state, "Cannot Open Auto-Save File!", reason());
  } else {
    // Measured before anything is written, as this is the length the file is cut back to. A
    // negative length gives no place to cut at, and the cut is skipped.
    const long block_start = state.auto_save_hold->length();
    window.set_help_text(HELP_AUTOSAVING);
    window.set_wait_pointer(true);
    errno = 0;
    const bool head_written =
        std::fprintf(file, "ITERATION %ld%s", static_cast<long>(setup.iterations_done), LINE_END) > 0;
    // write_network closes the file, also after a failed head.
    const bool written = write_network(file, setup, storage) && head_written;
    // Kept because cutting the file may change errno; it is put back before the reason is asked
    // for.
    const int write_error = errno;
    if (written) {
      state.autosaved = true;
    } else {
      if (block_start >= 0) state.auto_save_hold->cut_to(block_start);
      errno = write_error;
      auto_save_failed(state, "Cannot Write Auto-Save File!", write_error != 0 ? reason() : "write failed");
    }
    window.set_wait_pointer(false);
    window.set_help_text(HELP_TRAINING);
  }
  // Saving time is taken out of the benchmark in the same way as in refresh_figures.
  state.start_clock += clock.ticks() - now;
}

// The loop of iterations goes on while the run trains or is halted.
bool last_iteration_ran(RunPhase phase) { return phase != RunPhase::TRAINING && phase != RunPhase::HALTED; }

// The iteration just run is the last; a run the window closed stays closed.
void finish_run(TRAIN_RUN_STATE& state) {
  // Can be called twice in one iteration, for the limit and for a stop request; the second call
  // changes nothing.
  if (!last_iteration_ran(state.phase)) state.phase = RunPhase::FINISHING;
}

void complete_run(TrainingWindow& window, TrainingClock& clock) {
  TRAIN_RUN_STATE& state = window.run_state();
  // Counted in calendar time from init_train_run_state, so halts, display and saving are included,
  // unlike in the benchmark.
  const long run_time = static_cast<long>(clock.calendar_seconds() - state.start_time);
  window.show_field("TRAIN_TIMELEFT", format("Run Time (sec):  %12ld", run_time));
  window.set_help_text(HELP_COMPLETED);
  // Set before any further event is dispatched: mark_run_closing then turns the phase into CLOSED,
  // where an earlier phase would become ABANDONED.
  state.phase = RunPhase::COMPLETED;
  window.training_completed();
  while (!window_closing(state.phase)) window.dispatch_next_event();
}

// Lowest byte first, by shifts, so the file does not depend on the machine's byte order:
// 0x01020304 is stored as 04 03 02 01.
void put_u32(unsigned char* bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a high byte moved up
// by 24 could run into the sign bit.
std::uint32_t get_u32(const unsigned char* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return value;
}

// Copies the bit pattern instead of converting the value; memcpy does this without breaking the
// aliasing rules a pointer cast would.
std::uint32_t float_bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float bits_float(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

bool window_closing(RunPhase phase) { return phase == RunPhase::CLOSED || phase == RunPhase::ABANDONED; }

// ABANDONED counts as closing but not as complete, which tells a run closed early from one closed
// after its end.
bool training_complete(RunPhase phase) { return phase == RunPhase::COMPLETED || phase == RunPhase::CLOSED; }

TrainingClock& steady_training_clock() {
  static SteadyTrainingClock clock;
  return clock;
}

std::int32_t total_nodes(const NET_SETUP& setup) {
  std::int32_t total = 0;
  for (int i = 0; i < setup.layer_count; ++i) total += setup.layers[i].node_count;
  return total;
}

// The added 1 is the bias of the layer before: layers of 3, 4 and 2 nodes give (3+1)*4 + (4+1)*2 =
// 26.
std::int32_t connection_count(const NET_SETUP& setup) {
  std::int32_t count = 0;
  for (int i = 1; i < setup.layer_count; ++i)
    count += (static_cast<std::int32_t>(setup.layers[i - 1].node_count) + 1) * setup.layers[i].node_count;
  return count;
}

// Number of patterns between two looks at the events. Small sets get one less than their size, so
// 4 patterns give 3, and larger ones 5. Bigger networks need more time per pattern and look more
// often; the tests run in rising order, so 350 nodes pass both and end at 1.
std::int16_t poll_interval_for(std::int16_t training_count, std::int32_t node_total) {
  std::int16_t interval = static_cast<std::int16_t>(training_count - 1 < 5 ? training_count - 1 : 5);
  if (node_total > 100) interval = 2;
  if (node_total > 300) interval = 1;
  return interval;
}

void init_train_run_state(TRAIN_RUN_STATE& state, NET_SETUP& setup, const PATTERN_SET& patterns, TrainingClock& clock) {
  // Must come first, as it puts the whole state back to its defaults and would wipe anything set
  // earlier.
  state = TRAIN_RUN_STATE{};
  setup.stop_request = STOP_NOT_REQUESTED;
  setup.iterations_done = 0;
  setup.test_error = 0.0f;
  state.start_time = clock.calendar_seconds();
  state.total_nodes = total_nodes(setup);
  state.connection_count = connection_count(setup);
  state.poll_interval = poll_interval_for(patterns.training_count, state.total_nodes);
  // A fresh, empty error history for this run.
  if (!setup.error_history_path.empty()) {
    std::string why;
    bool ready = false;
    // A history already open is emptied and used again; otherwise one is created in the network
    // folder. A failure does not stop the run, but history_error is then set, which keeps
    // train_network from showing a second box.
    if (setup.error_history_file) {
      ready = restart_run_history(setup.error_history_file, &why);
    } else {
      setup.error_history_file = create_run_history(setup.network_dir, &why);
      ready = setup.error_history_file != nullptr;
    }
    if (!ready) {
      state.history_error = why;
      error_box("Cannot Write Error History File %s!\r\n%s", setup.error_history_path.c_str(),
                state.history_error.c_str());
    }
  }
  // Earlier auto-saves go. The file is this run's from then until it ends;
  // one that another run in this folder holds is left alone.
  state.auto_save_hold = std::make_shared<AutoSaveHold>();
  take_auto_save_file(state, setup.save_rate > 0);
}

// r is the relative fall of the mean square error, negative when it grew. A clear rise cuts the
// rate by 20 percent and a slight one by half a percent. A slow fall raises it, most when progress
// is nearly nil; from 0.001 to 0.0022 it stays, and a faster fall lowers it by 2 percent.
float learn_rate_factor(float r) {
  // Bounds in double precision, factors in single precision.
  const double x = static_cast<double>(r);
  if (x < -0.0005) return 0.8f;
  if (x < 0.0) return 0.995f;
  if (x < 0.00001) return 1.02f;
  if (x < 0.00002) return 1.008f;
  if (x < 0.00005) return 1.002f;
  if (x < 0.001) return 1.001f;
  if (x <= 0.0022) return 1.0f;
  return 0.98f;
}

void control_learn_rate(NET_SETUP& setup, float previous_mse, float current_mse) {
  const float r = static_cast<float>((static_cast<double>(previous_mse) - current_mse) / current_mse);
  setup.eta = static_cast<float>(static_cast<double>(setup.eta) * learn_rate_factor(r));
  if (setup.eta > setup.eta_max) setup.eta = setup.eta_max;
  if (setup.eta < setup.eta_min) setup.eta = setup.eta_min;
}

// Hours, minutes and seconds without leading zeros: 3725 gives 1:2:5.
std::string format_time_left(std::int32_t seconds) {
  const long l = seconds;
  return format("%ld:%ld:%ld", l / 3600, (l % 3600) / 60, l % 60);
}

// Left-aligned in four places before the sign: 250 of 1000 gives "25.0%", 5 of 1000 gives "0.5 %".
std::string format_complete_percent(std::int32_t iterations, std::int32_t limit) {
  const float fraction = static_cast<float>(iterations) / static_cast<float>(limit);
  return format("%-4.1f%%", static_cast<double>(fraction) * 100.0);
}

// Root mean square error over the test patterns. It runs its own forward pass, which replaces the
// stored outputs of those rows, and so needs current weights but no earlier pass.
float compute_test_error(const NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns) {
  const std::int32_t divisor = static_cast<std::int32_t>(patterns.test_count) * setup.output_nodes();
  if (divisor <= 0) return 0.0f;
  const LAYER_ARRAYS& output = storage.output_layer();
  float sse = 0.0f;
  // test_start and test_end are 1-based and inclusive, while forward_patterns takes a 0-based
  // start and an end it does not reach: patterns 81 to 100 become 80 and 100, rows 80 to 99.
  forward_patterns(storage, setup.test_start - 1, setup.test_end);
  for (int row = setup.test_start - 1; row <= setup.test_end - 1; ++row) {
    const float* target = storage.targets.row(row);
    const float* out = output.outputs.row(row);
    for (int j = 0; j < output.nodes; ++j) {
      const double e = static_cast<double>(target[j]) - static_cast<double>(out[j]);
      sse = static_cast<float>(static_cast<double>(sse) + e * e);
    }
  }
  return static_cast<float>(std::sqrt(static_cast<double>(sse) / divisor));
}

// Four fields of 4 bytes at offsets 0, 4, 8 and 12. decode_history_record reads the same layout,
// so both have to change together.
void encode_history_record(const ERROR_HISTORY_RECORD& record, unsigned char bytes[HISTORY_RECORD_BYTES]) {
  put_u32(bytes, static_cast<std::uint32_t>(record.iteration));
  put_u32(bytes + 4, float_bits(record.training_error));
  put_u32(bytes + 8, float_bits(record.test_error));
  put_u32(bytes + 12, float_bits(record.eta));
}

ERROR_HISTORY_RECORD decode_history_record(const unsigned char bytes[HISTORY_RECORD_BYTES]) {
  ERROR_HISTORY_RECORD record;
  record.iteration = static_cast<std::int32_t>(get_u32(bytes));
  record.training_error = bits_float(get_u32(bytes + 4));
  record.test_error = bits_float(get_u32(bytes + 8));
  record.eta = bits_float(get_u32(bytes + 12));
  return record;
}

// Without an open history there is nothing to write, and that counts as success, so the training
// loop does not report it.
bool append_error_history(NET_SETUP& setup, const ERROR_HISTORY_RECORD& record, std::string* error) {
  std::FILE* file = setup.error_history_file;
  if (!file) return true;
  // The error indicator stays set after a failed write until the history is
  // opened afresh: nothing more is appended behind what may be half a record.
  if (std::ferror(file)) {
    if (error) *error = "An earlier record could not be written";
    return false;
  }
  unsigned char bytes[HISTORY_RECORD_BYTES];
  encode_history_record(record, bytes);
  errno = 0;
  // Plots and exports reopen the file by name; they must see every record.
  if (std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes && std::fflush(file) == 0) return true;
  if (error) *error = errno != 0 ? reason() : "write failed";
  return false;
}

std::vector<ERROR_HISTORY_RECORD> read_error_history(NET_SETUP& setup) {
  std::vector<ERROR_HISTORY_RECORD> records;
  // Read through the run's own handle: the history has no name to open.
  if (std::FILE* file = reopen_for_reading(setup.error_history_file)) {
    // A record cut short at the end of the file fails the size test and is left out.
    unsigned char bytes[HISTORY_RECORD_BYTES];
    while (std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes) records.push_back(decode_history_record(bytes));
    std::fclose(file);
  }
  return records;
}

// Writes iteration and training error only. The text file stays open for the caller to close.
bool export_error_history(NET_SETUP& setup, std::FILE* text_file) {
  if (setup.error_history_path.empty() || !text_file) return false;
  const FileNumberScope file_numbers;
  for (const ERROR_HISTORY_RECORD& record : read_error_history(setup))
    std::fprintf(text_file, "%ld\t%f%s", static_cast<long>(record.iteration),
                 static_cast<double>(record.training_error), LINE_END);
  // The single writes are not checked: a failure leaves the error indicator set, and the flush
  // brings out failures still held in the buffer.
  return std::fflush(text_file) == 0 && !std::ferror(text_file);
}

// Called after each pattern. With an interval of 3 the events are looked at after every third one;
// false means that the window is closing and the iteration must stop.
bool training_event_check(TrainingWindow& window) {
  TRAIN_RUN_STATE& state = window.run_state();
  // ">=" rather than "==": with an interval of 0 (one training pattern)
  // every pattern looks, instead of only the first one ever.
  if (state.poll_counter >= state.poll_interval) {
    state.poll_counter = 0;
    if (window.event_pending()) {
      // One event is handled per look unless the run is halted. Then the loop stays here, in the
      // middle of the iteration, until a handler resumes or closes the run.
      do {
        window.dispatch_next_event();
      } while (state.phase == RunPhase::HALTED);
      if (window_closing(state.phase)) return false;
    }
  }
  ++state.poll_counter;
  return true;
}

void halt_training(TrainingWindow& window) {
  TRAIN_RUN_STATE& state = window.run_state();
  // Halted time must not enter the seconds-per-iteration estimate.
  if (state.benchmark_state == BENCH_FIRST_SAMPLE) state.benchmark_state = BENCH_NO_SAMPLE;
  window.set_help_text(HELP_HALTED);
  // Other phases are left alone, so a halt that comes after the last iteration cannot bring the
  // run back into the loop.
  if (state.phase == RunPhase::TRAINING) state.phase = RunPhase::HALTED;
}

void resume_training(TrainingWindow& window, const NET_SETUP& setup) {
  TRAIN_RUN_STATE& state = window.run_state();
  if (state.phase == RunPhase::HALTED) state.phase = RunPhase::TRAINING;
  if (setup.iterations_done < setup.iteration_limit) window.set_help_text(HELP_TRAINING);
}

// Can run from an event handler inside an iteration. The storage is gone afterwards, and the
// closing phase makes training_event_check return false, so the loop in train_network ends without
// using it.
void close_training_run(TrainingWindow& window, NET_SETUP& setup, NET_STORAGE& storage) {
  TRAIN_RUN_STATE& state = window.run_state();
  free_storage(setup, storage);
  mark_run_closing(state, setup);
  if (state.auto_save_hold) state.auto_save_hold->release(state.autosaved || !state.autosave_error.empty());
}

// A second call keeps the phase: once it is CLOSED or ABANDONED it is not judged again.
void mark_run_closing(TRAIN_RUN_STATE& state, NET_SETUP& setup) {
  if (!window_closing(state.phase))
    state.phase = training_complete(state.phase) ? RunPhase::CLOSED : RunPhase::ABANDONED;
  setup.stop_request = STOP_WINDOW_CLOSED;
}

void train_network(TrainingWindow& window, NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
                   TrainingClock& clock) {
  TRAIN_RUN_STATE& state = window.run_state();
  window.set_help_text(HELP_TRAINING);
  window.show_window();
  state.start_clock = clock.ticks();
  setup.training_error = 1.0e20f;

  RunEventCheck event_check(window);
  while (!last_iteration_ran(state.phase)) {
    state.saved = false;
    const std::optional<float> sse = fast_training_iteration(setup, storage, patterns, &event_check);
    // Leaves before any line below that reads the storage.
    if (!sse) break;  // closing: the storage is gone
    setup.iterations_done += 1;
    // Decided before the figures, so that the last iteration is shown even when it falls between
    // two reports.
    if (setup.iterations_done >= setup.iteration_limit) finish_run(state);

    const float mse = training_mse(*sse, setup, patterns);
    setup.training_error = static_cast<float>(std::sqrt(static_cast<double>(mse)));
    // The old value has to move over first, as the learning rate control compares the two latest
    // iterations.
    state.previous_mse = state.current_mse;
    state.current_mse = mse;
    if (setup.iterations_done > setup.learn_start && mse != 0.0f)
      control_learn_rate(setup, state.previous_mse, state.current_mse);

    // A report rate below 1 counts as 1, which also keeps the remainder below from dividing by 0.
    const std::int32_t rate = setup.report_rate >= 1 ? setup.report_rate : 1;
    if (setup.iterations_done % rate == 0 || setup.iterations_done == 1 || state.phase == RunPhase::FINISHING)
      refresh_figures(window, setup, storage, patterns, clock);

    // Looked at after the refresh, so a stop request does not force one. The iteration still gets
    // its history record and, when due, its auto-save.
    if (setup.stop_request == STOP_WINDOW_CLOSED || setup.stop_request == STOP_AFTER_ITERATION) finish_run(state);

    std::string history_error;
    if (!append_error_history(setup, {setup.iterations_done, setup.training_error, setup.test_error, setup.eta},
                              &history_error) &&
        state.history_error.empty()) {
      state.history_error = history_error;
      error_box("Cannot Write Error History File %s!\r\n%s", setup.error_history_path.c_str(), history_error.c_str());
    }

    // A rate of 0 turns auto-saving off and must be tested before the remainder is taken. A rate
    // of 100 saves at 100, 200 and so on.
    if (setup.save_rate > 0 && setup.iterations_done % setup.save_rate == 0) auto_save(window, setup, storage, clock);
  }
  release_fast_training_memory();
  // A run that was closed skips the completion figures and the wait for events.
  if (state.phase == RunPhase::FINISHING) complete_run(window, clock);
  window.remove_window();
}

}  // namespace tarn
