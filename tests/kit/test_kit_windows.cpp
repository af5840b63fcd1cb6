// The value prompt, the help window and window centring, driven on screen.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include "kit/cells.h"
#include "kit/data_enter.h"
#include "kit/help_bar.h"
#include "kit/help_window.h"
#include "kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Runs a prompt to its end and returns its answer. The action has to be registered before run(),
// which comes back only once the prompt is closed. The widget passed to the action is the prompt's
// window.
QString run_prompt(std::function<void(QWidget*)> act) {
  DATA_ENTER prompt("Enter new ETA:");
  UiScript script;
  script.when("DATA_ENTER", std::move(act));
  // Cancels a prompt that the action failed to close, so a broken test ends after five seconds
  // instead of hanging. The widget is the timer's context object, so the timer is dropped when the
  // prompt goes first.
  QTimer::singleShot(5000, prompt.widget(), [&prompt] { post_command(prompt.widget(), DATA_ENTER_CANCEL); });
  const QString result = prompt.run();
  // A cancelled prompt also returns an empty string. The marker keeps a script that never ran from
  // passing as a cancel.
  return script.finished() ? result : QString("<never shown>");
}

}  // namespace

class KitWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the other slots, and skips them all if the check fails.
  void initTestCase() { QVERIFY(open_build_data_file()); }

  // The prompt is built but never run, so the label must have its text from the constructor on.
  void promptShowsItsText() {
    DATA_ENTER prompt("Enter new ETA:");
    QCOMPARE(prompt.child<QLabel>("DATA_ENTRY_STRING")->text(), QString("Enter new ETA:"));
  }

  void enterReturnsTheTypedValue() {
    const QString result = run_prompt([](QWidget* window) {
      auto* input = window->findChild<QLineEdit*>("DATA_ENTRY_INPUT");
      QTest::keyClicks(input, "0.25");
      QTest::keyClick(input, Qt::Key_Return);
    });
    QCOMPARE(result, QString("0.25"));
  }

  void okReturnsTheTypedValue() {
    const QString result = run_prompt([](QWidget* window) {
      QTest::keyClicks(window->findChild<QLineEdit*>("DATA_ENTRY_INPUT"), "1000");
      QTest::mouseClick(window->findChild<QPushButton*>("DATA_ENTRY_OK"), Qt::LeftButton);
    });
    QCOMPARE(result, QString("1000"));
  }

  // A quick second click or a frame closed at once: the cancel is handled
  // after the OK or Enter that closed the prompt, and the value stays.
  void aCancelQueuedBehindTheAnswerKeepsIt() {
    // Both ways of answering are tried, each with a cancel posted straight behind it. The later
    // cancel must not empty the value already accepted.
    for (const bool by_enter : {false, true}) {
      const QString result = run_prompt([by_enter](QWidget* window) {
        auto* input = window->findChild<QLineEdit*>("DATA_ENTRY_INPUT");
        QTest::keyClicks(input, "0.5");
        if (by_enter)
          QTest::keyClick(input, Qt::Key_Return);
        else
          post_command(window, DATA_ENTER_OK);
        post_command(window, DATA_ENTER_CANCEL);
      });
      QCOMPARE(result, QString("0.5"));
    }
  }

  // A value is typed first, so an empty result shows that the text was thrown away and not merely
  // never entered. QCOMPARE treats a null and an empty QString as equal, so either passes.
  void cancelAndCloseReturnNothing() {
    QCOMPARE(run_prompt([](QWidget* window) {
               QTest::keyClicks(window->findChild<QLineEdit*>("DATA_ENTRY_INPUT"), "0.9");
               QTest::mouseClick(window->findChild<QPushButton*>("DATA_ENTRY_CANCEL"), Qt::LeftButton);
             }),
             QString());
    QCOMPARE(run_prompt([](QWidget* window) {
               QTest::keyClicks(window->findChild<QLineEdit*>("DATA_ENTRY_INPUT"), "0.9");
               window->close();
             }),
             QString());
  }

  void enterOnCancelCancels() {
    QCOMPARE(run_prompt([](QWidget* window) {
               QTest::keyClicks(window->findChild<QLineEdit*>("DATA_ENTRY_INPUT"), "0.9");
               auto* cancel = window->findChild<QPushButton*>("DATA_ENTRY_CANCEL");
               // With the focus on Cancel the Return key must act on that button and not accept
               // the typed value, as it does from the input field.
               cancel->setFocus();
               QTest::keyClick(cancel, Qt::Key_Return);
             }),
             QString());
  }

  void valuesHoldAtMost39Characters() {
    const QString result = run_prompt([](QWidget* window) {
      auto* input = window->findChild<QLineEdit*>("DATA_ENTRY_INPUT");
      // Fifty digits are typed and the last eleven must be dropped, with the first 39 still
      // accepted. The test ends with the keypad's Enter key, where the others use Return.
      QTest::keyClicks(input, QString(50, QLatin1Char('7')));
      QTest::keyClick(input, Qt::Key_Enter);
    });
    QCOMPARE(result, QString(39, QLatin1Char('7')));
  }

  void helpTopicShowsItsPage() {
    UiScript script;
    QString shown;
    QString bar_text;
    script.when("HELP_WINDOW", [&](QWidget* window) {
      // The texts are copied out while the window is still open, because its widgets may be gone
      // once ShowHelpTopic returns.
      shown = window->findChild<QTextBrowser*>("HELP_TEXT")->toPlainText();
      bar_text = HELP_BAR::of(window)->text();
      QTest::mouseClick(window->findChild<QPushButton*>("HELP_CLOSE"), Qt::LeftButton);
    });
    ShowHelpTopic("file_window");
    QVERIFY(script.finished());
    QVERIFY(shown.contains("Choosing a file"));
    QVERIFY(shown.contains("Create as New?"));
    QCOMPARE(bar_text, QString("TARN Help"));
  }

  void unknownTopicShowsTheContents() {
    UiScript script;
    QString shown;
    script.when("HELP_WINDOW", [&](QWidget* window) {
      shown = window->findChild<QTextBrowser*>("HELP_TEXT")->toPlainText();
      window->close();
    });
    ShowHelpTopic("no_such_topic");
    QVERIFY(shown.contains("TARN Help"));
  }

  void f1ShowsTheTopicOfTheFocusedField() {
    // The filter for F1 has to be in place before the key is sent, and the topic is read from a
    // property of the field that receives the key.
    install_f1_help();
    DATA_ENTER prompt("Value:");
    auto* input = prompt.child<QLineEdit>("DATA_ENTRY_INPUT");
    input->setProperty(HELP_TOPIC_PROPERTY, "usage");
    UiScript script;
    QString shown;
    script.when("DATA_ENTER", [](QWidget* window) {
      QTest::keyClick(window->findChild<QLineEdit*>("DATA_ENTRY_INPUT"), Qt::Key_F1);
    });
    script.when("HELP_WINDOW", [&](QWidget* window) {
      shown = window->findChild<QTextBrowser*>("HELP_TEXT")->toPlainText();
      window->close();
    });
    // The prompt is matched a second time after the help window has closed. Without this last step
    // prompt.run() would not return, since no timer cancels the prompt here.
    script.when("DATA_ENTER", [](QWidget* window) {
      QTest::mouseClick(window->findChild<QPushButton*>("DATA_ENTRY_CANCEL"), Qt::LeftButton);
    });
    prompt.run();
    QVERIFY(script.finished());
    QVERIFY(shown.contains("A training run"));
  }

  void centringCountsWholeCells_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("origin");
    // cells of 8 x 16 pixels
    QTest::newRow("even") << QSize(800, 608) << QSize(400, 208) << QPoint(200, 192);
    QTest::newRow("odd columns") << QSize(808, 600) << QSize(400, 200) << QPoint(200, 192);
    QTest::newRow("partial cells dropped") << QSize(807, 615) << QSize(407, 207) << QPoint(200, 208);
    // A window larger than the screen gets a negative origin instead of being held at 0. The rows
    // give 30 - 37 = -7, and half of that is cut towards zero to -3, hence -48 and not -64.
    QTest::newRow("too big") << QSize(640, 480) << QSize(800, 600) << QPoint(-80, -48);
  }
  // The cell size is passed in as a constant, so the results do not depend on the fonts of the
  // machine.
  void centringCountsWholeCells() {
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, origin);
    QCOMPARE(centred_origin(screen, window, CellSize{8, 16}), origin);
  }
};

// The macro supplies main() with the application object that widgets need. The moc file is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(KitWindowsTest)
#include "test_kit_windows.moc"
