// Escape on every dialog window: it does what the window's Cancel (or Close)
// button does, from whichever field has the focus.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "kit/data_enter.h"
#include "kit/help_window.h"
#include "shell/about_window.h"
#include "shell/auto_save_window.h"
#include "shell/connect_edit.h"
#include "shell/file_window.h"
#include "shell/recall_setup.h"
#include "shell/train_setup.h"
#include "train_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Checks that Escape leaves a window with the same outcome as its own button. escape_cases() pairs
// each window with a function that opens it, has a Leave object act on it while the window's run()
// is in progress, and turns the result into a string. The test runs a case by button first and
// compares the string with the expected one, then runs it anew by Escape and compares the two
// strings. The text below is one saved network at iteration 10, which the auto-save case writes to
// disk for its list.
const std::string AUTO_SAVE_TEXT =
    "ITERATION 10\r\nTARNV1.0\r\nten\r\n3\r\n2 2 1 \r\n0.000000 0.500000 0.001000 1.000000 0.900000\r\n"
    "2000\r\n1 100\r\n5\r\nxor.dat\r\n1\r\n0 0\r\nxor.dat\r\n3\r\n0 0\r\n\r\n-20000\r\n0.1 -0.2 0.3\r\n"
    "0.4 0.5 -0.6\r\n0.7 0.8 0.9\r\n\r\n-20000\r\nFULL\r\n";

// How the window is left: by Escape on the focused field (or on the named
// field, focused first), or by a click on its Cancel button.
struct Leaving {
  // When false, Leave clicks the cancel button instead. The test flips this on a copy, so both
  // runs share the same names.
  bool by_escape = true;
  QString field;   // empty: the field the window focuses itself
  QString cancel;  // the Cancel or Close button
};

// Runs one step on the window named, then leaves it; true when the window
// was done at once, without its frame being closed as a fallback.
class Leave {
 public:
  // This only registers the step. The lambda runs later, while the window's run() handles events,
  // so a Leave must be created before run() and must live until it returns: the lambda uses this,
  // though it has its own copies of how and before.
  Leave(const QString& window, const Leaving& how, std::function<void(QWidget*)> before = {}) {
    script_.when(window, [this, how, before](QWidget* w) {
      if (before) before(w);
      QWidget* target = how.field.isEmpty() ? QApplication::focusWidget() : w->findChild<QWidget*>(how.field);
      if (!how.field.isEmpty() && target) target->setFocus();
      // The window itself gets the key when nothing has the focus, when the named field is absent,
      // or when the focus lies in another window.
      if (!target || target->window() != w) target = w;
      if (how.by_escape)
        QTest::keyClick(target, Qt::Key_Escape);
      else
        QTest::mouseClick(w->findChild<QPushButton*>(how.cancel), Qt::LeftButton);
      settle();
      // Read before the fallback close, so a window that had to be closed by its frame counts as
      // not left.
      left_ = w->property(DONE_PROPERTY).toBool();
      if (!left_) w->close();  // closing the frame ends the run as Cancel does
    });
  }
  // Also false when the window never came up and the step did not run. Ask after run() has
  // returned.
  bool left() const { return script_.finished() && left_; }

 private:
  UiScript script_;
  bool left_ = false;
};

// One window: runs it, leaving it as told, and describes the outcome.
struct EscapeCase {
  const char* name;
  QString window;
  // Returns the outcome as text and reports through left whether the leaving worked. An early
  // return such as "no header" leaves the caller's false in place, which fails the test.
  std::function<QString(const Leaving&, bool& left)> run;
  Leaving escape;
  QString cancelled;  // what Cancel leaves
};

// The window is built first, then the Leave, then run() is called, and left is read after that.
// Three cases type or select something before leaving, so that a cancel that kept the change would
// show in the text.
std::vector<EscapeCase> escape_cases() {
  return {
      {"value prompt",
       "DATA_ENTER",
       [](const Leaving& how, bool& left) {
         DATA_ENTER prompt("Enter new ETA:");
         // With 0.25 typed first, an Escape that accepted the entry would give "value '0.25'"
         // instead of "value ''".
         Leave leave("DATA_ENTER", how,
                     [](QWidget* w) { QTest::keyClicks(w->findChild<QLineEdit*>("DATA_ENTRY_INPUT"), "0.25"); });
         const QString result = prompt.run();
         left = leave.left();
         return "value '" + result + "'";
       },
       {true, "", "DATA_ENTRY_CANCEL"},
       "value ''"},
      {"help window",
       "HELP_WINDOW",
       [](const Leaving& how, bool& left) {
         HELP_WINDOW help;
         help.showTopic("file_window");
         Leave leave("HELP_WINDOW", how);
         help.run();
         left = leave.left();
         // This text is the same however the window ended, so the case rests on left alone.
         return QString("closed");
       },
       {true, "HELP_TEXT", "HELP_CLOSE"},
       "closed"},
      {"about window",
       "ABOUT_WINDOW",
       [](const Leaving& how, bool& left) {
         ABOUT_WINDOW about(1 << 20);
         // The button to match here is ABOUT_OK; the case names no separate cancel button.
         Leave leave("ABOUT_WINDOW", how);
         about.run();
         left = leave.left();
         return QString("closed");
       },
       {true, "", "ABOUT_OK"},
       "closed"},
      {"file window",
       "FILE_WINDOW",
       [](const Leaving& how, bool& left) {
         WorkDirectory work;
         FILE_WINDOW files(FILE_CREATE, "Save", "out.err");
         Leave leave("FILE_WINDOW", how);
         const FileChoice choice = files.run();
         left = leave.left();
         // A cancelled window is expected to hand back no file. If one does come back open, it is
         // closed here so that the handle does not leak.
         if (choice.file) std::fclose(choice.file);
         return QString("path '%1', %2")
             .arg(QString::fromStdString(choice.path), exists(work.file("out.err")) ? "created" : "not created");
       },
       {true, "NAME_FIELD", "FILE_CANCEL"},
       "path '', not created"},
      {"file window, from its file list",
       "FILE_WINDOW",
       [](const Leaving& how, bool& left) {
         WorkDirectory work;
         // Gives the *.net pattern a file to match, so that the list has something to show when
         // Escape is pressed in it.
         work.write("a.net", "");
         FILE_WINDOW files(FILE_OPEN_UPDATE, "Open", "*.net");
         Leave leave("FILE_WINDOW", how);
         const FileChoice choice = files.run();
         left = leave.left();
         if (choice.file) std::fclose(choice.file);
         return "path '" + QString::fromStdString(choice.path) + "'";
       },
       {true, "FILE_LIST", "FILE_CANCEL"},
       "path ''"},
      {"training setup",
       "TRAIN_SETUP",
       [](const Leaving& how, bool& left) {
         XorNetwork net;
         if (!net.readHeader()) return QString("no header");
         TRAIN_SETUP setup(net.setup);
         Leave leave("TRAIN_SETUP", how, [](QWidget* w) {
           auto* name = w->findChild<QLineEdit*>("TSFPNAME");
           // Selecting all makes the typing replace the old name. The record must still say "XOR
           // 2-3-1" after the cancel.
           name->selectAll();
           QTest::keyClicks(name, "Renamed");
         });
         const bool ok = setup.run();
         left = leave.left();
         return QString("ok %1, name '%2'").arg(ok).arg(QString::fromStdString(net.setup.network_name));
       },
       {true, "", "TSBCANCEL"},
       "ok 0, name 'XOR 2-3-1'"},
      {"connection editor",
       "CONNECT_EDIT",
       [](const Leaving& how, bool& left) {
         XorNetwork net;
         if (!net.readHeader()) return QString("no header");
         CONNECT_EDIT editor(net.setup);
         Leave leave("CONNECT_EDIT", how);
         const bool ok = editor.run();
         left = leave.left();
         return QString("ok %1, list %2").arg(ok).arg(exists(net.dir.file("_tmp.cnc")) ? "written" : "not written");
       },
       {true, "", "CE_CANCEL"},
       "ok 0, list not written"},
      {"auto-save selection",
       "AUTO_SAVE",
       [](const Leaving& how, bool& left) {
         WorkDirectory dir;
         BoxAnswers boxes;
         dir.write("autosave.trn", AUTO_SAVE_TEXT);
         dir.write("chosen.net", "old content\r\n");
         AUTO_SAVE window(dir.file("chosen.net"), "autosave.trn");
         Leave leave("AUTO_SAVE", how, [](QWidget* w) {
           auto* list = w->findChild<QListWidget*>("AUTOSAVE_LIST");
           // Item views take mouse events on their viewport, so the click goes there, at the
           // centre of the first item.
           QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
         });
         const std::int32_t chosen = window.run();
         left = leave.left();
         // chosen.net must still hold what was written before the window opened; trimmed() drops
         // its line end for the comparison.
         return QString("iteration %1, file '%2'")
             .arg(chosen)
             .arg(QString::fromStdString(read_text(dir.file("chosen.net"))).trimmed());
       },
       {true, "AUTOSAVE_LIST", "AUTOSAVE_CANCEL"},
       "iteration 0, file 'old content'"},
      {"recall setup",
       "RECALL_SETUP",
       [](const Leaving& how, bool& left) {
         XorNetwork net;
         if (!net.readHeader()) return QString("no header");
         RECALL_SETUP setup(net.setup, net.patterns);
         Leave leave("RECALL_SETUP", how);
         const bool ok = setup.run();
         left = leave.left();
         return QString("ok %1").arg(ok);
       },
       {true, "", "RSBCANCEL"},
       "ok 0"},
  };
}

}  // namespace

class EscapeKeyTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(open_build_data_file()); }

  // The rows carry an index because a column needs a type known to Qt's meta-object system, and
  // EscapeCase is not registered as one. The test builds the list again in the same order, so the
  // index finds the same case.
  void escapeIsTheWindowsCancel_data() {
    QTest::addColumn<int>("index");
    const std::vector<EscapeCase> cases = escape_cases();
    for (std::size_t i = 0; i < cases.size(); ++i) QTest::newRow(cases[i].name) << static_cast<int>(i);
  }
  // The button run is held against the written-out outcome first. Comparing the two runs alone
  // would pass if both were wrong in the same way, for example if both kept the typed 0.25.
  void escapeIsTheWindowsCancel() {
    QFETCH(int, index);
    const EscapeCase c = escape_cases()[static_cast<std::size_t>(index)];
    Leaving by_button = c.escape;
    by_button.by_escape = false;
    bool left_by_button = false;
    const QString cancelled = c.run(by_button, left_by_button);
    QVERIFY2(left_by_button, "the Cancel button did not close the window");
    QCOMPARE(cancelled, c.cancelled);
    bool left_by_escape = false;
    const QString escaped = c.run(c.escape, left_by_escape);
    // The outcome alone could not show this: the fallback close ends the run as Cancel does and
    // would give the same text.
    QVERIFY2(left_by_escape, "Escape did not close the window");
    QCOMPARE(escaped, cancelled);
  }
};

// The test class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(EscapeKeyTest)
#include "test_escape_key.moc"
