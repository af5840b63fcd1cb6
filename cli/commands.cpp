/*
 * Runs the train, recall and list commands from start to exit status. Train and recall make the
 * given paths absolute first, because open_network then changes the current directory to the
 * network's. After that they read the header, load storage and patterns, run the network against a
 * console window and write the results. Errors are reported as message boxes, which
 * CountingPresenter counts, and finish turns a count above zero into the error status, so a step
 * may fail without stopping the ones after it.
 */
#include "cli/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/console_window.h"
#include "core/connections.h"
#include "core/data_listing.h"
#include "core/fast_training.h"
#include "core/load_sequence.h"
#include "core/recall.h"
#include "core/reports.h"
#include "core/run_control.h"
#include "core/safe_save.h"

namespace fs = std::filesystem;

namespace tarn_cli {

namespace {

std::string absolute_path(const std::string& path) { return fs::absolute(fs::path(path)).lexically_normal().string(); }

// Opens the network file as the current network and makes its directory the
// current one, so that the data file names it holds and the auto-save file
// are found there, as in the windowed program.
bool open_network(tarn::NET_SETUP& setup, const std::string& argument) {
  fs::path path = absolute_path(argument);
  // Only the last path component is searched for a dot: nets.d/xor becomes nets.d/xor.net, while
  // xor.old is taken as it stands.
  if (path.filename().string().find('.') == std::string::npos) path += ".net";
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    tarn::error_box("Cannot open network file %s!", path.c_str());
    return false;
  }
  setup.network_path = path.string();
  tarn::setup_defaults(setup);
  if (!setup.network_file) {  // read-only files can still be trained and saved elsewhere
    // The path is set again so that the fopen below does not depend on what setup_defaults left in
    // it.
    setup.network_path = path.string();
    setup.network_file = std::fopen(setup.network_path.c_str(), "rb");
  }
  if (!setup.network_file) {
    tarn::error_box("Cannot open network file %s!", path.c_str());
    return false;
  }
  setup.network_dir = path.parent_path().string();
  // From here on relative names count from the network's directory, so paths from the command line
  // must already be absolute.
  if (chdir(setup.network_dir.c_str()) != 0) {
    tarn::error_box("Cannot change to the network directory %s!", setup.network_dir.c_str());
    return false;
  }
  return true;
}

// May be called after any failed step, since it skips files that are not open. Clearing the
// pointers makes a second call harmless.
void close_network(tarn::NET_SETUP& setup) {
  if (setup.network_file) std::fclose(setup.network_file);
  setup.network_file = nullptr;
  if (setup.error_history_file) std::fclose(setup.error_history_file);
  setup.error_history_file = nullptr;
}

// Reads the header for the run, which also starts its error history.
bool read_header(tarn::NET_SETUP& setup, std::int16_t run_mode) {
  const std::optional<tarn::LoadFailure> failure = tarn::read_run_header(setup, run_mode);
  if (failure) {
    tarn::show_load_failure(*failure);
    return false;
  }
  return true;
}

// Saves without loss (a failed save leaves the old file); a write-protected
// network file stays protected, although its directory would allow the rename.
bool save_network(tarn::NET_SETUP& setup, const tarn::NET_STORAGE& storage, const std::string& path,
                  std::string& error) {
  struct stat info {};
  // Both tests are needed: access succeeds for root even on a file of mode 0444, but 0444 & 0222
  // is 0, so the file still counts as protected. A path that does not exist yet fails stat and
  // goes straight to the save.
  if (stat(path.c_str(), &info) == 0 && (access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)) {
    error = path + " is write-protected";
    return false;
  }
  return tarn::save_network_file(setup, storage, path, &error);
}

// The text export of the run's error history. A history whose recording
// failed during the run is still exported up to its last whole record, and
// reported as incomplete.
void export_history(tarn::NET_SETUP& setup, const tarn::TRAIN_RUN_STATE& state, const std::string& path) {
  std::string error;
  // A failed write is reported first and alone. An incomplete history is still written, but the
  // box shown for it makes the command end with the error status.
  if (!tarn::save_atomically(
          path, [&](std::FILE* file) { return tarn::export_error_history(setup, file); }, &error)) {
    tarn::error_box("Invalid Error History File Name!\r\n%s", error.c_str());
  } else if (!state.history_error.empty()) {
    tarn::error_box("Error History File %s Incomplete!\r\n%s", path.c_str(), state.history_error.c_str());
  } else {
    std::printf("Error history written to %s\n", path.c_str());
  }
}

bool write_outputs(tarn::NET_SETUP& setup, const tarn::NET_STORAGE& storage, const tarn::PATTERN_SET& patterns,
                   const std::string& path) {
  std::string error;
  if (tarn::save_outputs_file(setup, storage, patterns, path, &error)) {
    std::printf("Targets and outputs written to %s\n", path.c_str());
    return true;
  }
  tarn::error_box("Invalid Output/Target File Name!\r\n%s", error.c_str());
  return false;
}

// Boxes shown at any time while the presenter was installed count, including those raised inside
// the loading and training calls.
int finish(const CountingPresenter& presenter) { return presenter.shown > 0 ? EXIT_REPORTED_ERROR : EXIT_OK; }

}  // namespace

int run_train(const TrainOptions& options) {
  CountingPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  // Paths given on the command line are taken from where tarn was started.
  const std::optional<std::string> save_path =
      options.save_path ? std::optional(absolute_path(*options.save_path)) : std::nullopt;
  const std::optional<std::string> history_path =
      options.history_path ? std::optional(absolute_path(*options.history_path)) : std::nullopt;
  const std::optional<std::string> outputs_path =
      options.outputs_path ? std::optional(absolute_path(*options.outputs_path)) : std::nullopt;

  // Installed before loading, while training is not yet marked active: in this phase a second
  // Ctrl-C ends the program from the handler.
  install_interrupt_handler();
  tarn::NET_SETUP setup;
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;
  if (options.seed) tarn::set_weight_seed(*options.seed);
  if (!open_network(setup, options.network) || !read_header(setup, tarn::RUN_TRAINING)) {
    close_network(setup);
    return EXIT_REPORTED_ERROR;
  }
  // Set after the header has been read, so that nothing read there can replace the limit given by
  // the user.
  if (options.iterations) setup.iteration_limit = *options.iterations;
  if (std::optional<tarn::LoadFailure> failure = tarn::load_training_run(setup, storage, patterns)) {
    tarn::show_load_failure(*failure);
    close_network(setup);
    return EXIT_REPORTED_ERROR;
  }

  ConsoleTrainingWindow window(setup, options.quiet);
  tarn::init_train_run_state(window.run_state(), setup, patterns, tarn::steady_training_clock());
  // While this flag is set the handler only counts, and the window acts on the presses between
  // steps of the run. Once it is cleared, a second press leaves the program at once, so it has to
  // enclose the training call exactly.
  set_training_active(true);
  tarn::train_network(window, setup, storage, patterns);
  set_training_active(false);

  const tarn::TRAIN_RUN_STATE& state = window.run_state();
  const int threads = tarn::automatic_thread_count(storage, patterns.training_count);
  // A second interrupt that came after the last event check of the run
  // abandons it as well: the user asked to leave without saving.
  if (window.abandoned() || interrupts_seen() >= 2) {
    // The iteration under way was not finished, so with 12 done the message names iteration 13.
    std::fprintf(stderr, "Training abandoned in iteration %ld - network not saved.\n",
                 static_cast<long>(setup.iterations_done + 1));
    close_network(setup);
    return EXIT_INTERRUPTED;
  }
  if (window.interrupted())
    std::printf("Training stopped by interrupt after iteration %ld of %ld.\n", static_cast<long>(setup.iterations_done),
                static_cast<long>(setup.iteration_limit));
  std::printf("%s\n", window.field("TRAIN_TIMELEFT").c_str());
  std::printf("Best benchmark: %dK connection updates per second on %d thread%s\n",
              static_cast<int>(state.best_benchmark), threads, threads == 1 ? "" : "s");
  std::printf("Training error (RMS): %f", static_cast<double>(setup.training_error));
  if (patterns.test_count > 0) std::printf("  test error (RMS): %f", static_cast<double>(setup.test_error));
  std::printf("\n");
  const std::string auto_save_path = (fs::path(setup.network_dir) / tarn::AUTOSAVE_FILE_NAME).string();
  // Auto-save trouble is printed instead of shown as a box, so it does not change the exit status.
  if (!state.autosave_error.empty())
    std::printf("Auto-saved networks incomplete: %s (%s)\n", state.autosave_error.c_str(), auto_save_path.c_str());
  else if (state.autosaved)
    std::printf("Auto-saved networks: %s\n", auto_save_path.c_str());

  // A failed save does not end the command: the history and outputs are still written, and the box
  // shown makes the status an error. Without saving, those two can still be asked for.
  if (options.save) {
    const std::string path = save_path ? *save_path : setup.network_path;
    std::string error;
    if (save_network(setup, storage, path, error))
      std::printf("Trained network written to %s\n", path.c_str());
    else
      tarn::error_box("Cannot Save Network File %s!\r\n%s", path.c_str(), error.c_str());
  }
  if (history_path) export_history(setup, state, *history_path);
  if (outputs_path) write_outputs(setup, storage, patterns, *outputs_path);
  // The handler stays in place until the last output is written. If one Ctrl-C stopped the
  // training, the next one during these saves is the second: it removes the temporaries and exits.
  restore_interrupt_handler();
  close_network(setup);
  return finish(presenter);
}

int run_recall(const RecallOptions& options) {
  CountingPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  const std::string input = absolute_path(options.input);
  // Made absolute only when given: the word none is passed on as it is, since absolute_path would
  // turn it into a file name in the start directory.
  const std::string targets = options.targets ? absolute_path(*options.targets) : std::string("none");
  const std::optional<std::string> outputs_path =
      options.outputs_path ? std::optional(absolute_path(*options.outputs_path)) : std::nullopt;

  tarn::NET_SETUP setup;
  tarn::NET_STORAGE storage;
  tarn::PATTERN_SET patterns;
  if (!open_network(setup, options.network) || !read_header(setup, tarn::RUN_RECALL)) {
    close_network(setup);
    return EXIT_REPORTED_ERROR;
  }
  // These follow read_header so that the command line's files and columns replace whatever the
  // header put there.
  setup.recall_input_file = input;
  setup.recall_input_column = options.input_column;
  setup.recall_target_file = targets;
  setup.recall_target_column = options.target_column;
  if (std::optional<tarn::LoadFailure> failure = tarn::load_recall_run(setup, storage, patterns)) {
    tarn::show_load_failure(*failure);
    close_network(setup);
    return EXIT_REPORTED_ERROR;
  }
  ConsoleRecallWindow window;
  tarn::recall_network(window, setup, storage, patterns);
  std::printf("Recalled %d patterns\n", static_cast<int>(patterns.pattern_count));
  // The result can be ignored because a failure has shown a box, which finish sees.
  write_outputs(setup, storage, patterns, outputs_path ? *outputs_path : setup.output_path);
  close_network(setup);
  return finish(presenter);
}

int run_list(const std::string& data_file) {
  CountingPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  char listing[] = "/tmp/tarn_listing_XXXXXX";
  // mkstemp fills in the name and creates the file, which reserves it. Only the name is needed
  // afterwards, so the descriptor is closed and the listing written by path.
  const int descriptor = mkstemp(listing);
  if (descriptor < 0) {
    tarn::error_box("Cannot create a temporary listing file!");
    return EXIT_REPORTED_ERROR;
  }
  close(descriptor);
  // The width is the record length of the listing; zero or less means there is nothing to print.
  const int width = tarn::ListDataFile(data_file, listing);
  if (width > 0) {
    std::ifstream file(listing, std::ios::binary);
    std::string record(static_cast<std::size_t>(width), ' ');
    // Records have a fixed length with no line ends between them, so each read takes exactly width
    // bytes and a shorter rest at the end is not printed. Padding is cut off: with width 8, "ab 5"
    // and four spaces prints as "ab 5", and an all-blank record as an empty line.
    while (file.read(record.data(), width)) {
      const std::size_t end = record.find_last_not_of(' ');
      std::printf("%s\n", end == std::string::npos ? "" : record.substr(0, end + 1).c_str());
    }
  }
  std::remove(listing);
  return finish(presenter);
}

}  // namespace tarn_cli
