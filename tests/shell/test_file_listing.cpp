// Masks, directory listings and the double-select timing of the file window.
#include <QTest>

#include "shell/file_listing.h"
#include "tests/kit/kit_test_support.h"

using namespace tarn;
using namespace tarn::testing;

// Checks the rules below the file window without opening one: mask matching, the mask derived from
// a typed name, the listing of a real folder, and double selects on a clock that the tests set by
// hand.
class FileListingTest : public QObject {
  Q_OBJECT

 private slots:
  void masks_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("all") << "*.*"
                         << "README" << true;
    QTest::newRow("extension") << "*.net"
                               << "iris.net" << true;
    // Case is ignored, although the file system may tell the two names apart.
    QTest::newRow("either case") << "*.net"
                                 << "IRIS.NET" << true;
    QTest::newRow("other extension") << "*.net"
                                     << "iris.dat" << false;
    // The mask must cover the whole name; finding ".net" inside it is not enough.
    QTest::newRow("extension is the end") << "*.net"
                                          << "iris.net.bak" << false;
    QTest::newRow("question mark") << "a?.dat"
                                   << "ab.dat" << true;
    // A question mark stands for exactly one character and cannot match nothing.
    QTest::newRow("question needs a character") << "a?.dat"
                                                << "a.dat" << false;
    QTest::newRow("inner star") << "tr*n.*"
                                << "train.dat" << true;
    QTest::newRow("plain name") << "iris.dat"
                                << "iris.dat" << true;
    // As a character set, [a] would match the a; here the brackets have to be in the name.
    QTest::newRow("brackets are plain") << "[a].dat"
                                        << "a.dat" << false;
  }
  void masks() {
    QFETCH(QString, mask);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    QCOMPARE(mask_matches(mask.toStdString(), name.toStdString()), matches);
  }

  // A name without * or ? is no mask, so the list shows all files; one wildcard of either kind is
  // enough to keep the text as the mask.
  void nameFieldWithoutWildcardsListsEverything() {
    QCOMPARE(effective_mask("my.net"), std::string("*.*"));
    QCOMPARE(effective_mask("*.txt"), std::string("*.txt"));
    QCOMPARE(effective_mask("data?"), std::string("data?"));
  }

  // The folder dir.txt fits the mask but belongs with the directories, and sub is listed without
  // fitting it. Names starting with a dot are left out of both lists. b.txt is written before
  // a.txt to show that the result is sorted.
  void listingSeparatesDirectoriesAndMatchingFiles() {
    WorkDirectory work;
    work.write("b.txt", "");
    work.write("a.txt", "");
    work.write("c.dat", "");
    work.write(".hidden.txt", "");
    work.write("sub/inner.txt", "");
    work.write(".git/x", "");
    std::filesystem::create_directories(work.file("dir.txt"));
    const DirectoryListing listing = list_directory(work.path(), "*.txt");
    QCOMPARE(listing.files, std::vector<std::string>({"a.txt", "b.txt"}));
    QCOMPARE(listing.directories, std::vector<std::string>({"dir.txt", "sub"}));
    QVERIFY(!listing.at_root);
    QVERIFY(list_directory("/", "*.*").at_root);
  }

  // Times are in hundredths of a second: 49 apart is double, 50 is not. File selects fall at 1000,
  // 1049, 1099 and 1119, with a directory select at 1109 between the last two.
  void doubleSelectTiming() {
    std::int64_t now = 1000;
    DoubleSelect selects;
    selects.setClock([&now] { return now; });
    QVERIFY(!selects.select(ItemKind::FILE));  // the first is never double
    now += 49;
    QVERIFY(selects.select(ItemKind::FILE));
    now += 50;
    QVERIFY(!selects.select(ItemKind::FILE));  // half a second is too slow
    now += 10;
    QVERIFY(!selects.select(ItemKind::DIRECTORY));  // another kind counts apart
    now += 10;
    QVERIFY(selects.select(ItemKind::FILE));  // 20 after the previous file select
  }

  void doubleSelectAcrossMidnight() {
    std::int64_t now = DoubleSelect::DAY - 20;
    DoubleSelect selects;
    selects.setClock([&now] { return now; });
    selects.select(ItemKind::DIRECTORY);
    // The clock starts again at 0 at midnight, so the plain difference is negative; adding a day
    // gives 10 - (DAY - 20) + DAY = 30, which is within the limit.
    now = 10;  // 30 hundredths later, after midnight
    QVERIFY(selects.select(ItemKind::DIRECTORY));
    now = 100;  // 90 later
    QVERIFY(!selects.select(ItemKind::DIRECTORY));
  }
};

QTEST_MAIN(FileListingTest)
#include "test_file_listing.moc"
