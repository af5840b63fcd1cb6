// The training setup window: fields shown in their formats, read back and
// validated with the failed rule's message while the window stays open, the
// hidden-layer fields as far as the layer count reaches, the pattern file
// buttons and F2 browsing of the focused file button.
#include <QAction>
#include <QCheckBox>
#include <QPushButton>

#include "kit/help_bar.h"
#include "shell/train_setup.h"
#include "train_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Looks a line edit up by object name at any depth below the window. findChild gives null for an
// unknown name and the callers use the result directly, so pass a name the window really has.
QLineEdit* edit(QWidget* window, const char* name) { return window->findChild<QLineEdit*>(QString::fromLatin1(name)); }

}  // namespace

// Each test below builds its own network and window, so no setup carries over from one to the
// next. Where a window is run, the steps are queued before run(), because run() comes back only
// after the window has closed; steps.finished() then tells a completed script from one that
// stopped halfway.
class TrainSetupTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this before the first test, and a failure here skips the rest of the class.
  void initTestCase() { QVERIFY(open_build_data_file()); }

  // The window is never run here: the fields must already be filled when the constructor returns.
  void fieldsShowTheRecord() {
    XorNetwork net;
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    QWidget* w = window.widget();
    // The three layers 2-3-1 spread over separate fields: 2 input nodes, 3 in hidden layer 1 and 1
    // output node. Hidden layer 2 does not exist, so its field has to be blank rather than "0".
    // Real numbers are shown with six decimals, whole numbers without any.
    const std::pair<const char*, const char*> shown[] = {
        {"TSFPNAME", "XOR 2-3-1"},  {"TSFNLAYERS", "3"},       {"TSFINPNODES", "2"},      {"TSFOUTNODES", "1"},
        {"TSFHIDENODES1", "3"},     {"TSFHIDENODES2", ""},     {"TSFNITER", "2000"},      {"TSFLEARNITER", "100"},
        {"TSFALGCOEF", "0.000000"}, {"TSFETA", "0.500000"},    {"TSFETAMIN", "0.001000"}, {"TSFETAMAX", "1.000000"},
        {"TSFALPHA", "0.900000"},   {"TSFINPNAME", "xor.dat"}, {"TSFINPCOL", "1"},        {"TSFTARGNAME", "xor.dat"},
        {"TSFTARGCOL", "3"},        {"TSFOTSTART", "0"},       {"TSFOTEND", "0"},
    };
    for (const auto& [name, text] : shown) QCOMPARE(field_text(w, name), QString::fromLatin1(text));
    QVERIFY(!w->findChild<QCheckBox*>(QStringLiteral("TSFINPNORMALIZE"))->isChecked());
    QVERIFY(!w->findChild<QCheckBox*>(QStringLiteral("TSFTARGNORMALIZE"))->isChecked());
  }

  // The largest layer count the window accepts, so no hidden-layer field may stay blank.
  void tenLayersFillEveryHiddenField() {
    NET_SETUP setup;
    setup_defaults(setup);
    setup.layer_count = 10;
    // Every layer gets a different count, so a field wired to the wrong layer shows a wrong
    // number: layers[0] has 1 node, layers[9] has 10.
    for (int i = 0; i < 10; ++i) setup.layers[i].node_count = static_cast<std::int16_t>(i + 1);
    TRAIN_SETUP window(setup);
    // Ten layers less input and output leave eight hidden ones. Field k shows layers[k], which
    // holds k + 1 nodes: TSFHIDENODES1 shows 2 and TSFHIDENODES8 shows 9.
    for (int k = 1; k <= 8; ++k)
      QCOMPARE(field_text(window.widget(), QStringLiteral("TSFHIDENODES%1").arg(k).toLatin1().constData()),
               QString::number(k + 1));
    // The output layer is the last one in use, layers[9] here, not a fixed slot of the array.
    QCOMPARE(field_text(window.widget(), "TSFOUTNODES"), QStringLiteral("10"));
  }

  // Each row spoils one field of the otherwise valid XOR setup, so the message must come from the
  // rule that the row is about. A row added here needs the message text exactly as the window
  // shows it.
  void validationMessages_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("two layers") << "TSFNLAYERS"
                                << "2"
                                << "Number of Layers must be between 3 and 10";
    // Text that is no number gets the same range message as a number out of range.
    QTest::newRow("letters for layers") << "TSFNLAYERS"
                                        << "abc"
                                        << "Number of Layers must be between 3 and 10";
    QTest::newRow("coefficient above 5") << "TSFALGCOEF"
                                         << "5.5"
                                         << "Back Prop Coefficient must be between 0 and 5";
    QTest::newRow("eta min 0") << "TSFETAMIN"
                               << "0"
                               << "ETA minimum must be between 0. and 1.";
    QTest::newRow("eta max 2") << "TSFETAMAX"
                               << "2"
                               << "ETA maximum must be between 0. and 1.";
    QTest::newRow("no input nodes") << "TSFINPNODES"
                                    << "0"
                                    << "Input layer has an invalid number of nodes";
    // A blank count is refused just like the 0 in the row before.
    QTest::newRow("no output nodes") << "TSFOUTNODES"
                                     << ""
                                     << "Output layer has an invalid number of nodes";
    QTest::newRow("no hidden nodes") << "TSFHIDENODES1"
                                     << "-1"
                                     << "Hidden layer 1 has an invalid number of nodes";
    // The failing field is not the one typed into. With 4 layers, hidden layer 2 comes into use,
    // and its field is still blank because the XOR network has a single hidden layer.
    QTest::newRow("four layers, second hidden blank") << "TSFNLAYERS"
                                                      << "4"
                                                      << "Hidden layer 2 has an invalid number of nodes";
    QTest::newRow("iterations") << "TSFNITER"
                                << "0"
                                << "Iteration number not set correctly";
    QTest::newRow("eta") << "TSFETA"
                         << "1.5"
                         << "Set Learn rate ETA between 0. and 1.";
    QTest::newRow("alpha") << "TSFALPHA"
                           << "-0.5"
                           << "Set Learn momentum ALPHA between 0. and 1.";
    QTest::newRow("input column") << "TSFINPCOL"
                                  << "0"
                                  << "Set starting column for input data.";
    QTest::newRow("target column") << "TSFTARGCOL"
                                   << "x"
                                   << "Set starting column for target data.";
  }
  // Types one bad value, presses OK, checks the box and the window behind it, then cancels so that
  // run() can return.
  void validationMessages() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    Steps steps;
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget* w) {
      edit(w, field.toLatin1().constData())->setText(typed);
      post(w, TRAIN_SETUP_OK);
    });
    // Waits for the box to be recorded, since the posted OK is handled after the first step has
    // returned. A failing QCOMPARE leaves just this lambda, not the test function, so the post at
    // its end would then be skipped.
    steps.when([&] { return !boxes.shown.empty(); },
               [&] {
                 // Comparing whole vectors also proves that exactly one box came up: validation
                 // stops at the first failed rule.
                 QCOMPARE(boxes.titles(), std::vector<std::string>{"Error!"});
                 QCOMPARE(boxes.texts(), std::vector<std::string>{message.toStdString()});
                 QCOMPARE(boxes.shown[0].content.icon, BoxIcon::EXCLAMATION);
                 QVERIFY(visible_window(QStringLiteral("TRAIN_SETUP")));  // stays open, values as typed
                 QCOMPARE(field_text(window.widget(), field.toLatin1().constData()), typed);
                 post(window.widget(), TRAIN_SETUP_CANCEL);
               });
    QVERIFY(!window.run());
    QVERIFY(steps.finished());
    // The window's own flag has to agree with the result of run().
    QVERIFY(!window.train_setup_ok());
  }

  // A quick second click: the cancel handled after the OK that closed the
  // window does not take the accepted setup back.
  void aCancelQueuedBehindOkKeepsTheSetup() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    Steps steps;
    // Both commands are posted from one step, OK first, so the cancel is already waiting when the
    // OK is handled.
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget* w) {
      post(w, TRAIN_SETUP_OK);
      post(w, TRAIN_SETUP_CANCEL);
    });
    QVERIFY(window.run());
    QVERIFY(steps.finished());
    QVERIFY(boxes.shown.empty());
  }

  // Goes through a refused OK and then an accepted one in the same window, and checks what ends up
  // in the caller's record.
  void correctedSetupIsAcceptedAsTyped() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    Steps steps;
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget* w) {
      edit(w, "TSFNLAYERS")->setText(QStringLiteral("2"));
      // This 0 is not corrected later. It raises no message of its own, and the accepted record
      // holds a report rate of 1.
      edit(w, "TSFREPORT")->setText(QStringLiteral("0"));
      post(w, TRAIN_SETUP_OK);
    });
    // The box from the 2 layers is the signal that the first OK was refused and the fields can be
    // corrected.
    steps.when([&] { return boxes.shown.size() == 1; },
               [&] {
                 QWidget* w = window.widget();
                 edit(w, "TSFNLAYERS")->setText(QStringLiteral("4"));
                 // Needed because 4 layers bring hidden layer 2 into use; left blank it would fail
                 // the second OK as well.
                 edit(w, "TSFHIDENODES2")->setText(QStringLiteral("2"));
                 // Larger than a 16-bit integer can hold, so a narrowing on the way to the record
                 // would show.
                 edit(w, "TSFNITER")->setText(QStringLiteral("100000"));
                 edit(w, "TSFLEARNITER")->setText(QStringLiteral("1_000"));
                 // The underscore is turned into a space when the name is read back: "my_net" is
                 // stored as "my net".
                 edit(w, "TSFPNAME")->setText(QStringLiteral("my_net"));
                 w->findChild<QCheckBox*>(QStringLiteral("TSFINPNORMALIZE"))->setChecked(true);
                 w->findChild<QCheckBox*>(QStringLiteral("TSFRANDOMIZE"))->setChecked(true);
                 post(w, TRAIN_SETUP_OK);
               });
    QVERIFY(window.run());
    QVERIFY(steps.finished());
    // Still the one box from the first OK, so the second attempt passed without a message.
    QCOMPARE(boxes.shown.size(), std::size_t{1});
    const NET_SETUP& s = net.setup;
    QCOMPARE(s.layer_count, std::int16_t{4});
    QCOMPARE(s.layers[0].node_count, std::int16_t{2});
    QCOMPARE(s.layers[1].node_count, std::int16_t{3});
    // The new hidden layer takes slot 2 and the output layer moves from layers[2] to layers[3],
    // giving 2-3-2-1.
    QCOMPARE(s.layers[2].node_count, std::int16_t{2});
    QCOMPARE(s.layers[3].node_count, std::int16_t{1});
    QCOMPARE(s.iteration_limit, 100000);
    QCOMPARE(s.learn_start, 1);  // the underscore ends the number
    QCOMPARE(s.network_name, std::string("my net"));
    QCOMPARE(s.report_rate, std::int16_t{1});
    QCOMPARE(s.normalize_inputs, std::int16_t{1});
    QCOMPARE(s.normalize_targets, std::int16_t{0});
    QCOMPARE(s.random_weights, std::int16_t{1});
  }

  // Three visits to the file window: a file in the network's own directory, one in a subdirectory,
  // and one that is cancelled.
  void fileButtonsChooseThePatternFiles() {
    XorNetwork net;
    BoxAnswers boxes;
    // Both files have to exist before a file window lists its directory.
    net.dir.write("other.dat", "1 2 3\r\n");
    net.dir.write("sub/deep.dat", "1 2 3\r\n");
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    Steps steps;
    steps.window(QStringLiteral("TRAIN_SETUP"), [](QWidget* w) { post(w, TRAIN_SETUP_INPUT_FILE); });
    steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* files) {
      QCOMPARE(files->windowTitle(), QStringLiteral("Open Input Data File"));
      QCOMPARE(field_text(files, "NAME_FIELD"), QStringLiteral("*.*"));
      choose_file(files, QStringLiteral("other.dat"));
    });
    // The setup window is there before and after the file window, so its name alone cannot tell
    // the two moments apart. The last lambda holds the step back until the choice has reached the
    // record.
    steps.window(
        QStringLiteral("TRAIN_SETUP"),
        [&](QWidget* w) {
          QCOMPARE(field_text(w, "TSFINPNAME"), QStringLiteral("other.dat"));
          QCOMPARE(current_directory(), net.dir.path());
          post(w, TRAIN_SETUP_TARGET_FILE);
        },
        [&] { return net.setup.input_file == "other.dat"; });
    // A file in another directory keeps its whole path; the directory comes back.
    steps.window(QStringLiteral("FILE_WINDOW"), [&](QWidget* files) {
      // Stands in for the user changing directory: the process moves into "sub", and the refill
      // makes the lists show it before the file is chosen.
      std::filesystem::current_path(net.dir.file("sub"));
      post(files, FILE_REFILL_LISTS);
      choose_file(files, QStringLiteral("deep.dat"));
    });
    // Waits for any change from "xor.dat"; the exact path is compared after the run.
    steps.window(
        QStringLiteral("TRAIN_SETUP"),
        [&](QWidget* w) {
          QCOMPARE(current_directory(), net.dir.path());
          post(w, TRAIN_SETUP_INPUT_FILE);
        },
        [&] { return net.setup.target_file != "xor.dat"; });
    // The cancelled visit must leave the earlier choice, "other.dat", in place.
    steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* files) { cancel_file(files); });
    steps.window(QStringLiteral("TRAIN_SETUP"), [](QWidget* w) { post(w, TRAIN_SETUP_CANCEL); });
    QVERIFY(!window.run());
    QVERIFY(steps.finished());
    // Chosen files stay chosen although the window was cancelled.
    QCOMPARE(net.setup.input_file, std::string("other.dat"));
    QCOMPARE(net.setup.target_file, net.dir.file("sub/deep.dat"));
    QCOMPARE(field_text(window.widget(), "TSFTARGNAME"), QString::fromStdString(net.dir.file("sub/deep.dat")));
    QVERIFY(boxes.shown.empty());
  }

  // The pattern file names are shown, not typed: a click and typing leave
  // them and the setup as they were, and they look like it (the window's
  // background, where an editable field has the base colour).
  void thePatternFileNamesAreReadOnly() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    QWidget* w = window.widget();
    Steps steps;
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget*) {
      for (const char* name : {"TSFINPNAME", "TSFTARGNAME"}) {
        QLineEdit* field = edit(w, name);
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "x");
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("xor.dat"));
        QVERIFY(field->isReadOnly());
        QCOMPARE(field->palette().color(QPalette::Base), w->palette().color(QPalette::Window));
      }
      QVERIFY(edit(w, "TSFETA")->palette().color(QPalette::Base) != w->palette().color(QPalette::Window));
      post(w, TRAIN_SETUP_OK);
    });
    QVERIFY(window.run());
    QVERIFY(steps.finished());
    // The OK also reads the window back into the record, and that must not alter the names either.
    QCOMPARE(net.setup.input_file, std::string("xor.dat"));
    QCOMPARE(net.setup.target_file, std::string("xor.dat"));
  }

  // An error box takes the focus while it is up; once it is answered, the
  // help bar shows the hint of the field the focus went back to.
  void afterAnErrorBoxTheHelpBarShowsTheFieldsHint() {
    XorNetwork net;
    BoxAnswers boxes;
    // The box runs as on screen: it takes the focus, and its OK ends it.
    int boxes_run = 0;
    // Counts the box and then really runs it, because the focus change under test happens only
    // with a box on screen.
    set_box_test_hook([&](MessageBoxDialog& box) {
      ++boxes_run;
      // Scheduled before runBox(), which blocks: the timer fires inside the box's own event loop.
      // With the box as context object, the call is dropped if the box goes away first.
      QTimer::singleShot(0, &box, [&box] {
        // The key must not be sent before the box is the active window, or its button might not
        // have the focus yet.
        QTRY_VERIFY(QApplication::activeModalWidget() == &box && box.isActiveWindow());
        QTest::keyClick(box.buttons().front(), Qt::Key_Space);
      });
      return box.runBox();
    });
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    QWidget* w = window.widget();
    QLineEdit* layers = edit(w, "TSFNLAYERS");
    QString hint_before;
    Steps steps;
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget*) {
      QTest::mouseClick(layers, Qt::LeftButton);
      // Selecting first makes the "2" replace the shown 3; otherwise it would be added to it.
      layers->selectAll();
      QTest::keyClicks(layers, "2");
      // The hint follows the focus once its event is handled, which may come
      // after the click returns on a busy machine.
      QTRY_COMPARE(w->focusWidget(), layers);
      QTRY_VERIFY(HELP_BAR::of(w)->text().contains(QStringLiteral("layers")));
      hint_before = HELP_BAR::of(w)->text();
      post(w, TRAIN_SETUP_OK);
    });
    // The three conditions together mean that the box has come and gone, the setup window is the
    // active modal one again, and the focus is back on the layers field.
    steps.when([&] { return boxes_run == 1 && QApplication::activeModalWidget() == w && w->focusWidget() == layers; },
               [&] {
                 // Guards the next comparison, which two empty texts would also satisfy.
                 QVERIFY(!hint_before.isEmpty());
                 QTRY_COMPARE(HELP_BAR::of(w)->text(), hint_before);
                 post(w, TRAIN_SETUP_CANCEL);
               });
    QVERIFY(!window.run());
    QVERIFY(steps.finished());
  }

  // The steps alternate between the setup window and the browse window; _tmpout.dat, which exists
  // while a listing is open, serves as a second sign of whether browsing took place.
  void f2BrowsesTheFocusedFileButtonOnly() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    QWidget* w = window.widget();
    int browsed = 0;
    Steps steps;
    // On a numeric field F2 does nothing.
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget*) {
      QLineEdit* eta = edit(w, "TSFETA");
      eta->setFocus();
      QTest::keyClick(eta, Qt::Key_F2);
    });
    // Runs after the F2 on the numeric field, so it can check that neither a window nor a listing
    // file came of it.
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget*) {
      QVERIFY(!visible_window(QStringLiteral("BROWSE_WINDOW")));
      QVERIFY(!exists("_tmpout.dat"));
      auto* target = w->findChild<QPushButton*>(QStringLiteral("TSBTARGFILE"));
      // F2 acts on the widget with the focus, so the button is focused rather than clicked, which
      // would open the file window instead.
      target->setFocus();
      QTest::keyClick(target, Qt::Key_F2);
    });
    steps.window(QStringLiteral("BROWSE_WINDOW"), [&](QWidget* browse) {
      ++browsed;
      QCOMPARE(browse->windowTitle(), QStringLiteral("Browse Target File"));
      QVERIFY(exists("_tmpout.dat"));
      browse->findChild<QAction*>(QStringLiteral("PD_BROWSE_EXIT"))->trigger();
    });
    // Closing the listing has to remove its file before the next one is opened.
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget*) {
      QVERIFY(!exists("_tmpout.dat"));
      auto* input = w->findChild<QPushButton*>(QStringLiteral("TSBINPFILE"));
      input->setFocus();
      QTest::keyClick(input, Qt::Key_F2);
    });
    steps.window(QStringLiteral("BROWSE_WINDOW"), [&](QWidget* browse) {
      ++browsed;
      QCOMPARE(browse->windowTitle(), QStringLiteral("Browse Input Node File"));
      browse->findChild<QAction*>(QStringLiteral("PD_BROWSE_EXIT"))->trigger();
    });
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget*) { post(w, TRAIN_SETUP_CANCEL); });
    window.run();
    QVERIFY2(steps.finished(), "a step never came");
    // One listing for each of the two file buttons, and none for the numeric field.
    QCOMPARE(browsed, 2);
    QVERIFY(!exists("_tmpout.dat"));
    QVERIFY(boxes.shown.empty());
  }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file, not in a header.
QTEST_MAIN(TrainSetupTest)
#include "test_train_setup.moc"
