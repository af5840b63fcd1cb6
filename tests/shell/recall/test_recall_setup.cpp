// The recall setup window on screen: what it shows, the OK rules and their
// messages, choosing and cancelling the data files, F2 browsing and F1 help.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>

#include "browse/browse_window.h"
#include "kit/help_window.h"
#include "recall_fixture.h"
#include "shell/file_window.h"
#include "shell/program.h"
#include "shell/recall_setup.h"
#include "shell/recall_windows.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

namespace fs = std::filesystem;

// findChild gives null when no child has this object name and type, and the callers use the result
// unchecked, so the names passed here must match those the window gives its fields.
QLineEdit* line_edit(QWidget* window, const char* name) { return window->findChild<QLineEdit*>(name); }
// Returns a copy of the text, so a step can store it and the test can compare it after the window
// is gone.
QString label_text(QWidget* window, const char* name) { return window->findChild<QLabel*>(name)->text(); }

// Builds a step for a file window. The name is captured by value because the step runs later, when
// the script reaches that window and the argument no longer exists.
UiScript::Action choose_name(const QString& name) {
  return [name](QWidget* window) {
    window->findChild<QLineEdit*>("NAME_FIELD")->setText(name);
    // The field must be filled before the OK is sent, since the OK acts on what the field holds.
    post(window, FILE_OK);
  };
}

}  // namespace

// The tests put values into the setup of a NetworkFixture, queue steps in a UiScript under the
// names of the windows they expect, and then call runRecallSetup, which returns when the window is
// done. Steps must be queued before that call. script.finished() is checked afterwards because a
// step that never ran would leave its results at their starting values. Values on screen are
// copied out inside the steps, while the window still exists.
class RecallSetupTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the tests and runs none of them if the check fails.
  void initTestCase() { QVERIFY(open_build_data_file()); }

  // The window is built but never run: the title, labels and columns must already be filled in by
  // construction.
  void showsTheNetworkAndTheRecallFiles() {
    NetworkFixture f;
    f.setup.recall_input_file = "in.dat";
    f.setup.recall_input_column = 4;
    f.setup.recall_target_file = "none";
    f.setup.recall_target_column = 7;
    // Set to 1 against a target file of "none", so that the 0 expected at the end shows that
    // building the window corrects the flag.
    f.patterns.targets_present = 1;
    RECALL_SETUP window(f.setup, f.patterns);
    QWidget* w = window.widget();
    QCOMPARE(window.title(), QString::fromStdString("TARN RECALL SETUP - " + f.setup.network_path));
    QCOMPARE(label_text(w, "RSFINPNAME"), QString("in.dat"));
    QCOMPARE(line_edit(w, "RSFINPCOL")->text(), QString("4"));
    QCOMPARE(label_text(w, "RSFTARGNAME"), QString("none"));
    QCOMPARE(line_edit(w, "RSFTARGCOL")->text(), QString("7"));
    QCOMPARE(label_text(w, "RS_NETNAME"), QString("XOR trained"));
    QCOMPARE(label_text(w, "RS_NETLAYERS"), QString("3"));
    QCOMPARE(label_text(w, "RS_INPNODES"), QString("2"));
    QCOMPARE(label_text(w, "RS_OUTNODES"), QString("1"));
    QCOMPARE(label_text(w, "RS_HIDENODES"), QString("2"));
    QCOMPARE(f.patterns.targets_present, std::int16_t{0});
  }

  // A row gives what the window starts from and what OK must do with it. The targets column is the
  // expected targets_present, which depends on whether a target file is named and not on whether
  // OK is accepted.
  void okChecksTheSetup_data() {
    QTest::addColumn<QString>("input_file");
    QTest::addColumn<QString>("input_column");
    QTest::addColumn<QString>("target_file");
    QTest::addColumn<QString>("target_column");
    QTest::addColumn<QString>("message");  // empty: accepted
    QTest::addColumn<int>("targets");
    // Both columns are valid here, so the missing input file is the one reason left to refuse.
    QTest::newRow("no input file") << "none"
                                   << "1"
                                   << "none"
                                   << "1"
                                   << "No Input Node File Specified!" << 0;
    // Columns count from 1, so 0 is refused.
    QTest::newRow("input column 0") << "a.dat"
                                    << "0"
                                    << "none"
                                    << "1"
                                    << "Invalid Start Column for\r\nInput Node File!" << 0;
    // An empty field gets the same message as a 0.
    QTest::newRow("input column blank") << "a.dat"
                                        << ""
                                        << "none"
                                        << "1"
                                        << "Invalid Start Column for\r\nInput Node File!" << 0;
    // The input side is valid, so the checks go on to the target column. The flag is 1 although OK
    // is refused, because b.dat is named.
    QTest::newRow("target column blank") << "a.dat"
                                         << "1"
                                         << "b.dat"
                                         << ""
                                         << "Invalid Start Column for\r\nOutput Node File!" << 1;
    // With "none" as target the blank column is not looked at, and OK is accepted.
    QTest::newRow("no target, column untested") << "a.dat"
                                                << "1"
                                                << "none"
                                                << ""
                                                << "" << 0;
    // Input and targets cannot start at the same column of one file. Both columns are valid by
    // themselves, so this rule alone refuses the setup.
    QTest::newRow("same file, same column") << "a.dat"
                                            << "3"
                                            << "a.dat"
                                            << "3"
                                            << "Start Columns Conflict for\r\nInput and Output Node Files!" << 1;
    // One file may hold both sides when the start columns differ, here 1 and 3.
    QTest::newRow("same file, other column") << "a.dat"
                                             << "1"
                                             << "a.dat"
                                             << "3"
                                             << "" << 1;
    // Names are compared with case, so a.dat and A.dat count as two files and the equal columns do
    // not conflict.
    QTest::newRow("names differ in case") << "a.dat"
                                          << "1"
                                          << "A.dat"
                                          << "1"
                                          << "" << 1;
    QTest::newRow("two files") << "a.dat"
                               << "2"
                               << "b.dat"
                               << "1"
                               << "" << 1;
  }
  void okChecksTheSetup() {
    QFETCH(QString, input_file);
    QFETCH(QString, input_column);
    QFETCH(QString, target_file);
    QFETCH(QString, target_column);
    QFETCH(QString, message);
    QFETCH(int, targets);
    NetworkFixture f;
    // The names go straight into the setup, without the file window, since this test is about the
    // rules behind OK.
    f.setup.recall_input_file = input_file.toStdString();
    f.setup.recall_target_file = target_file.toStdString();
    BoxAnswers boxes;
    UiScript script;
    // The columns are typed into the fields and OK is pressed with the mouse, so the path from the
    // button to the checks is covered too. The cancel is sent in accepted rows as well, and there
    // the result must still be true.
    script.when("RECALL_SETUP", [&](QWidget* window) {
      line_edit(window, "RSFINPCOL")->setText(input_column);
      line_edit(window, "RSFTARGCOL")->setText(target_column);
      QTest::mouseClick(window->findChild<QPushButton*>("RSBOK"), Qt::LeftButton);
      post(window, RECALL_SETUP_CANCEL);  // reached only when OK refused
    });
    const bool accepted = runRecallSetup(f.setup, f.patterns);
    QVERIFY(script.finished());
    // The window returns true exactly in the rows without a message.
    QCOMPARE(accepted, message.isEmpty());
    QCOMPARE(f.patterns.targets_present, std::int16_t(targets));
    if (message.isEmpty()) {
      QVERIFY(boxes.shown.empty());
    } else {
      // Comparing the whole list also fails on a second box: checking must stop at the first rule
      // that is broken.
      QCOMPARE(boxes.titles(), std::vector<std::string>{"Error!"});
      QCOMPARE(boxes.texts(), std::vector<std::string>{message.toStdString()});
      QCOMPARE(boxes.shown[0].content.icon, BoxIcon::EXCLAMATION);
    }
  }

  // Both names are the same file, so the typed columns must differ for OK to pass the conflict
  // rule. With 2 and 5 it does, and the two numbers must arrive in the setup.
  void theColumnsAreReadBackOnOk() {
    NetworkFixture f;
    f.setup.recall_input_file = "a.dat";
    f.setup.recall_target_file = "a.dat";
    UiScript script;
    script.when("RECALL_SETUP", [](QWidget* window) {
      line_edit(window, "RSFINPCOL")->setText("2");
      line_edit(window, "RSFTARGCOL")->setText("5");
      post(window, RECALL_SETUP_OK);
    });
    QVERIFY(runRecallSetup(f.setup, f.patterns));
    QCOMPARE(f.setup.recall_input_column, std::int16_t{2});
    QCOMPARE(f.setup.recall_target_column, std::int16_t{5});
  }

  // The steps follow the user from the setup window to a file window and back, twice: the input
  // file is chosen, then the choice of a target file is cancelled.
  void choosingAndCancellingTheDataFiles() {
    NetworkFixture f;
    f.work.write("data/recall.dat", "1 2 3\r\n");
    // A name is present at the start so that the cancel has something to clear.
    f.setup.recall_target_file = "old_targets.dat";
    UiScript script;
    QString input_shown, target_shown;
    script.when("RECALL_SETUP", [](QWidget* window) { post(window, RECALL_SETUP_INPUT_FILE); });
    script.when("FILE_WINDOW", choose_name("data/recall.dat"));  // into data/, name in the field
    script.when("FILE_WINDOW", [](QWidget* window) { post(window, FILE_OK); });
    // Runs when the setup window is in front again, so the label must already show the chosen
    // file.
    script.when("RECALL_SETUP", [&](QWidget* window) {
      input_shown = label_text(window, "RSFINPNAME");
      post(window, RECALL_SETUP_TARGET_FILE);
    });
    // Cancelling the file window is how the user says that there are no targets: it sets the name
    // to "none" and does not keep the previous one.
    script.when("FILE_WINDOW", [](QWidget* window) { post(window, FILE_CANCEL); });
    script.when("RECALL_SETUP", [&](QWidget* window) {
      target_shown = label_text(window, "RSFTARGNAME");
      post(window, RECALL_SETUP_CANCEL);
    });
    f.patterns.targets_present = 1;
    // The setup window is cancelled, hence false, yet the file choices checked below remain: they
    // are stored when made and not on OK.
    QVERIFY(!runRecallSetup(f.setup, f.patterns));
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(f.setup.recall_input_file, f.work.file("data/recall.dat"));
    QCOMPARE(input_shown, QString::fromStdString(f.work.file("data/recall.dat")));
    QCOMPARE(f.setup.recall_target_file, std::string("none"));  // the old name is forgotten
    QCOMPARE(target_shown, QString("none"));
    QCOMPARE(f.patterns.targets_present, std::int16_t{0});
    QCOMPARE(current_directory(), f.work.path());  // back in the network directory
  }

  // The name has no folder in it, so a single OK in the file window chooses it. The flag must go
  // to 1 although the setup window is then cancelled.
  void choosingATargetFileMeansTargets() {
    NetworkFixture f;
    UiScript script;
    script.when("RECALL_SETUP", [](QWidget* window) { post(window, RECALL_SETUP_TARGET_FILE); });
    script.when("FILE_WINDOW", choose_name("xor.dat"));
    script.when("RECALL_SETUP", [](QWidget* window) { post(window, RECALL_SETUP_CANCEL); });
    runRecallSetup(f.setup, f.patterns);
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(f.setup.recall_target_file, f.work.file("xor.dat"));
    QCOMPARE(f.patterns.targets_present, std::int16_t{1});
  }

  void f2OnAFileButtonBrowsesThatFile() {
    NetworkFixture f;
    // Both files are named, so the title and the record count can tell which of the two was
    // listed.
    f.setup.recall_input_file = f.work.file("xor.dat");
    f.work.write("targets.dat", "0.5\r\n0.25\r\n0.75\r\n");
    f.setup.recall_target_file = f.work.file("targets.dat");
    BoxAnswers boxes;
    UiScript script;
    QString title;
    int records = 0;
    // Starts as true so that the check at the end passes only if the later step ran and found no
    // file.
    bool listing_left = true;
    script.when("RECALL_SETUP", [](QWidget* window) {
      auto* button = window->findChild<QPushButton*>("RSBTARGFILE");
      button->setFocus();
      QTest::keyClick(button, Qt::Key_F2);
    });
    script.when("BROWSE_WINDOW", [&](QWidget* window) {
      // The cast is unchecked and relies on the script handing over the window named
      // BROWSE_WINDOW. Title and count are read before the exit command, which ends the listing.
      auto* browse = static_cast<BROWSE_WINDOW*>(window);
      title = browse->windowTitle();
      records = browse->record_count();
      browse->command(BROWSE_EXIT_COMMAND);
    });
    script.when("RECALL_SETUP", [&](QWidget* window) {
      // Looked at while the setup window is still open: the temporary listing must be gone once
      // the browse window closes, not just when the setup ends.
      listing_left = fs::exists(f.work.file(BROWSE_TEMP_FILE));
      post(window, RECALL_SETUP_CANCEL);
    });
    runRecallSetup(f.setup, f.patterns);
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(title, QString("Browse Target File"));
    QCOMPARE(records, 5);  // two heading records and the three patterns
    QVERIFY(!listing_left);
    QVERIFY(boxes.shown.empty());
  }

  // The counterpart for the input button; the title shows which button the listing was opened for.
  void f2OnTheInputButtonUsesTheInputTitle() {
    NetworkFixture f;
    f.setup.recall_input_file = f.work.file("xor.dat");
    UiScript script;
    QString title;
    script.when("RECALL_SETUP", [](QWidget* window) {
      auto* button = window->findChild<QPushButton*>("RSBINPFILE");
      button->setFocus();
      QTest::keyClick(button, Qt::Key_F2);
    });
    script.when("BROWSE_WINDOW", [&](QWidget* window) {
      title = window->windowTitle();
      static_cast<BROWSE_WINDOW*>(window)->command(BROWSE_EXIT_COMMAND);
    });
    script.when("RECALL_SETUP", [](QWidget* window) { post(window, RECALL_SETUP_CANCEL); });
    runRecallSetup(f.setup, f.patterns);
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(title, QString("Browse Input Node File"));
  }

  // Two presses of F2 in one run must lead to no listing, and just the second may bring up a box.
  void f2ElsewhereOrOnAMissingFileShowsNoListing() {
    NetworkFixture f;
    f.setup.recall_input_file = f.work.file("xor.dat");
    f.setup.recall_target_file = "none";
    BoxAnswers boxes;
    UiScript script;
    bool browsed = false;
    script.when("RECALL_SETUP", [](QWidget* window) {
      QLineEdit* column = line_edit(window, "RSFINPCOL");
      column->setFocus();
      QTest::keyClick(column, Qt::Key_F2);  // a numeric field: nothing
    });
    script.when("RECALL_SETUP", [](QWidget* window) {
      auto* button = window->findChild<QPushButton*>("RSBTARGFILE");
      button->setFocus();
      QTest::keyClick(button, Qt::Key_F2);  // "none" cannot be listed
    });
    script.when("RECALL_SETUP", [](QWidget* window) { post(window, RECALL_SETUP_CANCEL); });
    // A script of its own, because the main one must be finished at the end and this step is
    // expected never to run. Without it an unwanted listing would stay open and hold up the run.
    UiScript watcher;  // closes a listing should one come up
    watcher.when("BROWSE_WINDOW", [&](QWidget* window) {
      browsed = true;
      static_cast<BROWSE_WINDOW*>(window)->command(BROWSE_EXIT_COMMAND);
    });
    runRecallSetup(f.setup, f.patterns);
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QVERIFY(!browsed);
    // One message in all: the numeric field added none.
    QCOMPARE(boxes.texts(), std::vector<std::string>{"Can't open file none"});
  }

  // The two fields belong to different help topics, so a help window that ignored the focus would
  // fail one of the rows.
  void f1ShowsTheHelpOfTheFocusedField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("heading");
    QTest::newRow("start column") << "RSFINPCOL"
                                  << "Recall data files";
    QTest::newRow("ok button") << "RSBOK"
                               << "Recall setup";
  }
  void f1ShowsTheHelpOfTheFocusedField() {
    QFETCH(QString, field);
    QFETCH(QString, heading);
    // Must come before the run, since F1 is pressed inside it.
    install_f1_help();
    NetworkFixture f;
    UiScript script;
    QString shown;
    script.when("RECALL_SETUP", [field](QWidget* window) {
      auto* object = window->findChild<QWidget*>(field);
      object->setFocus();
      QTest::keyClick(object, Qt::Key_F1);
    });
    script.when("HELP_WINDOW", [&](QWidget* window) {
      // The text is copied before the close, as the help window may not outlive it.
      shown = window->findChild<QTextBrowser*>("HELP_TEXT")->toPlainText();
      window->close();
    });
    script.when("RECALL_SETUP", [](QWidget* window) { post(window, RECALL_SETUP_CANCEL); });
    runRecallSetup(f.setup, f.patterns);
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    // Just the start is compared, so the body of the help text can change freely. On failure the
    // first 40 characters are printed.
    QVERIFY2(shown.startsWith(heading), qPrintable(shown.left(40)));
  }
};

// The class is declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(RecallSetupTest)
#include "test_recall_setup.moc"
