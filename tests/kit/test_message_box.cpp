// Message boxes as the user sees them: buttons, result codes, keyboard
// letters, line breaks and the cell-rule sizes.
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "kit/cells.h"
#include "kit/message_box_dialog.h"
#include "kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// The button value is a bit mask, one bit for each button, and the text may hold line breaks.
BoxContent make_box(std::uint16_t buttons, const std::string& text, BoxIcon icon = BoxIcon::EXCLAMATION) {
  BoxContent box;
  box.title = "Title";
  box.icon = icon;
  box.buttons = buttons;
  box.text = text;
  return box;
}

// Runs the box for real and acts on it once it is on screen.
std::int32_t run_and(const BoxContent& content, std::function<void(MessageBoxDialog&)> act) {
  MessageBoxDialog box(content);
  // Both timers are set before runBox(), which blocks until the box closes; they fire from the
  // event loop it runs. The box is their context object, so a timer still pending when the box is
  // destroyed is dropped.
  QTimer::singleShot(0, &box, [&box, act] { act(box); });
  QTimer::singleShot(5000, &box, [&box] { box.done(-1); });  // a box nobody answered
  return box.runBox();
}

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // Masks are sums of single bits: 6 is 2 + 4 for Yes and No, 9 is 1 + 8 for Ok and Cancel. The
  // result codes follow another order than the buttons on screen: Cancel has 10701, right after
  // Ok, but stands behind Yes and No.
  void clickingAButtonReturnsItsCode_data() {
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("code");
    QTest::newRow("yes of 6") << 6 << "&Yes" << 10702;
    QTest::newRow("no of 6") << 6 << "&No" << 10703;
    QTest::newRow("ok of 9") << 9 << "&Ok" << 10700;
    QTest::newRow("cancel of 9") << 9 << "&Cancel" << 10701;
    QTest::newRow("retry") << 0x30 << "&Retry" << 10705;
    QTest::newRow("lpt3") << 0x1C0 << "&LPT3" << 10708;
  }
  void clickingAButtonReturnsItsCode() {
    QFETCH(int, buttons);
    QFETCH(QString, label);
    QFETCH(int, code);
    const std::int32_t result =
        run_and(make_box(static_cast<std::uint16_t>(buttons), "Question?"), [label](MessageBoxDialog& box) {
          // Inside the lambda a failed QVERIFY leaves just the lambda. The box then stays open
          // until the five second timer ends it with -1, and the comparison below fails too.
          QVERIFY(box.button(label));
          QTest::mouseClick(box.button(label), Qt::LeftButton);
        });
    QCOMPARE(result, code);
  }

  // Zero differs from the code of each button, so a caller can tell a closed box from an answer.
  // Escape counts as closing, even where a No button is offered.
  void closingWithoutAButtonReturnsZero() {
    QCOMPARE(run_and(make_box(6, "Exit?"), [](MessageBoxDialog& box) { box.close(); }), 0);
    QCOMPARE(run_and(make_box(6, "Exit?"), [](MessageBoxDialog& box) { QTest::keyClick(&box, Qt::Key_Escape); }), 0);
  }

  // The key goes to the box itself and not to a button. The letter works both alone and together
  // with Alt.
  void theMarkedLetterChoosesItsButton() {
    QCOMPARE(run_and(make_box(6, "Exit?"), [](MessageBoxDialog& box) { QTest::keyClick(&box, Qt::Key_N); }), 10703);
    QCOMPARE(
        run_and(make_box(6, "Exit?"), [](MessageBoxDialog& box) { QTest::keyClick(&box, Qt::Key_Y, Qt::AltModifier); }),
        10702);
  }

  void buttonsStandInTableOrderOnTheirRows() {
    // 0x1FF sets the nine lowest bits, one for each button there is.
    MessageBoxDialog box(make_box(0x1FF, "All of them"));
    QStringList labels;
    for (QPushButton* button : box.buttons()) labels << button->text();
    QCOMPARE(labels, QStringList({"&Ok", "&Yes", "&No", "&Cancel", "&Abort", "&Retry", "&LPT1", "&LPT2", "&LPT3"}));
    const BoxLayout& layout = box.boxLayout();
    const int cell_height = cell_size(box.font()).height;
    for (std::size_t i = 0; i < layout.button_rects.size(); ++i) {
      const int line = layout.button_rects[i].y() / cell_height;
      QCOMPARE(line, layout.height_cells - (i < 4 ? 3 : 2));
      // This also holds from the fourth button to the fifth, so the lower row goes on to the right
      // of the upper one and does not start again at the left.
      if (i > 0) QVERIFY(layout.button_rects[i].x() > layout.button_rects[i - 1].x());
    }
    // Every button lies inside the box.
    for (const QRect& rect : layout.button_rects) QVERIFY(QRect(QPoint(0, 0), layout.pixels).contains(rect));
  }

  void lineBreaksSplitTheText() {
    MessageBoxDialog box(make_box(1, "Invalid Start Column for\r\nInput Node File!"));
    auto* text = box.findChild<QLabel*>("MESSAGE_TEXT");
    QVERIFY(text);
    // The pair of carriage return and line feed must become one line feed; a leftover carriage
    // return would make the texts differ.
    QCOMPARE(text->text(), QString("Invalid Start Column for\nInput Node File!"));
  }

  void sizeFollowsTheCellRules() {
    const QFont font = QApplication::font();
    const QFontMetrics metrics(font);
    const CellSize cell = cell_size(font);

    const BoxLayout two_lines = layout_box(make_box(1, "Invalid Start Column for\r\nInput Node File!"), metrics, cell);
    // Each text line takes the font height plus 4 pixels. With a height of 15 and cells of 16
    // pixels, two lines need 38 pixels, and the box gets 38 / 16 + 7 - 1 = 8 cell lines. One line
    // is taken off because the text is taller than a cell.
    const int text_height = 2 * (metrics.height() + 4);
    QCOMPARE(two_lines.height_cells, text_height / cell.height + 7 - (text_height > cell.height ? 1 : 0));
    QVERIFY(two_lines.width_cells >= 30);
    QCOMPARE(two_lines.pixels, QSize(two_lines.width_cells * cell.width, two_lines.height_cells * cell.height));
    QCOMPARE(two_lines.text_rect.height(), text_height);

    // The text is wide enough to push both boxes past the minimum of 30 cells; otherwise the six
    // cells that an icon adds would not show in the difference.
    const std::string wide(120, 'W');
    const BoxLayout with_icon = layout_box(make_box(1, wide, BoxIcon::QUESTION), metrics, cell);
    const BoxLayout without_icon = layout_box(make_box(1, wide, BoxIcon::NONE), metrics, cell);
    QCOMPARE(with_icon.width_cells - without_icon.width_cells, 6);
    // With cells 8 pixels wide, adding 7 rounds a partly used cell up: a text of 1321 pixels takes
    // 166 cells, and 11 more make 177.
    QCOMPARE(with_icon.width_cells, (metrics.horizontalAdvance(QString::fromStdString(wide)) + 7) / cell.width + 11);

    const BoxLayout short_text = layout_box(make_box(1, "Ok?", BoxIcon::NONE), metrics, cell);
    QCOMPARE(short_text.width_cells, 30);
  }

  void theDialogHasTheComputedSize() {
    MessageBoxDialog box(make_box(6, "Exit this TARN Session?", BoxIcon::QUESTION));
    QCOMPARE(box.size(), box.boxLayout().pixels);
    QCOMPARE(box.windowTitle(), QString("Title"));
    QVERIFY(box.findChild<QLabel*>("MESSAGE_ICON"));
    MessageBoxDialog plain(make_box(1, "No icon", BoxIcon::NONE));
    // A box without an icon has no icon label at all, not an empty one.
    QVERIFY(!plain.findChild<QLabel*>("MESSAGE_ICON"));
  }

  void coreBoxesAppearAsRealBoxes() {
    // The answers object has to exist before a box runs, since it supplies the result and records
    // what was shown, in order.
    BoxAnswers answers;
    answers.answers.push_back(RESULT_NO);
    const std::int32_t result =
        MESSAGE_BOX("EXIT TARN", BoxIcon::QUESTION, BUTTON_YES | BUTTON_NO, "Exit this %s?", "TARN Session").run();
    QCOMPARE(result, RESULT_NO);
    QCOMPARE(answers.shown.size(), std::size_t(1));
    QCOMPARE(answers.shown[0].content.title, std::string("EXIT TARN"));
    QCOMPARE(answers.shown[0].content.text, std::string("Exit this TARN Session?"));
    // No answer is queued for this second box, and it still returns RESULT_OK.
    QCOMPARE(error_box("Bad %d", 7), RESULT_OK);
    QCOMPARE(answers.shown[1].content.title, std::string("Error!"));
    QVERIFY(answers.shown[1].content.icon == BoxIcon::EXCLAMATION);
  }
};

QTEST_MAIN(MessageBoxTest)
#include "test_message_box.moc"
