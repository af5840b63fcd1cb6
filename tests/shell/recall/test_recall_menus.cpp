// The recall run window's menus as a user works them: every item, found by
// its menu and its text as the menu shows them, leads to its command, and
// the command shows what it should or ends the window as it should.
#include <QAction>
#include <optional>

#include "recall_fixture.h"
#include "shell/recall_run.h"
#include "shell/recall_windows.h"
#include "tests/shell/screen_log.h"
#include "tests/support/window_items.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

struct MenuRow {
  const char* menu;
  const char* item;
  int command;
  const char* shown;          // the first window or box it brings up; nullptr: none, the window ends
  std::int16_t stop_request;  // at the end of the run
};

// A recall with targets, so that every item can be chosen.
const MenuRow RECALL_RUN_MENU[] = {
    {"File", "Save Outputs...", 15001, "FILE_WINDOW: Save Target/Output File", STOP_NO_RUN_WINDOW},
    {"File", "Main Window", 15002, nullptr, STOP_NO_RUN_WINDOW},
    {"File", "Exit TARN", 15003, nullptr, STOP_WINDOW_CLOSED},
    {"Browse", "Network Outputs", 15011, "BROWSE_WINDOW: BROWSE - Targets/Net Outputs", STOP_NO_RUN_WINDOW},
    {"Browse", "Error per Node", 15012, "BROWSE_WINDOW: BROWSE - Target/Net Output Error Information",
     STOP_NO_RUN_WINDOW},
    {"Plot", "Scatter Outputs/Targets", 15021, "PLOT_WIN: Scatter Comparison of Targets vs. Network Outputs",
     STOP_NO_RUN_WINDOW},
    {"Plot", "Outputs/Targets in Sequence", 15022,
     "PLOT_WIN: Output Node 1 - Targets/Network Outputs vs Input Sequence Number", STOP_NO_RUN_WINDOW},
    {"Plot", "Inputs in Sequence", 15023, "box: Plot Input Values", STOP_NO_RUN_WINDOW},
};

}  // namespace

class RecallMenusTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(open_build_data_file()); }

  void everyItemLeadsToItsCommand_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(RECALL_RUN_MENU)); ++i) QTest::newRow(RECALL_RUN_MENU[i].item) << i;
  }
  void everyItemLeadsToItsCommand() {
    QFETCH(int, row);
    const MenuRow& expected = RECALL_RUN_MENU[row];
    NetworkFixture f;
    QVERIFY(f.loadRecall("xor.dat", "xor.dat"));
    ScreenLog screen;
    std::optional<CommandsSeen> commands;
    UiScript script;
    script.when("RECALL_RUN", [&](QWidget* window) {
      QAction* item = menu_item(window, QString::fromLatin1(expected.menu), QString::fromLatin1(expected.item));
      QVERIFY2(item, "no such item in that menu");
      QVERIFY(item->isEnabled());
      commands.emplace(window);
      item->trigger();
    });
    // Once what the command brought up is gone, back to the main window.
    if (expected.shown) script.when("RECALL_RUN", [](QWidget* window) { post(window, RECALL_MAIN_WINDOW); });
    runRecallRun(f.setup, f.storage, f.patterns);

    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QVERIFY(commands);
    QVERIFY(!commands->numbers.empty());
    QCOMPARE(commands->numbers.front(), expected.command);
    if (expected.shown) {
      QVERIFY(!screen.seen.empty());
      QCOMPARE(screen.seen.front().what, QString::fromLatin1(expected.shown));
    } else {
      QCOMPARE(screen.whats(), QStringList());
    }
    QVERIFY(!f.storage.allocated);
    QCOMPARE(f.setup.stop_request, expected.stop_request);
    QVERIFY(!visible_window("RECALL_RUN"));
  }
};

QTEST_MAIN(RecallMenusTest)
#include "test_recall_menus.moc"
