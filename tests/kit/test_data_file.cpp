// Finding and reading the window data file, and what it must hold.
#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QTest>
#include <stdexcept>

#include "kit/help_window.h"
#include "kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Carries the text of a fatal error out of the code under test, so that a test can catch it and go
// on where the program would have ended.
struct FatalThrown : std::runtime_error {
  using std::runtime_error::runtime_error;
};
[[noreturn]] void throw_fatal(const std::string& text) { throw FatalThrown(text); }

QString built_data_file() { return QDir(QCoreApplication::applicationDirPath()).filePath(DATA_FILE_NAME); }

void copy_data_file_to(const std::string& directory) {
  std::filesystem::create_directories(directory);
  // QFile::copy does not overwrite, so the directory must not hold a data file yet.
  QFile::copy(built_data_file(), QString::fromStdString(directory + "/" + DATA_FILE_NAME));
}

// Sets an environment variable for the lifetime of the object.
class EnvironmentValue {
 public:
  // The old value is fetched in the initializer list, before the body replaces it. The name is
  // kept as a pointer and must outlive the object, as the string literals used here do.
  EnvironmentValue(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~EnvironmentValue() { qputenv(name_, old_); }

 private:
  const char* name_;
  QByteArray old_;
};

}  // namespace

// Qt Test runs init before each test slot and cleanup after it, also when the test fails. The
// fatal handler and the open data file are shared by the whole process, so each test may change
// them and leave the restoring to cleanup.
class DataFileTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { install_fatal_exit(&throw_fatal); }
  void cleanup() {
    install_fatal_exit(nullptr);
    // Tests open other copies or close the file, and the next one expects the build's file to be
    // open.
    open_build_data_file();
  }

  void searchOrderIsStartZincPathPathExecutableInstalled() {
    EnvironmentValue zinc("ZINC_PATH", "/z1:/z2");
    EnvironmentValue path("PATH", "/p1");
    const QStringList order = data_file_search_path("/start");
    // Both variables are split at colons. The start directory, two ZINC_PATH entries and one PATH
    // entry fill places 0 to 3, which puts the program's own directory at 4.
    QCOMPARE(order.mid(0, 4), QStringList({"/start", "/z1", "/z2", "/p1"}));
    QCOMPARE(order.at(4), QCoreApplication::applicationDirPath());
    QVERIFY(order.last().endsWith("/tarn"));
  }

  void foundThroughZincPathBeforeTheExecutablesCopy() {
    WorkDirectory work;
    copy_data_file_to(work.file("zinc"));
    // Neither the start directory nor the first entry exists, so the search must move past both.
    // The build's copy would also be found, but later in the order.
    EnvironmentValue zinc("ZINC_PATH", QByteArray::fromStdString(work.file("nothing") + ":" + work.file("zinc")));
    QVERIFY(open_data_file(QString::fromStdString(work.file("start"))));
    QCOMPARE(data_file_path(), QString::fromStdString(work.file("zinc/WTARNWIN.DAT")));
  }

  void aFileThatIsNoBundleIsPassedOver() {
    WorkDirectory work;
    work.write("start/WTARNWIN.DAT", "not a resource bundle");
    // Emptied so that a value set outside the test cannot supply a file ahead of the program's own
    // directory.
    EnvironmentValue zinc("ZINC_PATH", "");
    QVERIFY(open_data_file(QString::fromStdString(work.file("start"))));
    QCOMPARE(data_file_path(), built_data_file());
  }

  void aMissingWindowEndsTheProgramWithTheSetupMessage() {
    BoxAnswers boxes;
    bool fatal = false;
    try {
      // The delete only matters if a window is loaded after all; it would otherwise leak.
      delete load_window("NO_SUCH_WINDOW");
    } catch (const FatalThrown& error) {
      fatal = true;
      QCOMPARE(std::string(error.what()), std::string(SETUP_UNREADABLE));
    }
    // Without this flag the test would pass when nothing is thrown, since the comparison in the
    // handler would never run.
    QVERIFY(fatal);
    // The user sees the message in a box before the program ends; BoxAnswers records the box and
    // answers it.
    QCOMPARE(boxes.texts(), std::vector<std::string>({SETUP_UNREADABLE}));
    QCOMPARE(boxes.titles(), std::vector<std::string>({"Error!"}));
  }

  void withoutADataFileNoWindowLoads() {
    close_data_file();
    BoxAnswers boxes;
    QVERIFY_THROWS_EXCEPTION(FatalThrown, delete load_window("MAIN_WINDOW"));
    QCOMPARE(boxes.texts(), std::vector<std::string>({SETUP_UNREADABLE}));
  }

  // The object names and command numbers the program relies on.
  void windowsCarryTheirNamesAndCommands_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("command");
    QTest::newRow("open") << "MAIN_WINDOW"
                          << "MENUBAR_OPEN" << 11201;
    QTest::newRow("exit") << "MAIN_WINDOW"
                          << "MENUBAR_EXIT" << 11202;
    QTest::newRow("train") << "MAIN_WINDOW"
                           << "MENUBAR_TRAIN_MODE" << 11301;
    QTest::newRow("recall") << "MAIN_WINDOW"
                            << "MENUBAR_RECALL_MODE" << 11302;
    QTest::newRow("general") << "MAIN_WINDOW"
                             << "MENUBAR_HELP_GENERAL" << 11401;
    QTest::newRow("usage") << "MAIN_WINDOW"
                           << "MENUBAR_HELP_USAGE" << 11402;
    QTest::newRow("about") << "MAIN_WINDOW"
                           << "MENUBAR_ABOUT" << 11404;
    QTest::newRow("continue") << "START_SCREEN"
                              << "START_CONTINUE" << 17000;
    QTest::newRow("about ok") << "ABOUT_WINDOW"
                              << "ABOUT_OK" << 22000;
    QTest::newRow("value ok") << "DATA_ENTER"
                              << "DATA_ENTRY_OK" << 17001;
    QTest::newRow("value cancel") << "DATA_ENTER"
                                  << "DATA_ENTRY_CANCEL" << 17002;
    QTest::newRow("file ok") << "FILE_WINDOW"
                             << "FILE_OK" << 10406;
    QTest::newRow("file cancel") << "FILE_WINDOW"
                                 << "FILE_CANCEL" << 10407;
  }
  void windowsCarryTheirNamesAndCommands() {
    QFETCH(QString, window);
    QFETCH(QString, object);
    QFETCH(int, command);
    std::unique_ptr<QWidget> loaded(load_window(window));
    QCOMPARE(loaded->objectName(), window);
    // Menu entries are actions and buttons are widgets, so the search goes by QObject, the base
    // they share.
    QObject* item = loaded->findChild<QObject*>(object);
    QVERIFY2(item, qPrintable(object));
    QCOMPARE(command_of(item), command);
  }

  // Every help topic named in these windows has its page.
  void everyHelpTopicHasAPage() {
    int topics = 0;
    for (const char* window :
         {"MAIN_WINDOW", "FILE_WINDOW", "START_SCREEN", "ABOUT_WINDOW", "DATA_ENTER", "HELP_WINDOW"}) {
      std::unique_ptr<QWidget> loaded(load_window(window));
      QList<QObject*> objects = loaded->findChildren<QObject*>();
      // findChildren leaves out the window itself, which may name a topic too.
      objects << loaded.get();
      for (QObject* object : objects) {
        const QString topic = object->property(HELP_TOPIC_PROPERTY).toString();
        // An object without the property gives an empty string and is skipped.
        if (topic.isEmpty()) continue;
        ++topics;
        QVERIFY2(data_file_has("help/" + topic + ".html"), qPrintable(topic));
      }
    }
    // Guards against an empty pass: if no object carried a topic, the loop would have checked
    // nothing.
    QVERIFY(topics > 0);
    QVERIFY(data_file_has("help/contents.html"));
  }
};

// Creates the application object before the slots run, which widgets and applicationDirPath need.
// The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(DataFileTest)
#include "test_data_file.moc"
