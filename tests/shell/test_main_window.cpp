// The main window on screen: opening networks, the TRAIN and RECALL load
// sequences up to the hand-over, the exit paths, help and About.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>

#include "core/load_sequence.h"
#include "core/network_file.h"
#include "kit/help_bar.h"
#include "kit/help_texts.h"
#include "kit/message_box_dialog.h"
#include "shell/file_window.h"
#include "shell/main_window.h"
#include "shell/program_run_windows.h"
#include "shell/run_windows.h"
#include "tests/kit/kit_test_support.h"
#include "tests/support/file_text.h"
#include "tests/support/window_items.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Setup and run windows as the tests want them: the setup answers as told,
// the run records what it was handed and may do something on the way.
class FakeRunWindows : public RunWindows {
 public:
  // The answer that both setup calls return; false stands for a setup that was cancelled.
  bool setup_answer = true;
  int setups = 0;
  int runs = 0;
  // Taken while the run is under way, since record() frees the storage before it returns. It stays
  // 0 if no run was started.
  std::int16_t patterns_at_run = 0;
  bool storage_at_run = false;
  // Starts as true, the value that the hand-over test does not want, so a run that never happened
  // cannot pass for one with the main window off the screen.
  bool main_window_visible_at_run = true;
  // Called after the values above are recorded and before the storage is freed, so it acts in the
  // middle of a run with the network still loaded. Left empty, it does nothing.
  std::function<void()> during_run;

  // The comma counts the call first and then gives the answer, so a cancelled setup is counted
  // too: setups becomes 1 while runs stays 0.
  bool trainingSetup(NET_SETUP&) override { return ++setups, setup_answer; }
  // Points the recall at the training files and columns, so that one xor.dat serves both modes.
  // The copies are made even when the answer is false.
  bool recallSetup(NET_SETUP& setup, PATTERN_SET&) override {
    setup.recall_input_file = setup.input_file;
    setup.recall_target_file = setup.target_file;
    setup.recall_input_column = setup.input_column;
    setup.recall_target_column = setup.target_column;
    return ++setups, setup_answer;
  }
  void trainingRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) override {
    record(setup, storage, patterns);
  }
  void recallRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) override {
    record(setup, storage, patterns);
  }

 private:
  // Stands in for both kinds of run. The order matters: first the values are copied out, then
  // during_run acts on a network still in memory, and free_storage comes last because the run is
  // what gives back the storage it was handed.
  void record(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) {
    ++runs;
    patterns_at_run = patterns.pattern_count;
    storage_at_run = storage.allocated;
    QWidget* main = visible_window("MAIN_WINDOW");
    main_window_visible_at_run = main != nullptr;
    // Calling an empty std::function throws, and most tests leave this one unset.
    if (during_run) during_run();
    free_storage(setup, storage);
  }
};

// The program's own run windows, after setups that accept at once: the
// training runs far longer than a test, the recall reads the training data.
class RunWindowsWithoutSetup : public ProgramRunWindows {
 public:
  bool trainingSetup(NET_SETUP& setup) override {
    setup.iteration_limit = 100000000;
    return true;
  }
  bool recallSetup(NET_SETUP& setup, PATTERN_SET&) override {
    setup.recall_input_file = setup.input_file;
    setup.recall_target_file = setup.target_file;
    setup.recall_input_column = setup.input_column;
    setup.recall_target_column = setup.target_column;
    return true;
  }
};

// A network file whose weights are replaced by the word RANDOM, which makes it a new network:
// TRAIN accepts it, RECALL refuses it. It names xor.dat as its data file, so a test that wants the
// patterns to load has to write that file as well.
const char* XOR_NETWORK =
    "TARNV1.0\nXOR 2-3-1\n3\n2 3 1 \n0.0  0.5  0.001  1.0  0.9\n2000\n100 100\n0\nxor.dat\n1\n0 0\n"
    "xor.dat\n3\n0 0\nRANDOM\nFULL\n";
// Four rows of two inputs and their target, for instance "1 1 0" for 1 XOR 1 = 0. The tests expect
// the pattern count 4 from these rows.
const char* XOR_DATA = "0 0 0\n0 1 1\n1 0 1\n1 1 0\n";

// The XOR network with weights in place of "RANDOM": a trained network.
std::string trained_xor_network() {
  std::string trained = XOR_NETWORK;
  // The 7 is the length of "RANDOM" with its line end, so the FULL line after it stays. The
  // weights fit the 2-3-1 layers: three rows of 2 + 1 bias = 3 values for the middle nodes, then
  // one row of 3 + 1 bias = 4 for the output node. If the word were missing from the text,
  // replace() would throw.
  trained.replace(trained.find("RANDOM\n"), 7,
                  "-20000\n0.1 0.2 0.3\n0.1 0.2 0.3\n0.1 0.2 0.3\n0.1 0.2 0.3 0.4\n-20000\n");
  return trained;
}

// The mode "r+b" reads and writes an existing file without emptying it and leaves the line ends as
// they are. It does not create a file: a missing one gives null.
std::FILE* open_for_update(const std::string& path) { return std::fopen(path.c_str(), "r+b"); }

// What a test needs around its main window. Members are destroyed in reverse order, so the work
// directory goes last, after the destructor body has closed the files in it. Tests declare the
// main window after the fixture, so the window goes before the setup it was given.
struct Fixture {
  WorkDirectory work;
  NET_SETUP setup;
  FakeRunWindows runs;
  BoxAnswers boxes;
  UiScript script;

  Fixture() { setup_defaults(setup); }
  // Closes what is still open when the test ends. The pointers are tested first because a rejected
  // or cancelled network leaves network_file null, and fclose must not be given null.
  ~Fixture() {
    if (setup.network_file) std::fclose(setup.network_file);
    if (setup.error_history_file) std::fclose(setup.error_history_file);
  }
  // A network open as at start-up with a path on the command line.
  void openAtStart(const std::string& name, const std::string& content) {
    // Sets the path, the folder and the open file, but reads nothing from the network. It has to
    // be called before the main window is constructed, because the window takes its title and the
    // state of its modes from the setup at that point.
    work.write(name, content);
    setup.network_path = work.file(name);
    setup.network_dir = work.path();
    setup.network_file = open_for_update(setup.network_path);
  }
};

// Searches the children of the window at every depth by object name. The result is null for an
// unknown name, and the callers use it without a test, so the names have to match exactly.
QAction* item(QWidget* window, const char* name) { return window->findChild<QAction*>(name); }

// Not the opposite of modes_disabled(): with one mode on and the other off, both functions return
// false, so a test of either one also notices modes that differ.
bool modes_enabled(QWidget* window) {
  const bool train = item(window, "MENUBAR_TRAIN_MODE")->isEnabled();
  const bool recall = item(window, "MENUBAR_RECALL_MODE")->isEnabled();
  return train && recall;
}
bool modes_disabled(QWidget* window) {
  return !item(window, "MENUBAR_TRAIN_MODE")->isEnabled() && !item(window, "MENUBAR_RECALL_MODE")->isEnabled();
}

// Queues the answer to one appearance of the file window. The name is captured by value because
// the step runs later, inside the main window's run, when the argument is gone.
void choose_file(UiScript& script, const QString& name) {
  script.when("FILE_WINDOW", [name](QWidget* w) {
    w->findChild<QLineEdit*>("NAME_FIELD")->setText(name);
    QTest::mouseClick(w->findChild<QPushButton*>("FILE_OK"), Qt::LeftButton);
  });
}

void cancel_file(UiScript& script) {
  script.when("FILE_WINDOW",
              [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("FILE_CANCEL"), Qt::LeftButton); });
}

// Then: the check on the main window, then the confirmed exit.
void then_exit(UiScript& script, BoxAnswers& boxes, std::function<void(QWidget*)> check) {
  script.when("MAIN_WINDOW", [check, &boxes](QWidget* w) {
    // A check that fails leaves just the check, not this step, so the exit below still takes place
    // and the test ends at once instead of waiting for the limit. Tests with nothing to check pass
    // nullptr.
    if (check) check(w);
    // The yes is queued at the last moment. Queued when the script is written, it would be first
    // in line for an earlier box and be gone by the time the exit question comes.
    boxes.answers.push_back(RESULT_YES);
    item(w, "MENUBAR_EXIT")->trigger();
  });
}

// Runs the main window until it ends, or ends it after a while: a test
// that leaves the window open then fails on the answer. The limit is below
// the scripts' own, so that the test ends here, with its own message.
bool run_main_bounded(MAIN_WINDOW& main, const QString& awaited) {
  WaitLimit limit(WINDOW_WAIT / 2, [&main] { main.setDone(); });
  limit.await(awaited);
  main.run();
  // The window ends in either case; what tells the two apart is whether the limit had to end it.
  return !limit.expired();
}

// Checks two things: that the window ended by itself, and that each queued step had its turn.
// Without the second check, a test would pass although a window it wanted to answer was never
// shown. A failure here returns from this function alone, so the caller goes on to its own checks.
void run_main(MAIN_WINDOW& main, Fixture& f) {
  QVERIFY2(run_main_bounded(main, QStringLiteral("the main window to end")), "the main window never ended");
  QVERIFY2(f.script.finished(), qPrintable("never shown: " + f.script.pending()));
}

}  // namespace

// Qt Test runs each private slot as a test, in the order declared, and takes the rows for a test
// from the slot of the same name with _data added. Tests share no state through the class: each
// builds its own fixture, window and script. The script is written first and played while the main
// window runs, and the results are compared afterwards.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before the tests; if it fails, Qt Test skips them.
  void initTestCase() { QVERIFY(open_build_data_file()); }

  void withoutANetworkTheModesAreOff() {
    Fixture f;
    // The last argument is the memory figure that the About window shows. It is 0 in the tests
    // that do not look at it.
    MAIN_WINDOW main(f.setup, f.runs, 0);
    QCOMPARE(main.title(), QString("TARN"));
    QVERIFY(modes_disabled(main.widget()));
    QVERIFY(main.findObject<QMenuBar>("MENU_BAR"));
  }

  void aNetworkOpenAtStartShowsItsPath() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    MAIN_WINDOW main(f.setup, f.runs, 0);
    QCOMPARE(main.title(), QString::fromStdString("TARN - " + f.work.file("xor.net")));
    QVERIFY(modes_enabled(main.widget()));
  }

  void openingANewFileCreatesADefaultNetwork() {
    Fixture f;
    // The folder exists but the file does not, which is what brings up the question whether to
    // create it.
    std::filesystem::create_directories(f.work.file("nets"));
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.boxes.answers = {RESULT_YES};  // create as new
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_OPEN")->trigger(); });
    // The file window is answered twice: first with the full path, then with the bare name. The
    // network ends up in nets, so the second name is taken relative to the folder that the first
    // one led to.
    choose_file(f.script, QString::fromStdString(f.work.file("nets/fresh.net")));
    choose_file(f.script, "fresh.net");
    then_exit(f.script, f.boxes, [&f](QWidget* w) {
      QCOMPARE(w->windowTitle(), QString::fromStdString("TARN - " + f.work.file("nets/fresh.net")));
      QVERIFY(modes_enabled(w));
    });
    run_main(main, f);
    QCOMPARE(f.boxes.titles(), std::vector<std::string>({"Open Option!", "EXIT TARN"}));
    QCOMPARE(f.setup.network_path, f.work.file("nets/fresh.net"));
    QCOMPARE(f.setup.network_dir, f.work.file("nets"));
    QCOMPARE(f.setup.network_name, std::string("NO NAME"));  // the default content was read
    QVERIFY(f.setup.network_file);
  }

  void aRejectedFileIsClosedAndTheModesStayOff() {
    Fixture f;
    f.work.write("bad.net", "NOT A NETWORK\n");
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_OPEN")->trigger(); });
    choose_file(f.script, "bad.net");
    then_exit(f.script, f.boxes, [](QWidget* w) {
      QCOMPARE(w->windowTitle(), QString("TARN"));
      QVERIFY(modes_disabled(w));
    });
    run_main(main, f);
    // Looks at the first box, because the exit question that ends the script comes after it.
    QCOMPARE(f.boxes.titles().front(), std::string("Invalid Input File!"));
    QCOMPARE(f.boxes.texts().front(), std::string("Not a TARN Network Definition File!"));
    QVERIFY(f.boxes.shown.front().content.icon == BoxIcon::EXCLAMATION);
    QVERIFY(!f.setup.network_file);
  }

  void cancellingTheFileWindowClosesTheOpenNetwork() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    // Set to 1 so that the 0 found at the end shows that closing the network cleared it.
    f.setup.connections_edited = 1;
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_OPEN")->trigger(); });
    cancel_file(f.script);
    then_exit(f.script, f.boxes, [](QWidget* w) {
      QCOMPARE(w->windowTitle(), QString("TARN"));
      QVERIFY(modes_disabled(w));
    });
    run_main(main, f);
    QVERIFY(!f.setup.network_file);
    QCOMPARE(f.setup.connections_edited, std::int16_t(0));
  }

  // Opening a network in another folder takes the temporary files of the
  // folder left behind with it; a link planted there is left as it is.
  void leavingAFolderRemovesItsTemporaryFiles() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    // An ordinary temporary file in the folder about to be left. This one has to disappear, unlike
    // the link made below.
    f.work.write("_tmp.cnc", "-30000\r\n1\r\n1 0 0\r\n-30000\r\n");
    f.work.write("victim.txt", "keep me");
    std::filesystem::create_symlink(f.work.file("victim.txt"), f.work.file("_tmpout.dat"));
    f.work.write("nets/other.net", XOR_NETWORK);
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_OPEN")->trigger(); });
    choose_file(f.script, QString::fromStdString(f.work.file("nets/other.net")));
    choose_file(f.script, "other.net");
    then_exit(f.script, f.boxes, [](QWidget* w) { QVERIFY(modes_enabled(w)); });
    run_main(main, f);
    QCOMPARE(f.setup.network_dir, f.work.file("nets"));
    QVERIFY(!std::filesystem::exists(f.work.file("_tmp.cnc")));
    // Asks about the link itself, since exists() follows links and would report on victim.txt
    // instead. The next check shows that the file behind the link was not removed through it
    // either.
    QVERIFY(std::filesystem::is_symlink(f.work.file("_tmpout.dat")));
    QVERIFY(std::filesystem::exists(f.work.file("victim.txt")));
  }

  void modesWithoutANetworkAskForOne_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("text");
    QTest::newRow("train") << MAIN_TRAIN << "Please Open a New or Existing\r\nNetwork File First!";
    QTest::newRow("recall") << MAIN_RECALL << "Please Open A Trained\r\nNetwork File First!";
  }
  void modesWithoutANetworkAskForOne() {
    QFETCH(int, command);
    QFETCH(QString, text);
    Fixture f;
    MAIN_WINDOW main(f.setup, f.runs, 0);
    // The menu items are off without a network, so the command is posted to the window directly
    // and the window has to refuse it by itself.
    f.script.when("MAIN_WINDOW", [command](QWidget* w) { post(w, command); });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    QCOMPARE(f.boxes.texts().front(), text.toStdString());
    QCOMPARE(f.boxes.titles().front(), std::string("Error!"));
    QCOMPARE(f.runs.setups, 0);
  }

  // The RECALL item is on here, as it is for every network that opens; the refusal comes when it
  // is chosen, because the weights are still RANDOM, and before a setup window is asked for.
  void recallRefusesANewNetwork() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_RECALL_MODE")->trigger(); });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    QCOMPARE(f.boxes.texts().front(), std::string("New Networks Cannot Be Used in Recall Mode!"));
    QCOMPARE(f.runs.setups, 0);
  }

  void aHeaderRejectedAtTrainClosesTheFile() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [&f](QWidget* w) {
      // Written after the window has taken up a valid network, so the rejection can only come from
      // a check made at TRAIN.
      f.work.write("xor.net", "SPOILED\n");  // changed behind the program's back
      item(w, "MENUBAR_TRAIN_MODE")->trigger();
    });
    then_exit(f.script, f.boxes, [](QWidget* w) {
      QCOMPARE(w->windowTitle(), QString("TARN"));
      QVERIFY(modes_enabled(w));  // left as they were
    });
    run_main(main, f);
    QCOMPARE(f.boxes.titles().front(), std::string("Invalid Input File!"));
    QVERIFY(!f.setup.network_file);
    QCOMPARE(f.runs.setups, 0);
  }

  void cancelledSetupLoadsNothing() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    // With the data in place, the missing run comes from the cancelled setup and not from a failed
    // load.
    f.work.write("xor.dat", XOR_DATA);
    f.runs.setup_answer = false;
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_TRAIN_MODE")->trigger(); });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    QCOMPARE(f.runs.setups, 1);
    QCOMPARE(f.runs.runs, 0);
    QCOMPARE(f.boxes.titles(), std::vector<std::string>({"EXIT TARN"}));
  }

  void trainLoadsEverythingAndHandsOver() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    f.work.write("xor.dat", XOR_DATA);
    MAIN_WINDOW main(f.setup, f.runs, 0);
    // Both variables live outside the steps because the script runs them within run_main(), and
    // they are captured by reference.
    int redraws_before = 0;
    QString bar_after;
    f.script.when("MAIN_WINDOW", [&](QWidget* w) {
      // The count is taken just before the command, so that the difference covers the load and
      // leaves out the drawing done when the window came up.
      redraws_before = HELP_BAR::of(w)->redrawCount();
      f.setup.network_path = f.work.file("xor.net");
      item(w, "MENUBAR_TRAIN_MODE")->trigger();
    });
    then_exit(f.script, f.boxes, [&](QWidget* w) {
      bar_after = HELP_BAR::of(w)->text();
      QVERIFY(HELP_BAR::of(w)->redrawCount() - redraws_before >= 5);  // one text per step
      QCOMPARE(w->windowTitle(), QString::fromStdString("TARN - " + f.work.file("xor.net")));
    });
    run_main(main, f);
    QCOMPARE(f.runs.runs, 1);
    QCOMPARE(f.runs.patterns_at_run, std::int16_t(4));
    QVERIFY(f.runs.storage_at_run);
    QVERIFY(!f.runs.main_window_visible_at_run);  // off the screen during the run
    QCOMPARE(bar_after, product_banner());
    // The exit question alone: a load that succeeds shows no box of its own.
    QCOMPARE(f.boxes.titles(), std::vector<std::string>({"EXIT TARN"}));
  }

  void unreadablePatternsStartNoRun() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    // The x is in the target column of the second row, behind two valid inputs. The cases of the
    // next test spoil an input column instead.
    f.work.write("xor.dat", "0 0 0\n0 1 x\n1 0 1\n1 1 0\n");
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_TRAIN_MODE")->trigger(); });
    then_exit(f.script, f.boxes, [](QWidget* w) { QCOMPARE(HELP_BAR::of(w)->text(), product_banner()); });
    run_main(main, f);
    QCOMPARE(f.runs.runs, 0);
    const std::vector<std::string> texts = f.boxes.texts();
    // Searches the texts of all boxes, so the test does not depend on how many others come before
    // this one.
    QVERIFY(std::find(texts.begin(), texts.end(), "Error Reading Input Training data.\r\nCheck file format!") !=
            texts.end());
  }

  // The boxes of a failed load, in order, each shown while the help bar
  // still names the step that failed, then the window is back at its banner.
  void failedLoadsShowEveryBoxUnderTheFailedStep() {
    const std::string determine = STATUS_DETERMINE_STORAGE;
    const std::string reading = STATUS_READING_PATTERNS;
    // One failing load and the boxes expected from it. The exit question is left out of the list,
    // because it is taken off before the comparison.
    struct Case {
      const char* name;
      const char* menu_item;
      const char* data;                                        // nullptr: no data file
      std::vector<std::pair<std::string, std::string>> boxes;  // text, help bar
    } cases[] = {
        {"train without data",
         "MENUBAR_TRAIN_MODE",
         nullptr,
         {{"Invalid Input Node Training File", determine},
          {"Bad Input Pattern File", determine},
          {TRAINING_SETUP_INVALID, determine}}},
        {"recall without data",
         "MENUBAR_RECALL_MODE",
         nullptr,
         {{"Invalid Input Node Training File", determine},
          {"Bad Input Pattern File", determine},
          {RECALL_SETUP_INVALID, determine}}},
        {"an input that is no number",
         "MENUBAR_TRAIN_MODE",
         "0 0 0\n0 x 1\n1 0 1\n1 1 0\n",
         {{"Input node file not valid - Correct and Retry", reading}, {PATTERNS_UNREADABLE, reading}}},
        {"an input beyond 1",
         "MENUBAR_TRAIN_MODE",
         "0 0 0\n2 1 1\n1 0 1\n1 1 0\n",
         {{"Input Value = 2.000000", reading},
          {"Inputs must be normalized between 0. and 1. - Correct and Retry", reading},
          {PATTERNS_UNREADABLE, reading}}},
    };
    for (const Case& c : cases) {
      Fixture f;
      const bool recall = std::string(c.menu_item) == "MENUBAR_RECALL_MODE";
      // RECALL needs trained weights; with RANDOM it would be refused before the load reached the
      // missing data file.
      f.openAtStart("xor.net", recall ? trained_xor_network() : XOR_NETWORK);
      if (c.data) f.work.write("xor.dat", c.data);
      MAIN_WINDOW main(f.setup, f.runs, 0);
      std::vector<std::pair<std::string, std::string>> seen;
      std::vector<std::string> titles;
      // Runs while the box is up, so it can pair the text with what the help bar says at that
      // moment. Read after the load, the bar would show the banner again and the failed step would
      // be lost.
      set_box_test_hook([&](MessageBoxDialog& box) {
        seen.emplace_back(box.content().text, HELP_BAR::of(main.widget())->text().toStdString());
        titles.push_back(box.content().title);
        return box.content().buttons & BUTTON_YES ? RESULT_YES : RESULT_OK;  // yes to the exit
      });
      const char* menu_item = c.menu_item;
      f.script.when("MAIN_WINDOW", [menu_item](QWidget* w) { item(w, menu_item)->trigger(); });
      then_exit(f.script, f.boxes, [](QWidget* w) { QCOMPARE(HELP_BAR::of(w)->text(), product_banner()); });
      run_main(main, f);
      QVERIFY2(f.runs.runs == 0, c.name);
      // The exit question has to be last. The check also guards the two pop_back() calls below,
      // which must not be made on an empty vector; after them only the boxes of the load remain.
      QVERIFY2(!seen.empty() && titles.back() == "EXIT TARN", c.name);
      seen.pop_back();
      titles.pop_back();
      QVERIFY2(seen == c.boxes, c.name);
      // Expects one "Error!" for each expected box, so "train without data" needs three of them.
      QVERIFY2(titles == std::vector<std::string>(c.boxes.size(), "Error!"), c.name);
    }
  }

  void missingPatternFileIsAnInvalidSetup() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);  // xor.dat is not there
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_TRAIN_MODE")->trigger(); });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    QCOMPARE(f.runs.runs, 0);
    const std::vector<std::string> texts = f.boxes.texts();
    QVERIFY(std::find(texts.begin(), texts.end(), "Training Setup was Invalid -\r\nCorrect and Try Again!") !=
            texts.end());
  }

  void exitNeedsYes() {
    Fixture f;
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [&f](QWidget* w) {
      // The no answers the menu item and the closed box answers the close of the frame, in that
      // order. Neither ends the program, so the window comes round once more for the yes of
      // then_exit(), which makes three questions in all.
      f.boxes.answers = {RESULT_NO, RESULT_CLOSED};
      item(w, "MENUBAR_EXIT")->trigger();
      w->close();  // closing from the frame asks as well
    });
    then_exit(f.script, f.boxes, [](QWidget* w) { QVERIFY(w->isVisible()); });
    run_main(main, f);
    QCOMPARE(f.boxes.titles(), std::vector<std::string>({"EXIT TARN", "EXIT TARN", "EXIT TARN"}));
    QCOMPARE(f.boxes.texts().front(), std::string("Exit this TARN Session?"));
    QVERIFY(f.boxes.shown.front().content.icon == BoxIcon::QUESTION);
  }

  void leavingFromARunWindowEndsTheProgramOnYes() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    f.work.write("xor.dat", XOR_DATA);
    f.runs.during_run = [&f] {
      // Queued before the request, because the question comes up during the run, where no script
      // step could supply the answer.
      f.boxes.answers.push_back(RESULT_YES);
      request_program_exit();
      settle();
    };
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_TRAIN_MODE")->trigger(); });
    // No exit step is queued, so the window can end by itself only through the request made during
    // the run. Otherwise the limit ends it and this check fails.
    QVERIFY2(run_main_bounded(main, QStringLiteral("the main window to end")), "the main window never ended");
    QCOMPARE(f.runs.runs, 1);
    QCOMPARE(f.boxes.titles(), std::vector<std::string>({"EXIT TARN"}));
    QVERIFY(!main.widget()->isVisible());
  }

  // Exit TARN in the program's own run windows asks the main window to end
  // the program; it asks for its confirmation and ends.
  void exitTarnInARunWindowEndsTheProgram_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("run_window");
    QTest::addColumn<QStringList>("boxes");
    // Leaving a training run brings up a box about the unsaved network before the exit question;
    // leaving a recall run brings up the exit question alone.
    QTest::newRow("training run") << "MENUBAR_TRAIN_MODE"
                                  << "TRAIN_RUN" << QStringList({"Network Not Saved!", "EXIT TARN"});
    QTest::newRow("recall run") << "MENUBAR_RECALL_MODE"
                                << "RECALL_RUN" << QStringList({"EXIT TARN"});
  }
  void exitTarnInARunWindowEndsTheProgram() {
    QFETCH(QString, mode);
    QFETCH(QString, run_window);
    QFETCH(QStringList, boxes);
    Fixture f;
    // The trained network serves both rows: TRAIN accepts it as well, while RECALL would refuse
    // one with RANDOM.
    f.openAtStart("xor.net", trained_xor_network());
    f.work.write("xor.dat", XOR_DATA);
    RunWindowsWithoutSetup runs;
    MAIN_WINDOW main(f.setup, runs, 0);
    // The temporary made by toLatin1() lives until the end of the full statement, so the pointer
    // is still valid while item() searches for the name.
    f.script.when("MAIN_WINDOW", [mode](QWidget* w) { item(w, mode.toLatin1().constData())->trigger(); });
    bool run_window_shown = false;
    f.script.when(run_window, [&](QWidget* w) {
      run_window_shown = true;
      // Enough for the longer case: the training run uses both answers, the recall run just the
      // first.
      f.boxes.answers = {RESULT_YES, RESULT_YES};
      QAction* exit = menu_item(w, QStringLiteral("File"), QStringLiteral("Exit TARN"));
      QVERIFY(exit);
      exit->trigger();
    });
    const bool ended = run_main_bounded(main, QStringLiteral("the main window to end the program after Exit TARN"));
    // Checked before the end of the program, so that a run window that never came up is not
    // reported as an exit that failed.
    QVERIFY(run_window_shown);
    QVERIFY2(ended, "Exit TARN in the run window did not end the program");
    QStringList titles;
    for (const std::string& title : f.boxes.titles()) titles << QString::fromStdString(title);
    QCOMPARE(titles, boxes);
    QVERIFY(!main.widget()->isVisible());
    QVERIFY(!visible_window(run_window));
  }

  void refusingToLeaveFromARunWindowKeepsTheNetwork() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    f.work.write("xor.dat", XOR_DATA);
    f.runs.during_run = [&f] {
      // Refuses the exit asked for during the run. The main window then has to come back with its
      // network open and its modes on, and then_exit() answers a second question with yes.
      f.boxes.answers.push_back(RESULT_NO);
      request_program_exit();
      settle();
    };
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_TRAIN_MODE")->trigger(); });
    then_exit(f.script, f.boxes, [&f](QWidget* w) {
      QVERIFY(w->isVisible());
      QVERIFY(f.setup.network_file);
      QVERIFY(modes_enabled(w));
    });
    run_main(main, f);
    QCOMPARE(f.boxes.titles(), std::vector<std::string>({"EXIT TARN", "EXIT TARN"}));
  }

  // File, Export Network writes the open trained network as C source and
  // its header, under the name chosen; a network never trained is refused.
  void exportWritesTheTrainedNetworkAsCSource() {
    Fixture f;
    const std::string trained = trained_xor_network();
    f.openAtStart("xor.net", trained);
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) {
      QVERIFY(item(w, "MENUBAR_EXPORT")->isEnabled());
      item(w, "MENUBAR_EXPORT")->trigger();
    });
    f.script.when("FILE_WINDOW", [](QWidget* w) {
      QCOMPARE(w->windowTitle(), QStringLiteral("Export Network"));
      // The name offered is that of the open network, xor.net, with the ending changed to .c. The
      // test accepts it as it stands.
      QCOMPARE(w->findChild<QLineEdit*>("NAME_FIELD")->text(), QStringLiteral("xor.c"));
      QTest::mouseClick(w->findChild<QPushButton*>("FILE_OK"), Qt::LeftButton);
    });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    QCOMPARE(f.boxes.titles(), std::vector<std::string>{"EXIT TARN"});
    const std::string source = tarn::testing::file_text(f.work.file("xor.c"));
    QVERIFY(source.find("int tarn_recall(const float *inputs, float *outputs) {") != std::string::npos);
    // The file says 0.4, and the nearest float is about 0.40000000596. Nine significant digits
    // write it as 0.400000006, which is enough to read the same float back.
    QVERIFY(source.find("0.400000006f") != std::string::npos);  // the last bias weight, exactly
    QVERIFY(tarn::testing::file_text(f.work.file("xor.h")).find("#define tarn_recall_INPUTS 2") != std::string::npos);
  }

  // A name ending in ".onnx" gives an ONNX model (in a build that has the
  // ONNX libraries; other builds say that they have none).
  void exportByTheExtensionOfTheName() {
    Fixture f;
    const std::string trained = trained_xor_network();
    f.openAtStart("xor.net", trained);
    MAIN_WINDOW main(f.setup, f.runs, 0);
    // Queues two exports in a row, each with its own pair of steps: one that chooses the menu item
    // and one that answers the file window. The exit step has to be queued after the loop.
    for (const char* name : {"xor.onnx", "xor.txt"}) {
      f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_EXPORT")->trigger(); });
      choose_file(f.script, QString::fromLatin1(name));
    }
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    const std::vector<std::string> texts = f.boxes.texts();
    QVERIFY(std::find(texts.begin(), texts.end(), "Export File Name Must End in .c or .onnx!") != texts.end());
    // Decided by the result and not by a build setting: either the model file is there, or a box
    // must have said that this build cannot write it.
    const bool has_onnx = std::filesystem::exists(f.work.file("xor.onnx"));
    QVERIFY(has_onnx || std::find(texts.begin(), texts.end(),
                                  "Network Not Exported!\r\nThis build of tarn has no ONNX export") != texts.end());
    if (has_onnx) QVERIFY(tarn::testing::file_text(f.work.file("xor.onnx")).find("outputs") != std::string::npos);
    // A refused name must not leave a file behind.
    QVERIFY(!std::filesystem::exists(f.work.file("xor.txt")));
  }

  void recallHandsOverATrainedNetwork() {
    Fixture f;
    const std::string trained = trained_xor_network();
    f.openAtStart("xor.net", trained);
    f.work.write("xor.dat", XOR_DATA);
    MAIN_WINDOW main(f.setup, f.runs, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_RECALL_MODE")->trigger(); });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    QCOMPARE(f.runs.runs, 1);
    // The fake setup does not touch the limit, so the 1 comes from the program itself: a recall
    // goes through the patterns once.
    QCOMPARE(f.setup.iteration_limit, std::int32_t(1));
    QCOMPARE(f.runs.patterns_at_run, std::int16_t(4));
  }

  void pendingWindowsSayTheyAreNotThereYet() {
    Fixture f;
    f.openAtStart("xor.net", XOR_NETWORK);
    PendingRunWindows pending;
    MAIN_WINDOW main(f.setup, pending, 0);
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_TRAIN_MODE")->trigger(); });
    then_exit(f.script, f.boxes, [](QWidget* w) { QVERIFY(w->isVisible()); });
    run_main(main, f);
    QCOMPARE(f.boxes.texts().front(), std::string("The training setup window is not available yet."));
  }

  void aboutShowsTheMemoryAtStart() {
    Fixture f;
    MAIN_WINDOW main(f.setup, f.runs, 123456789);
    QString memory;
    f.script.when("MAIN_WINDOW", [](QWidget* w) { item(w, "MENUBAR_ABOUT")->trigger(); });
    f.script.when("ABOUT_WINDOW", [&memory](QWidget* w) {
      // Read before the click on OK, which closes the window that owns the label.
      memory = w->findChild<QLabel*>("ABOUT_MEM")->text();
      QTest::mouseClick(w->findChild<QPushButton*>("ABOUT_OK"), Qt::LeftButton);
    });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    QCOMPARE(memory, QString("123456789 Bytes"));
  }

  void helpItemsShowTheirTopics_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("heading");
    QTest::newRow("general") << "MENUBAR_HELP_GENERAL"
                             << "About TARN";
    QTest::newRow("usage") << "MENUBAR_HELP_USAGE"
                           << "Using TARN";
  }
  void helpItemsShowTheirTopics() {
    QFETCH(QString, item);
    QFETCH(QString, heading);
    Fixture f;
    MAIN_WINDOW main(f.setup, f.runs, 0);
    QString shown;
    // The fetched variable is called item and hides the helper function of that name, so the
    // action is looked up directly.
    f.script.when("MAIN_WINDOW", [item](QWidget* w) { w->findChild<QAction*>(item)->trigger(); });
    f.script.when("HELP_WINDOW", [&shown](QWidget* w) {
      shown = w->findChild<QTextBrowser*>("HELP_TEXT")->toPlainText();
      w->close();
    });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    QVERIFY(shown.startsWith(heading));
  }

  void openMenusShowTheirHints() {
    Fixture f;
    MAIN_WINDOW main(f.setup, f.runs, 0);
    QStringList hints;
    f.script.when("MAIN_WINDOW", [&hints](QWidget* w) {
      HELP_BAR* bar = HELP_BAR::of(w);
      // Each menu adds two texts, its hint while open and the banner once hidden, so three menus
      // give six entries. The expected list below follows the order of the names here.
      for (const char* name : {"MENUBAR_MODE", "MENUBAR_HELP", "MENUBAR_FILE"}) {
        auto* menu = w->findChild<QMenu*>(name);
        // popup() returns at once, where exec() would wait for the menu to close, so the step can
        // read the help bar while the menu is open.
        menu->popup(w->mapToGlobal(QPoint(10, 10)));
        settle();
        hints << bar->text();
        menu->hide();
        settle();
        hints << bar->text();
      }
    });
    then_exit(f.script, f.boxes, nullptr);
    run_main(main, f);
    const QString banner = product_banner();
    QCOMPARE(hints, QStringList({"Select TARN TRAIN or RECALL run modes.", banner, "Help with TARN.", banner,
                                 "Select TARN input file or exit.", banner}));
  }
};

// Supplies main() with the application object that the windows need. The include after it brings
// in the generated meta-object code, which is needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
