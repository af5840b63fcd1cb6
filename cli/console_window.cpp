/*
 * Lets training run without a window: Ctrl-C becomes its event and its figures become console
 * lines. The signal handler raises a counter, event_pending compares it with the presses already
 * handled, and dispatch_next_event acts on one press at a time. Fields set by show_field are kept
 * by name until figures_refreshed builds a line from them.
 */
#include "cli/console_window.h"

#include <unistd.h>

#include <cstdio>

#include "core/safe_save.h"

namespace tarn_cli {

namespace {

// Shared with the signal handler, hence volatile sig_atomic_t. The count stops at 2 and is not
// reset when training starts or ends.
volatile std::sig_atomic_t interrupt_count = 0;
volatile std::sig_atomic_t training_active = 0;

extern "C" void on_interrupt(int) {
  if (interrupt_count < 2) interrupt_count = interrupt_count + 1;
  if (interrupt_count >= 2 && !training_active) {
    // Nothing is being trained: leave now. A network being saved is written
    // to a temporary file first, so the old file stays whole; the temporary
    // is removed.
    tarn::remove_save_temporaries_now();
    static const char text[] = "\nInterrupted - leaving without saving.\n";
    // write and _exit may be called from a signal handler; printf and exit may not, as they could
    // find stdio in the middle of an operation.
    ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    _exit(130);
  }
}

struct sigaction previous_action;

}  // namespace

std::int32_t CountingPresenter::present(const tarn::BoxContent& box) {
  ++shown;
  return console_.present(box);
}

void install_interrupt_handler() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // Restarts system calls that a Ctrl-C interrupts, so that file reads and writes do not fail with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previous_action);
}

void restore_interrupt_handler() { sigaction(SIGINT, &previous_action, nullptr); }

int interrupts_seen() { return interrupt_count; }

void set_training_active(bool active) { training_active = active ? 1 : 0; }

ConsoleTrainingWindow::ConsoleTrainingWindow(tarn::NET_SETUP& setup, bool quiet)
    : setup_(setup), quiet_(quiet), terminal_(isatty(STDOUT_FILENO) != 0) {}

void ConsoleTrainingWindow::show_field(const char* object_name, const std::string& text) {
  fields_[object_name] = text;
}

void ConsoleTrainingWindow::set_help_text(const std::string&) {}

std::string ConsoleTrainingWindow::field(const std::string& name) const {
  auto found = fields_.find(name);
  return found == fields_.end() ? std::string() : found->second;
}

bool ConsoleTrainingWindow::event_pending() { return interrupts_seen() > handled_interrupts_; }

void ConsoleTrainingWindow::dispatch_next_event() {
  if (state_.phase == tarn::RunPhase::COMPLETED) {
    // The finished run is closed at once; the command line saves afterwards.
    tarn::mark_run_closing(state_, setup_);
    return;
  }
  if (interrupts_seen() <= handled_interrupts_) return;
  // One press per call: after two quick presses the first call asks for a stop after the
  // iteration, and the next closes the run.
  ++handled_interrupts_;
  if (line_open_) {
    std::fputc('\n', stdout);
    line_open_ = false;
  }
  std::fflush(stdout);
  if (handled_interrupts_ == 1) {
    setup_.stop_request = tarn::STOP_AFTER_ITERATION;
    std::fprintf(stderr,
                 "Interrupted - training stops after this iteration and the network is still saved "
                 "(Ctrl-C again to abandon).\n");
  } else {
    tarn::mark_run_closing(state_, setup_);
  }
}

void ConsoleTrainingWindow::figures_refreshed() {
  if (quiet_) return;
  std::string line = "Iteration " + field("TRAIN_ITERATION") + "/" + std::to_string(setup_.iteration_limit) +
                     "  train RMS " + field("TRAIN_ERROR");
  if (!field("TEST_ERROR").empty()) line += "  test RMS " + field("TEST_ERROR");
  line += "  ETA " + field("TRAIN_ETA") + "  " + field("TRAIN_COMPLETEPERCENT");
  if (!field("TRAIN_TIMELEFT").empty()) line += "  time left " + field("TRAIN_TIMELEFT");
  if (terminal_) {
    // Goes back to the line start and clears the rest, so each refresh overwrites the last. No
    // newline follows, so line_open_ records that one is due before other output.
    std::printf("\r%s\033[K", line.c_str());
    line_open_ = true;
  } else {
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

void ConsoleTrainingWindow::remove_window() {
  if (line_open_) std::fputc('\n', stdout);
  line_open_ = false;
  std::fflush(stdout);
}

}  // namespace tarn_cli
