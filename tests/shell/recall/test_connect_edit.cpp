// The connection editor on screen: the list it starts with, removing,
// choosing and putting back connections, the refusals, confirming into
// "_tmp.cnc" and the removed connections as the next load sees them.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/connections.h"
#include "core/text_lines.h"
#include "kit/help_bar.h"
#include "kit/help_window.h"
#include "recall_fixture.h"
#include "shell/connect_edit.h"
#include "tests/support/file_text.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

namespace fs = std::filesystem;

// Drives the connection editor as a user would and checks the list it shows, the boxes it raises
// and the contents of "_tmp.cnc". A test builds a NetworkFixture, queues steps for the
// CONNECT_EDIT window and then calls runConnectionEditor(), which returns true after a confirmed
// edit and false after a cancelled one. A confirmed edit is handed on through that file and the
// flag setup.connections_edited, from which a later editor or load starts. Tests of the starting
// list alone build a CONNECT_EDIT without running it.
QListWidget* list_of(QWidget* window) { return window->findChild<QListWidget*>("TSLIST_REMOVED"); }
QLineEdit* field(QWidget* window, const char* name) { return window->findChild<QLineEdit*>(name); }

QStringList items_of(QWidget* window) {
  QStringList items;
  QListWidget* list = list_of(window);
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

// Fills the three fields and presses Remove.
void remove_connection(QWidget* window, const QString& layer, const QString& from, const QString& to) {
  field(window, "TSF_REM_LAYER")->setText(layer);
  field(window, "TSF_REM_NODE1")->setText(from);
  field(window, "TSF_REM_NODE2")->setText(to);
  QTest::mouseClick(window->findChild<QPushButton*>("CE_REMOVE"), Qt::LeftButton);
}

// A list receives its mouse events on the viewport, and visualItemRect() is in viewport
// coordinates, so the click goes there. Rows count from 0, and the row must exist.
void click_item(QWidget* window, int row) {
  QListWidget* list = list_of(window);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Builds a connection list: a -30000 line, the count, one line per triple and a closing -30000. A
// triple holds the layer, the receiving node and the sending node, with nodes counted from 0, so
// "1 0 1" appears in the window as "From: L1 N2  To: N1".
std::string list_file(const std::vector<std::string>& triples) {
  std::string text = "-30000\r\n" + std::to_string(triples.size()) + "\r\n";
  for (const std::string& triple : triples) text += triple + "\r\n";
  return text + "-30000\r\n";
}

// A training load of the fixture's network, as the main window does it.
bool load_for_training(NetworkFixture& f) {
  f.header_failure = read_run_header(f.setup, RUN_TRAINING);
  if (f.header_failure) return false;
  return !load_training_run(f.setup, f.storage, f.patterns).has_value();
}

}  // namespace

class ConnectEditTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(open_build_data_file()); }

  void aFullyConnectedNetworkStartsEmptyAndConfirmsFull() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    UiScript script;
    // count() cannot give -1, so an untouched value is not mistaken for an empty list.
    int items = -1;
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      items = list_of(window)->count();
      QTest::mouseClick(window->findChild<QPushButton*>("CE_OK"), Qt::LeftButton);
    });
    QVERIFY(runConnectionEditor(f.setup));
    QVERIFY(script.finished());
    QCOMPARE(items, 0);
    // An empty list is written as the word FULL, not as a count of 0. The flag below is set
    // although nothing was removed, because the window was confirmed.
    QCOMPARE(read_file(f.work.file("_tmp.cnc")), std::string("FULL"));
    QCOMPARE(f.setup.connections_edited, std::int16_t{1});
  }

  void aRemovedConnectionIsListedWrittenAndZeroAfterTheNextLoad() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    BoxAnswers boxes;
    UiScript script;
    QStringList items;
    QStringList fields_after;
    script.when("CONNECT_EDIT", [&](QWidget* window) { remove_connection(window, "1", "2", "1"); });
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      items = items_of(window);
      for (const char* name : {"TSF_REM_LAYER", "TSF_REM_NODE1", "TSF_REM_NODE2"})
        fields_after << field(window, name)->text();
      post(window, CONNECT_CONFIRM);
    });
    QVERIFY(runConnectionEditor(f.setup));
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QVERIFY(boxes.shown.empty());
    QCOMPARE(items, QStringList{"From: L1 N2  To: N1"});
    QCOMPARE(fields_after, (QStringList{"", "", ""}));
    // The window counts nodes from 1 and asks for the sender first; the file counts from 0 and
    // puts the receiver first. Layer 1, from 2, to 1 becomes "1 0 1".
    QCOMPARE(read_file(f.work.file("_tmp.cnc")), std::string("-30000\r\n1\r\n1 0 1\r\n-30000\r\n"));

    // The next load takes the list from "_tmp.cnc": weight and mask 0.
    QVERIFY(load_for_training(f));
    QVERIFY(boxes.shown.empty());
    const LAYER_ARRAYS& hidden = f.storage.layers[1];
    // Rows are receiving nodes and columns sending nodes, so the removed connection is at (0, 1),
    // where the network file has -2.0. Had the load swapped the two indices, that weight would
    // still be there.
    QCOMPARE(hidden.weights.at(0, 1), 0.0f);
    QCOMPARE(hidden.connection_mask.at(0, 1), 0.0f);
    QCOMPARE(hidden.weights.at(0, 0), 1.5f);
    QCOMPARE(hidden.connection_mask.at(0, 0), 1.0f);
    QCOMPARE(hidden.weights.at(1, 1), 2.5f);
    QCOMPARE(f.setup.fully_connected, std::int16_t{0});
  }

  void removalRefusesOnlyTheDescribedLimits_data() {
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("item");  // empty: refused
    // Together with the row for layer 8 this fixes the upper limit: 8 is taken and 9 refused.
    QTest::newRow("layer 9") << "9"
                             << "1"
                             << "1"
                             << "";
    QTest::newRow("sending node 0") << "1"
                                    << "0"
                                    << "1"
                                    << "";
    QTest::newRow("receiving node 0") << "1"
                                      << "1"
                                      << "0"
                                      << "";
    QTest::newRow("receiving node blank") << "1"
                                          << "1"
                                          << ""
                                          << "";
    // Twenty nines do not fit a 64-bit integer. The number must be refused and not wrap round to a
    // small layer that would pass.
    QTest::newRow("huge layer") << "99999999999999999999"
                                << "1"
                                << "1"
                                << "";
    QTest::newRow("layer 8") << "8"
                             << "3"
                             << "4"
                             << "From: L8 N3  To: N4";
    QTest::newRow("layer 0, reported at load") << "0"
                                               << "1"
                                               << "1"
                                               << "From: L0 N1  To: N1";
    // Text without a number reads as 0, which the editor takes as a layer, though not as a node.
    QTest::newRow("layer text reads 0") << "x"
                                        << "2"
                                        << "2"
                                        << "From: L0 N2  To: N2";
    // Reading skips the leading space and stops at the first character that is not a digit, so
    // this is layer 2.
    QTest::newRow("number with trailing text") << " 2abc"
                                               << "3"
                                               << "4"
                                               << "From: L2 N3  To: N4";
    // The sending layer has 2 nodes, so node 500 does not exist. The editor takes it all the same,
    // since it does not compare node numbers with the network's sizes.
    QTest::newRow("node beyond the layer") << "1"
                                           << "500"
                                           << "1"
                                           << "From: L1 N500  To: N1";
  }
  void removalRefusesOnlyTheDescribedLimits() {
    QFETCH(QString, layer);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, item);
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    BoxAnswers boxes;
    UiScript script;
    QStringList items;
    // Refused and accepted rows run through the same two steps. The second looks at the list
    // before it cancels, and because of that cancel the editor returns false for both kinds.
    script.when("CONNECT_EDIT", [&](QWidget* window) { remove_connection(window, layer, from, to); });
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      items = items_of(window);
      post(window, CONNECT_CANCEL);
    });
    QVERIFY(!runConnectionEditor(f.setup));
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    if (item.isEmpty()) {
      QVERIFY(items.isEmpty());
      QCOMPARE(boxes.titles(), std::vector<std::string>{"Error!"});
      QCOMPARE(boxes.texts(), std::vector<std::string>{"Invalid Connection Specified for Removal!"});
    } else {
      QCOMPARE(items, QStringList{item});
      QVERIFY(boxes.shown.empty());
    }
    // Cancelling writes nothing.
    QVERIFY(!fs::exists(f.work.file("_tmp.cnc")));
    QCOMPARE(f.setup.connections_edited, std::int16_t{0});
  }

  void choosingAnItemAndPuttingItBack() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    BoxAnswers boxes;
    UiScript script;
    QString chosen;
    QStringList items_after;
    // One removal per step: each is handled before the fields change again.
    script.when("CONNECT_EDIT", [](QWidget* window) { remove_connection(window, "1", "2", "1"); });
    script.when("CONNECT_EDIT", [](QWidget* window) { remove_connection(window, "2", "1", "1"); });
    script.when("CONNECT_EDIT", [](QWidget* window) { remove_connection(window, "1", "2", "1"); });
    // Row 2 is the third entry. A connection may be listed twice, so the list is now L1 N2 to N1,
    // L2 N1 to N1, L1 N2 to N1, and the clicked entry equals the first.
    script.when("CONNECT_EDIT", [&](QWidget* window) { click_item(window, 2); });
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      chosen = field(window, "TSF_ADD_STRING")->text();
      QTest::mouseClick(window->findChild<QPushButton*>("CE_RESTORE"), Qt::LeftButton);
    });
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      items_after = items_of(window);
      QVERIFY(field(window, "TSF_ADD_STRING")->text().isEmpty());
      post(window, CONNECT_CONFIRM);
    });
    QVERIFY(runConnectionEditor(f.setup));
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QVERIFY(boxes.shown.empty());
    QCOMPARE(chosen, QString("From: L1 N2  To: N1"));
    // The first of the two equal entries went; the later ones moved up.
    QCOMPARE(items_after, (QStringList{"From: L2 N1  To: N1", "From: L1 N2  To: N1"}));
    // The file keeps the order of the list: L2 N1 to N1 gives "2 0 0", then L1 N2 to N1 gives "1 0
    // 1".
    QCOMPARE(read_file(f.work.file("_tmp.cnc")), std::string("-30000\r\n2\r\n2 0 0\r\n1 0 1\r\n-30000\r\n"));
  }

  void puttingBackTheOnlyEntryConfirmsFull() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    UiScript script;
    script.when("CONNECT_EDIT", [](QWidget* window) { remove_connection(window, "1", "2", "1"); });
    script.when("CONNECT_EDIT", [](QWidget* window) { click_item(window, 0); });
    script.when("CONNECT_EDIT", [](QWidget* window) {
      // The file can read FULL only if the entry is gone before the confirm is carried out, so the
      // two commands must be handled in the order they are posted.
      post(window, CONNECT_RESTORE);
      post(window, CONNECT_CONFIRM);
    });
    QVERIFY(runConnectionEditor(f.setup));
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(read_file(f.work.file("_tmp.cnc")), std::string("FULL"));
  }

  void puttingBackNeedsAListedConnection() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    BoxAnswers boxes;
    UiScript script;
    QStringList items;
    // Five refusals come from these steps: one with the choice field empty, one for a connection
    // that is not listed, and three that each differ from the listed one in a single number.
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      remove_connection(window, "1", "2", "1");
      post(window, CONNECT_RESTORE);  // nothing chosen
    });
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      field(window, "TSF_ADD_STRING")->setText("From: L1 N1  To: N2");
      post(window, CONNECT_RESTORE);
    });
    // Each of the three numbers must match.
    for (const char* text : {"From: L2 N2  To: N1", "From: L1 N2  To: N2", "From: L1 N999999999999999999999  To: N1"}) {
      // text is captured by value because the steps run after the loop has ended; it points to a
      // string literal, which outlives them. The node number with 21 digits must fail to match,
      // not be cut down to one that does.
      script.when("CONNECT_EDIT", [text](QWidget* window) {
        field(window, "TSF_ADD_STRING")->setText(text);
        post(window, CONNECT_RESTORE);
      });
    }
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      items = items_of(window);
      post(window, CONNECT_CANCEL);
    });
    runConnectionEditor(f.setup);
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    const std::string not_found = "Connection From List Not Found!";
    QCOMPARE(boxes.texts(),
             (std::vector<std::string>{"Select a Connection From List!", not_found, not_found, not_found, not_found}));
    QCOMPARE(items, QStringList{"From: L1 N2  To: N1"});
  }

  void theListComesFromTheLastConfirmationOrTheNetworkFile() {
    // The network file lists (1, 1, 0); "_tmp.cnc" lists (2, 0, 1).
    NetworkFixture f(trained_network_text(list_file({"1 1 0"})), RUN_TRAINING);
    f.work.write("_tmp.cnc", list_file({"2 0 1"}));
    // The constructor loads the list, so no event loop is needed here. The items are copied out as
    // strings before the editor goes out of scope.
    auto shown_items = [&f] {
      CONNECT_EDIT editor(f.setup);
      return items_of(editor.widget());
    };
    // With the flag set "_tmp.cnc" is used: "2 0 1" is layer 2, to node 1, from node 2. With the
    // flag at 0 the same file is still there but ignored, and "1 1 0" from the network file is
    // shown.
    f.setup.connections_edited = 1;
    QCOMPARE(shown_items(), QStringList{"From: L2 N2  To: N1"});
    QCOMPARE(f.setup.connections_edited, std::int16_t{1});

    f.setup.connections_edited = 0;
    QCOMPARE(shown_items(), QStringList{"From: L1 N1  To: N2"});

    // Edited, but the file is gone: the network file's list, and no longer edited.
    fs::remove(f.work.file("_tmp.cnc"));
    f.setup.connections_edited = 1;
    QCOMPARE(shown_items(), QStringList{"From: L1 N1  To: N2"});
    QCOMPARE(f.setup.connections_edited, std::int16_t{0});

    // The network file is left at line 15 for the weights reader.
    std::string line;
    QVERIFY(read_text_line(f.setup.network_file, line));
    QCOMPARE(line, std::string(""));
    QVERIFY(read_text_line(f.setup.network_file, line));
    QCOMPARE(line, std::string("-20000"));
  }

  void anUnreadableListStartsEmpty_data() {
    QTest::addColumn<QString>("text");
    // The first triple is well formed, but one bad line discards the whole list; nothing is kept
    // in part.
    QTest::newRow("bad triple") << "-30000\r\n2\r\n1 0 1\r\n1 x 0\r\n-30000\r\n";
    QTest::newRow("too few triples") << "-30000\r\n3\r\n1 0 1\r\n";
    QTest::newRow("no count") << "-30000\r\n\r\n";
    QTest::newRow("empty file") << "";
  }
  void anUnreadableListStartsEmpty() {
    QFETCH(QString, text);
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    f.work.write("_tmp.cnc", text.toStdString());
    // Without the flag the editor would read the network file, whose FULL gives an empty list as
    // well, and the test would prove nothing.
    f.setup.connections_edited = 1;
    BoxAnswers boxes;
    CONNECT_EDIT editor(f.setup);
    QCOMPARE(list_of(editor.widget())->count(), 0);
    QVERIFY(boxes.shown.empty());
  }

  void theEditorHoldsAtMost200Connections() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    std::vector<std::string> triples;
    for (int i = 0; i < 201; ++i) triples.push_back("1 0 " + std::to_string(i));
    f.work.write("_tmp.cnc", list_file(triples));
    f.setup.connections_edited = 1;
    BoxAnswers boxes;
    UiScript script;
    int loaded = 0, after_remove = 0;
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      loaded = list_of(window)->count();
      // This connection is "1 0 0", which is already listed. Duplicates are accepted while there
      // is room, so the refusal comes from the list being full.
      remove_connection(window, "1", "1", "1");
    });
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      after_remove = list_of(window)->count();
      post(window, CONNECT_CONFIRM);
    });
    QVERIFY(runConnectionEditor(f.setup));
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(loaded, 200);
    QCOMPARE(after_remove, 200);
    QCOMPARE(boxes.shown.size(), std::size_t{2});
    QVERIFY(boxes.shown[0].content.text.find("201") != std::string::npos);  // the list was too long
    QVERIFY(boxes.shown[1].content.text.find("200") != std::string::npos);  // and is full
    // Loading kept the first 200 triples and dropped the last, "1 0 200". Confirming therefore
    // writes "1 0 0" to "1 0 199" with a count of 200.
    triples.pop_back();
    QCOMPARE(read_file(f.work.file("_tmp.cnc")), list_file(triples));
  }

  void aConnectionFileThatCannotBeWrittenKeepsTheWindowOpen() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    // A directory that is not empty cannot be replaced by a file, not even by a rename, so the
    // write fails whatever rights the test runs with.
    fs::create_directory(f.work.file("_tmp.cnc"));
    f.work.write("_tmp.cnc/inside", "x");  // nothing can replace it
    BoxAnswers boxes;
    UiScript script;
    bool still_open = false;
    script.when("CONNECT_EDIT", [](QWidget* window) {
      remove_connection(window, "1", "2", "1");
      post(window, CONNECT_CONFIRM);
    });
    // This step finds its window only if the editor outlived the failed confirm. It then cancels,
    // so the call returns false and the flag stays 0.
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      still_open = true;
      post(window, CONNECT_CANCEL);
    });
    QVERIFY(!runConnectionEditor(f.setup));
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QVERIFY(still_open);
    QCOMPARE(boxes.titles(), std::vector<std::string>{"Error!"});
    QVERIFY(boxes.shown[0].content.text.find("_tmp.cnc") != std::string::npos);
    QCOMPARE(f.setup.connections_edited, std::int16_t{0});
  }

  // A link planted at "_tmp.cnc" is refused: neither the file it points to
  // nor the link is replaced.
  void aLinkPlantedAtTheConnectionFileIsNotWrittenThrough() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    f.work.write("victim.txt", "keep me");
    fs::create_symlink(f.work.file("victim.txt"), f.work.file("_tmp.cnc"));
    BoxAnswers boxes;
    UiScript script;
    script.when("CONNECT_EDIT", [](QWidget* window) {
      remove_connection(window, "1", "2", "1");
      post(window, CONNECT_CONFIRM);
    });
    script.when("CONNECT_EDIT", [](QWidget* window) { post(window, CONNECT_CANCEL); });
    QVERIFY(!runConnectionEditor(f.setup));
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(boxes.texts(), std::vector<std::string>{"Cannot Write Connection File _tmp.cnc!\r\n"
                                                     "_tmp.cnc is a symbolic link - TARN does not write through it"});
    // is_symlink() looks at the link itself and does not follow it, so a regular file put in its
    // place would be noticed.
    QVERIFY(fs::is_symlink(f.work.file("_tmp.cnc")));
    QCOMPARE(tarn::testing::file_text(f.work.file("victim.txt")), std::string("keep me"));
    QCOMPARE(f.setup.connections_edited, std::int16_t{0});
  }

  void cancellingKeepsTheConfirmedList() {
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    const std::string confirmed = list_file({"1 0 1"});
    f.work.write("_tmp.cnc", confirmed);
    f.setup.connections_edited = 1;
    UiScript script;
    script.when("CONNECT_EDIT", [](QWidget* window) {
      remove_connection(window, "2", "1", "1");
      window->close();  // the frame's close button cancels
    });
    QVERIFY(!runConnectionEditor(f.setup));
    QVERIFY(script.finished());
    QCOMPARE(read_file(f.work.file("_tmp.cnc")), confirmed);
    // The flag stays 1 because the earlier confirmation still holds; cancelling drops just the
    // removal made in this window.
    QCOMPARE(f.setup.connections_edited, std::int16_t{1});
  }

  void fieldsShowTheirHintAndF1TheirHelp() {
    install_f1_help();
    NetworkFixture f(trained_network_text(), RUN_TRAINING);
    UiScript script;
    QString hint, shown;
    script.when("CONNECT_EDIT", [&](QWidget* window) {
      QLineEdit* layer = field(window, "TSF_REM_LAYER");
      layer->setFocus();
      // The hint follows the focus, so it is read after setFocus() and before F1 opens the help
      // window.
      hint = HELP_BAR::of(window)->text();
      QTest::keyClick(layer, Qt::Key_F1);
    });
    script.when("HELP_WINDOW", [&](QWidget* window) {
      shown = window->findChild<QTextBrowser*>("HELP_TEXT")->toPlainText();
      window->close();
    });
    script.when("CONNECT_EDIT", [](QWidget* window) { post(window, CONNECT_CANCEL); });
    runConnectionEditor(f.setup);
    QVERIFY2(script.finished(), qPrintable(script.pending()));
    QCOMPARE(hint, QString("Set FROM LAYER for connection to remove (F1 HELP)."));
    QVERIFY2(shown.startsWith("Removing a connection"), qPrintable(shown.left(40)));
  }
};

QTEST_MAIN(ConnectEditTest)
#include "test_connect_edit.moc"
