#include "browse/browse_window.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "browse/browse_lines.h"
#include "browse_fixture.h"
#include "kit/cells.h"

using namespace tarn;
using namespace browse_test;

namespace {

constexpr int L = 77;

class BrowseWindowTest : public BrowseTest {
 protected:
  BROWSE_WINDOW& open(int count, int length = L, int extra = 0) {
    window_ = std::make_unique<BROWSE_WINDOW>(make_listing(count, length, extra), length,
                                              "BROWSE - Targets/Net Outputs");
    window_->show();
    return *window_;
  }

  BROWSE_LINES& lines() { return window_->lines(); }

  // Sizes the window so that its line area holds exactly n lines.
  void set_page(int n) {
    int chrome = window_->height() - lines().height();
    window_->resize(window_->width(), chrome + n * lines().line_height());
    QApplication::processEvents();
    ASSERT_EQ(lines().page(), n);
  }

  // Every field shows record top + i, or nothing past the last record; the
  // thumb stands at top.
  void expect_fields_follow(int top) {
    ASSERT_EQ(lines().top(), top);
    EXPECT_EQ(lines().scroll_bar()->value(), top);
    for (int i = 0; i < lines().field_count(); ++i) {
      int record = top + i;
      QLineEdit* field = window_->findChild<QLineEdit*>(QString("BROWSE_LINE_%1").arg(i));
      ASSERT_NE(field, nullptr) << i;
      if (record < lines().record_count()) {
        EXPECT_EQ(lines().record_shown(i), record) << "field " << i;
        EXPECT_EQ(field->text().toStdString(), shown_text(record, window_->record_length()))
            << "field " << i;
      } else {
        EXPECT_EQ(lines().record_shown(i), -1) << "field " << i;
        EXPECT_TRUE(field->text().isEmpty()) << "field " << i;
      }
    }
  }

  QAction* menu_item(const char* name) { return window_->findChild<QAction*>(name); }

  std::unique_ptr<BROWSE_WINDOW> window_;
};

struct Key {
  Qt::Key key;
};
struct Bar {
  QAbstractSlider::SliderAction action;
};
struct Thumb {
  int position;
};

struct Movement {
  const char* name;
  int start;
  std::function<void(BROWSE_LINES&)> move;
  int expected_top;
};

void press(BROWSE_LINES& lines, Qt::Key key) { QTest::keyClick(&lines, key); }
void bar(BROWSE_LINES& lines, QAbstractSlider::SliderAction action) {
  lines.scroll_bar()->triggerAction(action);
}
void drag(BROWSE_LINES& lines, int position) {
  lines.scroll_bar()->setSliderDown(true);
  lines.scroll_bar()->setSliderPosition(position);
  lines.scroll_bar()->setSliderDown(false);
}

}  // namespace

TEST_F(BrowseWindowTest, FieldsShowTheRecordsTheirLengthAllows) {
  open(5, L, 30);
  ASSERT_EQ(lines().field_count(), 5);
  expect_fields_follow(0);
  int char_width = QFontMetrics(lines().font()).averageCharWidth();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(lines().field(i)->text().size(), 75);
    EXPECT_EQ(lines().field(i)->width(), (L + 10) * char_width);  // L + 10 characters wide
  }
  EXPECT_TRUE(lines().field(0)->isReadOnly());
  EXPECT_EQ(lines().scroll_bar()->maximum(), 4);
}

TEST_F(BrowseWindowTest, MovementsByKeyScrollBarAndThumb) {
  const Movement movements[] = {
      {"page down from the first line", 0, [](auto& l) { press(l, Qt::Key_PageDown); }, 12},
      {"bottom", 0, [](auto& l) { press(l, Qt::Key_End); }, 99},
      {"top", 40, [](auto& l) { press(l, Qt::Key_Home); }, 0},
      {"line down", 0, [](auto& l) { press(l, Qt::Key_Down); }, 1},
      {"line up", 30, [](auto& l) { press(l, Qt::Key_Up); }, 29},
      {"line up at the first record", 0, [](auto& l) { press(l, Qt::Key_Up); }, 0},
      {"line down at the last record", 99, [](auto& l) { press(l, Qt::Key_Down); }, 99},
      {"page up near the start", 5, [](auto& l) { press(l, Qt::Key_PageUp); }, 0},
      {"page up", 20, [](auto& l) { press(l, Qt::Key_PageUp); }, 8},
      {"page down near the end", 95, [](auto& l) { press(l, Qt::Key_PageDown); }, 99},
      {"page down at the end", 99, [](auto& l) { press(l, Qt::Key_PageDown); }, 99},
      {"bar line down", 10, [](auto& l) { bar(l, QAbstractSlider::SliderSingleStepAdd); }, 11},
      {"bar line up", 10, [](auto& l) { bar(l, QAbstractSlider::SliderSingleStepSub); }, 9},
      {"bar page down", 10, [](auto& l) { bar(l, QAbstractSlider::SliderPageStepAdd); }, 22},
      {"bar page up", 10, [](auto& l) { bar(l, QAbstractSlider::SliderPageStepSub); }, 0},
      {"bar to maximum", 10, [](auto& l) { bar(l, QAbstractSlider::SliderToMaximum); }, 99},
      {"bar to minimum", 10, [](auto& l) { bar(l, QAbstractSlider::SliderToMinimum); }, 0},
      {"thumb", 0, [](auto& l) { drag(l, 57); }, 57},
      {"thumb past the end", 0, [](auto& l) { drag(l, 500); }, 99},
  };
  open(100);
  set_page(12);
  for (const Movement& m : movements) {
    SCOPED_TRACE(m.name);
    lines().to_position(m.start);
    expect_fields_follow(m.start);
    m.move(lines());
    expect_fields_follow(m.expected_top);
  }
}

TEST_F(BrowseWindowTest, BottomLeavesOnlyTheLastRecordOnTheFirstLine) {
  open(100);
  set_page(12);
  press(lines(), Qt::Key_End);
  EXPECT_EQ(lines().record_shown(0), 99);
  EXPECT_EQ(lines().field(0)->text().toStdString(), shown_text(99, L));
  for (int i = 1; i < lines().field_count(); ++i) EXPECT_TRUE(lines().field(i)->text().isEmpty());
}

TEST_F(BrowseWindowTest, LineStepsKeepEveryFieldOnItsRecord) {
  open(100);
  set_page(12);
  // Lines shift field to field; a run of steps must never leave a stale line.
  for (int i = 0; i < 70; ++i) press(lines(), Qt::Key_Down);
  expect_fields_follow(70);
  for (int i = 0; i < 3; ++i) press(lines(), Qt::Key_Up);
  expect_fields_follow(67);
  for (int i = 0; i < 40; ++i) press(lines(), Qt::Key_Down);
  expect_fields_follow(99);
  press(lines(), Qt::Key_Up);
  expect_fields_follow(98);
}

TEST_F(BrowseWindowTest, AtMostSixtyFiveFieldsHoweverTallTheWindow) {
  open(200);
  EXPECT_EQ(lines().field_count(), 65);
  set_page(90);
  EXPECT_EQ(lines().field_count(), 65);
  EXPECT_EQ(window_->findChild<QLineEdit*>("BROWSE_LINE_65"), nullptr);
  press(lines(), Qt::Key_PageDown);
  expect_fields_follow(65);
}

// In a window taller than the fields, each page movement steps by the
// fields shown, so paging from the top shows every record once.
TEST_F(BrowseWindowTest, PagingATallWindowShowsEveryRecord) {
  open(200);
  set_page(90);
  std::vector<bool> seen(200, false);
  auto note = [&] {
    for (int i = 0; i < lines().field_count(); ++i)
      if (lines().record_shown(i) >= 0) seen[static_cast<std::size_t>(lines().record_shown(i))] = true;
  };
  press(lines(), Qt::Key_Home);
  note();
  for (int top : {65, 130, 195, 199}) {
    press(lines(), Qt::Key_PageDown);
    expect_fields_follow(top);
    note();
  }
  for (int r = 0; r < 200; ++r) EXPECT_TRUE(seen[static_cast<std::size_t>(r)]) << "record " << r;
  press(lines(), Qt::Key_PageUp);
  expect_fields_follow(134);
  bar(lines(), QAbstractSlider::SliderPageStepSub);
  expect_fields_follow(69);
  bar(lines(), QAbstractSlider::SliderPageStepAdd);
  expect_fields_follow(134);
  EXPECT_EQ(lines().scroll_bar()->pageStep(), 65);
}

TEST_F(BrowseWindowTest, ShortListingHasOneFieldPerRecord) {
  open(3);
  set_page(12);
  EXPECT_EQ(lines().field_count(), 3);
  press(lines(), Qt::Key_PageDown);
  expect_fields_follow(2);
}

TEST_F(BrowseWindowTest, EmptyListingIgnoresEveryMovement) {
  open(0, L, 40);
  EXPECT_EQ(window_->record_count(), 0);
  EXPECT_EQ(lines().field_count(), 0);
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home})
    press(lines(), key);
  EXPECT_EQ(lines().top(), 0);
}

TEST_F(BrowseWindowTest, WheelStepsByLines) {
  open(100);
  set_page(12);
  int step = QApplication::wheelScrollLines();
  QWheelEvent down(QPointF(5, 5), lines().mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&lines(), &down);
  expect_fields_follow(step);
  QWheelEvent up(QPointF(5, 5), lines().mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 240),
                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&lines(), &up);
  expect_fields_follow(0);
}

TEST_F(BrowseWindowTest, ResizingReadsTheFieldsAgainFromTop) {
  open(100);
  set_page(12);
  press(lines(), Qt::Key_PageDown);
  set_page(5);
  expect_fields_follow(12);
  press(lines(), Qt::Key_PageDown);
  expect_fields_follow(17);
}

TEST_F(BrowseWindowTest, FileMenuItemsCarryTheirCommands) {
  open(5);
  EXPECT_EQ(window_->windowTitle(), "BROWSE - Targets/Net Outputs");
  QList<QMenu*> menus = window_->menuBar()->findChildren<QMenu*>();
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0]->title(), "&File");
  QList<QAction*> items = menus[0]->actions();
  ASSERT_EQ(items.size(), 4);
  EXPECT_EQ(items[0]->text(), " &Save...");
  EXPECT_EQ(items[0]->property("command").toInt(), 21001);
  EXPECT_EQ(items[1]->text(), " &Print");
  EXPECT_EQ(items[1]->property("command").toInt(), 21002);
  EXPECT_TRUE(items[2]->isSeparator());
  EXPECT_EQ(items[3]->text(), " E&xit");
  EXPECT_EQ(items[3]->property("command").toInt(), 21003);
}

TEST(BrowseWindowSize, WidthInCellsFromScreenAndRecordLength) {
  struct Case {
    int columns, length, expected;
  } cases[] = {{80, 77, 78}, {80, 79, 79}, {80, 80, 79}, {80, 200, 79}, {132, 77, 104}, {100, 1, 50}};
  for (const Case& c : cases)
    EXPECT_EQ(browse_width_cells(c.columns, c.length), c.expected)
        << c.columns << " columns, L = " << c.length;
}

TEST_F(BrowseWindowTest, WindowIsFourteenCellsHighAndCentred) {
  open(20);
  // Sized in cells of the fixed font of its lines, centred in cells of the
  // window's font as every window is.
  CellSize text_cell = cell_size(lines().font());
  CellSize cell = cell_size(window_->font());
  QRect screen = window_->screen()->geometry();
  EXPECT_EQ(window_->width(), browse_width_cells(screen.width() / text_cell.width, L) * text_cell.width);
  EXPECT_EQ(window_->height(), 14 * text_cell.height);
  int columns = screen.width() / cell.width;
  int rows = screen.height() / cell.height;
  EXPECT_EQ(window_->x(), (columns - window_->width() / cell.width) / 2 * cell.width);
  EXPECT_EQ(window_->y(), (rows - window_->height() / cell.height) / 2 * cell.height);
}

TEST_F(BrowseWindowTest, RunEndsWithExitAndClosesTheWindowsFile) {
  open(30);
  QTimer::singleShot(0, [this] {
    QTest::keyClick(&lines(), Qt::Key_PageDown);
    menu_item("PD_BROWSE_EXIT")->trigger();
  });
  RunBrowse(*window_);
  EXPECT_TRUE(window_->closing());
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->file().is_open());
  EXPECT_GT(lines().top(), 0);
}

TEST_F(BrowseWindowTest, RunEndsWhenTheWindowIsClosed) {
  open(30);
  QTimer::singleShot(0, [this] { window_->close(); });
  RunBrowse(*window_);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(window_->file().is_open());
}

TEST_F(BrowseWindowTest, RunIsModal) {
  open(30);
  Qt::WindowModality modality = Qt::NonModal;
  QTimer::singleShot(0, [&] {
    modality = window_->windowModality();
    window_->command(BROWSE_EXIT_COMMAND);
  });
  RunBrowse(*window_);
  EXPECT_EQ(modality, Qt::ApplicationModal);
}
