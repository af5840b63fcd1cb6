#include "browse/browse_file.h"

#include "browse_fixture.h"

using namespace tarn;
using namespace browse_test;

using BrowseFileTest = BrowseTest;

TEST(BrowseRecordCount, WholeRecordsUpToTheLimit) {
  struct Case {
    std::uintmax_t size;
    int length;
    int expected;
  } cases[] = {
      {5 * 77, 77, 5},          {5 * 77 + 30, 77, 5},  {76, 77, 0},
      {0, 77, 0},               {32000ull * 10, 10, 32000},
      {32001ull * 10 + 9, 10, 32000},                   {1ull << 40, 77, 32000},
      {100, 0, 0},              {100, -3, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(count_browse_records(c.size, c.length), c.expected)
        << "size " << c.size << " length " << c.length;
}

TEST_F(BrowseFileTest, PartialLastRecordIsNotShown) {
  BROWSE_FILE file(make_listing(5, 77, 30), 77);
  ASSERT_TRUE(file.is_open());
  EXPECT_EQ(file.record_count(), 5);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(file.read_record(r), shown_text(r, 77));
  EXPECT_EQ(file.read_record(5), "");
  EXPECT_EQ(file.read_record(-1), "");
}

TEST_F(BrowseFileTest, RecordsAreReadInAnyOrderAtTheirOffset) {
  BROWSE_FILE file(make_listing(40, 31), 31);
  for (int r : {39, 0, 17, 17, 1}) EXPECT_EQ(file.read_record(r), shown_text(r, 31)) << r;
}

TEST_F(BrowseFileTest, TextStopsAfterAnEarlierNewlineOrAtNul) {
  // Three 12-byte records: a newline inside, a NUL inside, a plain one.
  write_bytes(path("lines.dat"), std::string("abc\ndefghijk") + std::string("xy\0zzzzzzzzz", 12) +
                                     "0123456789AB");
  BROWSE_FILE file(path("lines.dat"), 12);
  ASSERT_EQ(file.record_count(), 3);
  EXPECT_EQ(file.read_record(0), "abc\n");
  EXPECT_EQ(file.read_record(1), "xy");
  EXPECT_EQ(file.read_record(2), "0123456789");
}

TEST_F(BrowseFileTest, MissingFileAndTinyRecordsShowNothing) {
  BROWSE_FILE missing(path("none.dat"), 77);
  EXPECT_FALSE(missing.is_open());
  EXPECT_EQ(missing.record_count(), 0);
  EXPECT_EQ(missing.read_record(0), "");

  BROWSE_FILE two(make_listing(4, 2), 2);
  EXPECT_EQ(two.record_count(), 4);
  EXPECT_EQ(two.read_record(3), "");
}

TEST_F(BrowseFileTest, ClosedFileReadsEmpty) {
  BROWSE_FILE file(make_listing(3, 20), 20);
  file.close();
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(file.read_record(0), "");
}
