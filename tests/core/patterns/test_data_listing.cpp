// The data file listing: 77-byte records of record numbers and values.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/data_listing.h"
#include "pattern_test_support.h"
#include "tests/support/file_text.h"

using namespace tarn;
using namespace tarn::pattern_testing;

namespace {

// Runs ListDataFile on small data files and compares the listing byte for byte with text put
// together here. The fixture's list() writes the content into a fresh temporary directory and
// returns the call's result, 77 for a listing made and 0 for a failure; listed() then reads back
// what was written. HEADINGS, value_line() and blanks() build the expected text in records of 77
// bytes with no line feeds, so a size divided by 77 gives the line count. Message boxes are
// recorded instead of shown, and the failure tests compare them with the expected messages.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Two records of 77 bytes: 6 + 71, then 16 + 61. The first value line of a listing therefore
// starts at byte 154.
const std::string HEADINGS = "Record" + blanks(71) + "Number      Data" + blanks(61);

// A value line: the record number in 7 characters, five 12-character value
// columns each after a blank, then 5 blanks.
std::string value_line(const std::string& number, std::vector<std::string> values) {
  // Absent columns become 12 blanks, so a short line keeps its full width: 7 + 5 * 13 + 5 = 77.
  values.resize(5, blanks(12));
  // The subtraction is unsigned, so the number may have at most 7 characters; the longest one used
  // here is "32000".
  std::string line = number + blanks(7 - number.size());
  for (const std::string& v : values) line += " " + v;
  return line + blanks(5);
}

class DataListing : public ::testing::Test {
 protected:
  // Writing truncates data.txt, so one test can call this repeatedly with new content.
  int list(const std::string& content) { return ListDataFile(dir.write("data.txt", content), listing); }
  std::string listed() const { return read_bytes(listing); }

  TempDir dir;
  RecordedBoxes boxes;
  // Built from dir, which must therefore be declared before it.
  std::string listing = dir.file("_tmpout.dat");
};

TEST_F(DataListing, ValuesSeparatedByCommasMakeOneLine) {
  ASSERT_EQ(list("1.5,2,-3.25\n"), 77);
  // Three columns of 13 characters with their leading blank, then two blank columns: 7 + 39 + 26 +
  // 5 = 77.
  const std::string expected =
      HEADINGS + "1      " + "      1.50000" + "      2.00000" + "     -3.25000" + blanks(13) + blanks(13) + blanks(5);
  EXPECT_EQ(listed(), expected);
  EXPECT_EQ(listed().size(), 3u * 77u);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(DataListing, FiveValuesToALineEveryLineNumberedByItsRecord) {
  // Comments and empty lines take no record number: the record after "# another" is number 3. Its
  // twelve values need three lines of 5, 5 and 2, and the number is repeated on each of them.
  const std::string file =
      "# comment\n\n\n\n\n\n\n\n\n"  // nine lines before the first data record
      "1 2 3 4 5\n"
      "   6,7,8,9,10,11\r\n"
      "# another\n"
      "1 2 3 4 5 6 7 8 9 10 11 12\n"
      "7 word 2.5\n";
  ASSERT_EQ(list(file), 77);
  auto v = [](const char* text) { return std::string(text); };
  const std::string expected =
      HEADINGS +
      value_line("1", {v("     1.00000"), v("     2.00000"), v("     3.00000"), v("     4.00000"), v("     5.00000")}) +
      value_line("2", {v("     6.00000"), v("     7.00000"), v("     8.00000"), v("     9.00000"), v("    10.00000")}) +
      value_line("2", {v("    11.00000")}) +
      value_line("3", {v("     1.00000"), v("     2.00000"), v("     3.00000"), v("     4.00000"), v("     5.00000")}) +
      value_line("3", {v("     6.00000"), v("     7.00000"), v("     8.00000"), v("     9.00000"), v("    10.00000")}) +
      value_line("3", {v("    11.00000"), v("    12.00000")}) +
      value_line("4", {v("     7.00000")});  // a word ends the record
  EXPECT_EQ(listed(), expected);
}

TEST_F(DataListing, AValueTooWideForItsColumnPushesTheLineAndIsCutAt77Bytes) {
  // -2^40 prints as "-1099511627776.00000", 20 characters in a 12-character column.
  ASSERT_EQ(list("1 2 3 4 -1099511627776\n12345678 5\n"), 77);
  // The last value ends at 7 + 4 * 13 + 21 = 80, so the cut at 77 takes the 5 closing blanks and
  // the value's last three zeros.
  const std::string grown = "1      " + std::string("      1.00000      2.00000      3.00000") +
                            "      4.00000 -1099511627776.00000" + blanks(5);
  // Here the wide value has 14 characters, two more than its column. The line grows to 79 and the
  // cut takes just two closing blanks, no digits.
  const std::string second = "2      " + std::string(" 12345678.00000      5.00000") + blanks(13 * 3) + blanks(5);
  EXPECT_EQ(listed(), HEADINGS + grown.substr(0, 77) + second.substr(0, 77));
  EXPECT_EQ(listed().size(), 4u * 77u);
}

TEST_F(DataListing, FailuresShowTheirMessageAndRemoveTheListing) {
  // In the first case record 1 is good and record 2 fails, so a listing already begun must go too.
  // The last case has 10238 characters before its line feed, one more than fits.
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> boxes;
  } cases[] = {
      {"first field a word", "1 2\nx 3\n", {"Invalid training data file!"}},
      {"no data record", "# only a comment\n\n", {"File too large or not a text file!"}},
      {"no line feed", "1 2 3", {"File too large or not a text file!"}},
      {"first line too long", blanks(10237) + "5\n", {"File too large or not a text file!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorder keeps adding boxes, so without this a case would also see those of the cases
    // before it.
    boxes.presenter.shown.clear();
    EXPECT_EQ(list(c.content), 0);
    EXPECT_EQ(boxes.texts(), c.boxes);
    EXPECT_TRUE(boxes.all_error_boxes());
    EXPECT_FALSE(exists(listing));
  }
}

TEST_F(DataListing, FilesThatCannotBeOpenedAreNamedInTheMessage) {
  const std::string missing = dir.file("missing.txt");
  EXPECT_EQ(ListDataFile(missing, listing), 0);
  EXPECT_FALSE(exists(listing));
  // The parent directories do not exist, so creating the listing fails. This message adds the
  // system's reason on a second line; the one for the data file does not.
  const std::string unwritable = dir.file("no/such/dir/_tmpout.dat");
  EXPECT_EQ(ListDataFile(dir.write("data.txt", "1\n"), unwritable), 0);
  EXPECT_EQ(boxes.texts(),
            (std::vector<std::string>{"Can't open file " + missing,
                                      "Can't open file " + unwritable + "\r\nNo such file or directory"}));
}

// A link or a second name planted at the listing's fixed name is refused;
// what it points to is left as it was.
TEST_F(DataListing, APlantedLinkOrHardLinkIsNotWrittenThrough) {
  const std::string data = dir.write("data.txt", "1\n");
  const std::string victim = dir.write("victim.txt", "keep me");
  std::filesystem::create_symlink(victim, listing);
  EXPECT_EQ(ListDataFile(data, listing), 0);
  // Removes the link itself, not the file it points to. The name must be free before the hard link
  // can be created.
  std::filesystem::remove(listing);
  std::filesystem::create_hard_link(victim, listing);
  EXPECT_EQ(ListDataFile(data, listing), 0);
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{"Can't open file " + listing + "\r\n" + listing +
                                                         " is a symbolic link - TARN does not write through it",
                                                     "Can't open file " + listing + "\r\n" + listing +
                                                         " is not a plain file of this user - TARN leaves it alone"}));
  EXPECT_EQ(tarn::testing::file_text(victim), "keep me");
}

TEST_F(DataListing, ALineLongerThanTheBufferEndsTheListingThere) {
  // 10237 characters fit the buffer with the line feed and the end of text.
  ASSERT_EQ(list("1\n" + blanks(10236) + "2\n" + blanks(10237) + "3\n4\n"), 77);
  // 10236 blanks and "2" make 10237 characters and are still listed. The next line has one more
  // and ends the listing, so "4" is not reached, yet the call still succeeds with 77.
  EXPECT_EQ(listed(), HEADINGS + value_line("1", {"     1.00000"}) + value_line("2", {"     2.00000"}));
}

TEST_F(DataListing, At32000RecordsTheListingStops) {
  ASSERT_EQ(list(repeated_lines(40000, "0.5")), 77);
  const std::string text = listed();
  // Two heading lines and 32000 value lines; the other 8000 records are dropped without turning
  // the result into a failure.
  ASSERT_EQ(text.size(), 77u * (2 + 32000));
  EXPECT_EQ(text.substr(text.size() - 77), value_line("32000", {"     0.50000"}));
}

TEST_F(DataListing, AWriteErrorFailsTheListing) {
  {
    // The data file takes 10 * 6 = 60 bytes and fits under the limit; the listing would need 12 *
    // 77 = 924 and does not. The inner block lifts the limit before the results are checked.
    FileSizeLimit limit(200);
    EXPECT_EQ(list(repeated_lines(10, "1 2 3")), 0);
  }
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Can't write file " + listing + "\r\nFile too large"});
  EXPECT_FALSE(exists(listing));
}

}  // namespace
