// The network file named on the command line.
#include <QTest>
#include <filesystem>

#include "shell/network_path.h"
#include "tests/kit/kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

// Checks how ResolveNetworkPath turns the text typed for a network into a full path, its directory
// and the current directory of the process. Each case lays out files in a WorkDirectory, sends a
// start directory and a text through resolve(), and compares the snapshot that comes back. An
// empty network path is the expected answer whenever no network can be opened.
class NetworkPathTest : public QObject {
  Q_OBJECT

 private:
  struct Resolved {
    std::string path;
    std::string network_path;
    std::string network_dir;
    std::string directory_after;
  };
  // The text is taken by value because the call rewrites it: "MyNet" comes back as the full path
  // ending in MyNet.net.
  static Resolved resolve(const std::string& start, std::string text) {
    NET_SETUP setup;
    // A value set beforehand shows that a failed lookup clears the field; left empty, an untouched
    // field would pass as the expected result.
    setup.network_path = "stale";
    ResolveNetworkPath(start, text, setup);
    return {text, setup.network_path, setup.network_dir, current_directory()};
  }

 private slots:
  void nameWithoutExtensionGetsNetAndTheStartDirectory() {
    WorkDirectory work;
    work.write("MyNet.net", "TARNV1.0\n");
    const Resolved r = resolve(work.path(), "MyNet");
    QCOMPARE(r.network_path, work.file("MyNet.net"));  // case kept as typed
    QCOMPARE(r.network_dir, work.path());
    QCOMPARE(r.path, r.network_path);
  }

  void absolutePathChangesIntoItsDirectory() {
    WorkDirectory work;
    work.write("nets/a.net", "x");
    std::filesystem::create_directories(work.file("elsewhere"));
    const Resolved r = resolve(work.file("elsewhere"), work.file("nets/a.net"));
    QCOMPARE(r.network_path, work.file("nets/a.net"));
    QCOMPARE(r.network_dir, work.file("nets"));
    QCOMPARE(r.directory_after, work.file("nets"));
  }

  void relativePathIsResolvedAgainstTheStartDirectory() {
    WorkDirectory work;
    work.write("start/nets/b.net", "x");
    const Resolved r = resolve(work.file("start"), "nets/b");
    QCOMPARE(r.network_path, work.file("start/nets/b.net"));
    QCOMPARE(r.directory_after, work.file("start/nets"));
  }

  // The dot in "v1.0" counts as an extension although it belongs to the directory, so ".net" is
  // not added. The first lookup therefore fails with mynet.net present, and the same text succeeds
  // once a plain "mynet" exists.
  void aDotInTheDirectoryStopsTheExtension() {
    WorkDirectory work;
    work.write("v1.0/mynet.net", "x");
    QCOMPARE(resolve(work.path(), work.file("v1.0/mynet")).network_path, std::string());
    work.write("v1.0/mynet", "x");
    QCOMPARE(resolve(work.path(), work.file("v1.0/mynet")).network_path, work.file("v1.0/mynet"));
  }

  void namesOfNoOrdinaryFileOpenNoNetwork_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "nothing";
    QTest::newRow("directory") << "folder.net";
    QTest::newRow("hidden") << "";  // ".net" is a hidden name
    QTest::newRow("missing directory") << "no/where.net";
  }
  void namesOfNoOrdinaryFileOpenNoNetwork() {
    QFETCH(QString, text);
    WorkDirectory work;
    // Both names exist on disk, so the "hidden" and "directory" rows are turned down for what they
    // are, not for being absent.
    work.write(".net", "x");
    std::filesystem::create_directories(work.file("folder.net"));
    const Resolved r = resolve(work.path(), text.toStdString());
    QCOMPARE(r.network_path, std::string());
    QCOMPARE(r.directory_after, work.path());
  }
};

QTEST_MAIN(NetworkPathTest)
#include "test_network_path.moc"
