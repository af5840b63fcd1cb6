#include "browse/browse_save.h"

#include <QAction>
#include <QTimer>
#include <filesystem>

#include "browse/browse_window.h"
#include "browse_fixture.h"
#include "core/message_box.h"
#include "tests/support/file_size_limit.h"

using namespace tarn;
using namespace browse_test;
namespace fs = std::filesystem;

namespace {

class BrowseSaveTest : public BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    start_ = fs::current_path();
  }
  void TearDown() override {
    set_save_path_chooser({});
    fs::current_path(start_);
  }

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
    for (int r = 0; r < count; ++r) text += shown_text(r, length) + "\r\n";
    return text;
  }

  fs::path start_;
  std::string asked_title_, asked_name_;
  int asked_ = 0;
};

}  // namespace

TEST_F(BrowseSaveTest, WritesOneLinePerRecord) {
  ScriptedPresenter boxes;
  PresenterGuard guard(boxes);
  BROWSE_FILE file(make_listing(5, 77, 30), 77);
  choose(path("saved.txt"));
  SaveBrowse(file);
  EXPECT_EQ(asked_, 1);
  EXPECT_EQ(asked_title_, "Save Browse Output");
  EXPECT_EQ(asked_name_, "browse.out");
  EXPECT_EQ(read_bytes(path("saved.txt")), saved_text(5, 77));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(BrowseSaveTest, ReplacesAnOldFileAndLeavesNoTemporaryFile) {
  write_bytes(path("saved.txt"), std::string(5000, 'o'));
  fs::permissions(path("saved.txt"), fs::perms::owner_read | fs::perms::owner_write |
                                         fs::perms::group_read);
  BROWSE_FILE file(make_listing(3, 20), 20);
  choose(path("saved.txt"));
  SaveBrowse(file);
  EXPECT_EQ(read_bytes(path("saved.txt")), saved_text(3, 20));
  EXPECT_EQ(fs::status(path("saved.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  int entries = 0;
  for (auto& entry : fs::directory_iterator(dir_.path().toStdString())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // the listing and the saved file
}

TEST_F(BrowseSaveTest, KeptNewlineOfARecordEndsItsOwnLine) {
  write_bytes(path("nl.dat"), "ab\ncdefgh" "123456789");
  BROWSE_FILE file(path("nl.dat"), 9);
  choose(path("saved.txt"));
  SaveBrowse(file);
  EXPECT_EQ(read_bytes(path("saved.txt")), "ab\r\n\r\n1234567\r\n");
}

TEST_F(BrowseSaveTest, CancelledChooserWritesNothing) {
  ScriptedPresenter boxes;
  PresenterGuard guard(boxes);
  BROWSE_FILE file(make_listing(5, 77), 77);
  choose("");
  SaveBrowse(file);
  EXPECT_EQ(asked_, 1);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_FALSE(fs::exists(path("browse.out")));
}

TEST_F(BrowseSaveTest, UncreatableFileIsReported) {
  ScriptedPresenter boxes;
  PresenterGuard guard(boxes);
  BROWSE_FILE file(make_listing(5, 77), 77);
  for (const std::string& target : {path("no/such/dir/out.txt"), path("")}) {
    SCOPED_TRACE(target);
    boxes.shown.clear();
    choose(target);
    SaveBrowse(file);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Error!");
    EXPECT_EQ(boxes.shown[0].icon, BoxIcon::EXCLAMATION);
    EXPECT_EQ(boxes.shown[0].buttons, BUTTON_OK);
    EXPECT_EQ(boxes.shown[0].text, "Invalid File - Aborting Save");
  }
}

TEST_F(BrowseSaveTest, FailedWriteLeavesTheOldFileIntact) {
  ScriptedPresenter boxes;
  PresenterGuard guard(boxes);
  write_bytes(path("saved.txt"), "old contents\r\n");
  BROWSE_FILE file(make_listing(200, 77), 77);
  choose(path("saved.txt"));

  {
    // Writes beyond 1000 bytes fail, as on a full disk.
    tarn::testing::FileSizeLimit full_disk(1000);
    SaveBrowse(file);
  }

  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Invalid File - Aborting Save");
  EXPECT_EQ(read_bytes(path("saved.txt")), "old contents\r\n");
  int entries = 0;
  for (auto& entry : fs::directory_iterator(dir_.path().toStdString())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);  // no temporary file left behind
}

TEST_F(BrowseSaveTest, DirectoryOfTheStartIsRestored) {
  fs::create_directory(path("elsewhere"));
  BROWSE_FILE file(make_listing(2, 10), 10);
  std::string elsewhere = path("elsewhere");
  // The chooser moves about, as the file selection window does, and answers
  // with a name relative to where it ended.
  set_save_path_chooser([&](const std::string&, const std::string&) {
    fs::current_path(elsewhere);
    return std::string("relative.out");
  });
  SaveBrowse(file);
  EXPECT_EQ(fs::current_path(), start_);
  EXPECT_EQ(read_bytes(path("elsewhere/relative.out")), saved_text(2, 10));
}

TEST_F(BrowseSaveTest, SaveFromTheWindowsMenu) {
  choose(path("menu.out"));
  BROWSE_WINDOW window(make_listing(4, 30), 30, "Browse Target File");
  QTimer::singleShot(0, [&] {
    window.findChild<QAction*>("PD_BROWSE_SAVE")->trigger();
    window.findChild<QAction*>("PD_BROWSE_EXIT")->trigger();
  });
  RunBrowse(window);
  EXPECT_EQ(read_bytes(path("menu.out")), saved_text(4, 30));
}
