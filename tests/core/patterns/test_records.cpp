// Records and fields: what the pattern reader and the data listing see of a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/patterns.h"
#include "pattern_test_support.h"

using namespace tarn;
using namespace tarn::pattern_testing;

namespace {

std::vector<std::string> all_records(const std::string& file_name, std::size_t line_limit = std::string::npos) {
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  std::vector<std::string> records;
  std::string record;
  while (next_record(record, file, line_limit)) records.push_back(record);
  std::fclose(file);
  return records;
}

std::vector<std::int32_t> all_lengths(const std::string& file_name, std::int32_t& longest) {
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  std::vector<std::int32_t> lengths;
  for (std::int32_t n; (n = measure_record(file, longest)) > 0;) lengths.push_back(n);
  std::fclose(file);
  return lengths;
}

std::vector<float> all_values(std::string record) {
  commas_to_blanks(record);
  std::vector<float> values;
  for (std::size_t p = first_field(record); p != std::string::npos; p = next_field(record, p)) {
    float v = 0.0f;
    if (!scan_field(record, p, v)) break;
    values.push_back(v);
  }
  return values;
}

}  // namespace

TEST(Records, CommentsBlankLinesAndAnUnterminatedLastLineAreNoRecords) {
  TempDir dir;
  const std::string file = dir.write("data.txt", "# heading\n\n   \t\r\n  1 2\r\n\t# indented comment\n3,4\n\f\v\n5 6");
  EXPECT_EQ(all_records(file), (std::vector<std::string>{"1 2", "3,4"}));

  std::int32_t longest = 0;
  // A record's length is that of its line or of the longest blank or comment
  // line before it: "# heading\n" (10) for "  1 2\r\n" (7), and
  // "\t# indented comment\n" (20) for "3,4\n".
  EXPECT_EQ(all_lengths(file, longest), (std::vector<std::int32_t>{10, 20}));
  EXPECT_EQ(longest, 20);
}

TEST(Records, AFileOfOnlyCommentsHasNoRecords) {
  TempDir dir;
  EXPECT_TRUE(all_records(dir.write("c.txt", "# one\n\n# two\n")).empty());
  std::int32_t longest = 0;
  EXPECT_TRUE(all_lengths(dir.write("d.txt", "# one\n\n0.5"), longest).empty());
}

TEST(Records, ALineLongerThanTheLimitEndsTheReading) {
  TempDir dir;
  const std::string ten(10, '7');
  // The CR of a CR LF line end does not count towards the limit.
  const std::string file = dir.write("long.txt", "1\n" + ten + "\r\n" + ten + "7\n2\n");
  EXPECT_EQ(all_records(file, 10), (std::vector<std::string>{"1", ten}));
  EXPECT_EQ(all_records(file).size(), 4u);
}

TEST(Fields, CommasBlanksAndTabsSeparateAlike) {
  struct Case {
    const char* record;
    std::vector<float> values;
  } cases[] = {
      {"1,2,3", {1, 2, 3}},
      {"1 2 3", {1, 2, 3}},
      {"1\t2\t3\r", {1, 2, 3}},
      {"1, 2 ,\t3", {1, 2, 3}},
      {",1,,2", {1, 2}},        // empty fields are white space
      {"0.5abc 2", {0.5f, 2}},  // characters after the number are ignored
      {"-1.5e2 +.25", {-150.0f, 0.25f}},
      {"7 word 2.5", {7}},  // scanning stops at the word
      {"word 1", {}},
      {"nan 1", {}},   // not a decimal number
      {"1e39 1", {}},  // beyond single precision
  };
  for (const Case& c : cases) EXPECT_EQ(all_values(c.record), c.values) << c.record;
}

TEST(Fields, NextFieldReportsTheEndOfTheRecord) {
  const std::string record = "12 34\t\r";
  EXPECT_EQ(next_field(record, 0), 3u);
  EXPECT_EQ(next_field(record, 3), std::string::npos);
  EXPECT_EQ(next_field(record, std::string::npos), std::string::npos);
  float v = 0.0f;
  EXPECT_FALSE(scan_field(record, std::string::npos, v));
}
