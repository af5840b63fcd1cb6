// Error history plots: the sampling step, which records are taken, the
// kinds, titles and styles, and reading the temp file of 16-byte records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/plot/ops/plot_ops_support.h"

using namespace tarn;
using namespace tarn::testing;

namespace {

// Checks how a training run's error history becomes plot points, first from records built in
// memory and then from a file on disk. The in-memory records take their values from the iteration
// number (1/i, 2/i and 0.001 i), so a plotted y can be tied back to the record it came from. The
// file tests write records as raw bytes into a temp directory and catch the shown plot with a
// PlotRecorder. There the order matters: the file must be closed and iterations_done set before
// the plot is asked for.
std::vector<ERROR_HISTORY_RECORD> history(int count) {
  std::vector<ERROR_HISTORY_RECORD> records;
  for (int i = 1; i <= count; ++i)
    records.push_back({i, 1.0F / static_cast<float>(i), 2.0F / static_cast<float>(i), 0.001F * static_cast<float>(i)});
  return records;
}

// A temp directory per test.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/plot_ops_XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~TempDir() {
    // With an error_code remove_all reports a failed removal there instead of throwing a
    // filesystem error, which must not leave a destructor.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Shifting puts the low byte first whatever the host's byte order: 6 becomes 06 00 00 00.
void put_u32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One record as the training run lays it out: little-endian iteration,
// training error, test error, ETA.
std::string record_bytes(std::int32_t iteration, float training, float test, float eta) {
  std::string bytes;
  put_u32(bytes, static_cast<std::uint32_t>(iteration));
  for (float value : {training, test, eta}) {
    std::uint32_t bits;
    // The float's bit pattern is copied, not its value converted: 0.5F is 0x3F000000 and goes out
    // as 00 00 00 3F. With the iteration that makes four fields of 4 bytes, 16 in all.
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(bytes, bits);
  }
  return bytes;
}

}  // namespace

TEST(HistorySampling, StepAndCapacity) {
  struct Case {
    std::int32_t iterations, records, step, capacity;
  };
  // The rows fit whole-number division: records is iterations - 1 but not below 0, step is records
  // / 500 + 1, and capacity is records / step + 1. For 1001 iterations that is 1000 records, step
  // 1000 / 500 + 1 = 3 and capacity 333 + 1 = 334. The pair 500 and 501 sits on either side of the
  // change from step 1 to step 2.
  for (const Case& c : {Case{3, 2, 1, 3}, Case{500, 499, 1, 500}, Case{501, 500, 2, 251}, Case{1001, 1000, 3, 334},
                        Case{1, 0, 1, 1}, Case{0, 0, 1, 1}, Case{100000, 99999, 200, 500}}) {
    const HISTORY_SAMPLING s = history_sampling(c.iterations);
    EXPECT_EQ(s.records, c.records) << c.iterations;
    EXPECT_EQ(s.step, c.step) << c.iterations;
    EXPECT_EQ(s.capacity, c.capacity) << c.iterations;
  }
}

TEST(ErrorHistoryPlot, TakesEveryStepthRecordAndLeavesTheLastOut) {
  struct Case {
    int iterations;
    std::size_t points;
    float first_x, last_x;
  };
  for (const Case& c : {Case{3, 2, 1, 2}, Case{500, 499, 1, 499}, Case{501, 250, 2, 500}, Case{1001, 333, 3, 999}}) {
    // The file holds a record for every iteration done.
    const PLOT_POINTS plot = error_history_plot(history(c.iterations), c.iterations, HistoryKind::training_error);
    const PlotCopy copy = copy_plot(plot.data);
    ASSERT_EQ(copy.series.size(), 1U);
    const SeriesCopy& s = copy.series[0];
    ASSERT_EQ(s.x.size(), c.points) << c.iterations;
    EXPECT_EQ(s.x.front(), c.first_x);
    EXPECT_EQ(s.x.back(), c.last_x);
    // Iterations count from 1 and the first point is the step-th record, so the first x equals the
    // step. With 501 iterations the points are 2, 4, .. 500.
    const float step = c.first_x;
    for (std::size_t i = 0; i < s.x.size(); ++i) {
      EXPECT_EQ(s.x[i], step * static_cast<float>(i + 1));
      EXPECT_EQ(s.y[i], 1.0F / s.x[i]);  // the training error of that record
    }
  }
}

TEST(ErrorHistoryPlot, NeverHasFiveHundredPoints) {
  // The counts lie around the places where the step grows. 1000 iterations give 999 records at
  // step 2, so 499 points; 1001 move to step 3 and 333 points.
  for (int iterations : {499, 500, 501, 999, 1000, 1001, 1499, 1500, 1501, 2500, 2501}) {
    const PLOT_POINTS plot = error_history_plot(history(iterations), iterations, HistoryKind::both_errors);
    EXPECT_LT(plot.data.series[0].point_count, 500) << iterations;
    EXPECT_EQ(plot.data.series[0].point_count, plot.data.series[1].point_count);
  }
}

TEST(ErrorHistoryPlot, FileEndingEarlyPlotsWhatWasRead) {
  // The step follows from the 1001 iterations claimed, not from the 7 records present: step 3
  // takes records 3 and 6, and 9 is not there.
  const PLOT_POINTS plot = error_history_plot(history(7), 1001, HistoryKind::training_error);
  const PlotCopy copy = copy_plot(plot.data);
  EXPECT_EQ(copy.series[0].x, (std::vector<float>{3, 6}));
}

TEST(ErrorHistoryPlot, KindsTitlesAndStyles) {
  // Four records for four iterations leave three points, as the fourth record is the last and is
  // left out.
  const auto records = history(4);
  struct Case {
    HistoryKind kind;
    const char* title;
    const char* y_title;
    std::vector<float> y;
  };
  for (const Case& c :
       {Case{HistoryKind::training_error,
             "Root Mean Square Error of Training Set",
             "RMS Error",
             {1.0F, 0.5F, 1.0F / 3.0F}},
        Case{HistoryKind::test_error, "Root Mean Square Error of Test Set", "RMS Error", {2.0F, 1.0F, 2.0F / 3.0F}},
        Case{HistoryKind::learning_rate, "Learning Rate (ETA) History", "ETA", {0.001F, 0.002F, 0.003F}}}) {
    // The plot is a temporary that ends with this statement; copy_plot takes the points before
    // that, so the checks below work on copies.
    const PlotCopy copy = copy_plot(error_history_plot(records, 4, c.kind).data);
    EXPECT_EQ(copy.title, c.title);
    EXPECT_EQ(copy.x_title, "Iteration");
    EXPECT_EQ(copy.y_title, c.y_title);
    ASSERT_EQ(copy.series.size(), 1U);
    const SeriesCopy& s = copy.series[0];
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.line_style, LineStyle::solid);
    EXPECT_EQ(s.line_width, 2);
    EXPECT_EQ(s.marker, Marker::none);
    EXPECT_EQ(s.colour, PLOT_DARK_BLUE);
    EXPECT_EQ(s.legend_name, std::optional<std::string>(""));  // empty: no legend
    for (float fixed : copy.fixed) EXPECT_EQ(fixed, 0.0F);
  }

  const PlotCopy both = copy_plot(error_history_plot(records, 4, HistoryKind::both_errors).data);
  EXPECT_EQ(both.title, "Root Mean Square Errors of Training and Test Sets");
  EXPECT_EQ(both.y_title, "RMS Error");
  ASSERT_EQ(both.series.size(), 2U);
  EXPECT_EQ(both.series[0].legend_name, std::optional<std::string>("Training Set Error"));
  EXPECT_EQ(both.series[0].y, (std::vector<float>{1.0F, 0.5F, 1.0F / 3.0F}));
  EXPECT_EQ(both.series[0].colour, PLOT_DARK_BLUE);
  EXPECT_EQ(both.series[1].legend_name, std::optional<std::string>("Test Set Error"));
  EXPECT_EQ(both.series[1].x, both.series[0].x);
  EXPECT_EQ(both.series[1].y, (std::vector<float>{2.0F, 1.0F, 2.0F / 3.0F}));
  EXPECT_EQ(both.series[1].line_style, LineStyle::dotted);
  EXPECT_EQ(both.series[1].line_width, 3);
  EXPECT_EQ(both.series[1].colour, PLOT_DARK_RED);
}

TEST(PlotErrorHistory, ReadsTheTempFileAndGoesOnAppending) {
  TempDir dir;
  NET_SETUP setup;
  setup.error_history_path = dir.file("tmp_.err");
  {
    // The inner block closes the stream, so all 5 * 16 + 9 = 89 bytes are in the file before it is
    // opened again for appending.
    std::ofstream file(setup.error_history_path, std::ios::binary);
    for (int i = 1; i <= 5; ++i)
      file << record_bytes(i, 0.5F / static_cast<float>(i), 0.25F * static_cast<float>(i),
                           0.1F * static_cast<float>(i));
    file << std::string(9, '\x7f');  // a record cut short is not read
  }
  // Append mode keeps those bytes and puts later writes after them; mode "wb" would empty the
  // history before it could be plotted.
  setup.error_history_file = std::fopen(setup.error_history_path.c_str(), "ab");
  ASSERT_NE(setup.error_history_file, nullptr);
  setup.iterations_done = 5;

  PlotRecorder recorder;
  PlotErrorHistory(setup, HistoryKind::both_errors, recorder.shower());
  ASSERT_EQ(recorder.plots.size(), 1U);
  const PlotCopy& plot = recorder.plots[0];
  ASSERT_EQ(plot.series.size(), 2U);
  EXPECT_EQ(plot.series[0].x, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(plot.series[0].y, (std::vector<float>{0.5F, 0.25F, 0.5F / 3.0F, 0.125F}));
  EXPECT_EQ(plot.series[1].y, (std::vector<float>{0.25F, 0.5F, 0.75F, 1.0F}));

  // Training goes on writing to the same file after the plot.
  ASSERT_NE(setup.error_history_file, nullptr);
  append_error_history(setup, {6, 0.01F, 0.02F, 0.3F});
  // Closing flushes the appended record, without which the size below could still lack its 16
  // bytes.
  std::fclose(setup.error_history_file);
  setup.error_history_file = nullptr;
  EXPECT_EQ(std::filesystem::file_size(setup.error_history_path), 5 * 16 + 9 + 16U);
}

// The history is the run's handle alone: a file at the history's name that
// the run did not open (another run's, or planted) is not read.
TEST(PlotErrorHistory, AFileAtTheNameIsNotTheRunsHistory) {
  TempDir dir;
  NET_SETUP setup;
  setup.error_history_path = dir.file("tmp_.err");
  {
    std::ofstream file(setup.error_history_path, std::ios::binary);
    for (int i = 1; i <= 3; ++i) file << record_bytes(i, 1.0F, 2.0F, 0.5F);
  }
  // Were the file read, three iterations would give two points, so an empty plot shows that it was
  // not.
  setup.iterations_done = 3;
  PlotRecorder recorder;
  PlotErrorHistory(setup, HistoryKind::learning_rate, recorder.shower());
  ASSERT_EQ(recorder.plots.size(), 1U);
  // A plot without series and one with an empty series both pass; the order of the test keeps
  // series[0] from being read when there is none.
  EXPECT_TRUE(recorder.plots[0].series.empty() || recorder.plots[0].series[0].y.empty());
  EXPECT_EQ(setup.error_history_file, nullptr);
  EXPECT_EQ(std::filesystem::file_size(setup.error_history_path), 3 * 16U);
}
