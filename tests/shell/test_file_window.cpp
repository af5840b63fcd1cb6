// The file selection window on screen: lists, masks, paths, open modes,
// create-as-new, double selects, Enter and the help texts.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "kit/help_bar.h"
#include "shell/file_window.h"
#include "tests/kit/kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Gives the rows in the order shown, so comparisons check the sorting as well as the contents.
QStringList texts_of(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

QLineEdit* name_field(QWidget* window) { return window->findChild<QLineEdit*>("NAME_FIELD"); }
QListWidget* list(QWidget* window, const char* name) { return window->findChild<QListWidget*>(name); }

// Replaces the whole field and presses the real button, so the text goes through the same handling
// as a user's entry.
void type_and_ok(QWidget* window, const QString& text) {
  name_field(window)->setText(text);
  QTest::mouseClick(window->findChild<QPushButton*>("FILE_OK"), Qt::LeftButton);
}

// The item's rectangle is in viewport coordinates, so the click is sent to the viewport and not to
// the list. A failed QVERIFY2 returns from this helper alone; the step that called it goes on.
void click_item(QListWidget* list, const QString& text) {
  const auto items = list->findItems(text, Qt::MatchExactly);
  QVERIFY2(!items.isEmpty(), qPrintable(text));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
}

// Runs the window with the steps; a window still open afterwards is cancelled.
FileChoice run_window(FILE_WINDOW& window, const std::vector<UiScript::Action>& steps) {
  // The steps share one window name and are taken in the order given. The script has to live until
  // run() returns.
  UiScript script;
  for (const auto& step : steps) script.when("FILE_WINDOW", step);
  // Keeps a failing test from hanging: after 8 seconds the window is cancelled. The widget is the
  // timer's context, so nothing fires if it has been destroyed by then.
  QTimer::singleShot(8000, window.widget(), [&window] { post_command(window.widget(), FILE_CANCEL); });
  return window.run();
}

}  // namespace

// A WorkDirectory comes first in the tests because the window lists the process's current
// directory when it is built, and relative names are resolved there. Contents can be checked on a
// window that was never run; behaviour is driven by steps passed to run_window. The FileChoice
// that comes back holds a path, empty after a cancel, and in the opening modes a file that the
// test must close. Double selects are timed by clock_ and not by real time.
class FileWindowTest : public QObject {
  Q_OBJECT

 private:
  // Hundredths of a second, moved by hand in the steps, so the speed of the machine cannot turn
  // two clicks into a double select.
  std::int64_t clock_ = 0;

 private slots:
  void initTestCase() {
    QVERIFY(open_build_data_file());
    // The DoubleSelect instance is shared by the windows, so setting its clock once here serves
    // the tests that follow. The lambda reads clock_ at the time of the select.
    DoubleSelect::instance().setClock([this] { return clock_; });
  }
  // Qt Test runs this before each test function and data row. The last select is forgotten, since
  // clock_ goes back to the same start and a click from an earlier test could otherwise pair with
  // the first one here.
  void init() {
    DoubleSelect::instance().forget();
    clock_ = 100000;
  }

  void listsTheDirectoryByMask() {
    WorkDirectory work;
    work.write("a.txt", "");
    work.write("b.dat", "");
    work.write("sub/c.txt", "");
    FILE_WINDOW window(FILE_NAME_ONLY, "Choose a text", "*.txt");
    QCOMPARE(window.title(), QString("Choose a text"));
    QCOMPARE(name_field(window.widget())->text(), QString("*.txt"));
    QCOMPARE(window.child<QLabel>("DIRECTORY_FIELD")->text(), QString::fromStdString(work.path()));
    QCOMPARE(texts_of(list(window.widget(), "FILE_LIST")), QStringList({"a.txt"}));
    // Directories ignore the mask, and the parent entry comes first. c.txt lies inside sub and so
    // is not among the files above.
    QCOMPARE(texts_of(list(window.widget(), "DIRECTORY_LIST")), QStringList({"..", "sub"}));
    QCOMPARE(list(window.widget(), "DRIVE_LIST")->count(), 0);
  }

  // "browse.out" is a name and not a mask, so it does not narrow the list, even though no such
  // file exists here.
  void aDefaultNameListsEveryFile() {
    WorkDirectory work;
    work.write("a.txt", "");
    work.write("b.dat", "");
    FILE_WINDOW window(FILE_NAME_ONLY, "Save", "browse.out");
    QCOMPARE(texts_of(list(window.widget(), "FILE_LIST")), QStringList({"a.txt", "b.dat"}));
  }

  void atTheRootThereIsNoParent() {
    WorkDirectory work;
    // Set after the WorkDirectory and before the window, which reads the current directory when it
    // is built.
    std::filesystem::current_path("/");
    FILE_WINDOW window(FILE_NAME_ONLY, "Root", "*.*");
    QVERIFY(!texts_of(list(window.widget(), "DIRECTORY_LIST")).contains(".."));
    QCOMPARE(window.child<QLabel>("DIRECTORY_FIELD")->text(), QString("/"));
  }

  // OK on a text with wildcards is a request for a new list and not a choice: the window stays
  // open, and after the cancel the path is empty.
  void typedMaskRefillsTheList() {
    WorkDirectory work;
    work.write("a.txt", "");
    work.write("b.dat", "");
    FILE_WINDOW window(FILE_NAME_ONLY, "Choose", "*.txt");
    QStringList listed;
    const FileChoice choice = run_window(window, {[&](QWidget* w) {
                                           type_and_ok(w, "*.dat");
                                           settle();
                                           listed = texts_of(list(w, "FILE_LIST"));
                                           post_command(w, FILE_CANCEL);
                                         }});
    QCOMPARE(listed, QStringList({"b.dat"}));
    QCOMPARE(choice.path, std::string());
  }

  // OK on a folder moves into it. The mask goes from *.txt back to *.*, which is why x.dat is
  // listed.
  void directoryPathChangesIntoItAndResetsTheMask() {
    WorkDirectory work;
    work.write("data/x.dat", "");
    FILE_WINDOW window(FILE_NAME_ONLY, "Choose", "*.txt");
    QStringList listed;
    QString name;
    run_window(window, {[&](QWidget* w) {
                 type_and_ok(w, QString::fromStdString(work.file("data")));
                 settle();
                 listed = texts_of(list(w, "FILE_LIST"));
                 name = name_field(w)->text();
                 post_command(w, FILE_CANCEL);
               }});
    // The change of directory outlasts the cancel: it is the current directory of the whole
    // process, not a setting of the window.
    QCOMPARE(current_directory(), work.file("data"));
    QCOMPARE(name, QString("*.*"));
    QCOMPARE(listed, QStringList({"x.dat"}));
  }

  // The first OK splits the path: it moves into nets and leaves my.net in the field. The second
  // OK, on the bare name, chooses and opens the file.
  void pathWithAFileNameNeedsASecondOk() {
    WorkDirectory work;
    work.write("nets/my.net", "TARNV1.0\n");
    FILE_WINDOW window(FILE_OPEN_UPDATE, "Open", "*.net");
    bool open_after_first = true;
    const FileChoice choice = run_window(window, {[&](QWidget* w) {
                                           type_and_ok(w, QString::fromStdString(work.file("nets/my.net")));
                                           settle();
                                           open_after_first = w->isVisible();
                                           QCOMPARE(name_field(w)->text(), QString("my.net"));
                                           QCOMPARE(current_directory(), work.file("nets"));
                                           QTest::mouseClick(w->findChild<QPushButton*>("FILE_OK"), Qt::LeftButton);
                                         }});
    QVERIFY(open_after_first);
    QCOMPARE(choice.path, work.file("nets/my.net"));
    QVERIFY(choice.file);
    // The window hands over the open file, and closing it is up to whoever receives the choice.
    std::fclose(choice.file);
  }

  // Starting in down, the first OK on ../up.dat moves to the parent and leaves the file name in
  // the field. Confirming that text then chooses the file, and the path that comes back has no
  // ".." in it.
  void relativeParentPathWithAFile() {
    WorkDirectory work;
    work.write("up.dat", "");
    std::filesystem::create_directories(work.file("down"));
    std::filesystem::current_path(work.file("down"));
    FILE_WINDOW window(FILE_NAME_ONLY, "Choose", "*.*");
    const FileChoice choice = run_window(window, {[&](QWidget* w) {
                                           type_and_ok(w, "../up.dat");
                                           settle();
                                           type_and_ok(w, name_field(w)->text());
                                         }});
    QCOMPARE(choice.path, work.file("up.dat"));
  }

  void missingNameOffersToCreateIt() {
    WorkDirectory work;
    BoxAnswers boxes;
    // Queued before the run, because the question comes up while OK is being handled.
    boxes.answers = {RESULT_YES};
    FILE_WINDOW window(FILE_OPEN_UPDATE, "Open New or Existing Network File", "*.net");
    const FileChoice choice = run_window(window, {[](QWidget* w) { type_and_ok(w, "new.net"); }});
    QCOMPARE(boxes.titles(), std::vector<std::string>({"Open Option!"}));
    QCOMPARE(boxes.texts(), std::vector<std::string>({"File:   new.net   Not Found!\r\nCreate as New?"}));
    QVERIFY(boxes.shown[0].content.icon == BoxIcon::QUESTION);
    QCOMPARE(boxes.shown[0].content.buttons, std::uint16_t(BUTTON_YES | BUTTON_NO));
    QCOMPARE(choice.path, work.file("new.net"));
    QVERIFY(choice.file);
    QVERIFY(std::fputs("written", choice.file) >= 0);  // open for writing
    std::fclose(choice.file);
    // The file is closed first so that the buffered text reaches the disk. 7 is the length of
    // "written", so nothing else is in the file.
    QCOMPARE(std::filesystem::file_size(work.file("new.net")), std::uintmax_t(7));
  }

  // Closing the question box has to count as a No.
  void refusingToCreateKeepsTheWindowOpen_data() {
    QTest::addColumn<int>("answer");
    QTest::newRow("no") << int(RESULT_NO);
    QTest::newRow("closed") << int(RESULT_CLOSED);
  }
  void refusingToCreateKeepsTheWindowOpen() {
    QFETCH(int, answer);
    WorkDirectory work;
    BoxAnswers boxes;
    boxes.answers = {answer};
    FILE_WINDOW window(FILE_OPEN_UPDATE, "Open", "*.net");
    bool still_open = false;
    const FileChoice choice = run_window(window, {[&](QWidget* w) {
                                           type_and_ok(w, "new.net");
                                           settle();
                                           // Read before the cancel below. Both are checked: the
                                           // widget must still be on screen and the window's run
                                           // must not have ended.
                                           still_open = w->isVisible() && !window.done();
                                           QTest::mouseClick(w->findChild<QPushButton*>("FILE_CANCEL"), Qt::LeftButton);
                                         }});
    QVERIFY(still_open);
    QCOMPARE(choice.path, std::string());
    QVERIFY(!choice.file);
    // The refusal must come before anything is created, so no empty file may be left behind.
    QVERIFY(!std::filesystem::exists(work.file("new.net")));
  }

  // No question is asked for a file that exists, and its first line can still be read, so opening
  // for update does not empty it.
  void existingFileOpensForUpdating() {
    WorkDirectory work;
    work.write("old.net", "TARNV1.0\n");
    BoxAnswers boxes;
    FILE_WINDOW window(FILE_OPEN_UPDATE, "Open", "*.net");
    const FileChoice choice = run_window(window, {[](QWidget* w) { type_and_ok(w, "old.net"); }});
    QVERIFY(boxes.shown.empty());
    QVERIFY(choice.file);
    char line[16] = {};
    QVERIFY(std::fgets(line, sizeof line, choice.file));
    QCOMPARE(std::string(line), std::string("TARNV1.0\n"));
    std::fclose(choice.file);
  }

  // A folder's name must not give an open file. The step sends no cancel, so if OK just moves into
  // the folder, the timer in run_window ends the run.
  void aDirectoryNameGivesNoFile() {
    WorkDirectory work;
    std::filesystem::create_directories(work.file("folder"));
    FILE_WINDOW window(FILE_OPEN_UPDATE, "Open", "*.net");
    const FileChoice choice = run_window(window, {[](QWidget* w) { type_and_ok(w, "folder"); }});
    QVERIFY(!choice.file);
  }

  // In this mode the window neither asks about a missing file nor creates it; opening or writing
  // is left to the caller. The default name is confirmed unchanged.
  void nameOnlyModeReturnsAMissingName() {
    WorkDirectory work;
    BoxAnswers boxes;
    FILE_WINDOW window(FILE_NAME_ONLY, "Save Network As", "trained.net");
    const FileChoice choice =
        run_window(window, {[](QWidget* w) {
                     QTest::keyClick(name_field(w), Qt::Key_Return);  // Enter in the name field confirms
                   }});
    QVERIFY(boxes.shown.empty());
    QCOMPARE(choice.path, work.file("trained.net"));
    QVERIFY(!choice.file);
    QVERIFY(!std::filesystem::exists(work.file("trained.net")));
  }

  // Unlike opening for update, this mode drops what was there: the file goes from 11 bytes to 0
  // although the test writes nothing to it.
  void createModeEmptiesTheFile() {
    WorkDirectory work;
    work.write("out.err", "old content");
    FILE_WINDOW window(FILE_CREATE, "Save", "out.err");
    const FileChoice choice = run_window(window, {[](QWidget* w) { type_and_ok(w, "out.err"); }});
    QVERIFY(choice.file);
    std::fclose(choice.file);
    QCOMPARE(std::filesystem::file_size(work.file("out.err")), std::uintmax_t(0));
  }

  // The clicks fall at 100000 on a.dat, 100060 on b.dat, then 100120 and 100130 on a.dat. Gaps of
  // 60 are too long for a double select, so those clicks copy the name into the field; the last
  // gap of 10 confirms it.
  void fileSelectsCopyOrConfirm() {
    WorkDirectory work;
    work.write("a.dat", "");
    work.write("b.dat", "");
    FILE_WINDOW window(FILE_NAME_ONLY, "Choose", "*.dat");
    QString after_slow_clicks;
    const FileChoice choice = run_window(window, {[&](QWidget* w) {
                                           QListWidget* files = list(w, "FILE_LIST");
                                           click_item(files, "a.dat");
                                           clock_ += 60;  // slower than a double select
                                           click_item(files, "b.dat");
                                           settle();
                                           after_slow_clicks = name_field(w)->text();
                                           clock_ += 60;
                                           click_item(files, "a.dat");
                                           clock_ += 10;
                                           click_item(files, "a.dat");
                                         }});
    QCOMPARE(after_slow_clicks, QString("b.dat"));
    QCOMPARE(choice.path, work.file("a.dat"));
  }

  // A single click must not move anywhere. The second click comes 20 hundredths later and counts
  // as double, while Enter acts at once on the current row.
  void directoryItemsChangeOnDoubleSelectOrEnter() {
    WorkDirectory work;
    work.write("sub/inner/x.txt", "");
    // Starting one level down keeps the whole test, parent entry included, inside the work
    // directory.
    std::filesystem::current_path(work.file("sub"));
    FILE_WINDOW window(FILE_NAME_ONLY, "Choose", "*.*");
    std::string after_single, after_double, after_enter;
    run_window(window, {[&](QWidget* w) {
                 QListWidget* directories = list(w, "DIRECTORY_LIST");
                 click_item(directories, "inner");
                 settle();
                 after_single = current_directory();
                 clock_ += 20;
                 click_item(directories, "inner");
                 settle();
                 after_double = current_directory();
                 // Moving into inner has refilled the list, so the row is set anew before Enter is
                 // pressed.
                 directories->setCurrentRow(0);  // ".."
                 QTest::keyClick(directories, Qt::Key_Return);
                 settle();
                 after_enter = current_directory();
                 post_command(w, FILE_CANCEL);
               }});
    QCOMPARE(after_single, work.file("sub"));
    QCOMPARE(after_double, work.file("sub/inner"));
    QCOMPARE(after_enter, work.file("sub"));
  }

  void focusShowsTheFileWindowHints() {
    WorkDirectory work;
    work.write("a.dat", "");
    FILE_WINDOW window(FILE_NAME_ONLY, "Choose", "*.*");
    QStringList hints;
    QString initial;
    run_window(window, {[&](QWidget* w) {
                 HELP_BAR* bar = HELP_BAR::of(w);
                 initial = bar->text();
                 // The order matches the expected list below. The name field comes last, so the
                 // focus has been elsewhere and setting it is a real change.
                 for (const char* name : {"FILE_LIST", "DIRECTORY_LIST", "FILE_OK", "FILE_CANCEL", "NAME_FIELD"}) {
                   w->findChild<QWidget*>(name)->setFocus();
                   settle();
                   hints << bar->text();
                 }
                 post_command(w, FILE_CANCEL);
               }});
    QCOMPARE(hints, QStringList({"Select a file.", "Select a new directory.", "Select OK to use selected file name.",
                                 "Select CANCEL to abort file operation.",
                                 "Type in a filename or file mask (e.g. *.dat, *.* etc.)."}));
    // Either text is accepted, since it depends on whether the name field already had the focus
    // when the step ran.
    QVERIFY(initial == "File Selection default HelpBar text" ||
            initial == "Type in a filename or file mask (e.g. *.dat, *.* etc.).");
  }

  // A cancel queued behind the confirm (a quick second click, or the frame
  // closed at once) comes after the window is done: the confirmed choice,
  // and the file it opened, stay.
  void aCancelQueuedBehindTheConfirmChangesNothing_data() {
    // The two rows reach the window in different ways, by a command and by a close of the frame,
    // and both must be ignored once the choice is made.
    QTest::addColumn<bool>("from_frame");
    QTest::newRow("cancel button") << false;
    QTest::newRow("frame closed") << true;
  }
  void aCancelQueuedBehindTheConfirmChangesNothing() {
    QFETCH(bool, from_frame);
    WorkDirectory work;
    FILE_WINDOW window(FILE_CREATE, "Save", "out.err");
    const FileChoice choice = run_window(window, {[from_frame](QWidget* w) {
                                           // Posted and not clicked, so the cancel or close
                                           // follows before the confirm has been handled.
                                           post_command(w, FILE_OK);
                                           if (from_frame)
                                             w->close();
                                           else
                                             post_command(w, FILE_CANCEL);
                                         }});
    QCOMPARE(choice.path, work.file("out.err"));
    QVERIFY(choice.file);
    // The late cancel must not close the file either: it can still be written to.
    QVERIFY(std::fputs("written", choice.file) >= 0);
    std::fclose(choice.file);
  }

  // A typed folder that does not exist is named in an error box; the name
  // field keeps the path, and confirming it again does not choose a file.
  void aMissingFolderIsReported_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("folder");
    QTest::newRow("file in a missing folder") << "/nonexistent_dir/x.out"
                                              << "/nonexistent_dir";
    QTest::newRow("missing folder") << "/nonexist"
                                    << "/nonexist";
    // The folder is named in the message as it was typed, not as a full path.
    QTest::newRow("relative, file in a missing folder") << "missing/x.dat"
                                                        << "missing";
    // "plain" exists, but as a file, so it counts as a missing folder too.
    QTest::newRow("a file named as a folder") << "plain/x.dat"
                                              << "plain";
  }
  void aMissingFolderIsReported() {
    QFETCH(QString, typed);
    QFETCH(QString, folder);
    WorkDirectory work;
    work.write("plain", "");
    BoxAnswers boxes;
    FILE_WINDOW window(FILE_NAME_ONLY, "Save", "*.out");
    QString field_after_first;
    std::size_t boxes_after_first = 0;
    const FileChoice choice = run_window(window, {[&](QWidget* w) {
                                           // Typed key by key over the starting mask, with no
                                           // clearing first, and confirmed with Enter and not the
                                           // button.
                                           QTest::keyClicks(name_field(w), typed);
                                           QTest::keyClick(name_field(w), Qt::Key_Return);
                                           settle();
                                           field_after_first = name_field(w)->text();
                                           boxes_after_first = boxes.shown.size();
                                           // The second Enter must repeat the error. Had the first
                                           // one cut the path down to x.out, this one would choose
                                           // that name.
                                           QTest::keyClick(name_field(w), Qt::Key_Return);
                                           settle();
                                           post_command(w, FILE_CANCEL);
                                         }});
    const std::string message = "Folder " + folder.toStdString() + " does not exist!";
    QCOMPARE(boxes_after_first, std::size_t(1));
    // Exactly two boxes with the same text, one for each Enter.
    QCOMPARE(boxes.texts(), std::vector<std::string>({message, message}));
    QCOMPARE(boxes.titles().front(), std::string("Error!"));
    QCOMPARE(field_after_first, typed);
    // A failed move leaves the current directory as it was.
    QCOMPARE(current_directory(), work.path());
    QCOMPARE(choice.path, std::string());
  }

  // The name field starts with its text selected: typed keys replace it.
  void typingReplacesTheStartingName() {
    WorkDirectory work;
    FILE_WINDOW window(FILE_NAME_ONLY, "Save", "*.net");
    const FileChoice choice = run_window(window, {[](QWidget* w) {
                                           // No clearing here: if the starting text were not
                                           // selected, the keys would be added to *.net and the
                                           // path would differ.
                                           QTest::keyClicks(name_field(w), "new.net");
                                           QTest::keyClick(name_field(w), Qt::Key_Return);
                                         }});
    QCOMPARE(choice.path, work.file("new.net"));
  }

  // No drives on this platform: the drive list and its prompt are not shown.
  void theEmptyDriveListIsHidden() {
    WorkDirectory work;
    FILE_WINDOW window(FILE_NAME_ONLY, "Choose", "*.*");
    // The starting values are the opposite of what is expected, so the test fails if the step
    // never runs. Visibility is read inside the run because child widgets are not visible until
    // their window is shown.
    bool drives_shown = true, prompt_shown = true, files_shown = false;
    run_window(window, {[&](QWidget* w) {
                 drives_shown = w->findChild<QWidget*>("DRIVE_LIST")->isVisible();
                 prompt_shown = w->findChild<QWidget*>("DRIVE_PROMPT")->isVisible();
                 files_shown = w->findChild<QWidget*>("FILE_LIST")->isVisible();
                 post_command(w, FILE_CANCEL);
               }});
    QVERIFY(!drives_shown);
    QVERIFY(!prompt_shown);
    QVERIFY(files_shown);
  }

  // The three temporary names are left out by their whole name: my_tmp.cnc and tmp_.err.bak merely
  // contain one and stay listed. The rule applies under both forms of the mask that match
  // everything.
  void theProgramsTemporaryFilesAreNotListed() {
    WorkDirectory work;
    for (const char* name : {"tmp_.err", "_tmpout.dat", "_tmp.cnc", "a.dat", "my_tmp.cnc", "tmp_.err.bak"})
      work.write(name, "");
    for (const char* mask : {"*.*", "*"}) {
      FILE_WINDOW window(FILE_NAME_ONLY, "Choose", mask);
      QCOMPARE(texts_of(list(window.widget(), "FILE_LIST")), QStringList({"a.dat", "my_tmp.cnc", "tmp_.err.bak"}));
    }
  }

  // Closing the frame must give the same empty choice as the cancel button. x.net does not exist,
  // so a close handled as an OK would ask about creating it.
  void closingTheWindowCancels() {
    WorkDirectory work;
    FILE_WINDOW window(FILE_OPEN_UPDATE, "Open", "x.net");
    const FileChoice choice = run_window(window, {[](QWidget* w) { w->close(); }});
    QCOMPARE(choice.path, std::string());
    QVERIFY(!choice.file);
  }
};

QTEST_MAIN(FileWindowTest)
#include "test_file_window.moc"
