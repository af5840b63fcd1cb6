// The recall run window on screen: the recall itself, its figures, the
// target-dependent menu items, saving the outputs file, the browse listings,
// the plot commands' checks and the two ways out.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "browse/browse_window.h"
#include "kit/data_enter.h"
#include "kit/help_bar.h"
#include "recall_fixture.h"
#include "shell/file_window.h"
#include "shell/plot_window.h"
#include "shell/program.h"
#include "shell/recall_run.h"
#include "shell/recall_windows.h"
#include "tests/shell/plot_closer.h"
#include "tests/support/file_size_limit.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

namespace fs = std::filesystem;

// The label must exist under this name, since the found pointer is used unchecked; the same holds
// for the action looked up in item_enabled.
QString label_text(QWidget* window, const char* name) { return window->findChild<QLabel*>(name)->text(); }

bool item_enabled(QWidget* window, const char* name) { return window->findChild<QAction*>(name)->isEnabled(); }

// Types a name into the file selection window and confirms it.
UiScript::Action choose_name(const QString& name) {
  // The name is captured by value, so the action can run long after the caller's string is gone.
  return [name](QWidget* window) {
    window->findChild<QLineEdit*>("NAME_FIELD")->setText(name);
    // Posting queues the confirmation, so this step returns before the file window acts on the
    // name.
    post(window, FILE_OK);
  };
}

UiScript::Action cancel_file_window() {
  return [](QWidget* window) { post(window, FILE_CANCEL); };
}

// What one browse listing showed, copied out while its window was up, so that a test can check it
// after the run has ended.
struct Viewed {
  QString title;
  int records = 0;
  int width = 0;
  std::string first_record;
};

// Notes what the browse viewer shows and leaves it.
UiScript::Action view_browse(Viewed& viewed) {
  // Captures the Viewed by reference, so it has to outlive runRecallRun; the tests keep it in
  // their own frame.
  return [&viewed](QWidget* window) {
    auto* browse = static_cast<BROWSE_WINDOW*>(window);
    viewed.title = browse->windowTitle();
    viewed.records = browse->record_count();
    viewed.width = browse->record_length();
    // The listing's file is read before the exit command, because it is gone once the run is over.
    // The cut at the record length gives the first record alone: with a width of 80, the first 80
    // bytes.
    viewed.first_record = read_file(BROWSE_TEMP_FILE).substr(0, static_cast<std::size_t>(viewed.width));
    browse->command(BROWSE_EXIT_COMMAND);
  };
}

}  // namespace

// Each test loads a recall into a fixture, queues script steps by window name and then calls
// runRecallRun, which returns when the recall window has ended. Steps are therefore registered
// before that call, and all checks on what they noted come after it. The steps write into locals
// of the test through reference captures. Results that outlast the window are read from the
// fixture's setup, storage and work directory.
class RecallRunTest : public QObject {
  Q_OBJECT

 private slots:
  // A failed check in initTestCase makes Qt Test skip the test functions, so none of them runs
  // without the data file.
  void initTestCase() { QVERIFY(open_build_data_file()); }

  void recallWithTargetsShowsItsFiguresAndSavesTheOutputs() {
    NetworkFixture f;
    QVERIFY(!f.header_failure);
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    // Taken before the run, as the storage is released by the time the label's figure is compared.
    const std::int32_t memory_used = f.storage.memory_used;
    BoxAnswers boxes;
    UiScript script;
    QString help_text, title;
    QStringList figures;
    bool target_items = false;
    qlonglong memory_left = 0;
    script.when("RECALL_RUN", [&](QWidget* window) {
      title = window->windowTitle();
      // The order of the names is the order of the expected list below: network name, 3 layers, 2
      // input, 2 hidden and 1 output node, 4 patterns, memory used.
      for (const char* name :
           {"RR_NETNAME", "RR_NETLAYERS", "RR_INPNODES", "RR_HIDENODES", "RR_OUTNODES", "RR_NPATTERNS", "RR_MEMUSED"})
        figures << label_text(window, name);
      memory_left = label_text(window, "RR_MEMLEFT").toLongLong();
      target_items = item_enabled(window, "PD_RECALL_PLOTSCATTER") && item_enabled(window, "PD_RECALL_BROWSEERROR");
      help_text = HELP_BAR::of(window)->text();
      post(window, RECALL_SAVE_OUTPUTS);
    });
    QString offered;
    script.when("FILE_WINDOW", [&](QWidget* window) {
      // The offered name has to be read first, since choose_name then overwrites the same field.
      offered = window->findChild<QLineEdit*>("NAME_FIELD")->text();
      choose_name("result.out")(window);
    });
    // A second step for the same window: it comes after the file window's step, so the run is left
    // only once the save has been handled.
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    runRecallRun(f.setup, f.storage, f.patterns);

    // Checked ahead of the values, so that a step that never came is reported by what is still
    // pending and not as a puzzling empty title or figure.
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(title, QString::fromStdString("TARN RECALL RUN - " + f.setup.network_path));
    QCOMPARE(figures, (QStringList{"XOR trained", "3", "2", "2", "1", "4", QString::number(memory_used)}));
    // toLongLong gives 0 for text that is no number, so this check also catches an empty or
    // garbled label.
    QVERIFY(memory_left > 0);
    QVERIFY(target_items);
    QCOMPARE(help_text, QString("Recall Complete"));
    QCOMPARE(offered, QString("net.out"));
    QVERIFY(boxes.shown.empty());
    QVERIFY(!f.storage.allocated);  // released by going back to the main window
    QCOMPARE(f.setup.output_path, f.work.file("result.out"));

    const std::vector<std::string> lines = lines_of(read_file(f.work.file("result.out")));
    // Two inputs and the target of each pattern, in file order.
    const double inputs[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    QCOMPARE(lines.size(), std::size_t{4});
    for (int q = 0; q < 4; ++q) {
      // A line holds pattern number, target and network output. For q = 1 that is 2, then 1, then
      // a value within 2e-6 of the expected output for inputs 0 and 1.
      const std::vector<double> values = numbers_of(lines[q]);
      QCOMPARE(values.size(), std::size_t{3});
      QCOMPARE(values[0], q + 1.0);
      QCOMPARE(values[1], inputs[q][2]);
      QVERIFY(std::abs(values[2] - expected_output(inputs[q][0], inputs[q][1])) < 2e-6);
    }
  }

  void recallWithoutTargetsRefusesTheTargetCommands() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "none"));
    BoxAnswers boxes;
    PlotCloser plots;  // a plot that should have been refused fails the checks at once
    UiScript script;
    Viewed outputs;
    std::vector<bool> enabled;
    script.when("RECALL_RUN", [&](QWidget* window) {
      for (const char* name : {"PD_RECALL_PLOTSCATTER", "PD_RECALL_BROWSEERROR", "PD_RECALL_PLOTOUT"})
        enabled.push_back(item_enabled(window, name));
      // The commands go straight to the window, past the disabled menu items, so the command
      // handlers themselves have to refuse. The first two each end in a box; the third then brings
      // up the listing that the next step waits for.
      post(window, RECALL_BROWSE_ERRORS);
      post(window, RECALL_PLOT_SCATTER);
      post(window, RECALL_BROWSE_OUTPUTS);
    });
    script.when("BROWSE_WINDOW", view_browse(outputs));
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_SAVE_OUTPUTS); });
    script.when("FILE_WINDOW", choose_name("plain.out"));
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    runRecallRun(f.setup, f.storage, f.patterns);

    QVERIFY2(script.finished(), qPrintable(script.pending()));
    // Plotting the outputs in sequence stays available, as it can do without targets.
    QCOMPARE(enabled, (std::vector<bool>{false, false, true}));
    QCOMPARE(plots.closed, 0);
    QCOMPARE(boxes.titles(), (std::vector<std::string>{"Not Available!", "Not Available!"}));
    QCOMPARE(boxes.texts(), (std::vector<std::string>{"Option Requires Targets!", "Option Requires Targets!"}));
    QCOMPARE(outputs.title, QString("BROWSE - Network Outputs"));
    QCOMPARE(outputs.width, 80);
    QCOMPARE(outputs.records, 5);  // title and one record per pattern
    QVERIFY(outputs.first_record.starts_with("PATTERN #= Output Node #-> Net Prediction..."));
    QVERIFY(!fs::exists(f.work.file(BROWSE_TEMP_FILE)));

    // Pattern number and output only.
    const std::vector<std::string> lines = lines_of(read_file(f.work.file("plain.out")));
    QCOMPARE(lines.size(), std::size_t{4});
    // With targets the same file has three numbers a line; here the target column is left out and
    // not filled with a placeholder.
    for (const std::string& line : lines) QCOMPARE(numbers_of(line).size(), std::size_t{2});
    // lines[1] is the second pattern, inputs 0 and 1, and index 1 on it is the output, right after
    // the pattern number.
    QVERIFY(std::abs(numbers_of(lines[1])[1] - expected_output(0, 1)) < 2e-6);
  }

  void browseListingsWithTargetsAreTitledAndDeletedAfterwards() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    BoxAnswers boxes;
    UiScript script;
    Viewed outputs, errors;
    // Each listing is opened in a step of its own, so the first is left before the second command
    // is given.
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_BROWSE_OUTPUTS); });
    script.when("BROWSE_WINDOW", view_browse(outputs));
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_BROWSE_ERRORS); });
    script.when("BROWSE_WINDOW", view_browse(errors));
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_PLOT_SCATTER); });
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    PlotCloser plots;
    runRecallRun(f.setup, f.storage, f.patterns);
    QCOMPARE(plots.closed, 1);  // with targets the scatter plot comes up

    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QVERIFY(boxes.shown.empty());
    QCOMPARE(outputs.title, QString("BROWSE - Targets/Net Outputs"));
    QVERIFY(outputs.first_record.starts_with("PATTERN #= Output Node #-> Target, Net Prediction..."));
    QCOMPARE(errors.title, QString("BROWSE - Target/Net Output Error Information"));
    // The error listing has shorter records than the outputs listing, 50 against 80, so
    // view_browse takes the width from the window and doesn't assume one.
    QCOMPARE(errors.width, 50);
    QVERIFY(errors.first_record.starts_with("RECALL DATA:"));
    QVERIFY(!fs::exists(f.work.file(BROWSE_TEMP_FILE)));
  }

  void aBrowseFileThatCannotBeCreatedIsReported() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    // Opening a directory for writing fails with EISDIR, which is the reason expected in the boxes
    // below.
    fs::create_directory(f.work.file(BROWSE_TEMP_FILE));  // in the way of the listing
    BoxAnswers boxes;
    UiScript script;
    bool browsed = false;
    script.when("RECALL_RUN", [](QWidget* window) {
      // All three can be queued in one step because neither browse command should bring up a
      // window; each ends in its error box and the next command follows.
      post(window, RECALL_BROWSE_OUTPUTS);
      post(window, RECALL_BROWSE_ERRORS);
      post(window, RECALL_MAIN_WINDOW);
    });
    // Kept apart from the main script because its step is expected never to run: in the main
    // script it would leave finished() false.
    UiScript watcher;  // closes a listing should one come up
    watcher.when("BROWSE_WINDOW", [&](QWidget* window) {
      browsed = true;
      static_cast<BROWSE_WINDOW*>(window)->command(BROWSE_EXIT_COMMAND);
    });
    runRecallRun(f.setup, f.storage, f.patterns);
    QVERIFY(script.finished());
    QVERIFY(!browsed);
    QCOMPARE(boxes.titles(), (std::vector<std::string>{"Error!", "Error!"}));
    // The system's reason in the user's language.
    const std::string reason =
        "Error Creating Browse File!\r\nCannot create " + std::string(BROWSE_TEMP_FILE) + ": " + std::strerror(EISDIR);
    QCOMPARE(boxes.texts(), (std::vector<std::string>{reason, reason}));
  }

  void anOutputNameThatCannotBeWrittenOffersTheFileSelectionAgain() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    fs::create_directory(f.work.file("taken.out"));
    f.work.write("taken.out/inside", "keep");  // a directory that nothing replaces
    f.work.write("old.out", "previous outputs\r\n");
    BoxAnswers boxes;
    UiScript script;
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_SAVE_OUTPUTS); });
    script.when("FILE_WINDOW", choose_name("taken.out"));
    // This second step for the file window is the proof that the selection is offered again;
    // without it the script would stay unfinished.
    script.when("FILE_WINDOW", cancel_file_window());
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    runRecallRun(f.setup, f.storage, f.patterns);

    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(boxes.titles(), (std::vector<std::string>{"Error!"}));
    QCOMPARE(boxes.texts(), (std::vector<std::string>{"Invalid Output/Target File Name!"}));
    QVERIFY(fs::is_directory(f.work.file("taken.out")));
    // A refused name must leave the other files in the directory as they were.
    QCOMPARE(read_file(f.work.file("old.out")), std::string("previous outputs\r\n"));
    QCOMPARE(current_directory(), f.work.path());  // back in the network directory
  }

  // A write that fails on the way (the file-size limit standing in for a
  // full disk) gives the system's reason after the refusal, keeps the old
  // file and the run's outputs name, and offers the selection again.
  void aFailedOutputsWriteNamesItsReason() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    f.work.write("old.out", "previous outputs\r\n");
    // Remembered before the run to show that only a successful save changes the outputs name, as
    // the first test sees it do.
    const std::string output_path = f.setup.output_path;
    BoxAnswers boxes;
    // Optional, so that the limit can begin in one step and end in another.
    std::optional<FileSizeLimit> full_disk;
    UiScript script;
    script.when("RECALL_RUN", [&](QWidget* window) {
      // Set just before the save, so that loading the recall is not affected; four lines of
      // outputs cannot fit within a limit of 4.
      full_disk.emplace(4);
      post(window, RECALL_SAVE_OUTPUTS);
    });
    script.when("FILE_WINDOW", choose_name("old.out"));
    script.when("FILE_WINDOW", [&](QWidget* window) {
      // Lifted as soon as the selection is back, so that the rest of the run and the checks work
      // without it.
      full_disk.reset();
      post(window, FILE_CANCEL);
    });
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    runRecallRun(f.setup, f.storage, f.patterns);

    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(boxes.titles(), (std::vector<std::string>{"Error!"}));
    // front() needs an entry, which the comparison of the titles has just ensured, as a failed
    // QCOMPARE leaves the function.
    const std::string shown = boxes.texts().front();
    // rfind with position 0 matches at the start only, so this is a prefix test; the file named
    // after "Cannot write" is left open.
    QVERIFY2(shown.rfind("Invalid Output/Target File Name!\r\nCannot write ", 0) == 0, shown.c_str());
    // EFBIG is the system's error for a file growing past its size limit.
    QVERIFY2(shown.find(std::strerror(EFBIG)) != std::string::npos, shown.c_str());
    QCOMPARE(read_file(f.work.file("old.out")), std::string("previous outputs\r\n"));
    QCOMPARE(f.setup.output_path, output_path);
  }

  void savingReplacesAnOldOutputsFileWhole() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "none"));
    // Far longer than the four lines that replace it, so any remainder of the old content would
    // show up as an x.
    f.work.write("net.out", std::string(5000, 'x'));
    BoxAnswers boxes;
    UiScript script;
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_SAVE_OUTPUTS); });
    script.when("FILE_WINDOW", [](QWidget* window) { post(window, FILE_OK); });  // the name offered
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    runRecallRun(f.setup, f.storage, f.patterns);
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    const std::string text = read_file(f.work.file("net.out"));
    QCOMPARE(lines_of(text).size(), std::size_t{4});
    QVERIFY(text.find('x') == std::string::npos);
    for (const auto& entry : fs::directory_iterator(f.work.path()))  // no staging file left
      QVERIFY2(entry.path().filename().string().rfind(".net.out", 0) != 0, entry.path().c_str());
  }

  void sequencePlotsAskForTheNode() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    BoxAnswers boxes;
    // Outputs (1 node) plot at once; inputs (2 nodes): No, then node 2; No,
    // then an empty answer (no plot); Yes (every node).
    boxes.answers = {RESULT_NO, RESULT_NO, RESULT_YES};
    PlotCloser plots;
    UiScript script;
    // One command per step: a command queued behind a plot would run inside
    // the plot window's loop, which a user cannot do.
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_PLOT_OUTPUTS); });
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_PLOT_INPUTS); });
    script.when("DATA_ENTER", [](QWidget* window) {
      auto* input = window->findChild<QLineEdit*>("DATA_ENTRY_INPUT");
      // Node 2 is the highest valid choice, as the network has two input nodes.
      input->setText("2");
      QTest::keyClick(input, Qt::Key_Return);
    });
    // A step for the recall run window comes only when no plot is in front.
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_PLOT_INPUTS); });
    script.when("DATA_ENTER", [](QWidget* window) { post(window, DATA_ENTER_CANCEL); });
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_PLOT_INPUTS); });
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    runRecallRun(f.setup, f.storage, f.patterns);

    QVERIFY2(script.finished(), qPrintable(script.pending()));
    // Plotting every node in turn asks before each next node.
    QCOMPARE(boxes.titles(),
             (std::vector<std::string>{"Plot Input Values", "Plot Input Values", "Plot Input Values", "Next Plot"}));
    QCOMPARE(boxes.shown[0].content.text, std::string("Plot all input nodes?"));
    QCOMPARE(boxes.shown[0].content.icon, BoxIcon::QUESTION);
    // The cast is there because combining the flags can widen the type, while QCOMPARE wants both
    // sides to have the same one.
    QCOMPARE(boxes.shown[0].content.buttons, std::uint16_t(BUTTON_YES | BUTTON_NO));
    // Counted out: 1 for the outputs, 1 for input node 2, 0 for the cancelled entry and 2 for all
    // input nodes, which makes 4.
    QCOMPARE(plots.closed, 4);  // outputs, input node 2, then both input nodes in turn
  }

  void aSinglePatternCannotBePlotted() {
    NetworkFixture f;
    // One line makes one pattern, one short of the two points a plot needs.
    f.work.write("one.dat", "0 1 1\r\n");
    QVERIFY(f.loadRecall("one.dat", "none"));
    QCOMPARE(f.patterns.pattern_count, std::int16_t{1});
    BoxAnswers boxes;
    PlotCloser plots;
    UiScript script;
    // One command per step, so that a plot shown in error is closed before
    // the next command comes.
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_PLOT_OUTPUTS); });
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_PLOT_INPUTS); });
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    runRecallRun(f.setup, f.storage, f.patterns);
    // The inputs command would normally ask about its two nodes first. That no such question
    // appears shows that the number of patterns is checked before it.
    QCOMPARE(boxes.titles(), (std::vector<std::string>{"Plot Error!", "Plot Error!"}));
    QCOMPARE(boxes.texts(), (std::vector<std::string>{"Need more than 1 point for plotting!",
                                                      "Need more than 1 point for plotting!"}));
    QCOMPARE(plots.closed, 0);
  }

  void leavingTheProgramReleasesTheStorageAndAsksToStop() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    BoxAnswers boxes;
    UiScript script;
    script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_LEAVE_PROGRAM); });
    runRecallRun(f.setup, f.storage, f.patterns);
    QVERIFY(script.finished());
    QVERIFY(!f.storage.allocated);
    // This value tells leaving the program apart from going back to the main window, which ends
    // with STOP_NO_RUN_WINDOW; the storage is released either way.
    QCOMPARE(f.setup.stop_request, STOP_WINDOW_CLOSED);
    QVERIFY(!visible_window("RECALL_RUN"));
  }

  void closingTheWindowGoesBackToTheMainWindow() {
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    UiScript script;
    // Closing the window directly, with no command posted, has to end the run just as
    // RECALL_MAIN_WINDOW does: storage released and no request to leave the program.
    script.when("RECALL_RUN", [](QWidget* window) { window->close(); });
    runRecallRun(f.setup, f.storage, f.patterns);
    QVERIFY(script.finished());
    QVERIFY(!f.storage.allocated);
    QCOMPARE(f.setup.stop_request, STOP_NO_RUN_WINDOW);
  }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(RecallRunTest)
#include "test_recall_run.moc"
