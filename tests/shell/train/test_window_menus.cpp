// The training windows as a user works them. Every item of the training
// run window's menus, found by its menu and its text as the menu shows
// them, leads to its command, and the command shows the user what it
// should, halting training first where it must; likewise every button of
// the training setup window by its caption. Also the saves of the run
// window's File menu with the names chosen and refused.
#include <QAction>
#include <QApplication>
#include <QTest>
#include <filesystem>
#include <optional>
#include <sstream>

#include "shell/connect_edit.h"
#include "shell/train_run.h"
#include "shell/train_setup.h"
#include "tests/shell/screen_log.h"
#include "tests/support/window_items.h"
#include "train_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

namespace fs = std::filesystem;

// What choosing an item does that the test can see.
enum class Effect {
  SHOWS,    // the first window or box that comes up is `shown`
  FIELD,    // the run window's field `field` shows `shown`, without halting
  RESUMES,  // halted training goes on
};

struct MenuRow {
  const char* menu;
  const char* item;
  int command;
  Effect effect;
  const char* shown;
  bool halts;
  const char* field = nullptr;
};

// XOR, patterns 3 and 4 as the test set so that every plot can be chosen.
// The command numbers are written out rather than taken from the window's
// constants, so that a changed constant shows as well.
const MenuRow TRAIN_RUN_MENU[] = {
    {"File", "Save Network...", 13001, Effect::SHOWS, "FILE_WINDOW: Save Network File", true},
    {"File", "Save Targets/Outputs...", 13002, Effect::SHOWS, "FILE_WINDOW: Save Target/Output File", true},
    {"File", "Save Error History...", 13003, Effect::SHOWS, "FILE_WINDOW: Save Error History File", true},
    {"File", "Select Auto-Saved Network...", 13004, Effect::SHOWS, "FILE_WINDOW: Select Auto-Save File Name", true},
    {"File", "Close", 13005, Effect::SHOWS, "box: Network Not Saved!", true},
    {"File", "Exit TARN", 13006, Effect::SHOWS, "box: Network Not Saved!", true},
    {"Training", "Learn Rate Control On/Off", 13011, Effect::FIELD, "1", false, "TRAIN_LEARNSTART"},
    {"Training", "ETA...", 13012, Effect::SHOWS, "DATA_ENTER: Enter New ETA:", true},
    {"Training", "ALPHA...", 13013, Effect::SHOWS, "DATA_ENTER: Enter New ALPHA:", true},
    {"Training", "ETA Min...", 13014, Effect::SHOWS, "DATA_ENTER: Enter New ETA Min Value:", true},
    {"Training", "ETA Max...", 13015, Effect::SHOWS, "DATA_ENTER: Enter New ETA Max Value:", true},
    {"Training", "FAST-Prop Coefficient...", 13016, Effect::SHOWS, "DATA_ENTER: Enter FAST-Prop Coefficient:", true},
    {"Training", "Number of Iterations...", 13018, Effect::SHOWS, "DATA_ENTER: Enter Number of Iterations:", true},
    {"Training", "Auto-Save Rate...", 13019, Effect::SHOWS, "DATA_ENTER: Enter Auto-Save Rate:", true},
    {"Training", "Screen Update Rate...", 13020, Effect::SHOWS, "DATA_ENTER: Enter Screen Update Rate:", true},
    {"Training", "Randomize Weights...", 13017, Effect::SHOWS, "box: Randomize Weights!", true},
    {"Training", "Resume", 13040, Effect::RESUMES, nullptr, false},
    {"Plot", "Training Error History", 13021, Effect::SHOWS, "PLOT_WIN: Root Mean Square Error of Training Set", true},
    {"Plot", "Test Error History", 13027, Effect::SHOWS, "PLOT_WIN: Root Mean Square Error of Test Set", true},
    {"Plot", "Both Error Histories", 13028, Effect::SHOWS,
     "PLOT_WIN: Root Mean Square Errors of Training and Test Sets", true},
    {"Plot", "ETA History", 13022, Effect::SHOWS, "PLOT_WIN: Learning Rate (ETA) History", true},
    {"Plot", "Scatter Targets/Outputs", 13023, Effect::SHOWS,
     "PLOT_WIN: Scatter Comparison of Targets vs. Network Outputs", true},
    {"Plot", "Targets/Outputs by Pattern...", 13024, Effect::SHOWS,
     "PLOT_WIN: Output Node 1 - Targets/Network Outputs vs Input Sequence Number", true},
    {"Plot", "Errors by Pattern...", 13026, Effect::SHOWS,
     "PLOT_WIN: Targets - Network Output Error vs Input Sequence Number", true},
    {"Plot", "Inputs by Pattern...", 13025, Effect::SHOWS, "box: Plot Input Values", true},
    {"Browse", "Targets/Net Outputs", 13031, Effect::SHOWS, "BROWSE_WINDOW: BROWSE - Targets/Net Outputs", true},
    {"Browse", "Error Information", 13032, Effect::SHOWS, "BROWSE_WINDOW: BROWSE - Target/Net Output Error Information",
     true},
    {"Browse", "Weights and Weight Deltas", 13033, Effect::SHOWS, "BROWSE_WINDOW: BROWSE - Weights and Weight Deltas",
     true},
};

// The XOR example training towards a limit it does not reach in a test,
// auto-saving from early on, with a test set and the learn-rate control not
// yet on.
bool prepare_long_run(XorNetwork& net) {
  if (!net.readHeader()) return false;
  net.setup.iteration_limit = 100000000;
  net.setup.save_rate = 100;
  net.setup.learn_start = 50000000;
  net.setup.test_start = 3;
  net.setup.test_end = 4;
  return net.load();
}

// The training setup window's buttons. A file button's choice shows in its
// field only; OK and Cancel end the window with their answer.
struct ButtonRow {
  const char* caption;
  int command;
  const char* file_field;  // the field the chosen file shows in
  const char* opens;       // the window it opens
  bool accepted;           // what the window answers at its end
};

const ButtonRow TRAIN_SETUP_BUTTONS[] = {
    {"Input Node File...", 12002, "TSFINPNAME", "FILE_WINDOW", false},
    {"Target File...", 12003, "TSFTARGNAME", "FILE_WINDOW", false},
    {"Connections...", 12007, nullptr, "CONNECT_EDIT", false},
    {"OK", 12000, nullptr, nullptr, true},
    {"Cancel", 12001, nullptr, nullptr, false},
};

// Far enough into the run for every command: auto-saved, more than two
// iterations for the history plots.
const QString TRAINING_UNDER_WAY = QStringLiteral("training past iteration 100");
bool training_under_way(const XorNetwork& net) { return net.setup.iterations_done > 100; }

// No window or box in front of the run window: what a command brought up is gone.
const QString NOTHING_IN_FRONT = QStringLiteral("no window in front of the training run");
bool nothing_in_front() { return !QApplication::activeModalWidget(); }

bool training_halted(TRAIN_RUN& run) {
  return run.run_state().phase == RunPhase::HALTED && run.helpText() == QStringLiteral("Training Halted...");
}

}  // namespace

class WindowMenusTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(open_build_data_file()); }

  void everyItemLeadsToItsCommand_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(TRAIN_RUN_MENU)); ++i) QTest::newRow(TRAIN_RUN_MENU[i].item) << i;
  }
  void everyItemLeadsToItsCommand() {
    QFETCH(int, row);
    const MenuRow& expected = TRAIN_RUN_MENU[row];
    // Close and Exit end the run themselves: their box is answered Yes.
    const bool ends_run = expected.command == TRAIN_CLOSE || expected.command == TRAIN_EXIT;
    XorNetwork net;
    QVERIFY(prepare_long_run(net));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QCOMPARE(net.patterns.test_count, std::int16_t{2});
    QWidget* window = run.widget();
    ScreenLog screen([&run] { return training_halted(run); });
    std::optional<CommandsSeen> commands;
    bool running_after = false;
    QString help_after;
    Steps steps;
    if (expected.effect == Effect::RESUMES) {
      // Halted first, by a prompt that is cancelled.
      steps.when([&] { return training_under_way(net); }, [&] { post(window, TRAIN_SET_ETA); }, TRAINING_UNDER_WAY);
      steps.when([&] { return !screen.seen.empty() && nothing_in_front(); }, [&] { QVERIFY(training_halted(run)); },
                 QStringLiteral("the ETA prompt to come and go"));
    }
    steps.when([&] { return training_under_way(net); },
               [&] {
                 screen.clear();
                 QAction* item =
                     menu_item(window, QString::fromLatin1(expected.menu), QString::fromLatin1(expected.item));
                 QVERIFY2(item, "no such item in that menu");
                 QVERIFY(item->isEnabled());
                 commands.emplace(window);
                 item->trigger();
               },
               TRAINING_UNDER_WAY);
    if (!ends_run)
      steps.when([&] { return (expected.effect != Effect::SHOWS || !screen.seen.empty()) && nothing_in_front(); },
                 [&] {
                   running_after = run.run_state().phase == RunPhase::TRAINING;
                   help_after = run.helpText();
                   post(window, TRAIN_CLOSE);  // answered Yes
                 },
                 expected.effect == Effect::SHOWS ? QStringLiteral("what the item brings up to come and go")
                                                  : NOTHING_IN_FRONT);
    run.run();
    QVERIFY(steps.finished());
    QVERIFY(!net.storage.allocated);

    QVERIFY(commands);
    QVERIFY(!commands->numbers.empty());
    QCOMPARE(commands->numbers.front(), expected.command);
    switch (expected.effect) {
      case Effect::SHOWS:
        QVERIFY(!screen.seen.empty());
        QCOMPARE(screen.seen.front().what, QString::fromLatin1(expected.shown));
        QCOMPARE(screen.seen.front().halted, expected.halts);
        break;
      case Effect::FIELD:
        QCOMPARE(field_text(window, expected.field), QString::fromLatin1(expected.shown));
        QVERIFY(running_after);
        break;
      case Effect::RESUMES:
        QVERIFY(running_after);
        QCOMPARE(help_after, QStringLiteral("Neurons in Training..."));
        break;
    }
  }

  // The name chosen for the targets and outputs is the file written, and
  // becomes the run's output path.
  void savedOutputsGoWhereTheUserSaid() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(prepare_long_run(net));
    const std::string offered = net.setup.output_path;
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    Steps steps;
    steps.when([&] { return training_under_way(net); },
               [&] { menu_item(window, QStringLiteral("File"), QStringLiteral("Save Targets/Outputs..."))->trigger(); },
               TRAINING_UNDER_WAY);
    steps.window(QStringLiteral("FILE_WINDOW"), [&](QWidget* files) {
      QCOMPARE(files->windowTitle(), QStringLiteral("Save Target/Output File"));
      QCOMPARE(field_text(files, "NAME_FIELD"), QString::fromStdString(fs::path(offered).filename().string()));
      choose_file(files, QStringLiteral("chosen.out"));
    });
    steps.when(
        nothing_in_front,
        [&] {
          boxes.answers.push_back(RESULT_YES);
          post(window, TRAIN_CLOSE);
        },
        NOTHING_IN_FRONT);
    run.run();
    QVERIFY(steps.finished());
    QVERIFY(boxes.texts() == std::vector<std::string>{"Exit Without Saving?"});
    QCOMPARE(net.setup.output_path, net.dir.file("chosen.out"));
    QVERIFY(!exists(offered));
    // One line per pattern: its number, then the target and the output.
    std::istringstream lines(read_text(net.dir.file("chosen.out")));
    std::string line;
    int pattern = 0;
    while (std::getline(lines, line)) {
      std::istringstream values(line);
      int number = 0;
      double target = 0, output = 0;
      QVERIFY2(values >> number >> target >> output, line.c_str());
      QCOMPARE(number, ++pattern);
    }
    QCOMPARE(pattern, 4);
  }

  // A name that cannot be written (here a folder of that name) is refused
  // with the command's own text, and the selection comes back; the run's
  // files and names stay as they were.
  void unwritableNamesAreRefused_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("network") << "Save Network..."
                             << "Save Network File"
                             << "taken.net"
                             << "Invalid Network File Name!";
    QTest::newRow("outputs") << "Save Targets/Outputs..."
                             << "Save Target/Output File"
                             << "taken.out"
                             << "Invalid Output/Target File Name!";
    QTest::newRow("history") << "Save Error History..."
                             << "Save Error History File"
                             << "taken.err"
                             << "Invalid Error History File Name!";
  }
  void unwritableNamesAreRefused() {
    QFETCH(QString, item);
    QFETCH(QString, selection);
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(prepare_long_run(net));
    fs::create_directory(net.dir.file(name.toStdString()));
    net.dir.write(name.toStdString() + "/inside", "keep");
    const std::string network_before = read_text(net.setup.network_path);
    const std::string path_before = net.setup.network_path;
    const std::string output_before = net.setup.output_path;
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    const QString title_before = run.title();
    QStringList selections;
    Steps steps;
    steps.when([&] { return training_under_way(net); },
               [&] { menu_item(window, QStringLiteral("File"), item)->trigger(); }, TRAINING_UNDER_WAY);
    steps.window(QStringLiteral("FILE_WINDOW"), [&](QWidget* files) {
      selections << files->windowTitle();
      choose_file(files, name);
    });
    // The selection again, or the command has ended without it.
    steps.when([] { return window_in_front(QStringLiteral("FILE_WINDOW")) || nothing_in_front(); },
               [&] {
                 QWidget* files = window_in_front(QStringLiteral("FILE_WINDOW"));
                 QVERIFY2(files, "the file selection was not offered again");
                 selections << files->windowTitle();
                 cancel_file(files);
               },
               QStringLiteral("the file selection again"));
    steps.when(
        nothing_in_front,
        [&] {
          QVERIFY(!run.run_state().saved);
          boxes.answers.push_back(RESULT_YES);
          post(window, TRAIN_CLOSE);
        },
        NOTHING_IN_FRONT);
    run.run();
    QVERIFY(steps.finished());
    QCOMPARE(selections, QStringList({selection, selection}));
    QVERIFY(boxes.titles() == (std::vector<std::string>{"Error!", "Network Not Saved!"}));
    QCOMPARE(QString::fromStdString(boxes.texts().front()), refusal);
    QCOMPARE(read_text(net.dir.file(name.toStdString() + "/inside")), std::string("keep"));
    QCOMPARE(run.title(), title_before);
    QCOMPARE(net.setup.network_path, path_before);
    QCOMPARE(net.setup.output_path, output_before);
    QCOMPARE(read_text(net.setup.network_path), network_before);
    // The network file is still open on the network.
    std::rewind(net.setup.network_file);
    char first[16] = {};
    QVERIFY(std::fgets(first, sizeof first, net.setup.network_file));
    QCOMPARE(QString::fromLatin1(first).trimmed(), QStringLiteral("TARNV1.0"));
  }

  void everySetupButtonLeadsToItsCommand_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(TRAIN_SETUP_BUTTONS)); ++i)
      QTest::newRow(TRAIN_SETUP_BUTTONS[i].caption) << i;
  }
  void everySetupButtonLeadsToItsCommand() {
    QFETCH(int, row);
    const ButtonRow& expected = TRAIN_SETUP_BUTTONS[row];
    XorNetwork net;
    BoxAnswers boxes;
    net.dir.write("other.dat", "1 2 3\r\n");
    QVERIFY(net.readHeader());
    TRAIN_SETUP window(net.setup);
    CommandsSeen commands(window.widget());
    QString opened_title;
    QStringList file_fields;
    Steps steps;
    steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget* w) {
      QAbstractButton* button = button_shown_as(w, QString::fromLatin1(expected.caption));
      QVERIFY2(button, "no button with that caption");
      QTest::mouseClick(button, Qt::LeftButton);
    });
    if (expected.opens) {
      // Whatever window comes up in front of the setup must be the one.
      steps.when(
          [] {
            QWidget* front = QApplication::activeModalWidget();
            return front && front->objectName() != QStringLiteral("TRAIN_SETUP");
          },
          [&] {
            QWidget* opened = QApplication::activeModalWidget();
            QCOMPARE(opened->objectName(), QString::fromLatin1(expected.opens));
            opened_title = opened->windowTitle();
            if (expected.file_field)
              choose_file(opened, QStringLiteral("other.dat"));
            else
              post(opened, CONNECT_CANCEL);
          },
          QStringLiteral("a window in front of the training setup"));
      steps.window(QStringLiteral("TRAIN_SETUP"), [&](QWidget* w) {
        file_fields << field_text(w, "TSFINPNAME") << field_text(w, "TSFTARGNAME");
        post(w, TRAIN_SETUP_CANCEL);
      });
    }
    const bool accepted = window.run();
    QVERIFY(steps.finished());
    QVERIFY(boxes.shown.empty());
    QVERIFY(!commands.numbers.empty());
    QCOMPARE(commands.numbers.front(), expected.command);
    QCOMPARE(accepted, expected.accepted);
    if (expected.file_field) {
      QCOMPARE(opened_title, QStringLiteral("Open Input Data File"));
      const bool input = QByteArray(expected.file_field) == "TSFINPNAME";
      QCOMPARE(file_fields, input ? QStringList({"other.dat", "xor.dat"}) : QStringList({"xor.dat", "other.dat"}));
    }
  }
};

QTEST_MAIN(WindowMenusTest)
#include "test_window_menus.moc"
