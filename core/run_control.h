// The training run: iterations until the limit or until the window closes,
// the training and test errors, learn-rate control, the figures on screen,
// the binary error history, auto-saves, and the event checks that keep the
// training run window responsive (halt, resume, close).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "core/run_files.h"

namespace tarn {

inline constexpr float CLOCK_TICKS_PER_SECOND = 18.2f;
inline constexpr const char* AUTOSAVE_FILE_NAME = "autosave.trn";  // current directory
inline constexpr std::size_t HISTORY_RECORD_BYTES = 16;

inline constexpr const char* HELP_TRAINING = "Neurons in Training...";
inline constexpr const char* HELP_HALTED = "Training Halted...";
inline constexpr const char* HELP_AUTOSAVING = "Auto-Saving Network...";
inline constexpr const char* HELP_COMPLETED = "Training Completed...";

// Benchmark states: no timing sample yet, first sample taken, seconds per
// iteration known.
inline constexpr std::int16_t BENCH_NO_SAMPLE = -1;
inline constexpr std::int16_t BENCH_FIRST_SAMPLE = -2;
inline constexpr std::int16_t BENCH_RATE_KNOWN = -3;

// Time for the run: a monotonic clock in ticks of 1/18.2 s (fractions kept)
// and the calendar time in seconds.
class TrainingClock {
 public:
  virtual ~TrainingClock() = default;
  virtual double ticks() = 0;
  virtual std::int64_t calendar_seconds() = 0;
};

// std::chrono::steady_clock scaled to 18.2 ticks per second; system time.
TrainingClock& steady_training_clock();

// Where a training run stands. Training and halted alternate by the window's
// commands; the last iteration (the limit reached, or a stop requested) ends
// the loop, and the run is complete once the window has been told so. The
// window closes the run from any of these; the storage is gone from then on.
enum class RunPhase {
  TRAINING,   // iterations run
  HALTED,     // a command halted training: the event check waits for resume or close
  FINISHING,  // the last iteration has run: the loop ends
  COMPLETED,  // training complete: the window's commands work until it is closed
  CLOSED,     // the window closed the completed run
  ABANDONED,  // the window closed the run before it completed
};

// CLOSED or ABANDONED: the run ends at its next check and touches nothing.
bool window_closing(RunPhase phase);
// COMPLETED, or CLOSED after that.
bool training_complete(RunPhase phase);

// The run state the training run window keeps for the run.
struct TRAIN_RUN_STATE {
  RunPhase phase = RunPhase::TRAINING;
  bool saved = false;      // network saved since the last iteration began
  bool autosaved = false;  // an auto-save was written in this window
  // Why an auto-save of this run could not be written whole (the first
  // failure, reported once); empty while every one was.
  std::string autosave_error;
  // Why the error history stopped being recorded; empty while it is whole.
  std::string history_error;
  // The auto-save file this run holds (none while another run holds it).
  std::shared_ptr<AutoSaveHold> auto_save_hold;
  std::int16_t benchmark_state = BENCH_NO_SAMPLE;
  double first_sample_clock = 0.0;
  std::int32_t first_sample_iteration = 0;
  double second_sample_clock = 0.0;
  std::int32_t second_sample_iteration = 0;
  float seconds_per_iteration = 0.0f;
  double start_clock = 0.0;     // moved forward by refresh and auto-save time
  std::int64_t start_time = 0;  // calendar seconds at window creation
  float current_mse = 0.0f;
  float previous_mse = 0.0f;
  float best_benchmark = 0.0f;  // K connection updates per second
  std::int16_t poll_interval = 0;
  std::int16_t poll_counter = 0;
  std::int32_t connection_count = 0;  // sum of (previous nodes + 1) x nodes
  std::int32_t total_nodes = 0;
};

// The training run window as the run sees it. Fields are addressed by their
// object names (TRAIN_ITERATION, TRAIN_ETA, TRAIN_ERROR, TEST_ERROR,
// TRAIN_TIMELEFT, TRAIN_BENCH, TRAIN_COMPLETEPERCENT).
class TrainingWindow {
 public:
  virtual ~TrainingWindow() = default;
  virtual TRAIN_RUN_STATE& run_state() = 0;
  virtual void show_field(const char* object_name, const std::string& text) = 0;
  virtual void set_help_text(const std::string& text) = 0;
  // Is an event waiting? Must not wait.
  virtual bool event_pending() = 0;
  // Takes the next event, waiting for one, and dispatches it.
  virtual void dispatch_next_event() = 0;
  virtual void set_wait_pointer(bool on) = 0;
  // Training is complete: PD_TRAIN_LEARN and PD_TRAIN_RESUME become
  // unselectable, TRAIN_MENU is redrawn.
  virtual void training_completed() = 0;
  virtual void show_window() = 0;    // with its help bar
  virtual void remove_window() = 0;  // and its help bar
  // After the figures of one screen refresh were shown.
  virtual void figures_refreshed() {}
};

std::int32_t total_nodes(const NET_SETUP& setup);
std::int32_t connection_count(const NET_SETUP& setup);  // removed ones included
// min(5, training patterns - 1); 2 above 100 nodes; 1 above 300 nodes.
std::int16_t poll_interval_for(std::int16_t training_count, std::int32_t node_total);

// The state as the window sets it up when it is created; also zeroes
// iterations_done, stop_request and test_error, empties the error history
// file and deletes the auto-save file. An error history that cannot be
// created is reported and noted in history_error.
void init_train_run_state(TRAIN_RUN_STATE& state, NET_SETUP& setup, const PATTERN_SET& patterns, TrainingClock& clock);

// Learn-rate control factor for r = (previous MSE - MSE) / MSE.
float learn_rate_factor(float r);
// ETA times the factor, then clamped to ETA max and then to ETA min.
void control_learn_rate(NET_SETUP& setup, float previous_mse, float current_mse);

// "%ld:%ld:%ld" hours, minutes, seconds, no padding.
std::string format_time_left(std::int32_t seconds);
// "%-4.1f%%" of the fraction done.
std::string format_complete_percent(std::int32_t iterations, std::int32_t limit);

// RMS error over the test rows, running the forward pass on each.
float compute_test_error(const NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns);

// One 16-byte little-endian record of the error history per iteration.
struct ERROR_HISTORY_RECORD {
  std::int32_t iteration = 0;
  float training_error = 0.0f;
  float test_error = 0.0f;
  float eta = 0.0f;
};
void encode_history_record(const ERROR_HISTORY_RECORD& record, unsigned char bytes[HISTORY_RECORD_BYTES]);
ERROR_HISTORY_RECORD decode_history_record(const unsigned char bytes[HISTORY_RECORD_BYTES]);
// Appends to setup.error_history_file; skipped when it is not open. False
// when the record could not be written, or an earlier one could not (the
// history then stops there: a later record must not follow a gap or half a
// record); error (when given) then holds the reason.
bool append_error_history(NET_SETUP& setup, const ERROR_HISTORY_RECORD& record, std::string* error = nullptr);
// Every whole record of the error history file (reopened for reading, then
// for appending again).
std::vector<ERROR_HISTORY_RECORD> read_error_history(NET_SETUP& setup);
// The text export: one line "%ld\t%f" (iteration, training error) per
// record. False when the history cannot be read or the text not written.
bool export_error_history(NET_SETUP& setup, std::FILE* text_file);

// Effects of the window's commands on the run: halt (also forgets a first
// timing sample; only a training run halts), resume (only a halted one goes
// on), and close (releases the storage; the run leaves at its next event
// check without touching it again).
void halt_training(TrainingWindow& window);
void resume_training(TrainingWindow& window, const NET_SETUP& setup);
void close_training_run(TrainingWindow& window, NET_SETUP& setup, NET_STORAGE& storage);

// The window is closing: the phase becomes CLOSED or ABANDONED (once), and
// stop_request STOP_WINDOW_CLOSED.
void mark_run_closing(TRAIN_RUN_STATE& state, NET_SETUP& setup);

// The check after every training pattern: every poll_interval patterns it
// looks for a window event; if one is waiting it dispatches events until the
// run is resumed or the window closes. False when the window is closing.
bool training_event_check(TrainingWindow& window);

// Runs the training in the window until the window closes.
void train_network(TrainingWindow& window, NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
                   TrainingClock& clock = steady_training_clock());

}  // namespace tarn
