// The viewer's record file: whole records only, read at their offsets, each
// shown up to an earlier newline or NUL.
#include "browse/browse_file.h"

#include <QObject>
#include <QTest>

#include "browse_fixture.h"

using namespace tarn;
using namespace browse_test;

// Checks the record count as plain arithmetic first, then reads real files written into the test's
// own directory. The expected texts come from the same pattern that filled the listing, so a read
// at a wrong offset shows as a wrong record number. Reads outside the records or after close()
// must give an empty text.
class BrowseFileTest : public QObject, public BrowseFixture {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(make_directory()); }

  void recordCountIsWholeRecordsUpToTheLimit_data() {
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("expected");
    QTest::newRow("five records") << qulonglong{5 * 77} << 77 << 5;
    QTest::newRow("five and a part") << qulonglong{5 * 77 + 30} << 77 << 5;
    QTest::newRow("less than one") << qulonglong{76} << 77 << 0;
    QTest::newRow("empty") << qulonglong{0} << 77 << 0;
    QTest::newRow("at the limit") << qulonglong{32000ull * 10} << 10 << 32000;
    QTest::newRow("past the limit") << qulonglong{32001ull * 10 + 9} << 10 << 32000;
    // 2^40 / 77 is about 14 billion, too large for an int, so the limit has to apply before the
    // count is narrowed.
    QTest::newRow("a terabyte") << qulonglong{1ull << 40} << 77 << 32000;
    QTest::newRow("length zero") << qulonglong{100} << 0 << 0;
    QTest::newRow("negative length") << qulonglong{100} << -3 << 0;
  }
  void recordCountIsWholeRecordsUpToTheLimit() {
    QFETCH(qulonglong, size);
    QFETCH(int, length);
    QFETCH(int, expected);
    QCOMPARE(count_browse_records(std::uintmax_t{size}, length), expected);
  }

  void partialLastRecordIsNotShown() {
    BROWSE_FILE file(make_listing(5, 77, 30), 77);
    QVERIFY(file.is_open());
    QCOMPARE(file.record_count(), 5);
    for (int r = 0; r < 5; ++r) QCOMPARE(file.read_record(r), shown_text(r, 77));
    // Record 5 would start at byte 385, where 30 bytes still exist, so this shows that the part is
    // refused and not read short.
    QCOMPARE(file.read_record(5), "");
    QCOMPARE(file.read_record(-1), "");
  }

  void recordsAreReadInAnyOrderAtTheirOffset() {
    BROWSE_FILE file(make_listing(40, 31), 31);
    // Starting at the last record and repeating 17 shows that a read does not depend on where the
    // previous one ended.
    for (int r : {39, 0, 17, 17, 1}) QCOMPARE(file.read_record(r), shown_text(r, 31));
  }

  void textStopsAfterAnEarlierNewlineOrAtNul() {
    // Three 12-byte records: a newline inside, a NUL inside, a plain one.
    write_bytes(path("lines.dat"), std::string("abc\ndefghijk") + std::string("xy\0zzzzzzzzz", 12) + "0123456789AB");
    // At most 12 - 2 = 10 bytes are shown: the newline is kept, the NUL is not, and the plain
    // record loses its AB.
    BROWSE_FILE file(path("lines.dat"), 12);
    QCOMPARE(file.record_count(), 3);
    QCOMPARE(file.read_record(0), "abc\n");
    QCOMPARE(file.read_record(1), "xy");
    QCOMPARE(file.read_record(2), "0123456789");
  }

  void missingFileAndTinyRecordsShowNothing() {
    BROWSE_FILE missing(path("none.dat"), 77);
    QVERIFY(!missing.is_open());
    QCOMPARE(missing.record_count(), 0);
    QCOMPARE(missing.read_record(0), "");

    // Two bytes less two leave nothing to show, yet the records still count.
    BROWSE_FILE two(make_listing(4, 2), 2);
    QCOMPARE(two.record_count(), 4);
    QCOMPARE(two.read_record(3), "");
  }

  void closedFileReadsEmpty() {
    BROWSE_FILE file(make_listing(3, 20), 20);
    file.close();
    QVERIFY(!file.is_open());
    QCOMPARE(file.read_record(0), "");
  }
};

QTEST_MAIN(BrowseFileTest)
#include "test_browse_file.moc"
