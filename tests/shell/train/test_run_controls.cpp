// Changing the training controls while training: every prompt halts the
// run, refused values keep the old ones and show their range message, a
// new iteration limit ends the run there, resume goes on, closing without
// saving asks first. Also the commands that must not halt.
#include <QAction>

#include "shell/train_run.h"
#include "tests/shell/plot_closer.h"
#include "train_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Drives the training window by posted commands and checks the phase, the fields, the message
// boxes and the training record. Tests that train queue their steps first and then call run(),
// inside which the steps act: one posts a command, a later one waits for its effect. Other tests
// build the window without running it and handle the posted command themselves. Boxes are recorded
// in boxes.shown and answered from boxes.answers, so an answer is pushed before the command that
// asks. Entry is one row of numericEntries.
struct Entry {
  int command;
  // The field of the run window that shows the value, not the input of the prompt.
  const char* field;
  // If accepted, this is expected in the field exactly as typed, with its blanks and trailing
  // letters.
  const char* typed;
  const char* refusal = nullptr;  // none: accepted
};

}  // namespace

class RunControlsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests; if it fails, Qt Test skips them all.
  void initTestCase() { QVERIFY(open_build_data_file()); }

  // One run serves all the entries. The first prompt halts it, it stays halted through the table,
  // and then it resumes with a limit three iterations ahead. Each entry queues three steps: post
  // the command, answer the prompt, check the outcome. The steps have to be taken in the order
  // queued, since a condition such as "no prompt visible" already holds at the start.
  void numericEntries() {
    // The rows probe the ends of the ranges. 0 is refused for eta and alpha but accepted for the
    // fast-prop coefficient; 1 and 5 are accepted as upper ends, and 40000 would not fit the
    // 16-bit report rate. The order matters: the last accepted value of a command is what the
    // record holds at the end, so 5 has to follow "none".
    const Entry entries[] = {
        {.command = TRAIN_SET_ETA,
         .field = "TRAIN_ETA",
         .typed = "0",
         .refusal = "Value Out of Range.\r\nValid range is 0 to 1!"},
        {.command = TRAIN_SET_ETA,
         .field = "TRAIN_ETA",
         .typed = "abc",
         .refusal = "Value Out of Range.\r\nValid range is 0 to 1!"},
        {.command = TRAIN_SET_ETA, .field = "TRAIN_ETA", .typed = " 1"},
        {.command = TRAIN_SET_ALPHA,
         .field = "TRAIN_ALPHA",
         .typed = "0",
         .refusal = "Value Out of Range.\r\nValid range is 0 to 1!"},
        {.command = TRAIN_SET_ALPHA, .field = "TRAIN_ALPHA", .typed = "0.25xyz"},
        {.command = TRAIN_SET_ETA_MAX,
         .field = "TRAIN_ETAMAX",
         .typed = "1.5",
         .refusal = "Value Out of Range\r\nValid Range is 0 to 1!"},
        {.command = TRAIN_SET_ETA_MAX, .field = "TRAIN_ETAMAX", .typed = "0.9"},
        {.command = TRAIN_SET_ETA_MIN,
         .field = "TRAIN_ETAMIN",
         .typed = "-0.1",
         .refusal = "Value Out of Range\r\nValid Range is 0 to 1!"},
        {.command = TRAIN_SET_ETA_MIN, .field = "TRAIN_ETAMIN", .typed = "1"},
        {.command = TRAIN_SET_FAST_PROP,
         .field = "TRAIN_ALGCOEF",
         .typed = "5.01",
         .refusal = "Value Out of Range\r\nValid Range is 0 to 5!"},
        {.command = TRAIN_SET_FAST_PROP, .field = "TRAIN_ALGCOEF", .typed = "none"},  // no number: 0, accepted
        {.command = TRAIN_SET_FAST_PROP, .field = "TRAIN_ALGCOEF", .typed = "5"},
        {.command = TRAIN_SET_SAVE_RATE,
         .field = "TRAIN_SAVERATE",
         .typed = "0",
         .refusal = "Value Out of Range\r\nAuto-Save Not Set!"},
        {.command = TRAIN_SET_SAVE_RATE, .field = "TRAIN_SAVERATE", .typed = "250"},
        {.command = TRAIN_SET_UPDATE_RATE,
         .field = "TRAIN_UPDATESCREEN",
         .typed = "-3",
         .refusal = "Value Out of Range\r\nScreen Update Rate Not Set!"},
        {.command = TRAIN_SET_UPDATE_RATE,
         .field = "TRAIN_UPDATESCREEN",
         .typed = "40000",
         .refusal = "Value Out of Range\r\nScreen Update Rate Not Set!"},
        {.command = TRAIN_SET_UPDATE_RATE, .field = "TRAIN_UPDATESCREEN", .typed = "25"},
        {.command = TRAIN_SET_ITERATIONS,
         .field = "TRAIN_MAXITER",
         .typed = "0",
         .refusal = "Value Out of Range\r\nNumber of Iterations Not Set!"},
    };

    XorNetwork net;
    BoxAnswers boxes;
    // The limit is far above the few iterations needed, so the run is still training when the
    // first command is posted.
    QVERIFY(net.prepare(100000));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    Steps steps;
    // Set at the first halt, then compared before each entry's command to show that no iteration
    // slipped in. The new limit is counted from it as well.
    std::int32_t halted_at = 0;
    steps.when([&] { return net.setup.iterations_done >= 5; }, [&] { post(window, TRAIN_SET_ETA); });
    // An empty entry cancels without a message, but the run stays halted.
    steps.window(QStringLiteral("DATA_ENTER"), [&](QWidget* prompt) {
      QCOMPARE(field_text(prompt, "DATA_ENTRY_STRING"), QStringLiteral("Enter New ETA:"));
      QCOMPARE(run.helpText(), QStringLiteral("Training Halted..."));
      QCOMPARE(run.run_state().phase, RunPhase::HALTED);
      halted_at = net.setup.iterations_done;
      answer_prompt(prompt, QString());
    });
    // Shared by all entries: the posting step sets it, and the checking step of the same entry
    // reads it before the next entry overwrites it.
    QString before;
    for (const Entry& entry : entries) {
      steps.when([] { return !visible_window(QStringLiteral("DATA_ENTER")); },
                 [&, entry] {
                   // Drops the box of the entry before, so that the texts checked later belong to
                   // this command.
                   boxes.shown.clear();
                   // A failed check in a step returns from its lambda, not from the test, so the
                   // post further down is skipped too.
                   QCOMPARE(run.run_state().phase, RunPhase::HALTED);
                   QCOMPARE(net.setup.iterations_done, halted_at);  // halted means no training
                   before = field_text(window, entry.field);
                   post(window, entry.command);
                 });
      steps.window(QStringLiteral("DATA_ENTER"),
                   [entry](QWidget* prompt) { answer_prompt(prompt, QString::fromLatin1(entry.typed)); });
      // The prompt has returned and the command has acted on the entry.
      steps.when([] { return !visible_window(QStringLiteral("DATA_ENTER")); },
                 [&, entry] {
                   if (entry.refusal) {
                     QCOMPARE(boxes.texts(), std::vector<std::string>{entry.refusal});
                     QCOMPARE(boxes.titles(), std::vector<std::string>{"Error!"});
                     QCOMPARE(field_text(window, entry.field), before);
                   } else {
                     QVERIFY2(boxes.shown.empty(), entry.typed);
                     QCOMPARE(field_text(window, entry.field), QString::fromLatin1(entry.typed));
                   }
                 });
    }
    // A limit a few iterations ahead: resume trains to it and completes.
    steps.when([] { return !visible_window(QStringLiteral("DATA_ENTER")); },
               [&] {
                 // The last entry was refused and left a box behind. Counting starts again from
                 // zero here, as the closing steps wait for the first box and the end of the test
                 // expects two.
                 boxes.shown.clear();
                 post(window, TRAIN_SET_ITERATIONS);
               });
    // If the halt came at iteration 7, the text typed is 10 and resuming trains iterations 8 to
    // 10. The sum is made when the step runs; while the steps are being queued, halted_at is still
    // 0.
    steps.window(QStringLiteral("DATA_ENTER"),
                 [&](QWidget* prompt) { answer_prompt(prompt, QString::number(halted_at + 3)); });
    steps.when([] { return !visible_window(QStringLiteral("DATA_ENTER")); },
               [&] {
                 QCOMPARE(net.setup.iteration_limit, halted_at + 3);
                 QVERIFY(boxes.shown.empty());
                 post(window, TRAIN_RESUME);
               });
    steps.when([&] { return run.completed(); },
               [&] {
                 QCOMPARE(net.setup.iterations_done, halted_at + 3);
                 QCOMPARE(run.helpText(), QStringLiteral("Training Completed..."));
                 boxes.answers.push_back(RESULT_NO);
                 post(window, TRAIN_CLOSE);
               });
    // Answered No: the window stays; Yes closes it.
    steps.when([&] { return boxes.shown.size() == 1; },
               [&] {
                 QCOMPARE(run.run_state().phase, RunPhase::COMPLETED);
                 // After No the network is still in memory. After Yes it must be released, which
                 // is checked once run() has returned.
                 QVERIFY(net.storage.allocated);
                 QCOMPARE(boxes.shown[0].content.title, std::string("Network Not Saved!"));
                 QCOMPARE(boxes.shown[0].content.text, std::string("Exit Without Saving?"));
                 QCOMPARE(boxes.shown[0].content.buttons, std::uint16_t(BUTTON_YES | BUTTON_NO));
                 QCOMPARE(boxes.shown[0].content.icon, BoxIcon::QUESTION);
                 boxes.answers.push_back(RESULT_YES);
                 post(window, TRAIN_CLOSE);
               });
    run.run();
    // Checks inside a step that was not reached were not made, so this has to hold before the rest
    // means anything.
    QVERIFY2(steps.finished(), "a step never came");
    QCOMPARE(boxes.shown.size(), std::size_t{2});
    QVERIFY(!net.storage.allocated);
    QCOMPARE(net.setup.stop_request, STOP_WINDOW_CLOSED);
    // The accepted values are in the record.
    QCOMPARE(net.setup.eta_max, 0.9f);
    QCOMPARE(net.setup.eta_min, 1.0f);
    // Entered as "0.25xyz": the number at the front is stored, though the field shows the whole
    // text.
    QCOMPARE(net.setup.alpha, 0.25f);
    QCOMPARE(net.setup.fast_prop_coefficient, 5.0f);
    QCOMPARE(net.setup.save_rate, 250);
    QCOMPARE(net.setup.report_rate, std::int16_t{25});
    // The error history holds one record per completed iteration.
    QCOMPARE(static_cast<std::int32_t>(read_error_history(net.setup).size()), halted_at + 3);
  }

  // Both commands are posted in one step, so the browse is already waiting in the queue when the
  // close is handled. That no _tmpout.dat exists and that the close question is the single box
  // show that the browse was not acted on.
  void closingWhileTrainingEndsTheRunAtOnce() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(100000));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    Steps steps;
    steps.when([&] { return net.setup.iterations_done > 10; },
               [&] {
                 boxes.answers.push_back(RESULT_YES);
                 post(run.widget(), TRAIN_CLOSE);
                 post(run.widget(), TRAIN_BROWSE_WEIGHTS);  // queued behind the close: ignored
               });
    run.run();
    QVERIFY(steps.finished());
    // The window was closed far short of the 100000 iterations, and such an end must not count as
    // completion.
    QVERIFY(!run.completed());
    QVERIFY(!net.storage.allocated);
    QVERIFY(!visible_window(QStringLiteral("TRAIN_RUN")));
    QVERIFY(!exists("_tmpout.dat"));
    QCOMPARE(boxes.titles(), std::vector<std::string>{"Network Not Saved!"});
  }

  // Follows learn_start through two toggles while the count stands still. With at least 150
  // iterations done and a start of 100, the first toggle moves the start to 100001, one past the
  // 100000 given to prepare(), so the run cannot reach it. The second finds the count below the
  // start and sets it to 1, which the count has already passed.
  void learnRateControlTogglesOffAndOn() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(100000));
    // Low enough that the count is past it when the first toggle comes; the run is halted at 150
    // or later.
    net.setup.learn_start = 100;
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    Steps steps;
    steps.when([&] { return net.setup.iterations_done >= 150; },
               [&] {
                 post(window, TRAIN_SET_ETA);  // halt, so that the count stays put
               });
    // The empty entry leaves eta alone but keeps the run halted, which is all this prompt is
    // needed for.
    steps.window(QStringLiteral("DATA_ENTER"), [&](QWidget* prompt) { answer_prompt(prompt, QString()); });
    steps.when([] { return !visible_window(QStringLiteral("DATA_ENTER")); },
               [&] {
                 post(window, TRAIN_LEARN_CONTROL);  // done >= start: off
               });
    // Waits for any change rather than for 100001, so that a wrong value fails the comparison
    // below instead of leaving the step waiting.
    steps.when([&] { return net.setup.learn_start != 100; },
               [&] {
                 QCOMPARE(net.setup.learn_start, 100001);
                 QCOMPARE(field_text(window, "TRAIN_LEARNSTART"), QStringLiteral("100001"));
                 post(window, TRAIN_LEARN_CONTROL);  // done < start: on from the next iteration
               });
    steps.when([&] { return net.setup.learn_start == 1; },
               [&] {
                 QCOMPARE(field_text(window, "TRAIN_LEARNSTART"), QStringLiteral("1"));
                 QCOMPARE(run.run_state().phase, RunPhase::HALTED);  // this command does not resume nor halt
                 boxes.answers.push_back(RESULT_YES);
                 post(window, TRAIN_CLOSE);
               });
    run.run();
    QVERIFY(steps.finished());
  }

  // The run completes its 20 iterations first, so that training no longer changes the weights and
  // a difference must come from the command. Cancel has to leave them as they were; OK has to
  // replace them while the count stays at 20.
  void randomizeAsksFirstAndKeepsTheCount() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(20));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    std::vector<float> before;
    // Copies one layer's weights into a flat list for comparing. The inner loop includes
    // previous_nodes itself, because a node has one weight more than the layer before has nodes: 3
    // nodes after a layer of 2 give 3 x 3 = 9 values.
    auto weights = [&] {
      std::vector<float> all;
      const LAYER_ARRAYS& layer = net.storage.layers[1];
      for (int j = 0; j < layer.nodes; ++j)
        for (int k = 0; k <= layer.previous_nodes; ++k) all.push_back(layer.weights.at(j, k));
      return all;
    };
    Steps steps;
    steps.when([&] { return run.completed(); },
               [&] {
                 before = weights();
                 boxes.answers.push_back(RESULT_CANCEL);
                 post(window, TRAIN_RANDOMIZE);
               });
    // The boxes are not cleared in this test, so the totals 1 and 2 tell which of the two
    // questions has been asked.
    steps.when([&] { return boxes.shown.size() == 1; },
               [&] {
                 QVERIFY(weights() == before);
                 const BoxContent& box = boxes.shown[0].content;
                 QCOMPARE(box.title, std::string("Randomize Weights!"));
                 QCOMPARE(box.text, std::string("WARNING - Network will reset,\r\nall training will be lost!"));
                 QCOMPARE(box.buttons, std::uint16_t(9));
                 QCOMPARE(box.icon, BoxIcon::EXCLAMATION);
                 boxes.answers.push_back(RESULT_OK);
                 post(window, TRAIN_RANDOMIZE);
               });
    steps.when([&] { return boxes.shown.size() == 2; },
               [&] {
                 QVERIFY(weights() != before);
                 QCOMPARE(net.setup.iterations_done, 20);
                 boxes.answers.push_back(RESULT_YES);
                 post(window, TRAIN_CLOSE);
               });
    run.run();
    QVERIFY(steps.finished());
  }

  // Commands checked on a window that is not training.
  void plotsNeedThreeIterationsAndHaltOnlyThen() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(10));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    // Closes a plot that comes up, so that a plot shown too early fails
    // the checks below instead of holding the test in its window.
    PlotCloser plots;
    // run() is not called here, so the count can be set by hand to either side of the threshold.
    // At 2 the command shows its message and leaves the phase alone; at 3 it halts and brings up
    // the plot.
    for (int command : {TRAIN_PLOT_TRAINING_ERROR, TRAIN_PLOT_TEST_ERROR, TRAIN_PLOT_BOTH_ERRORS, TRAIN_PLOT_ETA}) {
      boxes.shown.clear();
      // plots.closed adds up over the four commands, so each pass compares with the count at its
      // own start.
      const int plotted = plots.closed;
      net.setup.iterations_done = 2;
      post(run.widget(), command);
      settle();
      QCOMPARE(boxes.titles(), std::vector<std::string>{"PLOT MESSAGE"});
      QCOMPARE(boxes.texts(), std::vector<std::string>{"Must have more than 2 iterations\r\nfor this plot!"});
      QCOMPARE(run.run_state().phase, RunPhase::TRAINING);
      QCOMPARE(plots.closed, plotted);
      net.setup.iterations_done = 3;
      post(run.widget(), command);
      // The command is posted and the plot has to open and be closed again, so both results are
      // waited for: QTRY_COMPARE keeps handling events until the value matches or its time runs
      // out.
      QTRY_COMPARE(run.run_state().phase, RunPhase::HALTED);
      QTRY_COMPARE(plots.closed, plotted + 1);
      // Lets what is still queued come up, so that a late second message would be counted. The one
      // box expected is the refusal at 2 iterations.
      settle();
      QCOMPARE(boxes.shown.size(), std::size_t{1});
      // Takes back the halt by hand; otherwise the next command would start from HALTED and the
      // check after its refusal would fail.
      run.run_state().phase = RunPhase::TRAINING;
    }
  }

  // With nothing auto-saved yet the command ends at its message. No file window follows and the
  // phase stays TRAINING, so unlike the value prompts it does not halt the run.
  void autoSaveSelectionBeforeAnyAutoSave() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(10));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    post(run.widget(), TRAIN_AUTO_SAVE);
    settle();
    QCOMPARE(boxes.titles(), std::vector<std::string>{"Auto-Save"});
    QCOMPARE(boxes.texts(), std::vector<std::string>{"Nothing saved with Auto-Save yet!"});
    QCOMPARE(run.run_state().phase, RunPhase::TRAINING);
    QVERIFY(!visible_window(QStringLiteral("FILE_WINDOW")));
  }

  // The query is called directly, so no event handling is needed: by the time it returns false,
  // the box has been shown and recorded.
  void theShutdownQueryIsRefused() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(10));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QVERIFY(!run.shutdownQuery());
    QCOMPARE(boxes.titles(), std::vector<std::string>{"Tarn Session Active!"});
    QCOMPARE(boxes.texts(), std::vector<std::string>{"Terminate Tarn prior to exiting Windows!"});
    // Index 0 exists here, because the title check above ends the test unless exactly one box was
    // shown.
    QCOMPARE(boxes.shown[0].content.icon, BoxIcon::EXCLAMATION);
  }

  // Each row gives a text and what it reads as, once as a real and once as an integer. Leading
  // blanks are skipped and reading stops at the first character that does not fit, so "  12abc"
  // gives 12 both ways.
  void numericPrefixes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("real");
    QTest::addColumn<int>("integer");
    // The integer reading stops at the decimal point, which leaves 0.
    QTest::newRow("plain") << "0.5" << 0.5 << 0;
    QTest::newRow("blanks") << "  12abc" << 12.0 << 12;
    // Text with no number at its front reads as 0. That is why numericEntries expects "abc" to be
    // refused for eta, where 0 is out of range, and "none" to be accepted for the fast-prop
    // coefficient.
    QTest::newRow("none") << "x1" << 0.0 << 0;
    // The fraction is cut off, not rounded down: -7.5 gives -7, not -8.
    QTest::newRow("sign") << "-7.5" << -7.5 << -7;
    // Too large for 32 bits: the integer stops at 2147483647, the largest value, instead of
    // wrapping round, while the real keeps the whole number.
    QTest::newRow("big") << "99999999999" << 99999999999.0 << 2147483647;
  }
  void numericPrefixes() {
    QFETCH(QString, typed);
    QFETCH(double, real);
    QFETCH(int, integer);
    QCOMPARE(entered_real(typed), real);
    QCOMPARE(entered_integer(typed), integer);
  }
};

QTEST_MAIN(RunControlsTest)
#include "test_run_controls.moc"
