// The training run: learn-rate control, figures, timing, error history,
// auto-saves and the event semantics, driven through a scripted window.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include "core/auto_save_file.h"
#include "core/message_box.h"
#include "core/network_writer.h"
#include "core/run_control.h"
#include "core/training.h"
#include "engine_fixture.h"
#include "fake_window.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/file_text.h"

using engine_test::Engine;
using engine_test::FakeClock;
using engine_test::FakeWindow;
using engine_test::ScratchDirectory;

namespace {

// Drives the training loop and its helpers with scripted events and a fake clock, and compares the
// results with worked figures or with a separate reference network. FakeWindow records what a run
// displays and asks `pending` and `on_event` for its events, while FakeClock moves on by `step`.
// The TrainingRun fixture prepares a small network and an open history file; run() first resets
// the run state and then trains. Several tests make these two calls themselves, and one changes
// the directory between them. Auto-save files are named relative to the current directory.
TEST(LearnRateFactor, FirstMatchingRuleOfTheTable) {
  // Bounds are doubles: -0.0005f, 0.00001f, 0.00005f and 0.0022f lie just
  // below their bounds, 0.001f just above.
  const std::vector<std::pair<float, float>> table = {
      {-1.0f, 0.8f},      {-0.001f, 0.8f},    {-0.0005f, 0.8f},  {-0.0004f, 0.995f},  {-1e-9f, 0.995f},
      {0.0f, 1.02f},      {0.000009f, 1.02f}, {0.00001f, 1.02f}, {0.000015f, 1.008f}, {0.00003f, 1.002f},
      {0.00005f, 1.002f}, {0.00006f, 1.001f}, {0.0005f, 1.001f}, {0.001f, 1.0f},      {0.002f, 1.0f},
      {0.0022f, 1.0f},    {0.0023f, 0.98f},   {0.5f, 0.98f}};
  // A positive r means a falling error. Nearly no change raises the rate most (1.02), while a rise
  // or a fast fall lowers it, as 0.8 for -0.001 and 0.98 for 0.0023 show. The factors are
  // constants, so they are compared exactly.
  for (const auto& [r, factor] : table) EXPECT_EQ(tarn::learn_rate_factor(r), factor) << "r = " << r;
}

// One step of the error from previous to current, with the rate and its bounds before it and the
// exact rate after it.
struct RateCase {
  float previous, current, eta, eta_min, eta_max, expected;
};

TEST(ControlLearnRate, ChangesOfTheErrorAndTheBounds) {
  // The expected products are formed in double with a float factor and narrowed once. 0.5 is exact
  // in both types, but 0.1f has to be widened from float, since the double 0.1 is another number.
  // In the last row 0.5 * 0.98 = 0.49 is cut to the maximum 0.2 and then raised to the minimum
  // 0.3, so the minimum is applied last.
  const std::vector<RateCase> cases = {
      {0.1002f, 0.1f, 0.5f, 0.001f, 1.0f, 0.5f},                               // falls 0.2 %: unchanged
      {0.101f, 0.1f, 0.5f, 0.001f, 1.0f, static_cast<float>(0.5 * 0.98f)},     // falls 1 %
      {0.1f, 0.101f, 0.5f, 0.001f, 1.0f, static_cast<float>(0.5 * 0.8f)},      // rises 1 %
      {0.1f, 0.10001f, 0.5f, 0.001f, 1.0f, static_cast<float>(0.5 * 0.995f)},  // rises 0.01 %
      {0.0f, 0.2f, 0.1f, 0.001f, 1.0f,
       static_cast<float>(static_cast<double>(0.1f) * 0.8f)},  // first iteration: r = -1
      {0.2f, 0.1999999f, 0.99f, 0.001f, 1.0f, 1.0f},           // grows, clamped to max
      {0.1f, 0.2f, 0.01f, 0.3f, 0.2f, 0.3f},                   // min above max: min wins
      {0.2f, 0.1f, 0.5f, 0.3f, 0.2f, 0.3f},
  };
  for (const RateCase& c : cases) {
    // A fresh setup for each case, since the call changes eta in place.
    tarn::NET_SETUP setup;
    setup.eta = c.eta;
    setup.eta_min = c.eta_min;
    setup.eta_max = c.eta_max;
    tarn::control_learn_rate(setup, c.previous, c.current);
    EXPECT_EQ(setup.eta, c.expected) << c.previous << " -> " << c.current;
  }
}

TEST(Formats, TimeLeftAndCompletePercent) {
  // 3725 = 1 * 3600 + 2 * 60 + 5. Parts are not padded with zeros, and hours are not folded into
  // days: 86400 seconds give 24 hours.
  EXPECT_EQ(tarn::format_time_left(3725), "1:2:5");
  EXPECT_EQ(tarn::format_time_left(0), "0:0:0");
  EXPECT_EQ(tarn::format_time_left(59), "0:0:59");
  EXPECT_EQ(tarn::format_time_left(86400), "24:0:0");
  // The number is left-aligned in at least four characters, so "0.1" gets a blank before the
  // percent sign and "100.0" simply runs longer.
  EXPECT_EQ(tarn::format_complete_percent(1, 1000), "0.1 %");
  EXPECT_EQ(tarn::format_complete_percent(1, 3), "33.3%");
  EXPECT_EQ(tarn::format_complete_percent(1000, 1000), "100.0%");
}

TEST(ErrorHistory, RecordBytesAreLittleEndian) {
  unsigned char bytes[tarn::HISTORY_RECORD_BYTES];
  tarn::encode_history_record({258, 1.0f, 0.5f, 0.1f}, bytes);
  // The low byte comes first: 258 is 0x0102 and starts with 0x02, 0x01. The order is fixed, so a
  // history file reads the same on any machine.
  const unsigned char expected[] = {0x02, 0x01, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x3F, 0xCD, 0xCC, 0xCC, 0x3D};
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 16), std::vector<unsigned char>(expected, expected + 16));
  const tarn::ERROR_HISTORY_RECORD back = tarn::decode_history_record(bytes);
  // Decoding gives back the very floats, 0.1f included, so they can be compared with ==.
  EXPECT_EQ(back.iteration, 258);
  EXPECT_EQ(back.training_error, 1.0f);
  EXPECT_EQ(back.test_error, 0.5f);
  EXPECT_EQ(back.eta, 0.1f);
}

TEST(RunState, PollIntervalConnectionsAndNodes) {
  // Up to 100 nodes the interval is 5, but at most one less than the pattern count: 3 patterns
  // give 2 and a single one gives 0. With 101 nodes it is 2 and with 301 it is 1, and there the
  // pattern count does not lower it: 2 patterns with 101 nodes still give 2.
  const std::vector<std::tuple<int, int, int>> polls = {{8, 5, 5},   {6, 5, 5},   {3, 5, 2},   {1, 5, 0},  {8, 100, 5},
                                                        {8, 101, 2}, {2, 101, 2}, {8, 301, 1}, {1, 301, 1}};
  for (const auto& [count, nodes, interval] : polls)
    EXPECT_EQ(tarn::poll_interval_for(static_cast<std::int16_t>(count), nodes), interval) << count << " " << nodes;
  tarn::NET_SETUP setup;
  setup.layer_count = 4;
  setup.layers[0].node_count = 4;
  setup.layers[1].node_count = 6;
  setup.layers[2].node_count = 5;
  setup.layers[3].node_count = 3;
  EXPECT_EQ(tarn::total_nodes(setup), 18);
  // Each node has a connection from every node of the layer before and one more for its bias,
  // hence the 5, 7 and 6: 30 + 35 + 18 = 83.
  EXPECT_EQ(tarn::connection_count(setup), 5 * 6 + 7 * 5 + 6 * 3);
}

TEST(RunState, CreationEmptiesTheHistoryAndDeletesTheAutoSave) {
  ScratchDirectory scratch;
  { std::ofstream("autosave.trn") << "ITERATION 5\r\n"; }
  tarn::NET_SETUP setup;
  setup.layer_count = 3;
  setup.layers[0].node_count = 2;
  setup.layers[1].node_count = 2;
  setup.layers[2].node_count = 1;
  // These fields, and those of the state below, start with leftovers of an earlier run, so the
  // checks prove that each is reset and not just zero by default.
  setup.iterations_done = 77;
  setup.stop_request = tarn::STOP_NO_RUN_WINDOW;
  setup.test_error = 0.4f;
  setup.error_history_path = "tmp_.err";
  setup.error_history_file = std::fopen("tmp_.err", "wb");
  // Not flushed here, so the bytes may still sit in the stream's buffer when the history is
  // emptied.
  std::fputs("old records", setup.error_history_file);
  tarn::PATTERN_SET patterns;
  patterns.training_count = 3;
  FakeClock clock;
  clock.calendar = 4242;
  tarn::TRAIN_RUN_STATE state;
  state.phase = tarn::RunPhase::ABANDONED;
  state.best_benchmark = 9.0f;
  tarn::init_train_run_state(state, setup, patterns, clock);
  EXPECT_FALSE(std::filesystem::exists("autosave.trn"));
  // Only the presence of a stream is checked: the history must stay open for the run, whether or
  // not it is the same stream.
  ASSERT_NE(setup.error_history_file, nullptr);
  EXPECT_EQ(std::filesystem::file_size("tmp_.err"), 0u);
  EXPECT_EQ(setup.iterations_done, 0);
  EXPECT_EQ(setup.stop_request, tarn::STOP_NOT_REQUESTED);
  EXPECT_EQ(setup.test_error, 0.0f);
  EXPECT_EQ(state.phase, tarn::RunPhase::TRAINING);
  EXPECT_EQ(state.benchmark_state, tarn::BENCH_NO_SAMPLE);
  EXPECT_EQ(state.best_benchmark, 0.0f);
  EXPECT_EQ(state.start_time, 4242);
  // For 3 training patterns on the 2-2-1 network: interval 3 - 1 = 2, connections 3 * 2 + 3 * 1 =
  // 9, nodes 2 + 2 + 1 = 5.
  EXPECT_EQ(state.poll_interval, 2);
  EXPECT_EQ(state.connection_count, 9);
  EXPECT_EQ(state.total_nodes, 5);
  std::fclose(setup.error_history_file);
}

// The window's commands move the run between its phases: only a training
// run halts, only a halted one resumes, and closing tells a completed run
// from one left before it completed; a closed run stays as it was closed.
TEST(RunPhases, CommandsMoveTheRunBetweenPhases) {
  using tarn::RunPhase;
  enum class Command { HALT, RESUME, CLOSE };
  // Each row is one command given in one phase. Rows with the same phase on both sides show
  // commands that must be ignored, such as halting a completed run.
  const struct {
    RunPhase from;
    Command command;
    RunPhase to;
  } cases[] = {
      {.from = RunPhase::TRAINING, .command = Command::HALT, .to = RunPhase::HALTED},
      {.from = RunPhase::HALTED, .command = Command::HALT, .to = RunPhase::HALTED},
      {.from = RunPhase::COMPLETED, .command = Command::HALT, .to = RunPhase::COMPLETED},
      {.from = RunPhase::FINISHING, .command = Command::HALT, .to = RunPhase::FINISHING},
      {.from = RunPhase::HALTED, .command = Command::RESUME, .to = RunPhase::TRAINING},
      {.from = RunPhase::TRAINING, .command = Command::RESUME, .to = RunPhase::TRAINING},
      {.from = RunPhase::COMPLETED, .command = Command::RESUME, .to = RunPhase::COMPLETED},
      {.from = RunPhase::TRAINING, .command = Command::CLOSE, .to = RunPhase::ABANDONED},
      {.from = RunPhase::HALTED, .command = Command::CLOSE, .to = RunPhase::ABANDONED},
      {.from = RunPhase::FINISHING, .command = Command::CLOSE, .to = RunPhase::ABANDONED},
      {.from = RunPhase::COMPLETED, .command = Command::CLOSE, .to = RunPhase::CLOSED},
      {.from = RunPhase::CLOSED, .command = Command::CLOSE, .to = RunPhase::CLOSED},
      {.from = RunPhase::ABANDONED, .command = Command::CLOSE, .to = RunPhase::ABANDONED},
  };
  for (const auto& c : cases) {
    // New objects for each row, because closing frees the storage and leaves its stop request in
    // the setup.
    FakeWindow window;
    tarn::NET_SETUP setup;
    tarn::NET_STORAGE storage;
    window.state.phase = c.from;
    switch (c.command) {
      case Command::HALT: tarn::halt_training(window); break;
      case Command::RESUME: tarn::resume_training(window, setup); break;
      case Command::CLOSE: tarn::close_training_run(window, setup, storage); break;
    }
    EXPECT_EQ(window.state.phase, c.to) << "from " << static_cast<int>(c.from) << ", command "
                                        << static_cast<int>(c.command);
    // Closing sets the stop request from any of the phases listed, even where the phase itself
    // stays as it is.
    if (c.command == Command::CLOSE) {
      EXPECT_EQ(setup.stop_request, tarn::STOP_WINDOW_CLOSED);
    }
  }
}

// Which of `calls` checks look for an event with the given poll interval.
std::vector<int> looking_checks(std::int16_t interval, int calls) {
  FakeWindow window;
  window.state.poll_interval = interval;
  std::vector<int> looked;
  // Declared outside the loop so that the lambda, which holds it by reference, sees the number of
  // the check now running.
  int call = 0;
  window.pending = [&](FakeWindow&) {
    looked.push_back(call);
    // No event is ever found, so each check must return true, which lets training go on.
    return false;
  };
  for (call = 1; call <= calls; ++call) EXPECT_TRUE(tarn::training_event_check(window));
  return looked;
}

TEST(EventCheck, LooksEveryIntervalStartingAfterIt) {
  // The first look comes at check interval + 1 and then every interval checks: 5 + 1 = 6, then 11
  // and 16. With interval 0 each check looks.
  EXPECT_EQ(looking_checks(5, 17), (std::vector<int>{6, 11, 16}));
  EXPECT_EQ(looking_checks(2, 7), (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(looking_checks(1, 3), (std::vector<int>{2, 3}));
  EXPECT_EQ(looking_checks(0, 4), (std::vector<int>{1, 2, 3, 4}));  // a single training pattern
}

TEST(EventCheck, HaltWaitsInsideTheCheckUntilResumed) {
  FakeWindow window;
  // Interval 0 makes the very first check look for an event.
  window.state.poll_interval = 0;
  window.state.benchmark_state = tarn::BENCH_FIRST_SAMPLE;
  tarn::NET_SETUP setup;
  setup.iteration_limit = 10;
  int commands = 0;
  // Events never run out, so only the change of phase can end the wait.
  window.pending = [](FakeWindow&) { return true; };
  window.on_event = [&](FakeWindow& w) {
    ++commands;
    // Commands 2 and 3 do nothing: the check must keep dispatching while the run is halted and
    // return only after the resume in command 4.
    if (commands == 1) tarn::halt_training(w);
    if (commands == 4) tarn::resume_training(w, setup);
  };
  EXPECT_TRUE(tarn::training_event_check(window));
  EXPECT_EQ(window.dispatches, 4);
  EXPECT_EQ(window.state.phase, tarn::RunPhase::TRAINING);
  // Resuming drops the benchmark sample taken before the halt; measured from it, the time spent
  // halted would count as training time.
  EXPECT_EQ(window.state.benchmark_state, tarn::BENCH_NO_SAMPLE);
  EXPECT_EQ(window.help_texts, (std::vector<std::string>{tarn::HELP_HALTED, tarn::HELP_TRAINING}));
}

TEST(EventCheck, ClosingWhileHaltedEndsTheRun) {
  FakeWindow window;
  tarn::NET_SETUP setup;
  tarn::NET_STORAGE storage;
  // Filled so that the empty list below proves that closing freed the storage.
  storage.layers.resize(3);
  int commands = 0;
  window.pending = [](FakeWindow&) { return true; };
  window.on_event = [&](FakeWindow& w) {
    if (++commands == 1)
      tarn::halt_training(w);
    else
      tarn::close_training_run(w, setup, storage);
  };
  // False tells the training loop to stop. The loop must not touch the storage after that, as the
  // close inside the check has already freed it.
  EXPECT_FALSE(tarn::training_event_check(window));
  EXPECT_EQ(window.dispatches, 2);
  EXPECT_TRUE(storage.layers.empty());
  EXPECT_EQ(setup.stop_request, tarn::STOP_WINDOW_CLOSED);
}

// A 2-2-1 network on 4 patterns in a scratch directory, ready to train.
class TrainingRun : public testing::Test {
 protected:
  void SetUp() override {
    // HaltAndResumeContinueWithTheNextPatternAndNewEta builds its reference network with these
    // same arguments and relies on equal starting weights and patterns.
    reference::Net net = engine_test::random_net({2, 2, 1}, 4, 29);
    net.eta = 0.5f;
    net.alpha = 0.5f;
    engine_test::load_engine(net, engine);
    tarn::NET_SETUP& setup = engine.setup;
    setup.network_name = "run control";
    setup.input_file = "in.dat";
    setup.target_file = "in.dat";
    // Inputs and target share one file: the two inputs take columns 1 and 2, the target column 3.
    setup.input_column = 1;
    setup.target_column = 3;
    setup.iteration_limit = 10;
    setup.report_rate = 10;
    setup.save_rate = 0;
    // Beyond every iteration limit used here, so learn-rate control stays off unless a test lowers
    // it.
    setup.learn_start = 1000;
    setup.error_history_path = (scratch.path() / "tmp_.err").string();
    setup.error_history_file = std::fopen(setup.error_history_path.c_str(), "wb");
  }
  void TearDown() override {
    // The stream is taken from the setup and not remembered here, because starting a run or a test
    // may replace or clear it.
    if (engine.setup.error_history_file) std::fclose(engine.setup.error_history_file);
  }

  void run() {
    // Must come before training: it resets the phase and counters, empties the history and readies
    // the auto-save file.
    tarn::init_train_run_state(window.state, engine.setup, engine.patterns, clock);
    tarn::train_network(window, engine.setup, engine.storage, engine.patterns, clock);
  }

  std::vector<tarn::ERROR_HISTORY_RECORD> history() { return tarn::read_error_history(engine.setup); }

  ScratchDirectory scratch;
  Engine engine;
  FakeWindow window;
  FakeClock clock;
};

TEST_F(TrainingRun, RefreshesAtOneAtMultiplesOfTheRateAndAtTheEnd) {
  // With 10 iterations the multiples are 4 and 8; iterations 1 and 10 are shown as the first and
  // the last.
  engine.setup.report_rate = 4;
  run();
  EXPECT_EQ(window.values_of("TRAIN_ITERATION"), (std::vector<std::string>{"1", "4", "8", "10"}));
  EXPECT_EQ(window.values_of("TRAIN_COMPLETEPERCENT"), (std::vector<std::string>{"10.0%", "40.0%", "80.0%", "100.0%"}));
  // The refresh rate thins out only the display; the history still gets each iteration.
  EXPECT_EQ(history().size(), 10u);
}

TEST_F(TrainingRun, SingleIterationRefreshesOnceRecordsOnceAndCompletes) {
  // Iteration 1 is both the first and the last here, and it must not be shown or recorded twice.
  engine.setup.iteration_limit = 1;
  // The clock stands still, so the run time is 0 seconds.
  clock.step = 0.0;
  run();
  EXPECT_EQ(window.values_of("TRAIN_ITERATION"), (std::vector<std::string>{"1"}));
  ASSERT_EQ(history().size(), 1u);
  EXPECT_EQ(history()[0].iteration, 1);
  EXPECT_TRUE(window.shown);
  EXPECT_TRUE(window.completed);
  EXPECT_TRUE(window.removed);
  EXPECT_EQ(window.help_texts.back(), tarn::HELP_COMPLETED);
  // The run time replaces the time left at the end, right-aligned in 12 characters: 11 blanks and
  // the "0".
  EXPECT_EQ(window.values_of("TRAIN_TIMELEFT"),
            (std::vector<std::string>{"Run Time (sec):  " + std::string(11, ' ') + "0"}));
}

TEST_F(TrainingRun, HistoryHoldsOneRecordPerIterationWithTheFiguresOfThatIteration) {
  // Control starts after iteration 2, so the first two records must still hold the initial rate of
  // 0.5.
  engine.setup.learn_start = 2;
  engine.setup.iteration_limit = 6;
  run();
  const std::vector<tarn::ERROR_HISTORY_RECORD> records = history();
  ASSERT_EQ(records.size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(records[i].iteration, i + 1);
  // The record keeps the float's bits, so the last one must equal the setup's final figures
  // exactly.
  EXPECT_EQ(records.back().training_error, engine.setup.training_error);
  EXPECT_EQ(records.back().eta, engine.setup.eta);
  EXPECT_EQ(records[0].eta, 0.5f);  // no control before iteration 3
  EXPECT_EQ(records[1].eta, 0.5f);
  // Nothing in this run measures a test error, so it stays at the 0 set at the start.
  EXPECT_EQ(records.back().test_error, 0.0f);
}

TEST_F(TrainingRun, AutoSavesAtEverySaveRateIteration) {
  // 35 is not a multiple of 10, which shows that the end of a run makes no auto-save of its own.
  engine.setup.iteration_limit = 35;
  engine.setup.save_rate = 10;
  run();
  std::ifstream file("autosave.trn", std::ios::binary);
  ASSERT_TRUE(file);
  std::vector<std::string> iterations;
  std::string line, previous;
  int tags_after_iteration = 0;
  while (std::getline(file, line)) {
    if (line.rfind("ITERATION ", 0) == 0) iterations.push_back(line);
    // The network must follow its iteration line directly, with no line between them.
    if (previous.rfind("ITERATION ", 0) == 0 && line.rfind("TARNV1.0", 0) == 0) ++tags_after_iteration;
    previous = line;
  }
  // getline cuts at the line feed only, so the carriage return of each line end is still there.
  EXPECT_EQ(iterations, (std::vector<std::string>{"ITERATION 10\r", "ITERATION 20\r", "ITERATION 30\r"}));
  EXPECT_EQ(tags_after_iteration, 3);
  EXPECT_TRUE(window.state.autosaved);
  EXPECT_NE(std::find(window.help_texts.begin(), window.help_texts.end(), tarn::HELP_AUTOSAVING),
            window.help_texts.end());
  // The wait pointer goes on and off again once for each of the three saves.
  EXPECT_EQ(window.wait_pointer_changes, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(TrainingRun, AutoSaveRateZeroNeverSaves) {
  engine.setup.save_rate = 0;
  run();
  EXPECT_FALSE(std::filesystem::exists("autosave.trn"));
  EXPECT_FALSE(window.state.autosaved);
}

TEST_F(TrainingRun, UnopenableAutoSaveIsReportedAndTrainingGoesOn) {
  engine.setup.save_rate = 5;
  tarn::ScriptedPresenter presenter;
  // While the guard lives, message boxes go to the presenter, which records them.
  tarn::PresenterGuard guard(presenter);
  window.on_event = nullptr;
  // A directory at the name cannot be taken as the auto-save file.
  std::filesystem::create_directory("autosave.trn");
  tarn::init_train_run_state(window.state, engine.setup, engine.patterns, clock);
  tarn::train_network(window, engine.setup, engine.storage, engine.patterns, clock);
  // Two save intervals, one report: the first failure names its reason.
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].title, "Error!");
  // The second line is the system's own text for the error, so the user learns why the save
  // failed.
  EXPECT_EQ(presenter.shown[0].text, "Cannot Open Auto-Save File!\r\nIs a directory");
  EXPECT_EQ(window.state.autosave_error, "Is a directory");
  EXPECT_FALSE(window.state.autosaved);
  // A failing auto-save leaves the history alone: all 10 iterations are recorded.
  EXPECT_EQ(history().size(), 10u);
  EXPECT_TRUE(window.completed);
}

// A link planted at "autosave.trn" is neither followed nor removed: the run
// says so and makes no auto-saves.
TEST_F(TrainingRun, APlantedAutoSaveLinkIsNotWrittenThrough) {
  engine.setup.save_rate = 5;
  tarn::ScriptedPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  window.on_event = nullptr;
  { std::ofstream("victim.txt") << "keep me"; }
  std::filesystem::create_symlink("victim.txt", "autosave.trn");
  tarn::init_train_run_state(window.state, engine.setup, engine.patterns, clock);
  tarn::train_network(window, engine.setup, engine.storage, engine.patterns, clock);
  // Saves are due at iterations 5 and 10, but the refusal is reported once.
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].text,
            "Cannot Open Auto-Save File!\r\nautosave.trn is a symbolic link - TARN does not write through it");
  EXPECT_FALSE(window.state.autosaved);
  // Starting a run deletes an ordinary auto-save file, but a link at that name has to stay.
  EXPECT_TRUE(std::filesystem::is_symlink("autosave.trn"));
  EXPECT_EQ(tarn::testing::file_text("victim.txt"), "keep me");
  EXPECT_TRUE(window.completed);
}

// A link planted at the name during the run changes nothing: the blocks go
// to the file the run holds, the link and what it names stay as they are.
TEST_F(TrainingRun, ALinkPlantedDuringTheRunIsNotWrittenThrough) {
  engine.setup.save_rate = 5;
  tarn::ScriptedPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  window.on_event = nullptr;
  { std::ofstream("victim.txt") << "keep me"; }
  tarn::init_train_run_state(window.state, engine.setup, engine.patterns, clock);
  // The run has the file open since the line above. Removing its name does not end an open file,
  // so the blocks still have somewhere to go.
  std::filesystem::remove("autosave.trn");
  std::filesystem::create_symlink("victim.txt", "autosave.trn");
  tarn::train_network(window, engine.setup, engine.storage, engine.patterns, clock);
  EXPECT_TRUE(presenter.shown.empty());
  EXPECT_TRUE(window.state.autosaved);
  // The name now belongs to the link, so the blocks are read through the path the hold gives for
  // its own file.
  const std::string blocks = tarn::testing::file_text(window.state.auto_save_hold->reading_path());
  // Searching from position 0 only tests the start: the file begins with the block of iteration 5
  // and its network.
  EXPECT_EQ(blocks.rfind("ITERATION 5\r\nTARNV1.0", 0), 0u);
  // Giving up the hold must not touch the link either, so the checks follow it.
  window.state.auto_save_hold->release(true);
  EXPECT_TRUE(std::filesystem::is_symlink("autosave.trn"));
  EXPECT_EQ(tarn::testing::file_text("victim.txt"), "keep me");
}

// The size of one auto-save block of the engine's network as it is now.
std::size_t block_size(Engine& engine) {
  // mkstemp writes the final name into this array, so it has to be writable.
  char name[] = "/tmp/tarn_block_XXXXXX";
  std::FILE* file = fdopen(mkstemp(name), "w+b");
  tarn::write_network(file, engine.setup, engine.storage);  // closes the file
  // The iteration line stands before the network in a block, so its length is added. The result is
  // close and not exact for other iterations: "ITERATION 5" is a byte shorter, and the caller
  // leaves half a block to spare.
  const std::size_t size = std::filesystem::file_size(name) + std::string("ITERATION 10\r\n").size();
  std::remove(name);
  return size;
}

// Runs a block with the current directory set to dir, then restores it.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
  ~InDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

std::string read_all(const std::string& path) { return tarn::testing::file_text(path); }

// A file system that fills during the run (a file-size limit): the first
// auto-save that does not fit is reported once with its reason, cut off
// again, and the run goes on; the whole blocks before it stay.
TEST_F(TrainingRun, AnAutoSaveThatDoesNotFitIsReportedOnceAndLeavesWholeBlocks) {
  // Saves fall due at 5, 10, 15 and 20. The first two fit, the one at 15 fails and is reported,
  // and the one at 20 brings no second box.
  engine.setup.iteration_limit = 20;
  engine.setup.save_rate = 5;
  engine.storage.layers[1].connection_mask.at(0, 1) = 0.0f;  // a connection section with a list
  engine.storage.layers[1].weights.at(0, 1) = 0.0f;
  // Measured after the connection is removed, since the list changes the length of the block.
  const std::size_t block = block_size(engine);
  tarn::ScriptedPresenter presenter;
  tarn::PresenterGuard guard(presenter);
  {
    // The limit holds for every file the process writes, so it is lifted at the end of this scope
    // before the results are read.
    tarn::testing::FileSizeLimit limit(block * 5 / 2);  // two blocks fit, the history too
    // Otherwise the history could hit the limit as well: 20 records of 16 bytes take 320 bytes.
    ASSERT_LT(20 * tarn::HISTORY_RECORD_BYTES, block * 5 / 2);
    run();
  }
  ASSERT_EQ(presenter.shown.size(), 1u);
  EXPECT_EQ(presenter.shown[0].text, "Cannot Write Auto-Save File!\r\nFile too large");
  EXPECT_EQ(window.state.autosave_error, "File too large");
  // The blocks of iterations 5 and 10 count as auto-saves even though a later one failed.
  EXPECT_TRUE(window.state.autosaved);
  EXPECT_TRUE(window.state.history_error.empty());
  EXPECT_EQ(history().size(), 20u);
  EXPECT_TRUE(window.completed);
  const std::vector<tarn::AUTO_SAVE_BLOCK> blocks = tarn::auto_save_blocks(read_all("autosave.trn"));
  // The part of the third block that was written has been cut off again, so the file ends with a
  // whole block.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].iteration, "5");
  EXPECT_EQ(blocks[1].iteration, "10");
  for (const tarn::AUTO_SAVE_BLOCK& b : blocks) EXPECT_EQ(tarn::auto_save_block_damage(b), std::nullopt) << b.iteration;
}

// A tmpfs of the test's own with `free_pages` pages left; skipped where
// nothing can be mounted.
class FullDisk {
 public:
  FullDisk(const std::filesystem::path& path, int free_pages) : path_(path) {
    std::filesystem::create_directories(path);
    // 64k is 16 pages of 4096 bytes. Mounting needs rights that an ordinary user lacks; ready()
    // then returns false and the destructor unmounts nothing.
    mounted_ = ::mount("tarn-test", path.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) return;
    const std::string filler = (path / "filler").string();
    {
      std::ofstream out(filler, std::ios::binary);
      // Written page by page with a flush each time, so a full disk shows up in the stream's state
      // and ends the loop.
      const std::string page(4096, 'f');
      while (out.write(page.data(), page.size())) out.flush();
    }
    const auto size = std::filesystem::file_size(filler);
    // Cuts the filler back by whole pages: 65536 bytes with one page to free become (16 - 1) *
    // 4096 = 61440. A filler no larger than the space asked for is emptied.
    std::filesystem::resize_file(filler, size > 4096u * free_pages ? (size / 4096 - free_pages) * 4096 : 0);
  }
  ~FullDisk() {
    // MNT_DETACH takes the file system out of the tree at once, even if a file in it is still
    // open.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same path a second time.
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool ready() const { return mounted_; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

// A full disk under the run directory: with one page left the history is
// recorded and the auto-saves fail; with none both fail. Each failure is
// reported once, with the system's reason, and training completes.
TEST_F(TrainingRun, AFullDiskIsReportedOncePerFileWithItsReason) {
  struct Case {
    int free_pages;
    std::vector<std::string> boxes;
    std::size_t records;
  };
  const std::string history_box =
      "Cannot Write Error History File " + (scratch.path() / "disk/tmp_.err").string() + "!\r\nNo space left on device";
  const std::string auto_save_box = "Cannot Write Auto-Save File!\r\nNo space left on device";
  // In the first case the history's 30 records of 16 bytes, 480 in all, take the one free page,
  // which leaves none for an auto-save. The boxes are compared in order, so with no page the
  // history must be reported before the auto-save, which is first due at iteration 5.
  const std::vector<Case> cases = {
      {1, {auto_save_box}, 30},
      {0, {history_box, auto_save_box}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free_pages);
    // Mounted anew for each case and unmounted at the end of the loop body, so one case leaves
    // nothing on the disk of the next.
    FullDisk disk(scratch.path() / "disk", c.free_pages);
    if (!disk.ready()) GTEST_SKIP() << "no file system can be mounted here";
    // Declared after the disk and so destroyed before it: the process leaves the directory before
    // it is unmounted.
    InDirectory here(scratch.path() / "disk");
    engine.setup.iteration_limit = 30;
    engine.setup.save_rate = 5;
    // The stream from SetUp lies outside the small disk and is replaced by one on it. In the
    // second case it is already null.
    if (engine.setup.error_history_file) std::fclose(engine.setup.error_history_file);
    engine.setup.error_history_path = (scratch.path() / "disk/tmp_.err").string();
    engine.setup.error_history_file = std::fopen(engine.setup.error_history_path.c_str(), "wb");
    tarn::ScriptedPresenter presenter;
    tarn::PresenterGuard guard(presenter);
    run();
    std::vector<std::string> shown;
    for (const tarn::BoxContent& box : presenter.shown) shown.push_back(box.text);
    EXPECT_EQ(shown, c.boxes);
    EXPECT_EQ(history().size(), c.records);
    EXPECT_EQ(window.state.autosave_error, "No space left on device");
    // What was written of a failed block has been cut off, down to an empty file.
    EXPECT_EQ(read_all("autosave.trn"), "");
    EXPECT_TRUE(window.completed);
    std::fclose(engine.setup.error_history_file);
    // Closed while the disk is still mounted, and cleared so that neither the next case nor
    // TearDown closes it again.
    engine.setup.error_history_file = nullptr;
  }
}

// A real auto-save file cut at every byte: a block is offered as whole
// exactly when it still ends with a line end and nothing but blanks and line
// ends of it was cut off (a number cut short cannot be told from a whole one
// without the line end behind it), and a cut block is never copied.
TEST_F(TrainingRun, AnAutoSaveCutAnywhereOffersOnlyWholeBlocks) {
  engine.setup.iteration_limit = 20;
  engine.setup.save_rate = 10;
  // Normalization and the removed connection add further sections to a block, so the cuts also
  // fall inside those. The ranges need one entry for each of the two inputs and for the one
  // target.
  engine.setup.normalize_inputs = 1;
  engine.setup.normalize_targets = 1;
  engine.storage.input_min.assign(2, 0.0f);
  engine.storage.input_max.assign(2, 1.0f);
  engine.storage.target_min.assign(1, 0.0f);
  engine.storage.target_max.assign(1, 1.0f);
  engine.storage.layers[2].connection_mask.at(0, 1) = 0.0f;
  engine.storage.layers[2].weights.at(0, 1) = 0.0f;
  run();
  const std::string content = read_all("autosave.trn");
  const std::vector<tarn::AUTO_SAVE_BLOCK> whole = tarn::auto_save_blocks(content);
  ASSERT_EQ(whole.size(), 2u);
  // The uncut file has to pass first; otherwise refusing each cut block would prove nothing.
  for (const tarn::AUTO_SAVE_BLOCK& b : whole) ASSERT_EQ(tarn::auto_save_block_damage(b), std::nullopt);
  const std::string destination = (scratch.path() / "chosen.net").string();
  int refused = 0;
  for (std::size_t cut = 0; cut < content.size(); ++cut) {
    const std::vector<tarn::AUTO_SAVE_BLOCK> blocks = tarn::auto_save_blocks(content.substr(0, cut));
    // A cut must not produce blocks that the whole file lacks, and the index i below relies on
    // this.
    ASSERT_LE(blocks.size(), whole.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      const std::string& kept = blocks[i].text;
      ASSERT_EQ(whole[i].text.compare(0, kept.size(), kept), 0)
          << "cut at " << cut << ": " << kept.substr(kept.size() > 30 ? kept.size() - 30 : 0);
      // The iteration is compared as well, since a cut can shorten it: "ITERATION 2" is left of
      // "ITERATION 20". Beyond that, what was lost may only be blanks and line ends, and the kept
      // text must still end with a line feed.
      const bool only_blanks_lost = blocks[i].iteration == whole[i].iteration &&
                                    whole[i].text.find_first_not_of(" \r\n", kept.size()) == std::string::npos &&
                                    !kept.empty() && kept.back() == '\n';
      const bool offered = !tarn::auto_save_block_damage(blocks[i]);
      ASSERT_EQ(offered, only_blanks_lost) << "cut at " << cut << " in block " << i;
      if (!offered) {
        ++refused;
        std::string error;
        ASSERT_FALSE(tarn::copy_auto_save_block(blocks[i], destination, &error));
        ASSERT_NE(error.find("is damaged"), std::string::npos) << error;
        // No copy succeeds in this test, so the file must be missing after each refusal, not even
        // created empty.
        ASSERT_FALSE(std::filesystem::exists(destination));
      }
    }
  }
  // Makes sure the cuts really reached the refusal branch and the loop did not pass by finding no
  // blocks.
  EXPECT_GT(refused, static_cast<int>(content.size()) / 2);
}

TEST_F(TrainingRun, TimeLeftOnlyAfterTwoSamplesMoreThanTwoSecondsApart) {
  engine.setup.report_rate = 1;
  clock.step = static_cast<double>(tarn::CLOCK_TICKS_PER_SECOND);  // one second per reading
  run();
  // Refresh n reads the clock at 2n - 1 seconds: the samples of iterations 1
  // and 2 are exactly 2 s apart, those of 1 and 3 four seconds: 2 s per
  // iteration from then on.
  const std::vector<std::string> shown = window.values_of("TRAIN_TIMELEFT");
  // Iteration 1 has one sample and iteration 2 is not more than two seconds later, so neither
  // shows a time. Iterations 3 to 10 show one each, and the run time at the end makes nine.
  ASSERT_EQ(shown.size(), 9u);
  // First shown at iteration 3: 7 iterations are left at 2 seconds each, 14 seconds. At iteration
  // 10 nothing is left, which gives shown[7].
  EXPECT_EQ(shown[0], "0:0:14");
  EXPECT_EQ(shown[1], "0:0:12");
  EXPECT_EQ(shown[7], "0:0:0");
  EXPECT_EQ(shown[8].rfind("Run Time (sec):  ", 0), 0u);
  EXPECT_FLOAT_EQ(window.state.seconds_per_iteration, 2.0f);
}

TEST_F(TrainingRun, BenchmarkIsConnectionUpdatesPerSecond) {
  engine.setup.iteration_limit = 1;
  clock.step = static_cast<double>(tarn::CLOCK_TICKS_PER_SECOND);
  run();
  // 9 connections x 4 patterns x 1 iteration in one second.
  EXPECT_FLOAT_EQ(window.state.best_benchmark, 0.036f);
  // The figure is kept in thousands: 36 updates per second are 0.036, which is displayed as a
  // whole number, 0.
  EXPECT_EQ(window.values_of("TRAIN_BENCH"), (std::vector<std::string>{"0K"}));
}

TEST_F(TrainingRun, RefreshWithoutElapsedTimeLeavesTheBenchmarkUnchanged) {
  // Without elapsed time there is nothing to divide by, so no figure is computed or shown.
  clock.step = 0.0;
  run();
  EXPECT_EQ(window.state.best_benchmark, 0.0f);
  EXPECT_TRUE(window.values_of("TRAIN_BENCH").empty());
  EXPECT_TRUE(window.completed);
}

TEST_F(TrainingRun, ClosingMidIterationWritesNoRecordAndSkipsCompletion) {
  engine.setup.iteration_limit = 100;
  // Interval 3 on 4 patterns: looks at patterns 4, 7, 10, 13 ... ; the fifth
  // look (pattern 16) ends iteration 4, the sixth (19) falls inside iteration 5.
  int look = 0;
  // Only the sixth look finds an event, so the close comes at pattern 19, the third of iteration
  // 5.
  window.pending = [&](FakeWindow&) { return ++look == 6; };
  window.on_event = [&](FakeWindow& w) { tarn::close_training_run(w, engine.setup, engine.storage); };
  run();
  EXPECT_EQ(window.state.poll_interval, 3);
  // The iteration that was broken off counts neither here nor in the history.
  EXPECT_EQ(engine.setup.iterations_done, 4);
  EXPECT_EQ(history().size(), 4u);
  EXPECT_FALSE(window.completed);
  EXPECT_TRUE(window.removed);
  // The close has freed the network while the training loop was still running, so the loop has to
  // leave without using it.
  EXPECT_TRUE(engine.storage.layers.empty());
}

TEST_F(TrainingRun, StopRequestEndsAfterTheCurrentIteration) {
  engine.setup.iteration_limit = 100;
  int look = 0;
  // With interval 3 the second look is at pattern 7, inside iteration 2, which covers patterns 5
  // to 8.
  window.pending = [&](FakeWindow&) { return ++look == 2; };
  window.on_event = [&](FakeWindow&) { engine.setup.stop_request = tarn::STOP_AFTER_ITERATION; };
  run();
  EXPECT_EQ(engine.setup.iterations_done, 2);
  EXPECT_EQ(history().size(), 2u);
  // Unlike a closed window, a stop request lets the iteration finish and be recorded, and the run
  // ends as a completed one.
  EXPECT_TRUE(window.completed);
}

TEST_F(TrainingRun, HaltAndResumeContinueWithTheNextPatternAndNewEta) {
  // Halt at the first look of iteration 1, change ETA while halted, resume:
  // the change takes effect at that iteration's update.
  reference::Net net = engine_test::random_net({2, 2, 1}, 4, 29);
  // The reference has the new rate from the start, while the run begins with 0.5. They agree
  // because the weights change only at the end of an iteration, and the halt comes before the
  // first such update.
  net.eta = 0.25f;
  net.alpha = 0.5f;
  net.learn_start = 1000;  // learn-rate control off, as in the run
  reference::train(net, 10);

  int command = 0;
  // Only the first look finds events, so the three commands all arrive during the same halt.
  window.pending = [&](FakeWindow& w) { return w.looks == 1; };
  window.on_event = [&](FakeWindow& w) {
    ++command;
    if (command == 1) tarn::halt_training(w);
    if (command == 2) engine.setup.eta = 0.25f;
    if (command == 3) tarn::resume_training(w, engine.setup);
  };
  run();
  EXPECT_EQ(window.dispatches, 4);  // three commands, then the close after completion
  EXPECT_EQ(engine.setup.iterations_done, 10);
  // Exact equality: a pattern skipped or presented twice around the halt would change the weights.
  // The inner loop runs to 2 inclusive, since each node has one weight more than the layer before
  // has nodes.
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i <= 2; ++i) EXPECT_EQ(engine.storage.layers[1].weights.at(j, i), net.weight[1][j][i]);
  EXPECT_EQ(engine.storage.layers[2].weights.at(0, 2), net.weight[2][0][2]);
}

}  // namespace
