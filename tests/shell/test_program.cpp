// wtarn from start to stop: the start screen, the network on the command
// line, the single instance, the clean-up on the way out, and the ending
// when the data file is missing.
#include <QAction>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <filesystem>

#include "shell/file_window.h"
#include "shell/instance_lock.h"
#include "shell/main_window.h"
#include "shell/program.h"
#include "shell/run_windows.h"
#include "tests/kit/kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

const char* XOR_NETWORK =
    "TARNV1.0\nXOR 2-3-1\n3\n2 3 1 \n0.0  0.5  0.001  1.0  0.9\n2000\n100 100\n0\nxor.dat\n1\n0 0\n"
    "xor.dat\n3\n0 0\nRANDOM\nFULL\n";

QString wtarn_binary() { return QStringLiteral(TARN_BINARY_DIR "/shell/wtarn"); }

// The lines of the program's stderr that are its own, not Qt's warnings.
QList<QByteArray> program_lines(const QByteArray& errors) {
  QList<QByteArray> lines;
  for (const QByteArray& line : errors.split('\n'))
    if (line.contains("TARN")) lines.push_back(line);
  return lines;
}

// Boxes on stderr, and the raise of the window reported there.
QProcessEnvironment console_environment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TARN_MESSAGE_BOXES", "console");
  environment.insert("TARN_REPORT_RAISE", "1");
  return environment;
}

// The lock directory of one test, so that parallel tests never meet.
class LockDirectory {
 public:
  LockDirectory() { qputenv("TARN_LOCK_DIR", dir_.path().toLocal8Bit()); }
  ~LockDirectory() { qunsetenv("TARN_LOCK_DIR"); }
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
};

struct Seen {
  bool start_screen = false;
  QString title;
  bool train_enabled = false;
};

// Continues past the start screen, looks at the main window, runs extra
// steps there, and confirms the exit.
void script_session(UiScript& script, BoxAnswers& boxes, Seen& seen,
                    std::function<void(QWidget*)> in_main_window = nullptr) {
  script.when("START_SCREEN", [&seen](QWidget* w) {
    seen.start_screen = true;
    QTest::keyClick(w->findChild<QPushButton*>("START_CONTINUE"), Qt::Key_Return);
  });
  script.when("MAIN_WINDOW", [&seen, &boxes, in_main_window](QWidget* w) {
    seen.title = w->windowTitle();
    seen.train_enabled = w->findChild<QAction*>("MENUBAR_TRAIN_MODE")->isEnabled();
    if (in_main_window) in_main_window(w);
    boxes.answers.push_back(RESULT_YES);
    post(w, MAIN_EXIT);
  });
}

}  // namespace

class ProgramTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(QFileInfo::exists(wtarn_binary())); }

  void startsWithTheNetworkOnTheCommandLine() {
    LockDirectory lock;
    WorkDirectory work;
    work.write("nets/MyNet.net", XOR_NETWORK);
    BoxAnswers boxes;
    UiScript script;
    Seen seen;
    std::string directory_in_session;
    script_session(script, boxes, seen, [&](QWidget*) { directory_in_session = current_directory(); });
    PendingRunWindows runs;
    TarnProgram program(runs);
    QCOMPARE(program.run({"nets/MyNet"}), 0);
    QVERIFY(script.finished());
    QVERIFY(seen.start_screen);
    QCOMPARE(seen.title, QString::fromStdString("TARN - " + work.file("nets/MyNet.net")));
    QVERIFY(seen.train_enabled);
    QCOMPARE(directory_in_session, work.file("nets"));
    QCOMPARE(current_directory(), work.path());  // the start directory is back
    QCOMPARE(boxes.titles(), std::vector<std::string>({"EXIT TARN"}));
    QVERIFY(program.startFreeMemory() > 0);
  }

  void startsWithoutANetwork_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("no such file") << QStringList({"missing"});
    QTest::newRow("a directory") << QStringList({"/"});
  }
  void startsWithoutANetwork() {
    QFETCH(QStringList, arguments);
    LockDirectory lock;
    WorkDirectory work;
    BoxAnswers boxes;
    UiScript script;
    Seen seen;
    script_session(script, boxes, seen);
    PendingRunWindows runs;
    TarnProgram program(runs);
    QCOMPARE(program.run(arguments), 0);
    QVERIFY(script.finished());
    QCOMPARE(seen.title, QString("TARN"));
    QVERIFY(!seen.train_enabled);
    QCOMPARE(boxes.titles(), std::vector<std::string>({"EXIT TARN"}));  // no message about the name
  }

  void argumentsWithBlanksAreOnePath() {
    LockDirectory lock;
    WorkDirectory work;
    work.write("my net.net", XOR_NETWORK);
    BoxAnswers boxes;
    UiScript script;
    Seen seen;
    script_session(script, boxes, seen);
    PendingRunWindows runs;
    TarnProgram program(runs);
    program.run({"my", "net"});
    QCOMPARE(seen.title, QString::fromStdString("TARN - " + work.file("my net.net")));
  }

  void theTemporaryFilesAreDeletedAtExit() {
    LockDirectory lock;
    WorkDirectory work;
    work.write("nets/xor.net", XOR_NETWORK);
    work.write("_tmpout.dat", "left in the start directory");
    BoxAnswers boxes;
    UiScript script;
    Seen seen;
    bool history_named = true;
    script_session(script, boxes, seen, [&](QWidget* w) {
      // TRAIN reads the header, which starts a fresh error history: a file
      // of the run's own without a name in the folder.
      w->findChild<QAction*>("MENUBAR_TRAIN_MODE")->trigger();
      settle();
      history_named = std::filesystem::exists(work.file("nets/tmp_.err"));
      work.write("nets/_tmpout.dat", "browse listing");
      work.write("nets/_tmp.cnc", "connections");
    });
    PendingRunWindows runs;
    TarnProgram program(runs);
    program.run({"nets/xor.net"});
    QVERIFY(script.finished());
    QVERIFY(!history_named);
    QVERIFY(!std::filesystem::exists(work.file("nets/tmp_.err")));
    QVERIFY(!std::filesystem::exists(work.file("nets/_tmpout.dat")));
    QVERIFY(!std::filesystem::exists(work.file("nets/_tmp.cnc")));
    QVERIFY(std::filesystem::exists(work.file("_tmpout.dat")));  // not the session's directory
    QVERIFY(std::filesystem::exists(work.file("nets/xor.net")));
  }

  void aSecondInstanceReturnsAtOnce() {
    LockDirectory lock;
    WorkDirectory work;
    QLockFile first(InstanceLock::lockPath());
    QVERIFY(first.tryLock(0));
    BoxAnswers boxes;
    PendingRunWindows runs;
    TarnProgram program(runs);
    QCOMPARE(program.run({}), 0);
    QVERIFY(boxes.shown.empty());
    QVERIFY(!visible_window("START_SCREEN"));
    first.unlock();
  }

  // A second start finds the first one's lock but nobody listening (the
  // lock is held here, by the test): it shows nothing, says so in one line
  // and ends with 0.
  void aSecondProcessThatCannotReachTheFirstSaysSo() {
    LockDirectory lock;
    WorkDirectory work;
    QLockFile first(InstanceLock::lockPath());
    QVERIFY(first.tryLock(0));
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(work.path()));
    second.setProcessEnvironment(console_environment());
    second.start(wtarn_binary(), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    const QList<QByteArray> lines = program_lines(second.readAllStandardError());
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].startsWith("wtarn: TARN is already running but could not be asked to show its window"));
  }

  // A second start while WTARN runs brings the running instance's window to
  // the front and ends with 0, silently.
  void aSecondProcessRaisesTheRunningOne() {
    LockDirectory lock;
    WorkDirectory work;
    QProcess first;
    first.setWorkingDirectory(QString::fromStdString(work.path()));
    first.setProcessEnvironment(console_environment());
    first.start(wtarn_binary(), {});
    QVERIFY(first.waitForStarted(20000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(InstanceLock::socketPath()), 20000);
    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(work.path()));
    second.setProcessEnvironment(console_environment());
    second.start(wtarn_binary(), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(program_lines(second.readAllStandardError()), QList<QByteArray>());
    // The first is at its start screen, the window it shows.
    QByteArray reported;
    QTRY_VERIFY_WITH_TIMEOUT((reported += first.readAllStandardError()).contains("WTARN raised START_SCREEN\n"), 20000);
    QVERIFY(first.state() == QProcess::Running);
    first.terminate();
    QVERIFY(first.waitForFinished(20000));
  }

  // In the main window, a later start restores the minimized window and
  // makes it the active one.
  void aLaterStartRaisesTheMinimizedMainWindow() {
    LockDirectory lock;
    WorkDirectory work;
    BoxAnswers boxes;
    UiScript script;
    Seen seen;
    bool asked = false;
    bool minimized_before = false;
    bool minimized_after = true;
    bool active_after = false;
    script_session(script, boxes, seen, [&](QWidget* w) {
      w->showMinimized();
      settle();
      minimized_before = w->isMinimized();
      QString error;
      asked = InstanceLock::askToRaise(error);
      QTRY_VERIFY_WITH_TIMEOUT(!w->isMinimized(), 20000);
      minimized_after = w->isMinimized();
      QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == w, 20000);
      active_after = QApplication::activeWindow() == w;
    });
    PendingRunWindows runs;
    TarnProgram program(runs);
    QCOMPARE(program.run({}), 0);
    QVERIFY(script.finished());
    QVERIFY(asked);
    QVERIFY(minimized_before);
    QVERIFY(!minimized_after);
    QVERIFY(active_after);
  }

  // TERM, HUP and INT end the program at once with 128 + the signal; the
  // temporaries of the saves it is writing go with it.
  void aSignalEndsTheProgramWithItsStatus_data() {
    QTest::addColumn<int>("signal_number");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGINT") << SIGINT;
  }
  void aSignalEndsTheProgramWithItsStatus() {
    QFETCH(int, signal_number);
    LockDirectory lock;
    WorkDirectory work;
    work.write("nets/xor.net", XOR_NETWORK);
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(work.path()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARN_MESSAGE_BOXES", "console");
    program.setProcessEnvironment(environment);
    program.start(wtarn_binary(), {"nets/xor.net"});
    QVERIFY(program.waitForStarted(20000));
    // The program takes its lock after it has installed the handlers.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(InstanceLock::lockPath()), 20000);
    // Once it works in the network's folder, its temporary files there go
    // with it; a link at one of the names is left.
    const std::string cwd = "/proc/" + std::to_string(program.processId()) + "/cwd";
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::read_symlink(cwd) == std::filesystem::path(work.file("nets")), 20000);
    work.write("nets/_tmp.cnc", "connections");
    work.write("victim.txt", "keep me");
    std::filesystem::create_symlink(work.file("victim.txt"), work.file("nets/_tmpout.dat"));
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal_number), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 128 + signal_number);
    QVERIFY(!std::filesystem::exists(work.file("nets/_tmp.cnc")));
    QVERIFY(std::filesystem::is_symlink(work.file("nets/_tmpout.dat")));
    QVERIFY(std::filesystem::exists(work.file("victim.txt")));
  }

  void withoutTheDataFileTheProgramEndsWithAnError() {
    LockDirectory lock;
    WorkDirectory work;
    // A copy of the program away from the data file beside the build's.
    std::filesystem::create_directories(work.file("bin"));
    std::filesystem::create_directories(work.file("empty"));
    std::filesystem::create_directories(work.file("start"));
    std::filesystem::copy_file(wtarn_binary().toStdString(), work.file("bin/wtarn"));
    QProcess program;
    program.setWorkingDirectory(QString::fromStdString(work.file("start")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TARN_MESSAGE_BOXES", "console");
    environment.insert("PATH", QString::fromStdString(work.file("empty")));
    environment.insert("ZINC_PATH", QString::fromStdString(work.file("empty")));
    program.setProcessEnvironment(environment);
    program.start(QString::fromStdString(work.file("bin/wtarn")), {});
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY(program.readAllStandardError().contains("Error!: Error in TARN setup - Tarn sys file unreadable"));
    // The lock went with the program: the next start is not refused.
    QLockFile next(InstanceLock::lockPath());
    QVERIFY(next.tryLock(0));
  }
};

QTEST_MAIN(ProgramTest)
#include "test_program.moc"
