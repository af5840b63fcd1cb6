// The auto-save selection window: the listed iterations, selection, double
// select, OK copying exactly one block, Cancel, its messages; and choosing an
// auto-saved network from a training run.
#include <QListWidget>

#include "core/network_file.h"
#include "shell/auto_save_window.h"
#include "shell/train_run.h"
#include "train_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// A whole 2-2-1 network as the training run saves it (the selection offers
// whole networks only); the blocks differ in their names.
std::string network_text(const std::string& name) {
  // Each block ends with its own line end, so an ITERATION line appended after it starts on a
  // fresh line.
  return "TARNV1.0\r\n" + name +
         "\r\n3\r\n2 2 1 \r\n0.000000 0.500000 0.001000 1.000000 0.900000\r\n2000\r\n1 100\r\n5\r\n"
         "xor.dat\r\n1\r\n0 0\r\nxor.dat\r\n3\r\n0 0\r\n\r\n-20000\r\n0.1 -0.2 0.3\r\n0.4 0.5 -0.6\r\n"
         "0.7 0.8 0.9\r\n\r\n-20000\r\nFULL\r\n";
}

const std::string BLOCK_10 = network_text("ten");
const std::string BLOCK_20 = network_text("twenty");
const std::string BLOCK_30 = network_text("thirty");
// Must stay below the three blocks: strings built at start-up are initialised in the order they
// are defined in a file. The ITERATION lines only separate the blocks and are not part of what
// gets copied.
const std::string AUTO_SAVE_TEXT =
    "ITERATION 10\r\n" + BLOCK_10 + "ITERATION 20\r\n" + BLOCK_20 + "ITERATION 30\r\n" + BLOCK_30;

// Item rectangles are in the coordinates of the list's viewport, so the click goes there and not
// to the list itself. Rows count from 0. A failed QVERIFY leaves only this helper; the calling
// step carries on.
void click_item(QWidget* window, int row) {
  auto* list = window->findChild<QListWidget*>(QStringLiteral("AUTOSAVE_LIST"));
  QVERIFY(list && list->count() > row);
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace

// The window tests queue their steps before calling run(), because the window is operated from
// inside that call. Its result is the iteration that was copied, or 0 when nothing was. Files are
// mostly named without a directory, which relies on the WorkDirectory being the current one.
class AutoSaveTest : public QObject {
  Q_OBJECT

 private slots:
  // When this fails, Qt Test skips all the test functions of the class.
  void initTestCase() { QVERIFY(open_build_data_file()); }

  // The rows cover both ways a block can end: the first and middle ones stop at the next ITERATION
  // line, the last one at the end of the file.
  void okCopiesExactlyTheChosenBlock_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("iteration");
    QTest::addColumn<QString>("block");
    QTest::newRow("middle") << 1 << 20 << QString::fromStdString(BLOCK_20);
    QTest::newRow("first") << 0 << 10 << QString::fromStdString(BLOCK_10);
    QTest::newRow("last, to the end") << 2 << 30 << QString::fromStdString(BLOCK_30);
  }
  void okCopiesExactlyTheChosenBlock() {
    QFETCH(int, row);
    QFETCH(int, iteration);
    QFETCH(QString, block);
    WorkDirectory dir;
    BoxAnswers boxes;
    dir.write("autosave.trn", AUTO_SAVE_TEXT);
    dir.write("chosen.net", "old content\r\n");
    AUTO_SAVE window(dir.file("chosen.net"), "autosave.trn");
    std::int64_t now = 1000;
    // Every reading moves the clock on by 100, giving 1100, 1200 and so on, ten times the step
    // used in the double select test. The single click can then only select, and OK is needed to
    // copy.
    window.doubleSelect().setClock([&now] { return now += 100; });  // never double
    Steps steps;
    steps.window(QStringLiteral("AUTO_SAVE"), [&](QWidget* shown) {
      auto* list = shown->findChild<QListWidget*>(QStringLiteral("AUTOSAVE_LIST"));
      QCOMPARE(list->count(), 3);
      QCOMPARE(list->item(0)->text(), QStringLiteral("10"));
      QCOMPARE(list->item(1)->text(), QStringLiteral("20"));
      QCOMPARE(list->item(2)->text(), QStringLiteral("30"));
      click_item(shown, row);
    });
    steps.window(
        QStringLiteral("AUTO_SAVE"),
        [&](QWidget* shown) {
          QCOMPARE(field_text(shown, "AUTOSAVE_SELECT_FIELD"), QStringLiteral("Iteration Selected: %1").arg(iteration));
          QCOMPARE(read_text("chosen.net"), std::string("old content\r\n"));  // nothing written yet
          // Both steps wait for the same window, so this one also needs the condition that
          // follows: without it, it could look at the field before the click has been taken as a
          // selection.
          post(shown, AUTO_SAVE_OK);
        },
        [&] { return window.selected() != 0; });
    QCOMPARE(window.run(), iteration);
    QVERIFY(steps.finished());
    QVERIFY(boxes.shown.empty());
    // The whole file is compared, so the old content must be replaced, not added to, and neither
    // the ITERATION line nor a neighbouring block may slip in.
    QCOMPARE(QString::fromStdString(read_text("chosen.net")), block);
  }

  // A file cut inside its last block (a full disk, a killed run): that block
  // is not offered, the user is told, and asking for it copies nothing.
  void aCutBlockIsNotOfferedNorCopied() {
    WorkDirectory dir;
    BoxAnswers boxes;
    // Drops the second half of the last block. The "ITERATION 30" line and the start of its
    // network remain, so the block is found but is not whole.
    dir.write("autosave.trn", AUTO_SAVE_TEXT.substr(0, AUTO_SAVE_TEXT.size() - BLOCK_30.size() / 2));
    dir.write("chosen.net", "old content\r\n");
    AUTO_SAVE window(dir.file("chosen.net"), "autosave.trn");
    // The message is already there before run(): the constructor reads the file and reports the
    // damaged blocks.
    QCOMPARE(boxes.texts(), std::vector<std::string>{"Damaged Auto-Saves Not Listed -\r\nIteration: 30"});
    Steps steps;
    steps.window(QStringLiteral("AUTO_SAVE"), [&](QWidget* shown) {
      auto* list = shown->findChild<QListWidget*>(QStringLiteral("AUTOSAVE_LIST"));
      QCOMPARE(list->count(), 2);
      QCOMPARE(list->item(1)->text(), QStringLiteral("20"));
      // Selects by message an iteration that the list does not show, which a click could not do,
      // so that OK has to refuse it by itself.
      post(shown, AUTO_SAVE_SELECT, QStringLiteral("30"));
      post(shown, AUTO_SAVE_OK);
    });
    // No cancel is posted, so the refused OK also closes the window, with 0 as its result.
    QCOMPARE(window.run(), 0);
    QVERIFY(steps.finished());
    QCOMPARE(boxes.texts().back(), std::string("Selected Iteration Not Found!"));
    QCOMPARE(read_text("chosen.net"), std::string("old content\r\n"));
  }

  void aDoubleSelectConfirmsAtOnce() {
    WorkDirectory dir;
    BoxAnswers boxes;
    dir.write("autosave.trn", AUTO_SAVE_TEXT);
    AUTO_SAVE window(dir.file("chosen.net"), "autosave.trn");
    std::int64_t now = 5000;
    // Readings come out as 5010, 5020 and so on, close enough together for two selections of one
    // row to count as a double select.
    window.doubleSelect().setClock([&now] { return now += 10; });  // a tenth of a second apart
    Steps steps;
    steps.window(QStringLiteral("AUTO_SAVE"), [](QWidget* shown) { click_item(shown, 1); });
    steps.window(
        QStringLiteral("AUTO_SAVE"), [](QWidget* shown) { click_item(shown, 1); },
        [&] { return window.selected() == 20; });
    QCOMPARE(window.run(), 20);
    QCOMPARE(read_text("chosen.net"), BLOCK_20);
  }

  // A real double-click, as the window's label asks for, saves at once:
  // the double-click event alone, and after the press a display sends first.
  void aDoubleClickConfirmsAtOnce_data() {
    QTest::addColumn<bool>("press_first");
    QTest::newRow("double-click event") << false;
    QTest::newRow("press, then double-click") << true;
  }
  void aDoubleClickConfirmsAtOnce() {
    QFETCH(bool, press_first);
    WorkDirectory dir;
    BoxAnswers boxes;
    dir.write("autosave.trn", AUTO_SAVE_TEXT);
    AUTO_SAVE window(dir.file("chosen.net"), "autosave.trn");
    Steps steps;
    // The window keeps its own clock here, unlike in the double select test, and no OK is posted,
    // so the double-click itself has to confirm.
    steps.window(QStringLiteral("AUTO_SAVE"), [press_first](QWidget* shown) {
      auto* list = shown->findChild<QListWidget*>(QStringLiteral("AUTOSAVE_LIST"));
      QVERIFY(list && list->count() > 2);
      const QPoint at = list->visualItemRect(list->item(2)).center();
      if (press_first) QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    });
    QCOMPARE(window.run(), 30);
    QCOMPARE(read_text("chosen.net"), BLOCK_30);
  }

  // A cancel handled after the OK that wrote the network (a quick second
  // click) does not take back what was written.
  void aCancelQueuedBehindOkKeepsTheWrittenNetwork() {
    WorkDirectory dir;
    BoxAnswers boxes;
    dir.write("autosave.trn", AUTO_SAVE_TEXT);
    AUTO_SAVE window(dir.file("chosen.net"), "autosave.trn");
    Steps steps;
    // All three messages are posted in one step, so the cancel is already waiting when OK is
    // handled. The result must stay 20 and not fall back to 0.
    steps.window(QStringLiteral("AUTO_SAVE"), [](QWidget* shown) {
      post(shown, AUTO_SAVE_SELECT, QStringLiteral("20"));
      post(shown, AUTO_SAVE_OK);
      post(shown, AUTO_SAVE_CANCEL);
    });
    QCOMPARE(window.run(), 20);
    QVERIFY(steps.finished());
    QCOMPARE(read_text("chosen.net"), BLOCK_20);
  }

  void okWithoutASelectionAsksForOneAndCancelKeepsTheFile() {
    WorkDirectory dir;
    BoxAnswers boxes;
    dir.write("autosave.trn", AUTO_SAVE_TEXT);
    dir.write("chosen.net", "keep me\r\n");
    AUTO_SAVE window(dir.file("chosen.net"), "autosave.trn");
    Steps steps;
    steps.window(QStringLiteral("AUTO_SAVE"), [](QWidget* shown) { post(shown, AUTO_SAVE_OK); });
    // Waits for the error box, then checks that the window is still open: an OK without a
    // selection must leave the user able to choose. The cancel is what ends run() with 0.
    steps.when([&] { return !boxes.shown.empty(); },
               [&] {
                 QCOMPARE(boxes.titles(), std::vector<std::string>{"Error"});
                 QCOMPARE(boxes.texts(), std::vector<std::string>{"Select Iteration From List First!"});
                 QVERIFY(visible_window(QStringLiteral("AUTO_SAVE")));
                 post(visible_window(QStringLiteral("AUTO_SAVE")), AUTO_SAVE_CANCEL);
               });
    QCOMPARE(window.run(), 0);
    QVERIFY(steps.finished());
    QCOMPARE(read_text("chosen.net"), std::string("keep me\r\n"));
  }

  void filesThatFailAreReportedBeforeTheList_data() {
    QTest::addColumn<bool>("auto_save_present");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("message");
    QTest::newRow("no auto-save file") << false << "chosen.net"
                                       << "Auto-Save Not Found!";
    QTest::newRow("destination in no directory") << true << "missing/chosen.net"
                                                 << "Selected Save File Invalid!";
    QTest::newRow("destination a directory") << true << "adir"
                                             << "Selected Save File Invalid!";
  }
  void filesThatFailAreReportedBeforeTheList() {
    QFETCH(bool, auto_save_present);
    QFETCH(QString, destination);
    QFETCH(QString, message);
    WorkDirectory dir;
    BoxAnswers boxes;
    if (auto_save_present) dir.write("autosave.trn", AUTO_SAVE_TEXT);
    // Made for every row, though only the last one uses it as its destination.
    std::filesystem::create_directory(dir.file("adir"));
    AUTO_SAVE window(dir.file(destination.toStdString()), "autosave.trn");
    QCOMPARE(window.run(), 0);  // at once, without the window
    QCOMPARE(boxes.titles(), std::vector<std::string>{"File Error"});
    QCOMPARE(boxes.texts(), std::vector<std::string>{message.toStdString()});
    // Matters most for the first row, whose destination is valid: a missing auto-save file must
    // not leave an empty network file behind.
    QVERIFY(!exists(dir.file("chosen.net")));
  }

  void blocksOfAFileWithLfLineEnds() {
    // The splitter is called directly and accepts text that is no network, so leaving out damaged
    // blocks is not its work. The numbers 5, 15 and 150 share digits, which shows that each is
    // read as a whole.
    const std::vector<AUTO_SAVE_BLOCK> blocks = auto_save_blocks("ITERATION 5\nA\nB\nITERATION 15\nC\nITERATION 150\n");
    QCOMPARE(blocks.size(), std::size_t{3});
    QCOMPARE(blocks[0].iteration, std::string("5"));
    QCOMPARE(blocks[0].text, std::string("A\nB\n"));
    QCOMPARE(blocks[1].iteration, std::string("15"));
    QCOMPARE(blocks[1].text, std::string("C\n"));
    // An ITERATION line with nothing after it still yields a block, with an empty text.
    QCOMPARE(blocks[2].text, std::string());
  }

  // From a training run: auto-saves every 5 iterations, the user picks
  // iteration 10 into a new network file that reads back.
  void chosenFromATrainingRun() {
    XorNetwork net;
    BoxAnswers boxes;
    // With 22 iterations and a save every 5, the blocks are 5, 10, 15 and 20; the run's end at 22
    // adds none. Hence the count of 4 and "20" in row 3.
    QVERIFY(net.prepare(22, 5));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    std::string auto_saved;
    Steps steps;
    steps.when([&] { return run.completed(); },
               [&] {
                 // Kept in memory now because the file is gone once the run is closed, and the
                 // chosen block is compared with it afterwards.
                 auto_saved = read_text("autosave.trn");
                 post(window, TRAIN_AUTO_SAVE);
               });
    steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* files) {
      QCOMPARE(files->windowTitle(), QStringLiteral("Select Auto-Save File Name"));
      QCOMPARE(field_text(files, "NAME_FIELD"), QStringLiteral("*.net"));
      choose_file(files, QStringLiteral("iteration10.net"));
    });
    steps.window(QStringLiteral("AUTO_SAVE"), [](QWidget* shown) {
      auto* list = shown->findChild<QListWidget*>(QStringLiteral("AUTOSAVE_LIST"));
      QCOMPARE(list->count(), 4);
      QCOMPARE(list->item(3)->text(), QStringLiteral("20"));
      post(shown, AUTO_SAVE_SELECT, QStringLiteral("10"));
      post(shown, AUTO_SAVE_OK);
    });
    // Closing waits until the run counts as saved. Copying an auto-save is enough for that, so the
    // close raises no question and the check for no boxes holds.
    steps.when([&] { return run.run_state().saved; }, [&] { post(window, TRAIN_CLOSE); });
    run.run();
    QVERIFY2(steps.finished(), "a step never came");
    QVERIFY(boxes.shown.empty());
    // Closing deletes the auto-save file of the run.
    QVERIFY(!exists("autosave.trn"));
    const std::vector<AUTO_SAVE_BLOCK> blocks = auto_save_blocks(auto_saved);
    QCOMPARE(blocks.size(), std::size_t{4});
    // Index 1 is iteration 10, the second save. The file must begin with the network's own first
    // line, not with the ITERATION line.
    QCOMPARE(read_text("iteration10.net"), blocks[1].text);
    QVERIFY(blocks[1].text.rfind("TARNV1.0", 0) == 0);

    NET_SETUP back;
    // The defaults come first, since setting them later could overwrite the mode and the file that
    // the header reader is given. The reader returns false on success, and the file remains the
    // caller's to close.
    setup_defaults(back);
    back.run_mode = RUN_TRAINING;
    back.network_file = std::fopen("iteration10.net", "r+b");
    QVERIFY(back.network_file);
    QVERIFY(!read_network_header(back));
    QCOMPARE(back.network_name, std::string("XOR 2-3-1"));
    std::fclose(back.network_file);
  }

  void noNetworkSavedWhenTheSelectionIsCancelled() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(10, 5));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    Steps steps;
    steps.when([&] { return run.completed(); }, [&] { post(window, TRAIN_AUTO_SAVE); });
    steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* files) { choose_file(files, QStringLiteral("x.net")); });
    steps.window(QStringLiteral("AUTO_SAVE"), [](QWidget* shown) { post(shown, AUTO_SAVE_CANCEL); });
    // The box appears only after the selection window has been cancelled, and the run must still
    // count as unsaved.
    steps.when([&] { return !boxes.shown.empty(); },
               [&] {
                 QCOMPARE(boxes.titles(), std::vector<std::string>{"Auto-Save"});
                 QCOMPARE(boxes.texts(), std::vector<std::string>{"No Network Saved!"});
                 QVERIFY(!run.run_state().saved);
                 // Queued before the close is posted, so that the answer is ready when the unsaved
                 // run asks for confirmation.
                 boxes.answers.push_back(RESULT_YES);
                 post(window, TRAIN_CLOSE);
               });
    run.run();
    QVERIFY(steps.finished());
    // Choosing a name in the file window must not by itself leave a file behind.
    QVERIFY(!exists("x.net"));
  }
};

QTEST_MAIN(AutoSaveTest)
#include "test_auto_save.moc"
