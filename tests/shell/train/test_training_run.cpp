// A whole training run as the user makes it: the setup window, the training
// run window training to its limit, the network saved under a new name and
// read back, the error history exported, a result listing browsed, closing.
#include <QAction>
#include <QLabel>
#include <cerrno>
#include <cstring>

#include <optional>

#include "core/network_file.h"
#include "shell/train_run.h"
#include "shell/train_setup.h"
#include "tests/support/file_size_limit.h"
#include "train_test_support.h"

using namespace tarn;
using namespace tarn::testing;

// The tests drive a real training run through queued steps. run() blocks until the window closes,
// so whatever has to be seen during training is checked inside a step, and whatever has to outlast
// the window is checked after run().
class TrainingRunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(open_build_data_file()); }

  // One long chain in which each step waits for the visible result of the one before: setup,
  // training, history, listing, save, close. The order matters, as a command posted too early
  // would meet a window that is still open.
  void setupThenTrainingThenSavedNetworkReadsBack() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.readHeader());

    Steps steps;
    steps.window(QStringLiteral("TRAIN_SETUP"), [](QWidget* setup) {
      QCOMPARE(setup->windowTitle(), QStringLiteral("TARN TRAINING SETUP - ") +
                                         QString::fromStdString(std::filesystem::current_path().string() + "/xor.net"));
      QCOMPARE(field_text(setup, "TSFETA"), QStringLiteral("0.500000"));
      // Both values are compared with the record after the window closes, which shows that the
      // typed text got there.
      setup->findChild<QLineEdit*>(QStringLiteral("TSFNITER"))->setText(QStringLiteral("40"));
      setup->findChild<QLineEdit*>(QStringLiteral("TSFREPORT"))->setText(QStringLiteral("7"));
      post(setup, TRAIN_SETUP_OK);
    });
    bool accepted = false;
    {
      // The inner scope destroys the setup window before the training window is built.
      TRAIN_SETUP window(net.setup);
      accepted = window.run();
    }
    QVERIFY(accepted);
    QCOMPARE(net.setup.iteration_limit, 40);
    QCOMPARE(net.setup.report_rate, std::int16_t{7});
    // Loaded after the setup was accepted, so the storage is made for the setup as the user left
    // it.
    QVERIFY(net.load());

    // Filled just before closing and compared with the reloaded network at the end.
    std::vector<float> weights;
    // The training window works on the caller's setup, storage and patterns, so the test can
    // follow the run through net.
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    QCOMPARE(field_text(window, "TRAIN_ITERATION"), QStringLiteral("1"));
    QCOMPARE(field_text(window, "TRAIN_MAXITER"), QStringLiteral("40"));
    QCOMPARE(field_text(window, "TRAINRUN_NETLAYERS"), QStringLiteral("3"));
    QCOMPARE(field_text(window, "TRAIN_HIDENODES"), QStringLiteral("3"));
    // Each node has one weight per node of the layer before plus one more: (2 + 1) * 3 = 9 for the
    // hidden layer and (3 + 1) * 1 = 4 for the output, 13 in all.
    QCOMPARE(field_text(window, "TRAIN_CONNECTIONS"), QStringLiteral("13"));
    QCOMPARE(field_text(window, "TRAIN_INPPATTERNS"), QStringLiteral("4"));
    // Four patterns are trained on one thread.
    QCOMPARE(field_text(window, "L_TRAIN_BENCH"), QStringLiteral("Benchmark (CUPS, 1 thread):"));
    // No test set: the test-error plots cannot be chosen.
    QVERIFY(!window->findChild<QAction*>(QStringLiteral("PD_TRAIN_TESTERROR"))->isEnabled());
    QVERIFY(!window->findChild<QAction*>(QStringLiteral("PD_TRAIN_BOTHERROR"))->isEnabled());

    // Queued before run() but evaluated while it is running, so training itself needs no waiting
    // code here.
    steps.when([&] { return run.completed(); },
               [&] {
                 QCOMPARE(net.setup.iterations_done, 40);
                 QCOMPARE(field_text(window, "TRAIN_ITERATION"), QStringLiteral("40"));
                 QCOMPARE(field_text(window, "TRAIN_COMPLETEPERCENT"), QStringLiteral("100.0%"));
                 QVERIFY(field_text(window, "TRAIN_TIMELEFT").startsWith(QStringLiteral("Run Time (sec):  ")));
                 QCOMPARE(run.helpText(), QStringLiteral("Training Completed..."));
                 // A run that has reached its limit has nothing left to resume.
                 QVERIFY(!window->findChild<QAction*>(QStringLiteral("PD_TRAIN_RESUME"))->isEnabled());
                 QVERIFY(!window->findChild<QAction*>(QStringLiteral("PD_TRAIN_LEARN"))->isEnabled());
                 post(window, TRAIN_SAVE_HISTORY);
               });
    steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* files) {
      QCOMPARE(files->windowTitle(), QStringLiteral("Save Error History File"));
      // The offered name is the network's own with the extension changed, and FILE_OK accepts it
      // as it stands.
      QCOMPARE(field_text(files, "NAME_FIELD"), QStringLiteral("xor.err"));
      post(files, FILE_OK);
    });
    // The exported file is the sign that the file window has done its work and the next command
    // may be posted.
    steps.when([&] { return exists("xor.err"); }, [&] { post(window, TRAIN_BROWSE_OUTPUTS); });
    steps.window(QStringLiteral("BROWSE_WINDOW"), [](QWidget* browse) {
      QCOMPARE(browse->windowTitle(), QStringLiteral("BROWSE - Targets/Net Outputs"));
      QVERIFY(exists("_tmpout.dat"));
      browse->findChild<QAction*>(QStringLiteral("PD_BROWSE_EXIT"))->trigger();
    });
    // Waits for the window and its temporary file to be gone, so the save does not start while the
    // listing is being closed.
    steps.when([] { return !visible_window(QStringLiteral("BROWSE_WINDOW")) && !exists("_tmpout.dat"); },
               [&] { post(window, TRAIN_SAVE_NETWORK); });
    steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* files) {
      QCOMPARE(files->windowTitle(), QStringLiteral("Save Network File"));
      QCOMPARE(field_text(files, "NAME_FIELD"), QStringLiteral("xor.net"));
      choose_file(files, QStringLiteral("trained.net"));
    });
    steps.when([&] { return run.run_state().saved; },
               [&] {
                 // The weights must be copied here, because closing the run releases the storage.
                 // Index 0 is the input layer, which has no incoming weights, so the loop starts
                 // at 1.
                 for (std::size_t m = 1; m < net.storage.layers.size(); ++m) {
                   const LAYER_ARRAYS& layer = net.storage.layers[m];
                   for (int j = 0; j < layer.nodes; ++j)
                     for (int k = 0; k <= layer.previous_nodes; ++k) weights.push_back(layer.weights.at(j, k));
                 }
                 post(window, TRAIN_CLOSE);  // saved: no question
               });
    run.run();

    QVERIFY2(steps.finished(), "a step never came");
    QVERIFY(boxes.shown.empty());
    // The run has released the arrays by now; nothing below may read net.storage.layers.
    QVERIFY(!net.storage.allocated);
    const std::string saved = net.dir.file("trained.net");
    // Saving under a new name makes that file the current network, and the title follows.
    QCOMPARE(net.setup.network_path, saved);
    QCOMPARE(run.title(), QStringLiteral("TARN TRAINING RUN - ") + QString::fromStdString(saved));

    // The error history: one line per iteration, "%ld\t%f".
    const std::string history = read_text("xor.err");
    QCOMPARE(std::count(history.begin(), history.end(), '\n'), 40);
    // rfind with position 0 tests for a prefix: the first line must belong to iteration 1.
    QVERIFY(history.rfind("1\t", 0) == 0);

    // The saved network reads back with its controls and trained weights.
    XorNetwork back;
    // The second network has its own xor.net open. It is closed before the saved file is copied
    // over it and then reopened, so that no buffered content of the old file is read.
    std::fclose(back.setup.network_file);
    std::filesystem::copy_file(saved, back.dir.file("xor.net"), std::filesystem::copy_options::overwrite_existing);
    back.setup.network_file = std::fopen(back.setup.network_path.c_str(), "r+b");
    QVERIFY(back.readHeader());
    QCOMPARE(back.setup.iteration_limit, 40);
    QCOMPARE(back.setup.layer_count, std::int16_t{3});
    // The saved file must carry the trained weights and not ask for random ones, which would throw
    // the training away on the next load.
    QCOMPARE(back.setup.random_weights, std::int16_t{0});
    QVERIFY(back.load());
    // Counts through the flat vector in the same layer, node, weight order in which it was filled.
    std::size_t index = 0;
    for (std::size_t m = 1; m < back.storage.layers.size(); ++m) {
      const LAYER_ARRAYS& layer = back.storage.layers[m];
      for (int j = 0; j < layer.nodes; ++j)
        for (int k = 0; k <= layer.previous_nodes; ++k, ++index) {
          // Checked before the access below, in case the reloaded network has more weights than
          // were saved.
          QVERIFY(index < weights.size());
          // The tolerance allows for the digits lost when a float is written to the file and read
          // again.
          QVERIFY2(std::abs(layer.weights.at(j, k) - weights[index]) < 1e-4f, "weight differs");
        }
    }
    // Catches the opposite case, a reloaded network with fewer weights.
    QCOMPARE(index, weights.size());
    QVERIFY(weights.size() == 13);
    // The original file was not touched.
    QCOMPARE(read_text(net.dir.file("xor.net")), read_text(std::string(TARN_SOURCE_DIR) + "/examples/xor/xor.net"));
  }

  // Saved into another folder, the network becomes the current one there and
  // its data file names still name the same files, in the file and in memory.
  void savingIntoAnotherFolderKeepsTheDataFileNames() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(3));
    // The folder has to exist before the file window can change into it.
    std::filesystem::create_directories(net.dir.file("elsewhere"));
    const std::string saved = net.dir.file("elsewhere/moved.net");
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    Steps steps;
    steps.when([&] { return run.completed(); }, [&] { post(window, TRAIN_SAVE_NETWORK); });
    // A path first changes the file window into its folder; the name is then confirmed.
    steps.window(QStringLiteral("FILE_WINDOW"),
                 [&](QWidget* files) { choose_file(files, QString::fromStdString(saved)); });
    // The same window again, now in the new folder, with the name ready to be confirmed.
    steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* files) { post(files, FILE_OK); });
    steps.when([&] { return run.run_state().saved; }, [&] { post(window, TRAIN_CLOSE); });
    run.run();
    QVERIFY(steps.finished());
    QVERIFY(boxes.shown.empty());
    QCOMPARE(net.setup.network_path, saved);
    const std::string data = net.dir.file("xor.dat");
    // The record started with a bare "xor.dat", which would point into the new folder after the
    // move; the full path keeps it on the original file.
    QCOMPARE(net.setup.input_file, data);
    QCOMPARE(net.setup.target_file, data);
    const std::string text = read_text(saved);
    // The line breaks on both sides make this match a whole line, so a longer path that merely
    // contains the name does not count. On failure the file's text is printed.
    QVERIFY2(text.find("\r\n" + data + "\r\n") != std::string::npos, text.c_str());
  }

  void savingUnderTheCurrentNameRewritesInPlace() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(5));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    Steps steps;
    steps.when([&] { return run.completed(); }, [&] { post(window, TRAIN_SAVE_NETWORK); });
    // Accepts the offered name, which is the file already open.
    steps.window(QStringLiteral("FILE_WINDOW"), [](QWidget* files) { post(files, FILE_OK); });
    steps.when([&] { return run.run_state().saved; },
               [&] {
                 // The open network file reads the new content.
                 std::rewind(net.setup.network_file);
                 char line[32] = {};
                 // Reads through the handle held by the setup, not a fresh one, so a handle left
                 // on the old content would show. trimmed() below drops the line end.
                 QVERIFY(std::fgets(line, sizeof line, net.setup.network_file));
                 QCOMPARE(QString::fromLatin1(line).trimmed(), QStringLiteral("TARNV1.0"));
                 post(window, TRAIN_CLOSE);
               });
    run.run();
    QVERIFY(steps.finished());
    QCOMPARE(net.setup.network_path, net.dir.file("xor.net"));
    const std::string text = read_text(net.dir.file("xor.net"));
    QVERIFY(text.find("RANDOM") == std::string::npos);  // weights written in place
    QVERIFY(text.find("XOR 2-3-1") != std::string::npos);
  }

  void browseListingsCarryTheirTitles_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("title");
    QTest::newRow("outputs") << TRAIN_BROWSE_OUTPUTS << "BROWSE - Targets/Net Outputs";
    QTest::newRow("errors") << TRAIN_BROWSE_ERRORS << "BROWSE - Target/Net Output Error Information";
    QTest::newRow("weights") << TRAIN_BROWSE_WEIGHTS << "BROWSE - Weights and Weight Deltas";
  }
  void browseListingsCarryTheirTitles() {
    QFETCH(int, command);
    QFETCH(QString, title);
    XorNetwork net;
    BoxAnswers boxes;
    // Enough iterations that the run is still training when the browse command arrives, so the
    // command has to halt it.
    QVERIFY(net.prepare(100000));
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    Steps steps;
    // Waits for a few finished iterations, so the listing is asked for in the middle of training.
    steps.when([&] { return net.setup.iterations_done > 3; }, [&] { post(window, command); });
    steps.window(QStringLiteral("BROWSE_WINDOW"), [&](QWidget* browse) {
      QCOMPARE(browse->windowTitle(), title);
      QCOMPARE(run.helpText(), QStringLiteral("Training Halted..."));
      browse->findChild<QAction*>(QStringLiteral("PD_BROWSE_EXIT"))->trigger();
    });
    steps.when([] { return !visible_window(QStringLiteral("BROWSE_WINDOW")); },
               [&] {
                 QVERIFY(!exists("_tmpout.dat"));
                 // Closing the listing does not resume training; the run stays halted.
                 QCOMPARE(run.run_state().phase, RunPhase::HALTED);
                 // Queued before the close is posted, because the question comes up while that
                 // command is handled.
                 boxes.answers.push_back(RESULT_YES);  // Exit Without Saving?
                 post(window, TRAIN_CLOSE);
               });
    run.run();
    QVERIFY(steps.finished());
    QCOMPARE(boxes.titles(), std::vector<std::string>{"Network Not Saved!"});
  }

  // A save that fails on the way (here the file-size limit stands in for a
  // full disk) names the system's reason after the command's own text, keeps
  // the file that was there, and brings the selection back.
  void aFailedSaveNamesItsReason_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("network") << TRAIN_SAVE_NETWORK << "xor.net"
                             << "Cannot Save Network File!";
    QTest::newRow("outputs") << TRAIN_SAVE_OUTPUTS << "kept.out"
                             << "Invalid Output/Target File Name!";
    QTest::newRow("history") << TRAIN_SAVE_HISTORY << "kept.err"
                             << "Invalid Error History File Name!";
  }
  // Each row ends with two boxes or more in mind: the save error first, then the question on
  // closing, for which an answer is queued.
  void aFailedSaveNamesItsReason() {
    QFETCH(int, command);
    QFETCH(QString, name);
    QFETCH(QString, text);
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(3));
    const std::string path = net.dir.file(name.toStdString());
    // Gives every row an existing file to lose; xor.net is already there and is left as it is.
    if (!exists(path)) {
      std::ofstream(path) << "kept\r\n";
    }
    const std::string before = read_text(path);
    const std::string output_path = net.setup.output_path;
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    QWidget* window = run.widget();
    // An optional, so the limit can start and end inside the steps instead of lasting for the
    // whole test.
    std::optional<tarn::testing::FileSizeLimit> full_disk;
    Steps steps;
    steps.when([&] { return run.completed(); },
               [&] {
                 // Set only after training has completed, so preparation and training run without
                 // it.
                 full_disk.emplace(4);
                 post(window, command);
               });
    steps.window(QStringLiteral("FILE_WINDOW"), [&](QWidget* files) { choose_file(files, name); });
    // The file window returning after the error is itself part of the check. The limit is lifted
    // before cancelling, so nothing later in the test is affected by it.
    steps.window(QStringLiteral("FILE_WINDOW"), [&](QWidget* files) {
      full_disk.reset();
      cancel_file(files);
    });
    steps.when([&] { return !visible_window(QStringLiteral("FILE_WINDOW")); },
               [&] {
                 boxes.answers.push_back(RESULT_YES);
                 post(window, TRAIN_CLOSE);
               });
    run.run();
    QVERIFY(steps.finished());
    QVERIFY(!boxes.texts().empty());
    // The first box is the save error; the question asked on closing can only follow it.
    const std::string shown = boxes.texts().front();
    // A prefix test again: the command's own text, a line break, then the start of the reason. For
    // the first row that is "Cannot Save Network File!" followed by "Cannot write ".
    QVERIFY2(shown.rfind(text.toStdString() + "\r\nCannot write ", 0) == 0, shown.c_str());
    QVERIFY2(shown.find(std::strerror(EFBIG)) != std::string::npos, shown.c_str());  // in the user's language
    // Byte for byte the old content, so a half-written file never replaced it.
    QCOMPARE(read_text(path), before);
    QCOMPARE(net.setup.output_path, output_path);  // the failed name does not become the run's
  }

  void aBrowseFileThatCannotBeWrittenIsReported() {
    XorNetwork net;
    BoxAnswers boxes;
    QVERIFY(net.prepare(3));
    // A directory of that name makes opening the file for writing fail with EISDIR, whatever
    // rights the user has.
    std::filesystem::create_directory("_tmpout.dat");  // the listing cannot be created
    TRAIN_RUN run(net.setup, net.storage, net.patterns);
    Steps steps;
    steps.when([&] { return run.completed(); }, [&] { post(run.widget(), TRAIN_BROWSE_WEIGHTS); });
    // No browse window is awaited: the error box takes its place, and the run can then be closed
    // as usual.
    steps.when([&] { return !boxes.shown.empty(); },
               [&] {
                 boxes.answers.push_back(RESULT_YES);
                 post(run.widget(), TRAIN_CLOSE);
               });
    run.run();
    QVERIFY(steps.finished());
    // Only the first box is compared, as closing the unsaved network may add its own question
    // after it.
    QCOMPARE(boxes.texts().front(),
             std::string("Error Creating Browse File!\r\nCannot create _tmpout.dat: ") + std::strerror(EISDIR));
    QCOMPARE(boxes.titles().front(), std::string("Error!"));
  }
};

// Supplies main() for this test program; the moc output included below is needed because the class
// is defined in this source file.
QTEST_MAIN(TrainingRunTest)
#include "test_training_run.moc"
