// Counting, splitting, reading and normalising pattern files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/net_storage.h"
#include "core/patterns.h"
#include "pattern_test_support.h"

using namespace tarn;
using namespace tarn::pattern_testing;

namespace {

// Takes pattern files through the steps of a load and checks the numbers stored or the refusal
// returned. load() runs them in their required order: determine_storage counts the records and
// splits them into training and test patterns, allocate_storage makes room for that count, and
// read_patterns fills the storage and normalises it. The steps share setup, patterns and storage,
// which stay alive between several loads in one test. Refusals come back as a LoadFailure for the
// caller to show, so the recorded boxes must be empty when a test ends.
class PatternReading : public ::testing::Test {
 protected:
  // Replaces the whole setup, so normalising flags and a test range have to be set after this
  // call. Recall gets no targets here; a test that wants them sets targets_present itself.
  void use_network(std::initializer_list<int> nodes, std::int16_t run_mode) {
    setup = network_setup(nodes, run_mode);
    patterns.targets_present = run_mode == RUN_TRAINING ? 1 : 0;
  }

  // The load steps of a run: split, storage, reading. Returns the split's
  // refusal, or nothing and leaves the reader's failure in `read_failure` and
  // the patterns read (0 on failure) in `read`.
  std::optional<LoadFailure> load(const std::string& input, int input_column, const std::string& target,
                                  int target_column) {
    std::optional<LoadFailure> refused = determine_storage(setup, patterns, input, target);
    // Nothing is allocated or read after a refusal, and `read` and `read_failure` keep the values
    // of an earlier load.
    if (refused) return refused;
    // Needs the pattern count that determine_storage has just set.
    allocate_storage(setup, patterns.pattern_count, storage);
    read_failure = read_patterns(setup, storage, patterns, input, static_cast<std::int16_t>(input_column), target,
                                 static_cast<std::int16_t>(target_column));
    read = read_failure ? 0 : patterns.pattern_count;
    return std::nullopt;
  }

  // The boxes a failure asks its caller to show, none for success; they are
  // all the common error box.
  static std::vector<std::string> texts_of(const std::optional<LoadFailure>& failure) {
    if (!failure) return {};
    EXPECT_EQ(failure->title, ERROR_TITLE);
    return failure->texts;
  }

  // Readers leave every box to their caller.
  void TearDown() override { EXPECT_EQ(boxes.texts(), std::vector<std::string>{}) << "shown by a reader"; }

  // Rows count from 0, patterns from 1: pattern 1 is row 0. The input values are stored as the
  // outputs of the first layer.
  std::vector<float> inputs(int row) const {
    const FloatMatrix& m = storage.layers.front().outputs;
    return std::vector<float>(m.row(row), m.row(row) + m.columns);
  }
  std::vector<float> targets(int row) const {
    return std::vector<float>(storage.targets.row(row), storage.targets.row(row) + storage.targets.columns);
  }

  TempDir dir;
  RecordedBoxes boxes;
  NET_SETUP setup = network_setup({2, 2, 1}, RUN_TRAINING);
  PATTERN_SET patterns{.targets_present = 1};
  NET_STORAGE storage;
  // -1 means that no load has come as far as reading, which differs from the 0 of a failed read.
  int read = -1;
  std::optional<LoadFailure> read_failure;
};

// ---------------------------------------------------------------- counting

TEST_F(PatternReading, FilesThatCannotBeCountedAreRefusedWithTheirMessages) {
  struct Case {
    const char* name;
    const char* input;   // nullptr: no such file
    const char* target;  // nullptr: no such file; "same": the input file
    std::vector<std::string> boxes;
  } cases[] = {
      {"missing input", nullptr, "same", {"Invalid Input Node Training File"}},
      {"only comments", "# nothing\n\n  \n", "same", {}},
      {"line without line feed", "0.1 0.2 0.3", "same", {}},
      {"missing target", "0.1 0.2\n", nullptr, {"Invalid Target/Output Node File"}},
      {"counts differ", "0.1 0.2\n0.3 0.4\n", "0.5\n", {"Number of Input and Output Training Patterns not Equal"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir.file(std::string(c.name) + ".in");
    // File names carry the case's name, so a file meant to be absent cannot be left over from
    // another case.
    if (c.input) dir.write(std::string(c.name) + ".in", c.input);
    std::string target = input;
    // The null check comes first because a std::string must not be built from a null pointer.
    if (std::string(c.target ? c.target : "") != "same") {
      target = dir.file(std::string(c.name) + ".tg");
      if (c.target) dir.write(std::string(c.name) + ".tg", c.target);
    }
    // The counting's own box, if any, then the verdict on the file.
    std::vector<std::string> expected = c.boxes;
    // A file with only comments or without a line feed gets this verdict alone; the other cases
    // get two boxes in this order.
    expected.emplace_back("Bad Input Pattern File");
    EXPECT_EQ(texts_of(determine_storage(setup, patterns, input, target)), expected);
  }
}

TEST_F(PatternReading, ATargetNameThatExtendsTheInputNameIsAnotherFile) {
  const std::string input = dir.write("data", "0.1 0.2 0.3\n0.4 0.5 0.6\n");
  // Comparing just the first four characters of the names would take both for one file, and the
  // single target record would go unnoticed against two inputs.
  const std::string target = dir.write("data2", "0.5\n");
  EXPECT_EQ(
      texts_of(determine_storage(setup, patterns, input, target)),
      (std::vector<std::string>{"Number of Input and Output Training Patterns not Equal", "Bad Input Pattern File"}));
}

TEST_F(PatternReading, RecallWithoutTargetsNeverOpensTheTargetFile) {
  use_network({2, 2, 1}, RUN_RECALL);
  const std::string input = dir.write("in", "0.1 0.2\n0.3 0.4\n");
  // The target file does not exist. In training that is a refusal, so success here shows that it
  // was not needed.
  EXPECT_EQ(determine_storage(setup, patterns, input, dir.file("none")), std::nullopt);
  EXPECT_EQ(patterns.pattern_count, 2);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PatternReading, CountingSizesTheRecordBufferFromTheLongestLineOfBothFiles) {
  const std::string input = dir.write("in", "0.1 0.2\n# a comment line longer than all\n");
  const std::string target = dir.write("tg", "0.5\n");
  ASSERT_EQ(count_patterns(setup, patterns, input, target).records, 1);
  // "0.1 0.2" and its line feed are 8 characters, and 5 more are added. The target line is shorter
  // and does not count.
  EXPECT_EQ(patterns.longest_record, 8 + 5);  // the comment after the last record counts not
  // Twelve blanks, three characters and the line feed make 16, so now the target file decides the
  // length.
  const std::string long_target = dir.write("tg2", "            0.5\n");
  ASSERT_EQ(count_patterns(setup, patterns, input, long_target).records, 1);
  EXPECT_EQ(patterns.longest_record, 16 + 5);
}

TEST_F(PatternReading, SixteenThousandPatternsAreTheLimit) {
  use_network({1, 1, 1}, RUN_RECALL);
  const std::string at_limit = dir.write("at", repeated_lines(16000, "0.5"));
  EXPECT_EQ(determine_storage(setup, patterns, at_limit, at_limit), std::nullopt);
  EXPECT_EQ(patterns.pattern_count, 16000);

  const std::string over = dir.write("over", repeated_lines(16001, "0.5"));
  // FatalError throws while the fixture's recorder is alive. The line after the call is reached
  // only if 16001 patterns were accepted.
  try {
    determine_storage(setup, patterns, over, over);
    ADD_FAILURE() << "16001 patterns were accepted";
  } catch (const FatalErrorThrown& e) {
    EXPECT_STREQ(e.what(), "WTARN limited to 16000 input patterns - ABORT!");
  }
  // Only the fatal error's own box was shown.
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{"WTARN limited to 16000 input patterns - ABORT!"});
  // Leaves the list empty for TearDown.
  boxes.presenter.shown.clear();
}

TEST_F(PatternReading, MoreThan32000RecordsAreRefusedWithoutEndingTheProgram) {
  // The count is also above the limit of 16000 patterns, but this refusal comes first and is
  // returned to the caller instead of thrown.
  const std::string file = dir.write("huge", repeated_lines(32001, "0.5 0.5 0.5"));
  EXPECT_EQ(
      texts_of(determine_storage(setup, patterns, file, file)),
      (std::vector<std::string>{"Too Many Training Cases for Windows - Use DOS Version", "Bad Input Pattern File"}));
}

TEST_F(PatternReading, ALineOfMoreThan32000CharactersEndsTheProgram) {
  // 31999 characters and the line feed are allowed, in a record as before it.
  const std::string fits = std::string(31996, ' ') + "0.5";
  // Comment lines are measured as well, so an overlong comment before the first record is fatal
  // too.
  const std::string comment_fits = std::string(1, '#') + std::string(31998, 'c');
  struct Case {
    std::string content;
    bool fatal;
  } cases[] = {
      {fits + "\n", false},
      {comment_fits + "\n0.5\n", false},
      {fits + " \n", true},
      {comment_fits + "c\n0.5\n", true},
      {std::string(1, '\t').append(fits) + "\n", true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const std::string file = dir.write("line" + std::to_string(i), cases[i].content);
    bool fatal = false;
    try {
      // Counting alone is enough to meet the limit; no split or storage is needed.
      count_patterns(setup, patterns, file, file);
    } catch (const FatalErrorThrown& e) {
      fatal = true;
      EXPECT_STREQ(e.what(), "Record Length of Input Data Exceeds 32K Limit!");
    }
    EXPECT_EQ(fatal, cases[i].fatal);
  }
  boxes.presenter.shown.clear();  // the fatal errors' own boxes
}

// ---------------------------------------------------------------- splitting

TEST_F(PatternReading, TheTestRangeSplitsThePatterns) {
  // A range starting at 1 keeps its end and leaves the rest for training: 1..3 of 10 trains on
  // 4..10. A range starting later runs to the last pattern whatever end was asked for: 7..8
  // becomes 7..10 and trains on 1..6. With no test set the effective range is 0..0.
  struct Case {
    std::int16_t first, last;  // requested
    std::int16_t training_start, training_end, training_count, test_count;
    std::int16_t test_start, test_end;  // effective
  } cases[] = {
      {0, 0, 1, 10, 10, 0, 0, 0},                                  // no test set
      {0, 5, 1, 10, 10, 0, 0, 0},   {12, 15, 1, 10, 10, 0, 0, 0},  // starts beyond the last pattern
      {11, 3, 1, 10, 10, 0, 0, 0},  {1, 3, 4, 10, 7, 3, 1, 3},     // a block at the start
      {1, 9, 10, 10, 1, 9, 1, 9},   {7, 8, 1, 6, 6, 4, 7, 10},     // a block running to the end
      {2, 1, 1, 1, 1, 9, 2, 10},    {9, 30, 1, 8, 8, 2, 9, 10},
      {10, 10, 1, 10, 10, 0, 0, 0},  // starting at the last pattern: none
  };
  const std::string file = dir.write("ten", repeated_lines(10, "0.1 0.2 0.3"));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last);
    // Set again for each case because determine_storage overwrites the requested range with the
    // effective one.
    setup.test_start = c.first;
    setup.test_end = c.last;
    ASSERT_EQ(determine_storage(setup, patterns, file, file), std::nullopt);
    EXPECT_EQ(patterns.pattern_count, 10);
    EXPECT_EQ(patterns.training_start, c.training_start);
    EXPECT_EQ(patterns.training_end, c.training_end);
    EXPECT_EQ(patterns.training_count, c.training_count);
    EXPECT_EQ(patterns.test_count, c.test_count);
    EXPECT_EQ(setup.test_start, c.test_start);
    EXPECT_EQ(setup.test_end, c.test_end);
  }
  EXPECT_TRUE(boxes.texts().empty());
}

// Calls the split directly, without files, which allows pattern counts and range ends that would
// be awkward to reach through a load. The arguments are the pattern count and the requested first
// and last test pattern.
TEST(SplitTestRange, TrainingAndTestRangesOrTheRefusal) {
  struct Case {
    std::int16_t n, first, last;
    std::int16_t training_start, training_end, test_start, test_end;
    const char* refusal;
  } cases[] = {
      // no test set
      {10, 0, 0, 1, 10, 0, 0, nullptr},
      {10, 0, -4, 1, 10, 0, 0, nullptr},
      {10, 11, 12, 1, 10, 0, 0, nullptr},
      {10, 32767, 1, 1, 10, 0, 0, nullptr},
      {10, 10, 2, 1, 10, 0, 0, nullptr},  // starting at the last pattern
      {1, 1, 1, 1, 1, 0, 0, nullptr},     // the one pattern is the last one too
      // a block at the start, ending where the user said
      {10, 1, 3, 4, 10, 1, 3, nullptr},
      {10, 1, 9, 10, 10, 1, 9, nullptr},
      {10, 1, 0, 1, 10, 1, 0, nullptr},  // an empty block: every pattern trains
      // a block running to the last pattern, whatever end was asked for
      {10, 2, 1, 1, 1, 2, 10, nullptr},
      {10, 7, 8, 1, 6, 7, 10, nullptr},
      {10, 9, -7, 1, 8, 9, 10, nullptr},
      // refused
      {10, 1, 10, 1, 0, 1, 10, NO_TRAINING_PATTERNS_LEFT},
      {10, 1, 32767, 1, 0, 1, 10, NO_TRAINING_PATTERNS_LEFT},
      {2, 1, 2, 1, 0, 1, 2, NO_TRAINING_PATTERNS_LEFT},
      {10, -1, 5, 1, 0, 0, 0, TEST_RANGE_INVALID},
      {10, 1, -1, 1, 0, 0, 0, TEST_RANGE_INVALID},
      {10, -32768, -32768, 1, 0, 0, 0, TEST_RANGE_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " patterns, " << c.first << ".." << c.last);
    const PATTERN_SPLIT split = split_test_range(c.n, c.first, c.last);
    // Two null pointers compare as equal, so an accepted split passes here as well.
    EXPECT_STREQ(split.refusal, c.refusal);
    if (c.refusal == TEST_RANGE_INVALID) continue;  // refused before any range is worked out
    EXPECT_EQ(split.training_start, c.training_start);
    EXPECT_EQ(split.training_end, c.training_end);
    EXPECT_EQ(split.test_start, c.test_start);
    EXPECT_EQ(split.test_end, c.test_end);
    // The counts are checked for accepted splits only; a refused one that takes all the patterns
    // has a training range of 1..0.
    if (c.refusal) continue;
    // Both ends belong to the range: training on 4..10 gives 10 - 4 + 1 = 7 patterns.
    EXPECT_EQ(split.training_count(), c.training_end - c.training_start + 1);
    // A start of 0 marks the absence of a test set and needs its own branch, since 0 - 0 + 1 would
    // give 1. The empty block 1..0 comes out as 0 by the formula.
    EXPECT_EQ(split.test_count(), c.test_start == 0 ? 0 : c.test_end - c.test_start + 1);
    EXPECT_GE(split.training_count(), 1);
  }
}

TEST_F(PatternReading, ATestRangeLeavingNoTrainingPatternIsRefused) {
  // An end of 25 is beyond the ten patterns and has the same effect as 10: the block covers them
  // all. A negative start or end is reported as an invalid range instead.
  struct Case {
    std::int16_t first, last;
    const char* message;
  } cases[] = {
      {1, 10, "Test Set leaves no Training Patterns - Correct and Retry"},
      {1, 25, "Test Set leaves no Training Patterns - Correct and Retry"},
      {-3, 5, "Test Set Range not valid - Correct and Retry"},
      {1, -2, "Test Set Range not valid - Correct and Retry"},
  };
  const std::string file = dir.write("ten", repeated_lines(10, "0.1 0.2 0.3"));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last);
    setup.test_start = c.first;
    setup.test_end = c.last;
    // Just one box: the file itself is good, so "Bad Input Pattern File" does not follow as it
    // does after a counting failure.
    EXPECT_EQ(texts_of(determine_storage(setup, patterns, file, file)), std::vector<std::string>{c.message});
    // The user's range stays as asked, for correcting it.
    EXPECT_EQ(setup.test_start, c.first);
    EXPECT_EQ(setup.test_end, c.last);
  }
}

TEST_F(PatternReading, RecallUsesEveryPatternAndTheLayerKindsAreSet) {
  use_network({3, 4, 2, 1}, RUN_RECALL);
  // Recall ignores this request and replaces it with 1..5. Training and test range then both cover
  // the five patterns, so the two counts overlap and do not add up to the pattern count.
  setup.test_start = 2;
  setup.test_end = 3;
  const std::string file = dir.write("five", repeated_lines(5, "1 2 3"));
  ASSERT_EQ(determine_storage(setup, patterns, file, file), std::nullopt);
  EXPECT_EQ(patterns.training_start, 1);
  EXPECT_EQ(patterns.training_end, 5);
  EXPECT_EQ(patterns.training_count, 5);
  EXPECT_EQ(patterns.test_count, 5);
  EXPECT_EQ(setup.test_start, 1);
  EXPECT_EQ(setup.test_end, 5);
  // The first layer is the input, the last the output and those between are hidden; four layers
  // give two hidden ones.
  const std::int16_t kinds[] = {LAYER_INPUT, LAYER_HIDDEN, LAYER_HIDDEN, LAYER_OUTPUT};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(setup.layers[i].kind, kinds[i]) << i;
}

// ---------------------------------------------------------------- reading

TEST_F(PatternReading, InputsAndTargetsFromOneFileInEitherOrder) {
  // Targets after the inputs are read in the same pass; targets before them
  // need a second pass over the file; a separate target file as well.
  const std::string file = dir.write("mixed", "0.1,0.2,0.3\n0.4 0.5\t0.6\r\n");
  // The leading 9 stands in column 1, so reading from the wrong column would show at once.
  const std::string target = dir.write("target", "9 0.7\n9 0.8\n");
  struct Case {
    int input_column;
    std::string target_file;
    int target_column;
    std::vector<float> inputs0, inputs1;
    float target0, target1;
  } cases[] = {
      {1, file, 3, {0.1f, 0.2f}, {0.4f, 0.5f}, 0.3f, 0.6f},
      {2, file, 1, {0.2f, 0.3f}, {0.5f, 0.6f}, 0.1f, 0.4f},
      {1, file, 2, {0.1f, 0.2f}, {0.4f, 0.5f}, 0.2f, 0.5f},  // overlapping columns
      {2, target, 2, {0.2f, 0.3f}, {0.5f, 0.6f}, 0.7f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.input_column << "/" << c.target_column);
    // Columns count from 1 and name the first of a run: with two input nodes, input column 2 takes
    // fields 2 and 3.
    ASSERT_EQ(load(file, c.input_column, c.target_file, c.target_column), std::nullopt);
    EXPECT_EQ(read, 2);
    // Exact comparison: the text must be read to the same float as the literal.
    EXPECT_EQ(inputs(0), c.inputs0);
    EXPECT_EQ(inputs(1), c.inputs1);
    EXPECT_EQ(targets(0), std::vector<float>{c.target0});
    EXPECT_EQ(targets(1), std::vector<float>{c.target1});
  }
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PatternReading, TargetsFarAfterTheInputsSkipTheFieldsBetween) {
  use_network({2, 3, 2}, RUN_TRAINING);
  // Inputs are fields 2 and 3, targets fields 6 and 7. Fields 4 and 5 have to be passed over, and
  // 1 and 8 are ignored.
  const std::string file = dir.write("wide", "7 0.1 0.2 8 9 0.3 0.4 6\n");
  ASSERT_EQ(load(file, 2, file, 6), std::nullopt);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(inputs(0), (std::vector<float>{0.1f, 0.2f}));
  EXPECT_EQ(targets(0), (std::vector<float>{0.3f, 0.4f}));
}

TEST_F(PatternReading, CrLfAndLfFilesReadAlike) {
  const std::string lf = dir.write("lf", "# comment\n0.1 0.2 0.3\n\n0.4 0.5 0.6\n");
  // The line holding only a carriage return and line feed must count as empty. Taken for a record,
  // it would make three patterns instead of two.
  const std::string crlf = dir.write("crlf", "# comment\r\n0.1 0.2 0.3\r\n\r\n0.4 0.5 0.6\r\n");
  ASSERT_EQ(load(lf, 1, lf, 3), std::nullopt);
  ASSERT_EQ(read, 2);
  // Copied now, because the next load puts its own values into the same storage.
  const auto lf_inputs = inputs(1);
  const auto lf_targets = targets(1);
  ASSERT_EQ(load(crlf, 1, crlf, 3), std::nullopt);
  ASSERT_EQ(read, 2);
  EXPECT_EQ(inputs(1), lf_inputs);
  EXPECT_EQ(targets(1), lf_targets);
}

TEST_F(PatternReading, BadRecordsAreRefusedWithTheirMessages) {
  // The record counts are good in these cases, so the split accepts them and the refusal comes
  // from reading. A column past the end of the record gets a different message from a field that
  // is no finite number. In "too few inputs" the second record ends one value early.
  struct Case {
    const char* name;
    const char* input;
    int input_column;
    const char* target;  // nullptr: the input file
    int target_column;
    const char* message;
  } cases[] = {
      {"input column beyond record", "0.1 0.2 0.3\n", 4, nullptr, 1,
       "Input node file column number not valid - Correct and Retry"},
      {"input not a number", "0.1 x 0.3\n", 1, nullptr, 3, "Input node file not valid - Correct and Retry"},
      {"too few inputs", "0.1 0.2\n0.3\n", 1, "0.5\n0.5\n", 1, "Input node file not valid - Correct and Retry"},
      {"input not finite", "0.1 inf 0.3\n", 1, nullptr, 3, "Input node file not valid - Correct and Retry"},
      {"target column beyond record", "0.1 0.2\n", 1, nullptr, 3,
       "Target file column number not valid - Correct and Retry"},
      {"target not a number", "0.1 0.2 y\n", 1, nullptr, 3, "Target file not valid - Correct and Retry"},
      {"separate target column beyond", "0.1 0.2\n", 1, "0.5\n", 2,
       "Target file column number not valid - Correct and Retry"},
      {"separate target not a number", "0.1 0.2\n", 1, "abc\n", 1, "Target file not valid - Correct and Retry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir.write("in", c.input);
    const std::string target = c.target ? dir.write("tg", c.target) : input;
    // The reader's failure is not returned by load() but left in `read_failure`.
    ASSERT_EQ(load(input, c.input_column, target, c.target_column), std::nullopt);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(texts_of(read_failure), std::vector<std::string>{c.message});
  }
}

TEST_F(PatternReading, AValueFollowedByLettersReadsAsItsNumber) {
  // Letters after a number are passed over up to the next separator, so "0.5cm" still leaves 0.25
  // as the second input. A field that begins with a letter, like the "x" of the test above, is
  // refused.
  const std::string file = dir.write("units", "0.5cm 0.25kg 1x\n");
  ASSERT_EQ(load(file, 1, file, 3), std::nullopt);
  EXPECT_EQ(read, 1);
  EXPECT_EQ(inputs(0), (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(targets(0), std::vector<float>{1.0f});
}

TEST_F(PatternReading, FilesGoneOrShortenedSinceCountingAreRefused) {
  const std::string input = dir.write("in", "0.1 0.2\n0.3 0.4\n");
  const std::string target = dir.write("tg", "0.5\n0.6\n");
  // Counted once, with two records in either file. The cases then change the files and call
  // read_patterns alone, since a new count would notice the change.
  ASSERT_EQ(determine_storage(setup, patterns, input, target), std::nullopt);
  allocate_storage(setup, patterns.pattern_count, storage);

  struct Case {
    std::string input_content;  // empty: removed
    std::string target_content;
    std::string message;
  } cases[] = {
      {"", "0.5\n0.6\n", "Can't open Input Pattern file " + input},
      {"0.1 0.2\n0.3 0.4\n", "", "Can't open Target file " + target},
      {"0.1 0.2\n", "0.5\n0.6\n", "Input node file not valid - Correct and Retry"},
      {"0.1 0.2\n0.3 0.4\n", "0.5\n", "Target file not valid - Correct and Retry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Removing a file that is already gone is no error, so the order of the cases does not matter.
    std::filesystem::remove(input);
    std::filesystem::remove(target);
    if (!c.input_content.empty()) dir.write("in", c.input_content);
    if (!c.target_content.empty()) dir.write("tg", c.target_content);
    EXPECT_EQ(texts_of(read_patterns(setup, storage, patterns, input, 1, target, 1)),
              std::vector<std::string>{c.message});
  }
}

// ---------------------------------------------------------------- normalising

TEST_F(PatternReading, NormalisationMapsEachColumnOnto015To085) {
  // With normalising on, training values up to 370 are accepted; without it, values above 1 are
  // refused.
  setup.normalize_inputs = 1;
  setup.normalize_targets = 1;
  // Column 1 runs 0..370, column 2 is constant; the target column holds the
  // same values as column 1.
  const std::string file = dir.write("norm", "0 3 0\n1.11 3 1.11\n370 3 370\n");
  ASSERT_EQ(load(file, 1, file, 3), std::nullopt);
  ASSERT_EQ(read, 3);

  // The ranges are those of the file, found before its values are mapped.
  EXPECT_EQ(storage.input_min, (std::vector<float>{0.0f, 3.0f}));
  EXPECT_EQ(storage.input_max, (std::vector<float>{370.0f, 4.0f}));  // equal range widened
  EXPECT_EQ(storage.target_min, std::vector<float>{0.0f});
  EXPECT_EQ(storage.target_max, std::vector<float>{370.0f});

  const float x = 1.11f;
  // Inputs are mapped in float arithmetic, while for targets the quotient is multiplied and
  // shifted in double and rounded once at the end. For 1.11 in 0..370 the results differ, so
  // exchanging the two formulas would fail the checks below.
  const float with_float_constants = (x - 0.0f) / (370.0f - 0.0f) * 0.7f + 0.15f;
  const float with_double_constants = static_cast<float>((x - 0.0f) / (370.0f - 0.0f) * 0.7 + 0.15);
  ASSERT_NE(with_float_constants, with_double_constants);  // the case tells them apart
  EXPECT_EQ(inputs(1)[0], with_float_constants);
  EXPECT_EQ(targets(1)[0], with_double_constants);

  // The minimum maps to exactly 0.15. The constant column does as well: widening 3..3 to 3..4
  // avoids a division by zero and puts its value at the lower end.
  EXPECT_EQ(inputs(0), (std::vector<float>{0.15f, 0.15f}));
  EXPECT_FLOAT_EQ(inputs(2)[0], 0.85f);
  EXPECT_EQ(inputs(2)[1], 0.15f);  // (3 - 3) / (4 - 3) * 0.7 + 0.15
  EXPECT_FLOAT_EQ(targets(2)[0], 0.85f);
}

TEST_F(PatternReading, RecallReadsTheSavedRangesAtTheNetworkFilePosition) {
  use_network({2, 2, 1}, RUN_RECALL);
  // use_network has switched targets off for recall; this test supplies some, so that they are
  // mapped with the saved range.
  patterns.targets_present = 1;
  setup.normalize_inputs = 1;
  setup.normalize_targets = 1;
  // The earlier sections have been read up to just after "FULL".
  const std::string net = dir.write("net", "1.5 2.5\n-20000\nFULL\n1.000000 2.000000\n3.000000 2.000000\n10.0\n20.0\n");
  setup.network_file = std::fopen(net.c_str(), "rb");
  ASSERT_NE(setup.network_file, nullptr);
  // The skipped part is 8 + 7 + 5 = 20 bytes long, including the line feed after "FULL". What
  // follows is read in the order input minima, input maxima, target minimum, target maximum.
  ASSERT_EQ(std::fseek(setup.network_file, 20, SEEK_SET), 0);

  const std::string file = dir.write("recall", "1 3 15\n2 9 10\n");
  // Takes the ranges from the file's current position, so the file must stay open until the load
  // is done.
  ASSERT_EQ(load(file, 1, file, 3), std::nullopt);
  std::fclose(setup.network_file);
  ASSERT_EQ(read, 2);
  EXPECT_EQ(storage.input_min, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(storage.input_max, (std::vector<float>{3.0f, 3.0f}));  // 2..2 widened
  EXPECT_EQ(storage.target_min, std::vector<float>{10.0f});
  EXPECT_EQ(storage.target_max, std::vector<float>{20.0f});
  EXPECT_EQ(inputs(0)[0], 0.15f);
  // The widened range 2..3 puts the value 3 at its upper end, 0.85.
  EXPECT_EQ(inputs(0)[1], (3.0f - 2.0f) / 1.0f * 0.7f + 0.15f);
  EXPECT_EQ(inputs(1)[0], (2.0f - 1.0f) / 2.0f * 0.7f + 0.15f);
  // 15 lies in the middle of 10..20 and maps to about 0.5, again with the double constants used
  // for targets.
  EXPECT_EQ(targets(0)[0], static_cast<float>(0.5f * 0.7 + 0.15));
  EXPECT_EQ(targets(1)[0], static_cast<float>(0.15));
  // Recall values outside 0..1 are not refused.
  EXPECT_EQ(inputs(1)[1], 7.0f * 0.7f + 0.15f);
  EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(PatternReading, MissingSavedRangesKeepTheirZeroFillAndBecome0To1) {
  use_network({2, 2, 1}, RUN_RECALL);
  setup.normalize_inputs = 1;
  setup.normalize_targets = 1;
  // The first file is empty, the second ends after the input ranges. A range that was not read
  // stays 0..0 and is then widened like any equal range, to 0..1.
  struct Case {
    const char* saved;
    std::vector<float> input_min, input_max;
  } cases[] = {
      {"", {0, 0}, {1, 1}}, {"-1 -2\n1 2\n", {-1, -2}, {1, 2}},  // the target ranges are missing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    const std::string net = dir.write("net", c.saved);
    setup.network_file = std::fopen(net.c_str(), "rb");
    const std::string file = dir.write("recall", "0.5 0.25\n");
    ASSERT_EQ(load(file, 1, file, 1), std::nullopt);
    std::fclose(setup.network_file);
    ASSERT_EQ(read, 1);
    EXPECT_EQ(storage.input_min, c.input_min);
    EXPECT_EQ(storage.input_max, c.input_max);
    EXPECT_EQ(storage.target_min, std::vector<float>{0.0f});
    EXPECT_EQ(storage.target_max, std::vector<float>{1.0f});
    // Mapping would have turned the zero fill into 0.15.
    EXPECT_EQ(targets(0), std::vector<float>{0.0f});  // no targets: nothing mapped
  }
}

TEST_F(PatternReading, SavedRangesThatAreNotFiniteNumbersAreRefused) {
  use_network({2, 2, 1}, RUN_RECALL);
  setup.normalize_inputs = 1;
  setup.normalize_targets = 1;
  // The bad number stands in turn among the input minima, the input maxima, the target minimum and
  // the target maximum. -1e39 is a finite number as text but too large for a float.
  for (const char* saved : {"nan 0\n1 2\n0\n1\n", "0 0\n1 inf\n0\n1\n", "0 0\n1 2\n-1e39\n1\n", "0 0\n1 2\n0\nNAN\n"}) {
    SCOPED_TRACE(saved);
    const std::string net = dir.write("net", saved);
    setup.network_file = std::fopen(net.c_str(), "rb");
    const std::string file = dir.write("recall", "0.5 0.25\n");
    ASSERT_EQ(load(file, 1, file, 1), std::nullopt);
    std::fclose(setup.network_file);
    // Unlike ranges that are absent, these stop the load, because a value mapped with them would
    // not be a usable number.
    EXPECT_EQ(read, 0);
    EXPECT_EQ(texts_of(read_failure), std::vector<std::string>{SAVED_RANGES_INVALID});
  }
}

// ---------------------------------------------------------------- 0..1 check

TEST_F(PatternReading, TrainingDataMustLieBetweenZeroAndOne) {
  // The ends 0 and 1 are allowed. A refusal names the value in its first box and the rule in its
  // second.
  struct Case {
    const char* content;
    std::vector<std::string> boxes;
  } cases[] = {
      {"0 1 0.5\n1.0 0.0 1\n", {}},
      {"0.5 1.0001 0.5\n",
       {"Input Value = 1.000100", "Inputs must be normalized between 0. and 1. - Correct and Retry"}},
      // Record order counts: the first record's bad target comes before the
      // second record's bad input.
      {"0.5 0.5 -0.5\n2 0.5 0.5\n",
       {"Output Target Value = -0.500000", "Output targets must be normalized between 0. and 1."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const std::string file = dir.write("check", c.content);
    ASSERT_EQ(load(file, 1, file, 3), std::nullopt);
    // The counting has already accepted these files, so only the reader can turn the count into 0.
    EXPECT_EQ(read, c.boxes.empty() ? patterns.pattern_count : 0);
    EXPECT_EQ(texts_of(read_failure), c.boxes);
  }
}

// ---------------------------------------------------------------- real data

TEST_F(PatternReading, FishersIrisDataWithATestBlockAtTheEnd) {
  const std::string iris = dir.file("iris.dat");
  // Works on a copy in the temporary directory; the path is joined from the macro and the literal
  // at compile time, so the macro must be a string literal.
  std::filesystem::copy_file(TARN_EXAMPLES_DIR "/iris/iris.dat", iris);
  use_network({4, 5, 3}, RUN_TRAINING);
  // Only the inputs are normalised. The three target columns already hold 0 or 1 and stay as they
  // are in the file.
  setup.normalize_inputs = 1;
  // Patterns 121 to 150 are the test block, which leaves 1 to 120 for training.
  setup.test_start = 121;
  setup.test_end = 150;
  ASSERT_EQ(load(iris, 1, iris, 5), std::nullopt);
  ASSERT_EQ(read, 150);
  EXPECT_EQ(patterns.training_count, 120);
  EXPECT_EQ(patterns.test_count, 30);
  // Fisher's sepal lengths run from 4.3 to 7.9 cm, petal widths from 0.1 to 2.5.
  EXPECT_EQ(storage.input_min[0], 4.3f);
  EXPECT_EQ(storage.input_max[0], 7.9f);
  EXPECT_EQ(storage.input_min[3], 0.1f);
  EXPECT_EQ(storage.input_max[3], 2.5f);
  // The first pattern: 5.1 3.5 1.4 0.2, a setosa.
  EXPECT_EQ(inputs(0)[0], (5.1f - 4.3f) / (7.9f - 4.3f) * 0.7f + 0.15f);
  EXPECT_EQ(targets(0), (std::vector<float>{1, 0, 0}));
  // Row 149 is pattern 150, the last one, so this also shows that the test block is read along
  // with the training patterns.
  EXPECT_EQ(targets(149), (std::vector<float>{0, 0, 1}));
  EXPECT_TRUE(boxes.texts().empty());
}

}  // namespace
