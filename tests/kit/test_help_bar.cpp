// The help bar and the field hints: drawing, the no-repaint rule, the hints
// of table A on focus moves and the main menu's remembered row.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "kit/cells.h"
#include "kit/help_bar.h"
#include "kit/help_texts.h"
#include "kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Records the commands posted to it.
class CommandSink : public QWidget {
 public:
  std::vector<int> commands;

 protected:
  // Returning true ends the handling of a CommandEvent here, so a posted command is only counted
  // and starts nothing. Other events must still go to QWidget, or the window would stop reacting
  // to show, resize and layout events.
  bool event(QEvent* event) override {
    if (event->type() == CommandEvent::eventType()) {
      commands.push_back(static_cast<CommandEvent*>(event)->command());
      return true;
    }
    return QWidget::event(event);
  }
};

}  // namespace

// The tests hold the bar on the stack, declared after its window, so it is destroyed first. The
// other order would be an error, because a Qt parent deletes the children it still has and a stack
// object must not be deleted. Fields made with new are left to the window.
class HelpBarTest : public QObject {
  Q_OBJECT

 private slots:
  void sameTextIsNotRedrawn() {
    QWidget window;
    window.resize(400, 200);
    HELP_BAR bar(&window, "first");
    // The count is read after construction, so a redraw made for the constructor's own text cannot
    // disturb the comparison.
    const int before = bar.redrawCount();
    bar.setText("first");
    QCOMPARE(bar.redrawCount(), before);
    bar.setText("second");
    // Of the two equal calls the first changes the text and the second must not, which is why the
    // count may rise by just one.
    bar.setText("second");
    QCOMPARE(bar.redrawCount(), before + 1);
    QCOMPARE(bar.text(), QString("second"));
  }

  void barSpansTheBottomEdge() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    window.resize(400, 200);
    HELP_BAR bar(&window, "text");
    window.show();
    // Resizing after show makes the bar follow a living window; geometry kept from the 400 x 200
    // size would fail below.
    window.resize(500, 240);
    settle();
    const int line = cell_size(bar.font()).height;
    // The bar reaches one pixel past the left, right and bottom edges. With a line of 16 pixels
    // the rectangle is (-1, 225, 502, 16): x runs from -1 to 500 and y to 240, while the window
    // ends at 499 and 239.
    QCOMPARE(bar.geometry(), QRect(-1, 240 - line + 1, 502, line));
    QCOMPARE(HELP_BAR::of(field), &bar);
    // The window's own fields keep clear of the bar.
    QVERIFY(field->geometry().bottom() < bar.geometry().top());
  }

  void paintsGreyWithASunkenFrame() {
    QWidget window;
    window.resize(300, 100);
    HELP_BAR bar(&window, QString());
    const QImage image = bar.grab().toImage();
    const int cell_width = cell_size(bar.font()).width;
    const int bottom = image.height() - 1;
    const QRgb grey = qRgb(192, 192, 192);
    const QRgb shadow = bar.palette().color(QPalette::Dark).rgb();
    const QRgb white = qRgb(255, 255, 255);
    // Column 2 lies outside the frame, which starts one cell in, and the next sample lies inside
    // it. Both must be the same grey.
    QCOMPARE(image.pixel(2, image.height() / 2), grey);
    QCOMPARE(image.pixel(cell_width + 10, image.height() / 2), grey);
    // Shadow along the left and top, white along the right and bottom.
    QCOMPARE(image.pixel(cell_width, image.height() / 2), shadow);
    QCOMPARE(image.pixel(cell_width + 10, 1), shadow);
    QCOMPARE(image.pixel(image.width() - 1 - cell_width, image.height() / 2), white);
    QCOMPARE(image.pixel(cell_width + 10, bottom - 2), white);
  }

  // Number 55 stands for a field that has a number but no hint, and 0 for no number at all. Both
  // expect an empty bar.
  void focusHintsComeFromTableA_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("hint");
    QTest::newRow("eta") << 9 << "Set learning rate coefficient, ETA (F1 HELP).";
    QTest::newRow("file name") << 94 << "Type in a filename or file mask (e.g. *.dat, *.* etc.).";
    QTest::newRow("cancel") << 89 << "Select Cancel to abort file operation.";
    QTest::newRow("exit") << 78 << "Exit Tarn.";
    QTest::newRow("banner") << 31 << product_banner();
    QTest::newRow("no row") << 55 << "";
    QTest::newRow("no number") << 0 << "";
  }
  void focusHintsComeFromTableA() {
    QFETCH(int, field);
    QFETCH(QString, hint);
    CommandSink window;
    auto* edit = new QLineEdit(&window);
    edit->setProperty(FIELD_PROPERTY, field);
    // The bar starts with a text of its own, so the rows with an empty hint prove that the bar is
    // cleared and not just left untouched.
    HELP_BAR bar(&window, "before");
    ActionFunction(edit, &window, ObjectNotice::BECAME_CURRENT);
    QCOMPARE(bar.text(), hint);
    ActionFunction(edit, &window, ObjectNotice::STOPPED_CURRENT);
    QCOMPARE(bar.text(), QString());
  }

  // A missing property differs from a property of 0: the latter clears the bar, as the table rows
  // show, while here the text stays.
  void objectsWithoutAFieldNumberLeaveTheBarAlone() {
    CommandSink window;
    auto* edit = new QLineEdit(&window);
    HELP_BAR bar(&window, "File Selection default HelpBar text");
    ActionFunction(edit, &window, ObjectNotice::BECAME_CURRENT);
    QCOMPARE(bar.text(), QString("File Selection default HelpBar text"));
  }

  void withoutAHelpBarHintsDoNothing() {
    CommandSink window;
    auto* edit = new QLineEdit(&window);
    edit->setProperty(FIELD_PROPERTY, 9);
    ActionFunction(edit, &window, ObjectNotice::BECAME_CURRENT);  // must not crash
    MainMenuHelp(&window, 34);
  }

  void selectingPostsTheObjectsCommand() {
    CommandSink window;
    auto* button = new QPushButton(&window);
    button->setProperty(COMMAND_PROPERTY, 11301);
    auto* plain = new QPushButton(&window);
    ActionFunction(button, &window, ObjectNotice::SELECTED);
    // The button without a command property sits between two that post, so the expected list of
    // two entries also shows that it posts nothing.
    ActionFunction(plain, &window, ObjectNotice::SELECTED);
    ActionFunction(button, &window, ObjectNotice::SELECTED);
    QVERIFY(window.commands.empty());  // queued, not called
    settle();
    QCOMPARE(window.commands, std::vector<int>({11301, 11301}));
  }

  void mainMenuHelpSetsATextOnlyWhenTheRowChanges() {
    // The remembered row is not tied to a window and would carry over from an earlier call.
    // Without the reset the first call below could count as a repeat and set no text.
    reset_main_menu_help();
    QWidget window;
    HELP_BAR bar(&window, product_banner());
    MainMenuHelp(&window, 0);  // the first call always sets a text
    QCOMPARE(bar.text(), product_banner());
    MainMenuHelp(&window, 34);
    QCOMPARE(bar.text(), QString("Select TARN TRAIN or RECALL run modes."));
    bar.setText("Reading connections...");
    MainMenuHelp(&window, 34);  // same row: the step text stays
    QCOMPARE(bar.text(), QString("Reading connections..."));
    MainMenuHelp(&window, 37);
    QCOMPARE(bar.text(), QString("Help with TARN."));
    // Menu rows and field numbers are separate sets: 31 gives this text here but the banner as a
    // field number.
    MainMenuHelp(&window, 31);
    QCOMPARE(bar.text(), QString("Select TARN input file or exit."));
    MainMenuHelp(&window, 12);  // no row: banner
    QCOMPARE(bar.text(), product_banner());
    bar.setText("Determine storage requirements ...");
    // The passed number changes from 12 to 0, yet nothing is set, so the comparison is made on the
    // row found and not on the number given.
    MainMenuHelp(&window, 0);  // still the banner row: nothing set
    QCOMPARE(bar.text(), QString("Determine storage requirements ..."));
  }
};

QTEST_MAIN(HelpBarTest)
#include "test_help_bar.moc"
