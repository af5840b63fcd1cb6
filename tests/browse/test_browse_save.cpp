// Saving a listing: one line per record in the chosen file, an old file
// replaced whole or left intact, failures reported, the start directory
// kept.
#include "browse/browse_save.h"

#include <QAction>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "browse/browse_window.h"
#include "browse_fixture.h"
#include "core/message_box.h"
#include "tests/support/file_size_limit.h"

using namespace tarn;
using namespace browse_test;
namespace fs = std::filesystem;

// Saves listings through SaveBrowse and compares the written file byte for byte. A chooser set by
// the test stands in for the file selection window, and a scripted presenter collects the message
// boxes so that nothing waits for a user. Counting the entries of the test's directory reveals a
// temporary file whatever its name. The current directory belongs to the whole process, so init()
// notes it and cleanup() puts it back along with the default chooser.
class BrowseSaveTest : public QObject, public BrowseFixture {
  Q_OBJECT

  // The chooser answers with path and records what it was asked.
  void choose(const std::string& answer) {
    set_save_path_chooser([this, answer](const std::string& title, const std::string& proposed) {
      asked_title_ = title;
      asked_name_ = proposed;
      ++asked_;
      return answer;
    });
  }

  // The saved text of count records of length bytes.
  static std::string saved_text(int count, int length) {
    std::string text;
    // The text has no line end of its own unless the record holds a newline, so CR LF is added to
    // each one.
    for (int r = 0; r < count; ++r) text += shown_text(r, length) + "\r\n";
    return text;
  }

  int entries_in_directory() const {
    int entries = 0;
    for (auto& entry : fs::directory_iterator(dir_->path().toStdString())) {
      (void)entry;
      ++entries;
    }
    return entries;
  }

  fs::path start_;
  std::string asked_title_, asked_name_;
  int asked_ = 0;

 private slots:
  void init() {
    QVERIFY(make_directory());
    start_ = fs::current_path();
    asked_title_.clear();
    asked_name_.clear();
    asked_ = 0;
  }
  void cleanup() {
    set_save_path_chooser({});
    fs::current_path(start_);
  }

  void writesOneLinePerRecord() {
    // Declared before the guard, so it is destroyed after the guard that refers to it.
    ScriptedPresenter boxes;
    PresenterGuard guard(boxes);
    BROWSE_FILE file(make_listing(5, 77, 30), 77);
    choose(path("saved.txt"));
    SaveBrowse(file);
    QCOMPARE(asked_, 1);
    QCOMPARE(asked_title_, "Save Browse Output");
    QCOMPARE(asked_name_, "browse.out");
    // The 30 trailing bytes of the listing make no sixth line.
    QCOMPARE(read_bytes(path("saved.txt")), saved_text(5, 77));
    QVERIFY(boxes.shown.empty());
  }

  void replacesAnOldFileAndLeavesNoTemporaryFile() {
    // The new text is 3 * (18 + 2) = 60 bytes, so anything left of these 5000 would show at its
    // end.
    write_bytes(path("saved.txt"), std::string(5000, 'o'));
    // Group read without access for others is an unusual mode, so finding it afterwards shows that
    // it was carried over to the new file and not left to the default.
    fs::permissions(path("saved.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    BROWSE_FILE file(make_listing(3, 20), 20);
    choose(path("saved.txt"));
    SaveBrowse(file);
    QCOMPARE(read_bytes(path("saved.txt")), saved_text(3, 20));
    QCOMPARE(fs::status(path("saved.txt")).permissions() & fs::perms::all,
             fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    QCOMPARE(entries_in_directory(), 2);  // the listing and the saved file
  }

  void keptNewlineOfARecordEndsItsOwnLine() {
    write_bytes(path("nl.dat"),
                "ab\ncdefgh"
                "123456789");
    // Record 0 shows as "ab" with its newline. Saving turns that newline into CR LF and then adds
    // the record's own line end, which gives the empty line; record 1 is cut to 9 - 2 = 7
    // characters.
    BROWSE_FILE file(path("nl.dat"), 9);
    choose(path("saved.txt"));
    SaveBrowse(file);
    QCOMPARE(read_bytes(path("saved.txt")), "ab\r\n\r\n1234567\r\n");
  }

  void cancelledChooserWritesNothing() {
    ScriptedPresenter boxes;
    PresenterGuard guard(boxes);
    BROWSE_FILE file(make_listing(5, 77), 77);
    choose("");
    SaveBrowse(file);
    QCOMPARE(asked_, 1);
    QVERIFY(boxes.shown.empty());
    QVERIFY(!fs::exists(path("browse.out")));
  }

  void uncreatableFileIsReported_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("missing directory") << QString("no/such/dir/out.txt");
    QTest::newRow("no name") << QString();
  }
  void uncreatableFileIsReported() {
    QFETCH(QString, target);
    ScriptedPresenter boxes;
    PresenterGuard guard(boxes);
    BROWSE_FILE file(make_listing(5, 77), 77);
    choose(path(target.toStdString()));
    SaveBrowse(file);
    QCOMPARE(boxes.shown.size(), 1u);
    QCOMPARE(boxes.shown[0].title, "Error!");
    QCOMPARE(boxes.shown[0].icon, BoxIcon::EXCLAMATION);
    QCOMPARE(boxes.shown[0].buttons, BUTTON_OK);
    QCOMPARE(boxes.shown[0].text, "Invalid File - Aborting Save");
  }

  void failedWriteLeavesTheOldFileIntact() {
    ScriptedPresenter boxes;
    PresenterGuard guard(boxes);
    write_bytes(path("saved.txt"), "old contents\r\n");
    // Saving this takes 200 * (75 + 2) = 15400 bytes, well past the limit set below. The listing
    // is as long itself, so it has to be written before the limit applies.
    BROWSE_FILE file(make_listing(200, 77), 77);
    choose(path("saved.txt"));

    {
      // Writes beyond 1000 bytes fail, as on a full disk.
      tarn::testing::FileSizeLimit full_disk(1000);
      SaveBrowse(file);
    }

    QCOMPARE(boxes.shown.size(), 1u);
    QCOMPARE(boxes.shown[0].text, "Invalid File - Aborting Save");
    // The old text survives only if the new one is completed elsewhere before it takes the old
    // file's place.
    QCOMPARE(read_bytes(path("saved.txt")), "old contents\r\n");
    QCOMPARE(entries_in_directory(), 2);  // no temporary file left behind
  }

  void directoryOfTheStartIsRestored() {
    fs::create_directory(path("elsewhere"));
    BROWSE_FILE file(make_listing(2, 10), 10);
    std::string elsewhere = path("elsewhere");
    // The chooser moves about, as the file selection window does, and answers
    // with a name relative to where it ended.
    set_save_path_chooser([&](const std::string&, const std::string&) {
      fs::current_path(elsewhere);
      return std::string("relative.out");
    });
    // The order inside matters: the relative name has to be resolved where the chooser ended, and
    // only then may the start directory come back. The other way round, the file would land in the
    // start directory.
    SaveBrowse(file);
    QCOMPARE(fs::current_path(), start_);
    QCOMPARE(read_bytes(path("elsewhere/relative.out")), saved_text(2, 10));
  }

  void saveFromTheWindowsMenu() {
    choose(path("menu.out"));
    BROWSE_WINDOW window(make_listing(4, 30), 30, "Browse Target File");
    // Queued before the run because run_browse blocks. Save must be triggered first, since Exit
    // ends the run and closes the window's file.
    QTimer::singleShot(0, [&] {
      window.findChild<QAction*>("PD_BROWSE_SAVE")->trigger();
      window.findChild<QAction*>("PD_BROWSE_EXIT")->trigger();
    });
    run_browse(window);
    QCOMPARE(read_bytes(path("menu.out")), saved_text(4, 30));
  }
};

QTEST_MAIN(BrowseSaveTest)
#include "test_browse_save.moc"
