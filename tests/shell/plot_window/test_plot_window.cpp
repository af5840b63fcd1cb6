// The plot window on screen: loaded from the data file around one plot, F1
// help, pictures saved as PNG and SVG, and the plot commands of the run
// windows with their questions, prompts and refusals.
#include <QAction>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>

#include "kit/data_enter.h"
#include "kit/help_window.h"
#include "plot/wo_graphic.h"
#include "shell/file_window.h"
#include "shell/plot_commands.h"
#include "shell/plot_window.h"
#include "shell/recall_run.h"
#include "shell/train_run.h"
#include "tests/kit/kit_test_support.h"
#include "tests/plot/ops/plot_ops_support.h"
#include "tests/shell/plot_closer.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Runs ShowPlot and the plot commands of the training and recall windows, and checks what the user
// would see and which files appear. These calls come back after their windows have closed, so a
// test first queues steps on a UiScript, keyed by window name, and then makes the call; the steps
// press keys, fill fields and close windows while it runs. Results leave the steps through
// captured locals, which the test checks afterwards. A Watchdog keeps a forgotten window from
// blocking the run, and BoxAnswers supplies replies to message boxes and records what was shown.
WO_GRAPHIC* graph_of(QWidget* window) { return window->findChild<WO_GRAPHIC*>("PLOT_GRAPH"); }

// Closes whatever is still open after a while, so that a failing test ends
// instead of hanging; the test then fails on fired().
class Watchdog {
 public:
  // The ticks are delivered inside the event loop of the open window. After firing, the timer
  // keeps running, so a window uncovered by closing another gets its command half a second later.
  Watchdog() {
    timer_.setInterval(500);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      // Ticks 1 to 29 return here and the 30th passes: 30 x 500 ms, about 15 seconds after the
      // watchdog was built.
      if (++ticks_ < 30) return;
      fired_ = true;
      // Pairs a window's object name with the command that dismisses it. A new kind of window that
      // a test can leave open needs a row here, or the watchdog cannot close it.
      const std::pair<const char*, int> windows[] = {{"PLOT_WIN", PLOT_CLOSE},
                                                     {"FILE_WINDOW", FILE_CANCEL},
                                                     {"HELP_WINDOW", HELP_WINDOW_CLOSE},
                                                     {"DATA_ENTER", DATA_ENTER_CANCEL}};
      for (const auto& [name, command] : windows)
        if (QWidget* w = visible_window(name)) post(w, command);
    });
    timer_.start();
  }
  bool fired() const { return fired_; }

 private:
  QTimer timer_;
  int ticks_ = 0;
  bool fired_ = false;
};

// Builds two curves over the same x values. The count of both comes from x, so y must be at least
// as long. The series are given pointers into the vectors, so keep x and y as locals that outlive
// the plot and do not pass temporaries.
PLOT_DATA two_series_plot(const std::vector<float>& x, const std::vector<float>& y) {
  PLOT_DATA data;
  data.series_count = 2;
  data.series[0] = {static_cast<std::int32_t>(x.size()), x.data(), y.data(), LineStyle::solid, 2, Marker::none, 1,
                    std::string("Training Set Error")};
  data.series[1] = {static_cast<std::int32_t>(x.size()), x.data(), x.data(), LineStyle::dotted, 3, Marker::none, 3,
                    std::string("Test Set Error")};
  data.title = "Root Mean Square Errors of Training and Test Sets";
  data.x_title = "Iteration";
  data.y_title = "RMS Error";
  return data;
}

void choose_name(UiScript& script, const QString& name) {
  script.when("FILE_WINDOW", [name](QWidget* w) {
    w->findChild<QLineEdit*>("NAME_FIELD")->setText(name);
    QTest::mouseClick(w->findChild<QPushButton*>("FILE_OK"), Qt::LeftButton);
  });
}

// Records the title of a plot window and closes it.
void close_plot(UiScript& script, QStringList& titles) {
  // titles is captured by reference and written when the window shows, so the list must outlive
  // the script. One call covers one plot window; a test that expects two plots calls this twice.
  script.when("PLOT_WIN", [&titles](QWidget* w) {
    titles << w->windowTitle();
    post(w, PLOT_CLOSE);
  });
}

void enter_value(UiScript& script, const QString& text) {
  script.when("DATA_ENTER", [text](QWidget* w) {
    w->findChild<QLineEdit*>("DATA_ENTRY_INPUT")->setText(text);
    QTest::mouseClick(w->findChild<QPushButton*>("DATA_ENTRY_OK"), Qt::LeftButton);
  });
}

// The length is passed to the string because encoded numbers can contain zero bytes, and a plain C
// string would stop at the first of them.
std::string history_record(std::int32_t iteration, float training, float test, float eta) {
  unsigned char bytes[HISTORY_RECORD_BYTES];
  encode_history_record({iteration, training, test, eta}, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

class PlotWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(open_build_data_file());
    install_f1_help();
  }

  void opensFromTheDataFileAroundTheGraph() {
    WorkDirectory work;
    const std::vector<float> x{1, 2, 3}, y{0.5F, 0.25F, 0.125F};
    const PLOT_DATA data = two_series_plot(x, y);
    Watchdog watchdog;
    UiScript script;
    // A failed QVERIFY or QCOMPARE inside a step leaves that step's lambda, not the test. checked
    // is set after the last comparison, so it stays false if the step stopped early; the Escape is
    // then not sent and the watchdog closes the window.
    bool checked = false;
    script.when("PLOT_WIN", [&](QWidget* w) {
      QCOMPARE(w->windowTitle(), QString("Root Mean Square Errors of Training and Test Sets"));
      QVERIFY(w->isModal());
      WO_GRAPHIC* graph = graph_of(w);
      QVERIFY(graph);
      QCOMPARE(graph->geometry(), w->rect());  // the graph fills the window
      QVERIFY(graph->hasFocus());
      // The graph's own keys work inside the window.
      QTest::keyClick(graph, Qt::Key_F2);
      QCOMPARE(graph->zoom_state(), WO_GRAPHIC::ZoomState::armed);
      QTest::keyClick(graph, Qt::Key_F2);
      QCOMPARE(graph->zoom_state(), WO_GRAPHIC::ZoomState::idle);
      // A double click moves the legend's corner to the point clicked.
      QTest::mouseDClick(graph, Qt::LeftButton, {}, QPoint(200, 150));
      const PIXEL_BOX area = graph->layout().plot_area;
      QVERIFY(graph->view().legend_position_known);
      // The corner is kept as a fraction of the plot area, not in pixels. With an area from left
      // 50 to right 450, a click at x = 200 gives (200 - 50) / 400 = 0.375.
      QCOMPARE(graph->view().legend_x_fraction,
               static_cast<float>(200 - area.left) / static_cast<float>(area.right - area.left));
      QCOMPARE(graph->view().legend_y_fraction,
               static_cast<float>(150 - area.top) / static_cast<float>(area.bottom - area.top));
      checked = true;
      QTest::keyClick(graph, Qt::Key_Escape);
    });
    ShowPlot(data);
    QVERIFY(checked);
    QVERIFY(script.finished());
    QVERIFY(!watchdog.fired());
    QVERIFY(!visible_window("PLOT_WIN"));
  }

  void f1ShowsThePlotHelp() {
    WorkDirectory work;
    const std::vector<float> x{1, 2}, y{1, 2};
    const PLOT_DATA data = two_series_plot(x, y);
    Watchdog watchdog;
    UiScript script;
    QString help_title;
    script.when("PLOT_WIN", [](QWidget* w) { QTest::keyClick(graph_of(w), Qt::Key_F1); });
    script.when("HELP_WINDOW", [&help_title](QWidget* w) {
      help_title = w->findChild<QTextBrowser*>("HELP_TEXT")->documentTitle();
      post(w, HELP_WINDOW_CLOSE);
    });
    // Closing the help leaves the plot open until it is closed itself.
    script.when("PLOT_WIN", [](QWidget* w) { post(w, PLOT_CLOSE); });
    ShowPlot(data);
    // A step whose window did not come up stays pending, and the message names it.
    QVERIFY2(script.finished(), qPrintable("never shown: " + script.pending()));
    QCOMPARE(help_title, QString("Plot window"));
    QVERIFY(!watchdog.fired());
  }

  void savesPngWithCtrlSAndF4() {
    WorkDirectory work;
    const std::vector<float> x{1, 2, 3}, y{0.5F, 0.25F, 0.125F};
    const PLOT_DATA data = two_series_plot(x, y);
    Watchdog watchdog;
    UiScript script;
    QSize graph_size;
    script.when("PLOT_WIN", [&graph_size](QWidget* w) {
      // The size is read while the plot is open, since the pictures are compared with it after
      // ShowPlot has returned.
      graph_size = graph_of(w)->size();
      QTest::keyClick(graph_of(w), Qt::Key_S, Qt::ControlModifier);
    });
    choose_name(script, "picture");  // no extension: a PNG
    script.when("PLOT_WIN", [](QWidget* w) { QTest::keyClick(graph_of(w), Qt::Key_F4); });
    choose_name(script, "second.png");
    script.when("PLOT_WIN", [](QWidget* w) { post(w, PLOT_CLOSE); });
    ShowPlot(data);
    QVERIFY2(script.finished(), qPrintable("never shown: " + script.pending()));
    QVERIFY(!watchdog.fired());
    for (const char* name : {"picture.png", "second.png"}) {
      QImage image(QString::fromStdString(work.file(name)));
      QVERIFY2(!image.isNull(), name);
      QCOMPARE(image.size(), graph_size);
    }
    QVERIFY(!std::filesystem::exists(work.file("picture")));
  }

  void savesSvgFromTheContextMenuAndKeepsTheWorkingDirectory() {
    WorkDirectory work;
    std::filesystem::create_directory(work.file("pictures"));
    const std::vector<float> x{1, 2, 3}, y{0.5F, 0.25F, 0.125F};
    const PLOT_DATA data = two_series_plot(x, y);
    Watchdog watchdog;
    UiScript script;
    script.when("PLOT_WIN", [](QWidget* w) {
      // With Qt::ActionsContextMenu Qt builds the context menu from the window's actions() list,
      // so the action has to be in that list. trigger() stands in for the click on the menu entry.
      QAction* save = w->findChild<QAction*>("PD_PLOT_SAVE");
      QVERIFY(w->actions().contains(save));  // in the context menu
      QCOMPARE(w->contextMenuPolicy(), Qt::ActionsContextMenu);
      save->trigger();
    });
    // A path changes into its directory first; OK again takes the name.
    choose_name(script, QString::fromStdString(work.file("pictures/plot.SVG")));
    // The first OK moved the file window into "pictures" and left it open, so a second step
    // presses OK on the name that remains.
    script.when("FILE_WINDOW",
                [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("FILE_OK"), Qt::LeftButton); });
    script.when("PLOT_WIN", [](QWidget* w) { post(w, PLOT_CLOSE); });
    ShowPlot(data);
    QVERIFY2(script.finished(), qPrintable("never shown: " + script.pending()));
    QVERIFY(!watchdog.fired());
    QFile svg(QString::fromStdString(work.file("pictures/plot.SVG")));
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    // The upper case ".SVG" must choose the SVG format too; a PNG under that name would not hold
    // this text. The legend is found as plain characters, so it is not drawn as outlines.
    QVERIFY(text.contains("<svg"));
    QVERIFY(text.contains("Training Set Error"));
    // Saving went through another directory; the current one must be back where the test began,
    // since relative file names depend on it.
    QCOMPARE(current_directory(), work.path());
  }

  void cancelledSelectionWritesNothing() {
    WorkDirectory work;
    const std::vector<float> x{1, 2}, y{1, 2};
    const PLOT_DATA data = two_series_plot(x, y);
    BoxAnswers boxes;
    Watchdog watchdog;
    UiScript script;
    script.when("PLOT_WIN", [](QWidget* w) { QTest::keyClick(graph_of(w), Qt::Key_F4); });
    script.when("FILE_WINDOW",
                [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("FILE_CANCEL"), Qt::LeftButton); });
    script.when("PLOT_WIN", [](QWidget* w) { post(w, PLOT_CLOSE); });
    ShowPlot(data);
    QVERIFY2(script.finished(), qPrintable("never shown: " + script.pending()));
    QVERIFY(!watchdog.fired());
    QVERIFY(boxes.shown.empty());
    QVERIFY(std::filesystem::is_empty(work.path()));
  }

  void picturePathsAndUnwritableFiles() {
    // The directory does not exist, so the file cannot be created, and the failure comes back as
    // false.
    QVERIFY(!save_plot_picture(PLOT_DATA{}, GRAPH_VIEW{}, QSize(100, 100), "/nonexistent_dir_xyz/p.png"));
    QCOMPARE(picture_path("/a/b/plot"), std::string("/a/b/plot.png"));
    QCOMPARE(picture_path("/a/b.c/plot.svg"), std::string("/a/b.c/plot.svg"));
    // The dot in "b.c" belongs to the directory and does not count as an extension, so ".png" is
    // still added.
    QCOMPARE(picture_path("/a/b.c/plot"), std::string("/a/b.c/plot.png"));
  }

  void nextPlotNoEndsTheRequest() {
    WorkDirectory work;
    PlotRun run;
    BoxAnswers boxes;
    boxes.answers = {RESULT_YES, RESULT_NO};  // all output nodes; no second plot
    Watchdog watchdog;
    UiScript script;
    QStringList titles;
    close_plot(script, titles);
    int halts = 0;
    // True means that the command was a plot command and has been dealt with, even if the user
    // stopped early; refusedPlots() has the commands that give false.
    QVERIFY(runTrainingPlotCommand(TRAIN_PLOT_OUTPUTS, run.setup, run.storage, run.patterns, nullptr,
                                   [&halts] { ++halts; }));
    QVERIFY(!watchdog.fired());
    QCOMPARE(titles, QStringList({"Output Node 1 - Targets/Network Outputs vs Input Sequence Number"}));
    QCOMPARE(halts, 1);
    QCOMPARE(boxes.titles(), (std::vector<std::string>{"Plot Output/Target Values", "Next Plot"}));
    QCOMPARE(boxes.texts(), (std::vector<std::string>{"Plot all output nodes?", "Continue to next Plot?"}));
  }

  void yesGoesOnNodeByNode() {
    WorkDirectory work;
    PlotRun run;
    BoxAnswers boxes;
    // Yes to all nodes, Yes after the first plot, No after the second: three boxes and two plots,
    // with a closing step queued for each plot.
    boxes.answers = {RESULT_YES, RESULT_YES, RESULT_NO};
    Watchdog watchdog;
    UiScript script;
    QStringList titles;
    close_plot(script, titles);
    close_plot(script, titles);
    QVERIFY(runTrainingPlotCommand(TRAIN_PLOT_ERRORS, run.setup, run.storage, run.patterns, nullptr));
    QVERIFY(!watchdog.fired());
    QCOMPARE(titles.size(), 2);
    QCOMPARE(boxes.titles(), (std::vector<std::string>{"Plot Output/Target Values", "Next Plot", "Next Plot"}));
  }

  void enteredNodeIsLimitedToTheLayer() {
    WorkDirectory work;
    PlotRun run;
    run.recall(false);
    BoxAnswers boxes;
    boxes.answers = {RESULT_NO};  // not every input node
    Watchdog watchdog;
    UiScript script;
    QStringList titles;
    // 7 lies beyond the input layer and is brought down to its last node, so the title says Input
    // Node 2. With a single node chosen no "Next Plot" question follows.
    enter_value(script, "7");
    close_plot(script, titles);
    QVERIFY(runRecallPlotCommand(RECALL_PLOT_INPUTS, run.setup, run.storage, run.patterns, nullptr));
    QVERIFY(!watchdog.fired());
    QCOMPARE(titles, QStringList({"Input Node 2"}));
    QCOMPARE(boxes.titles(), std::vector<std::string>{"Plot Input Values"});

    // An empty entry cancels the plot.
    boxes.shown.clear();
    boxes.answers = {RESULT_NO};
    script.when("DATA_ENTER",
                [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("DATA_ENTRY_OK"), Qt::LeftButton); });
    QVERIFY(runRecallPlotCommand(RECALL_PLOT_OUTPUTS, run.setup, run.storage, run.patterns, nullptr));
    QVERIFY(script.finished());
    QCOMPARE(titles.size(), 1);
  }

  void refusedPlots() {
    WorkDirectory work;
    BoxAnswers boxes;
    Watchdog watchdog;
    PlotCloser plots;  // a plot that should have been refused fails the checks at once
    int halts = 0;
    const auto halt = [&halts] { ++halts; };

    PlotRun run;
    // 2 is the largest refused count, as the plot needs more than 2 iterations;
    // errorHistoryFromTheTempFile() uses 3, the smallest accepted one.
    run.setup.iterations_done = 2;
    for (int command : {TRAIN_PLOT_TRAINING_ERROR, TRAIN_PLOT_ETA, TRAIN_PLOT_TEST_ERROR, TRAIN_PLOT_BOTH_ERRORS})
      QVERIFY(runTrainingPlotCommand(command, run.setup, run.storage, run.patterns, nullptr, halt));
    QCOMPARE(halts, 0);  // refused before halting
    QCOMPARE(boxes.shown.size(), std::size_t{4});
    QCOMPARE(boxes.shown[0].content.title, std::string("PLOT MESSAGE"));
    QCOMPARE(boxes.shown[0].content.text, std::string("Must have more than 2 iterations\r\nfor this plot!"));
    QCOMPARE(boxes.shown[0].content.icon, BoxIcon::EXCLAMATION);

    boxes.shown.clear();
    // One pattern gives a single point, which is too few. Unlike the error plots above, this
    // training command does halt the run although it is refused, so halts becomes 1.
    run.patterns.pattern_count = 1;
    QVERIFY(runTrainingPlotCommand(TRAIN_PLOT_INPUTS, run.setup, run.storage, run.patterns, nullptr, halt));
    QCOMPARE(halts, 1);
    QVERIFY(runRecallPlotCommand(RECALL_PLOT_OUTPUTS, run.setup, run.storage, run.patterns, nullptr));
    run.recall(false);
    QVERIFY(runRecallPlotCommand(RECALL_PLOT_SCATTER, run.setup, run.storage, run.patterns, nullptr));
    QCOMPARE(boxes.titles(), (std::vector<std::string>{"Plot Error!", "Plot Error!", "Not Available!"}));
    QCOMPARE(boxes.shown[0].content.icon, BoxIcon::ASTERISK);
    QCOMPARE(boxes.shown[1].content.icon, BoxIcon::EXCLAMATION);
    QCOMPARE(boxes.shown[0].content.text, std::string("Need more than 1 point for plotting!"));
    QCOMPARE(boxes.shown[2].content.text, std::string("Option Requires Targets!"));

    // Browse commands are not plots: both functions answer false, which leaves the command to the
    // caller.
    QVERIFY(!runTrainingPlotCommand(TRAIN_BROWSE_OUTPUTS, run.setup, run.storage, run.patterns, nullptr, halt));
    QVERIFY(!runRecallPlotCommand(RECALL_BROWSE_OUTPUTS, run.setup, run.storage, run.patterns, nullptr));
    QVERIFY(!visible_window("PLOT_WIN"));
    QCOMPARE(plots.closed, 0);
    QVERIFY(!watchdog.fired());
  }

  void errorHistoryFromTheTempFile() {
    WorkDirectory work;
    PlotRun run;
    run.setup.error_history_path = work.file("tmp_.err");
    work.write("tmp_.err", history_record(1, 0.5F, 0.6F, 0.1F) + history_record(2, 0.4F, 0.5F, 0.1F) +
                               history_record(3, 0.3F, 0.4F, 0.1F));
    run.setup.error_history_file = std::fopen(run.setup.error_history_path.c_str(), "ab");
    run.setup.iterations_done = 3;
    BoxAnswers boxes;
    Watchdog watchdog;
    UiScript script;
    QStringList titles;
    close_plot(script, titles);
    int halts = 0;
    QVERIFY(runTrainingPlotCommand(TRAIN_PLOT_TEST_ERROR, run.setup, run.storage, run.patterns, nullptr,
                                   [&halts] { ++halts; }));
    QVERIFY(!watchdog.fired());
    QCOMPARE(titles, QStringList({"Root Mean Square Error of Test Set"}));
    QCOMPARE(halts, 1);
    QVERIFY(boxes.shown.empty());
    // Plotting must leave the history file open and writable, because a run that goes on appends
    // its next record to it.
    QVERIFY(run.setup.error_history_file);
    append_error_history(run.setup, {4, 0.2F, 0.3F, 0.1F});
    std::fclose(run.setup.error_history_file);
    // Four records of 16 bytes make 64. The file is closed first because the last record may still
    // sit in the stdio buffer, and the size would then read 48.
    QCOMPARE(std::filesystem::file_size(run.setup.error_history_path), std::uintmax_t{64});
  }
};

QTEST_MAIN(PlotWindowTest)
#include "test_plot_window.moc"
