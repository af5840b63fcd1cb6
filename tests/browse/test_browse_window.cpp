// The viewer window: its fields follow the records as keys, the scroll bar,
// its thumb and the wheel move it; it is sized in cells; its run is modal
// and ends by its menu or its close box.
#include "browse/browse_window.h"

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <QObject>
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

// Drives the viewer as a user would and checks that fields, scroll bar and first line agree. The
// tests open a window on a listing of known records, give the line area an exact number of lines,
// move, and let expect_fields_follow compare every field with the record it should show. The
// movement table shares one test body for keys, bar and thumb, as they must all lead to the same
// positions. The last tests run the window's own event loop, where queued zero timers act from
// inside and end it.
constexpr int L = 77;

// One way of moving through the listing, from a first line to the first
// line it should reach.
struct Movement {
  int start;
  std::function<void(BROWSE_LINES&)> move;
  int expected_top;
};

void press(BROWSE_LINES& lines, Qt::Key key) { QTest::keyClick(&lines, key); }
void bar(BROWSE_LINES& lines, QAbstractSlider::SliderAction action) { lines.scroll_bar()->triggerAction(action); }
// Plays the press, move and release of the thumb. The slider holds a position to its range, so 500
// in a listing of 100 records arrives as 99.
void drag(BROWSE_LINES& lines, int position) {
  lines.scroll_bar()->setSliderDown(true);
  lines.scroll_bar()->setSliderPosition(position);
  lines.scroll_bar()->setSliderDown(false);
}

}  // namespace

class BrowseWindowTest : public QObject, public BrowseFixture {
  Q_OBJECT

  BROWSE_WINDOW& open(int count, int length = L, int extra = 0) {
    window_ =
        std::make_unique<BROWSE_WINDOW>(make_listing(count, length, extra), length, "BROWSE - Targets/Net Outputs");
    window_->show();
    return *window_;
  }

  BROWSE_LINES& lines() { return window_->lines(); }

  // Sizes the window so that its line area holds exactly n lines.
  void set_page(int n) {
    // What the window needs besides its lines, such as the menu bar, is measured and not assumed,
    // so the result holds for any style or font.
    int chrome = window_->height() - lines().height();
    window_->resize(window_->width(), chrome + n * lines().line_height());
    // The line area gets its new height from the layout, which may wait for events; page() could
    // otherwise still give the old number.
    QApplication::processEvents();
    QCOMPARE(lines().page(), n);
  }

  // Every field shows record top + i, or nothing past the last record; the
  // thumb stands at top.
  void expect_fields_follow(int top) {
    QCOMPARE(lines().top(), top);
    QCOMPARE(lines().scroll_bar()->value(), top);
    for (int i = 0; i < lines().field_count(); ++i) {
      int record = top + i;
      QLineEdit* field = window_->findChild<QLineEdit*>(QString("BROWSE_LINE_%1").arg(i));
      QVERIFY2(field != nullptr, qPrintable(QString("field %1").arg(i)));
      // Near the end some fields have no record. With 100 records and top at 95, field 4 shows
      // record 99 and field 5 must be empty and answer -1.
      if (record < lines().record_count()) {
        QCOMPARE(lines().record_shown(i), record);
        QCOMPARE(field->text().toStdString(), shown_text(record, window_->record_length()));
      } else {
        QCOMPARE(lines().record_shown(i), -1);
        QVERIFY2(field->text().isEmpty(), qPrintable(QString("field %1").arg(i)));
      }
    }
  }

  QAction* menu_item(const char* name) { return window_->findChild<QAction*>(name); }

  std::unique_ptr<BROWSE_WINDOW> window_;

 private slots:
  void init() { QVERIFY(make_directory()); }
  // The window goes first, while the directory that holds its listing still exists.
  void cleanup() { window_.reset(); }

  void fieldsShowTheRecordsTheirLengthAllows() {
    open(5, L, 30);
    QCOMPARE(lines().field_count(), 5);
    expect_fields_follow(0);
    int char_width = QFontMetrics(lines().font()).averageCharWidth();
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(lines().field(i)->text().size(), 75);
      QCOMPARE(lines().field(i)->width(), (L + 10) * char_width);  // L + 10 characters wide
    }
    QVERIFY(lines().field(0)->isReadOnly());
    // The range ends at the last record, 4, and not at the last full page, so any record can be
    // brought to the first line.
    QCOMPARE(lines().scroll_bar()->maximum(), 4);
  }

  void movementsByKeyScrollBarAndThumb_data() {
    QTest::addColumn<Movement>("movement");
    auto row = [](const char* name, int start, std::function<void(BROWSE_LINES&)> move, int expected_top) {
      // The name becomes the row's label in the test output, and the movement is carried as a
      // value into the shared test body.
      QTest::newRow(name) << Movement{start, std::move(move), expected_top};
    };
    // A page is 12 lines, as the test sets it: 0 + 12 = 12.
    row(
        "page down from the first line", 0, [](auto& l) { press(l, Qt::Key_PageDown); }, 12);
    row(
        "bottom", 0, [](auto& l) { press(l, Qt::Key_End); }, 99);
    row(
        "top", 40, [](auto& l) { press(l, Qt::Key_Home); }, 0);
    row(
        "line down", 0, [](auto& l) { press(l, Qt::Key_Down); }, 1);
    row(
        "line up", 30, [](auto& l) { press(l, Qt::Key_Up); }, 29);
    row(
        "line up at the first record", 0, [](auto& l) { press(l, Qt::Key_Up); }, 0);
    row(
        "line down at the last record", 99, [](auto& l) { press(l, Qt::Key_Down); }, 99);
    // 5 - 12 would be -7, so the movement stops at the first record.
    row(
        "page up near the start", 5, [](auto& l) { press(l, Qt::Key_PageUp); }, 0);
    row(
        "page up", 20, [](auto& l) { press(l, Qt::Key_PageUp); }, 8);
    // 95 + 12 = 107 lies past the end, so the last record becomes the first line.
    row(
        "page down near the end", 95, [](auto& l) { press(l, Qt::Key_PageDown); }, 99);
    row(
        "page down at the end", 99, [](auto& l) { press(l, Qt::Key_PageDown); }, 99);
    row(
        "bar line down", 10, [](auto& l) { bar(l, QAbstractSlider::SliderSingleStepAdd); }, 11);
    row(
        "bar line up", 10, [](auto& l) { bar(l, QAbstractSlider::SliderSingleStepSub); }, 9);
    row(
        "bar page down", 10, [](auto& l) { bar(l, QAbstractSlider::SliderPageStepAdd); }, 22);
    row(
        "bar page up", 10, [](auto& l) { bar(l, QAbstractSlider::SliderPageStepSub); }, 0);
    row(
        "bar to maximum", 10, [](auto& l) { bar(l, QAbstractSlider::SliderToMaximum); }, 99);
    row(
        "bar to minimum", 10, [](auto& l) { bar(l, QAbstractSlider::SliderToMinimum); }, 0);
    row(
        "thumb", 0, [](auto& l) { drag(l, 57); }, 57);
    row(
        "thumb past the end", 0, [](auto& l) { drag(l, 500); }, 99);
  }
  void movementsByKeyScrollBarAndThumb() {
    QFETCH(Movement, movement);
    open(100);
    set_page(12);
    // The start is checked before the move, so a failure there is not mistaken for a fault of the
    // movement.
    lines().to_position(movement.start);
    expect_fields_follow(movement.start);
    movement.move(lines());
    expect_fields_follow(movement.expected_top);
  }

  void bottomLeavesOnlyTheLastRecordOnTheFirstLine() {
    open(100);
    set_page(12);
    press(lines(), Qt::Key_End);
    QCOMPARE(lines().record_shown(0), 99);
    QCOMPARE(lines().field(0)->text().toStdString(), shown_text(99, L));
    for (int i = 1; i < lines().field_count(); ++i) QVERIFY(lines().field(i)->text().isEmpty());
  }

  void lineStepsKeepEveryFieldOnItsRecord() {
    open(100);
    set_page(12);
    // Lines shift field to field; a run of steps must never leave a stale line.
    for (int i = 0; i < 70; ++i) press(lines(), Qt::Key_Down);
    expect_fields_follow(70);
    for (int i = 0; i < 3; ++i) press(lines(), Qt::Key_Up);
    expect_fields_follow(67);
    // 67 + 40 would be 107; the last 8 presses find the end and change nothing.
    for (int i = 0; i < 40; ++i) press(lines(), Qt::Key_Down);
    expect_fields_follow(99);
    // One step back gives 98 at once, so the presses past the end were not stored up.
    press(lines(), Qt::Key_Up);
    expect_fields_follow(98);
  }

  void atMostSixtyFiveFieldsHoweverTallTheWindow() {
    open(200);
    // There are 200 records, so it is the limit of 65 fields that decides here and not the length
    // of the listing.
    QCOMPARE(lines().field_count(), 65);
    set_page(90);
    QCOMPARE(lines().field_count(), 65);
    QCOMPARE(window_->findChild<QLineEdit*>("BROWSE_LINE_65"), nullptr);
    press(lines(), Qt::Key_PageDown);
    // The window has room for 90 lines, but a page steps by the 65 fields. Stepping by 90 would
    // skip records 65 to 89.
    expect_fields_follow(65);
  }

  // In a window taller than the fields, each page movement steps by the
  // fields shown, so paging from the top shows every record once.
  void pagingATallWindowShowsEveryRecord() {
    open(200);
    set_page(90);
    std::vector<bool> seen(200, false);
    auto note = [&] {
      for (int i = 0; i < lines().field_count(); ++i) {
        const int record = lines().record_shown(i);
        if (record >= 0) seen[static_cast<std::size_t>(record)] = true;
      }
    };
    press(lines(), Qt::Key_Home);
    note();
    // Steps of 65 from 0 give 65, 130 and 195; the next, 260, is held at the last record, 199.
    for (int top : {65, 130, 195, 199}) {
      press(lines(), Qt::Key_PageDown);
      expect_fields_follow(top);
      note();
    }
    for (int r = 0; r < 200; ++r) QVERIFY2(seen[static_cast<std::size_t>(r)], qPrintable(QString("record %1").arg(r)));
    press(lines(), Qt::Key_PageUp);
    // 199 - 65 = 134. The bar then goes on to 69 and back, which shows that keys and bar use the
    // same step.
    expect_fields_follow(134);
    bar(lines(), QAbstractSlider::SliderPageStepSub);
    expect_fields_follow(69);
    bar(lines(), QAbstractSlider::SliderPageStepAdd);
    expect_fields_follow(134);
    QCOMPARE(lines().scroll_bar()->pageStep(), 65);
  }

  void shortListingHasOneFieldPerRecord() {
    open(3);
    set_page(12);
    QCOMPARE(lines().field_count(), 3);
    press(lines(), Qt::Key_PageDown);
    // There is room for 12 lines but only 3 records, so the page movement is held at the last one,
    // 2.
    expect_fields_follow(2);
  }

  void emptyListingIgnoresEveryMovement() {
    // 40 bytes are less than one record of 77, so the file is not empty but the listing is.
    open(0, L, 40);
    QCOMPARE(window_->record_count(), 0);
    QCOMPARE(lines().field_count(), 0);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home}) press(lines(), key);
    QCOMPARE(lines().top(), 0);
  }

  void wheelStepsByLines() {
    open(100);
    set_page(12);
    // The number of lines per wheel notch is a setting of the platform, so the expected position
    // is taken from it. An angle of 120 is one notch, and a negative one scrolls down.
    int step = QApplication::wheelScrollLines();
    QWheelEvent down(QPointF(5, 5), lines().mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&lines(), &down);
    expect_fields_follow(step);
    // 240 is two notches up after one down, which would end above the first record and must stop
    // at 0.
    QWheelEvent up(QPointF(5, 5), lines().mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 240), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&lines(), &up);
    expect_fields_follow(0);
  }

  void resizingReadsTheFieldsAgainFromTop() {
    open(100);
    set_page(12);
    press(lines(), Qt::Key_PageDown);
    set_page(5);
    // The first line stays at 12 when the window shrinks; only the number of lines below it
    // changes. The next page then steps by the new size: 12 + 5 = 17.
    expect_fields_follow(12);
    press(lines(), Qt::Key_PageDown);
    expect_fields_follow(17);
  }

  void fileMenuItemsCarryTheirCommands() {
    open(5);
    QCOMPARE(window_->windowTitle(), "BROWSE - Targets/Net Outputs");
    QList<QMenu*> menus = window_->menuBar()->findChildren<QMenu*>();
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->title(), "&File");
    QList<QAction*> items = menus[0]->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0]->text(), " &Save...");
    QCOMPARE(items[0]->property("command").toInt(), 21001);
    QCOMPARE(items[1]->text(), " &Print");
    QCOMPARE(items[1]->property("command").toInt(), 21002);
    // The separator counts as an action too, which makes four entries out of three commands.
    QVERIFY(items[2]->isSeparator());
    QCOMPARE(items[3]->text(), " E&xit");
    QCOMPARE(items[3]->property("command").toInt(), 21003);
  }

  void widthInCellsFromScreenAndRecordLength_data() {
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");
    // The expected widths are the mean of columns and length, rounded down and held to one cell
    // less than the screen. (80 + 77) / 2 gives 78, while (80 + 200) / 2 = 140 is cut to 79.
    QTest::newRow("80 columns, L = 77") << 80 << 77 << 78;
    QTest::newRow("80 columns, L = 79") << 80 << 79 << 79;
    QTest::newRow("80 columns, L = 80") << 80 << 80 << 79;
    QTest::newRow("80 columns, L = 200") << 80 << 200 << 79;
    QTest::newRow("132 columns, L = 77") << 132 << 77 << 104;
    QTest::newRow("100 columns, L = 1") << 100 << 1 << 50;
  }
  void widthInCellsFromScreenAndRecordLength() {
    QFETCH(int, columns);
    QFETCH(int, length);
    QFETCH(int, expected);
    QCOMPARE(browse_width_cells(columns, length), expected);
  }

  void windowIsFourteenCellsHighAndCentred() {
    open(20);
    // Sized in cells of the fixed font of its lines, centred in cells of the
    // window's font as every window is.
    CellSize text_cell = cell_size(lines().font());
    CellSize cell = cell_size(window_->font());
    QRect screen = window_->screen()->geometry();
    // The screen is first counted in text cells, since browse_width_cells works in columns, and
    // the result is turned back into pixels.
    QCOMPARE(window_->width(), browse_width_cells(screen.width() / text_cell.width, L) * text_cell.width);
    QCOMPARE(window_->height(), 14 * text_cell.height);
    int columns = screen.width() / cell.width;
    int rows = screen.height() / cell.height;
    // Halving whole cells before multiplying keeps the window on a cell boundary. With 25 cells to
    // spare, 12 go to the left and 13 to the right.
    QCOMPARE(window_->x(), (columns - window_->width() / cell.width) / 2 * cell.width);
    QCOMPARE(window_->y(), (rows - window_->height() / cell.height) / 2 * cell.height);
  }

  void runEndsWithExitAndClosesTheWindowsFile() {
    open(30);
    // Queued before the run, as run_browse does not return until the window is done. The page
    // movement comes first to show that keys work inside the run.
    QTimer::singleShot(0, [this] {
      QTest::keyClick(&lines(), Qt::Key_PageDown);
      menu_item("PD_BROWSE_EXIT")->trigger();
    });
    run_browse(*window_);
    QVERIFY(window_->closing());
    QVERIFY(!window_->isVisible());
    QVERIFY(!window_->file().is_open());
    // The line area can still be asked for its position after the run, although the file is closed
    // by then.
    QCOMPARE_GT(lines().top(), 0);
  }

  void runEndsWhenTheWindowIsClosed() {
    open(30);
    // Closing without the menu has to end the loop as well and release the file in the same way.
    QTimer::singleShot(0, [this] { window_->close(); });
    run_browse(*window_);
    QVERIFY(!window_->isVisible());
    QVERIFY(!window_->file().is_open());
  }

  void runIsModal() {
    open(30);
    // Read while the loop runs, because the modality is wanted as it is during the run. The
    // opposite start value makes the test fail if the timer does not fire.
    Qt::WindowModality modality = Qt::NonModal;
    QTimer::singleShot(0, [&] {
      modality = window_->windowModality();
      window_->command(BROWSE_EXIT_COMMAND);
    });
    run_browse(*window_);
    QCOMPARE(modality, Qt::ApplicationModal);
  }
};

QTEST_MAIN(BrowseWindowTest)
#include "test_browse_window.moc"
