// The tarn command line, run as a program on copies of the examples.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/tarn_process.h"
#include "tests/support/file_text.h"
#include "tests/support/text_lines.h"

namespace fs = std::filesystem;

namespace {

using tarn::testing::lines_of;
using tarn::testing::Process;
using tarn::testing::Result;

std::string read_file(const fs::path& path) { return tarn::testing::file_text(path); }

// Each test on its own copy of the examples.
class TarnCli : public tarn::testing::ScratchDirectory {
 protected:
  void SetUp() override {
    ScratchDirectory::SetUp();
    if (HasFatalFailure()) return;
    fs::copy(TARN_EXAMPLES_DIR, dir / "examples", fs::copy_options::recursive);
  }
};

// A tmpfs of the test's own, filled up to `free_pages` free pages; a test
// that cannot mount one is skipped.
class FullFileSystem {
 public:
  FullFileSystem(const fs::path& path, const fs::path& copy_from, int free_pages) : path_(path) {
    fs::create_directories(path);
    mounted_ = ::mount("tarn-test", path.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (!mounted_) return;
    fs::copy(copy_from, path, fs::copy_options::recursive);
    const fs::path filler = path / "filler";
    {
      std::ofstream out(filler, std::ios::binary);
      const std::string page(4096, 'f');
      while (out.write(page.data(), page.size())) out.flush();
    }
    const auto size = fs::file_size(filler);
    fs::resize_file(filler, size > 4096u * free_pages ? (size / 4096 - free_pages) * 4096 : 0);
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;
  bool ready() const { return mounted_; }

 private:
  fs::path path_;
  bool mounted_ = false;
};

// Every expected text must be in the output, none of the unexpected ones.
void expect_texts(const std::string& output, const std::vector<std::string>& expected,
                  const std::vector<std::string>& unexpected) {
  for (const std::string& text : expected)
    EXPECT_NE(output.find(text), std::string::npos) << text << " in:\n" << output;
  for (const std::string& text : unexpected)
    EXPECT_EQ(output.find(text), std::string::npos) << text << " in:\n" << output;
}

TEST_F(TarnCli, HelpVersionAndUsageErrors) {
  Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("tarn train NET.net"), std::string::npos);
  Result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("TARN ", 0), 0u);

  const std::vector<std::vector<std::string>> usage_errors = {
      {},
      {"fly"},
      {"train"},
      {"train", "a.net", "b.net"},
      {"train", "a.net", "--bogus"},
      {"train", "a.net", "--iterations", "0"},
      {"train", "a.net", "--iterations", "12x"},
      {"train", "a.net", "--iterations"},
      {"train", "a.net", "--seed", "-1"},
      {"train", "a.net", "--save", "b.net", "--no-save"},
      {"train", "a.net", "--quiet=yes"},
      {"recall", "a.net"},
      {"recall", "a.net", "--input", "x", "--input-column", "0"},
      {"list"},
      {"export", "a.net"},
      {"export", "a.net", "--name", "net"},
      {"export", "a.net", "--c", "x.c", "--name", "int"},
      {"export", "a.net", "--c", "x.c", "--name", "my-net"},
      {"export", "a.net", "b.net", "--c", "x.c"},
  };
  for (const auto& arguments : usage_errors) {
    Result result = run(arguments);
    EXPECT_EQ(result.status, 2) << (arguments.empty() ? "(none)" : arguments.back());
    EXPECT_NE(result.err.find("Usage:"), std::string::npos);
  }
}

TEST_F(TarnCli, TrainsXorSavesAndTheSavedFileRecallsTheTargets) {
  const fs::path net = dir / "examples/xor/xor.net";
  Result train = run({"train", net.string(), "--seed", "3", "--save", "trained.net", "--history", "history.txt",
                      "--outputs", "train.out"});
  ASSERT_EQ(train.status, 0) << train.err;
  EXPECT_EQ(train.err, "");
  EXPECT_NE(train.out.find("Iteration 1/2000"), std::string::npos);
  EXPECT_NE(train.out.find("Iteration 2000/2000"), std::string::npos);
  EXPECT_NE(train.out.find("Run Time (sec):  "), std::string::npos);
  EXPECT_NE(train.out.find("Best benchmark: "), std::string::npos);
  EXPECT_NE(train.out.find("Trained network written to " + (dir / "trained.net").string()), std::string::npos);
  // The network file itself is untouched when saving elsewhere; no temp files stay.
  EXPECT_EQ(read_file(net), read_file(TARN_EXAMPLES_DIR "/xor/xor.net"));
  EXPECT_FALSE(fs::exists(dir / "examples/xor/tmp_.err"));

  const std::vector<std::string> saved = lines_of(read_file(dir / "trained.net"));
  ASSERT_GT(saved.size(), 20u);
  EXPECT_EQ(saved[0], "TARNV1.0");
  EXPECT_EQ(saved[14], "");
  EXPECT_EQ(saved[15], "-20000");
  EXPECT_EQ(lines_of(read_file(dir / "history.txt")).size(), 2000u);
  EXPECT_EQ(lines_of(read_file(dir / "history.txt"))[0].rfind("1\t0.", 0), 0u);
  EXPECT_EQ(lines_of(read_file(dir / "train.out")).size(), 4u);

  Result recall = run({"recall", "trained.net", "--input", "examples/xor/xor.dat", "--targets", "examples/xor/xor.dat",
                       "--target-column", "3", "--outputs", "recall.out"});
  ASSERT_EQ(recall.status, 0) << recall.err;
  const std::vector<std::string> outputs = lines_of(read_file(dir / "recall.out"));
  ASSERT_EQ(outputs.size(), 4u);
  for (const std::string& line : outputs) {
    int pattern = 0;
    double target = 0, output = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %lf %lf", &pattern, &target, &output), 3) << line;
    EXPECT_NEAR(output, target, 0.3) << line;
  }

  // Without targets and without --outputs: outputs alone, beside the network.
  Result bare = run({"recall", "trained.net", "--input", "examples/xor/xor.dat"});
  ASSERT_EQ(bare.status, 0) << bare.err;
  const std::vector<std::string> bare_lines = lines_of(read_file(dir / "trained.out"));
  ASSERT_EQ(bare_lines.size(), 4u);
  int pattern = 0;
  double first = 0, second = 0;
  EXPECT_EQ(std::sscanf(bare_lines[1].c_str(), "%d %lf %lf", &pattern, &first, &second), 2) << bare_lines[1];
  EXPECT_EQ(pattern, 2);
}

// A network big enough for many threads: the automatic count follows the
// cores tarn may use, --threads and TARN_THREADS set it, and every count
// saves the same network.
TEST_F(TarnCli, ThreadsFollowTheUsableCoresOrTheAskedCount) {
  std::string data;
  for (int r = 0; r < 1200; ++r) {
    for (int c = 0; c < 35; ++c) data += std::to_string(((r * 37 + c * 11) % 100) / 100.0) + " ";
    data += "\r\n";
  }
  std::ofstream(dir / "wide.dat", std::ios::binary) << data;
  std::ofstream(dir / "wide.net", std::ios::binary)
      << "TARNV1.0\r\nwide\r\n3\r\n30 60 5 \r\n0.0 0.1 0.001 1.0 0.8\r\n2\r\n100 10\r\n0\r\n"
         "wide.dat\r\n1\r\n0 0\r\nwide.dat\r\n31\r\n0 0\r\nRANDOM\r\nFULL\r\n";
  struct Case {
    const char* name;
    bool one_core;
    const char* variable;  // TARN_THREADS, or nullptr
    const char* option;    // --threads, or nullptr
    const char* shown;
  };
  const Case cases[] = {
      {"held to one core", true, nullptr, nullptr, "on 1 thread\n"},
      {"--threads", true, nullptr, "3", "on 3 threads\n"},
      {"TARN_THREADS", false, "2", nullptr, "on 2 threads\n"},
      {"--threads over TARN_THREADS", false, "2", "4", "on 4 threads\n"},
  };
  std::string first_network;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tarn::testing::RunOptions options{.one_cpu = c.one_core};
    if (c.variable) options.environment.emplace_back("TARN_THREADS", c.variable);
    std::vector<std::string> arguments = {"train", "wide.net", "--seed", "5", "--quiet", "--save", "out.net"};
    if (c.option) arguments.insert(arguments.end(), {"--threads", c.option});
    const Result train = run(arguments, options);
    ASSERT_EQ(train.status, 0) << train.err;
    EXPECT_NE(train.out.find(c.shown), std::string::npos) << train.out;
    const std::string network = read_file(dir / "out.net");
    if (first_network.empty()) first_network = network;
    EXPECT_EQ(network, first_network);
  }
}

// tarn export writes the C source and its header for a trained network, and
// nothing for one that was never trained.
TEST_F(TarnCli, ExportWritesCSourceOfATrainedNetworkOnly) {
  const fs::path net = dir / "examples/xor/xor.net";
  const Result untrained = run({"export", net.string(), "--c", "untrained.c"});
  EXPECT_EQ(untrained.status, 1);
  EXPECT_NE(untrained.err.find("New Networks Cannot Be Used in Recall Mode!"), std::string::npos) << untrained.err;
  EXPECT_FALSE(fs::exists(dir / "untrained.c"));

  ASSERT_EQ(run({"train", net.string(), "--iterations", "10", "--save", "trained.net"}).status, 0);
  const Result exported = run({"export", "trained.net", "--c", "xor_net.c", "--name", "xor_net"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  const std::string source = read_file(dir / "xor_net.c");
  const std::string header = read_file(dir / "xor_net.h");
  EXPECT_NE(source.find("int xor_net(const float *inputs, float *outputs) {"), std::string::npos);
  EXPECT_NE(header.find("#define xor_net_INPUTS 2\n#define xor_net_OUTPUTS 1\n"), std::string::npos) << header;
  EXPECT_NE(header.find("int xor_net(const float *inputs, float *outputs);"), std::string::npos);
}

// A network saved into another folder still names its data files: the next
// training from there finds them.
TEST_F(TarnCli, ANetworkSavedElsewhereTrainsFromThere) {
  fs::create_directories(dir / "elsewhere");
  const fs::path net = dir / "examples/xor/xor.net";
  Result train = run({"train", net.string(), "--iterations", "3", "--save", "elsewhere/x.net"});
  ASSERT_EQ(train.status, 0) << train.err;
  const std::vector<std::string> saved = lines_of(read_file(dir / "elsewhere/x.net"));
  ASSERT_GT(saved.size(), 12u);
  const std::string data = (dir / "examples/xor/xor.dat").lexically_normal().string();
  EXPECT_EQ(saved[8], data);
  EXPECT_EQ(saved[11], data);
  // Saved in its own folder, the names stay bare as they were.
  EXPECT_EQ(lines_of(read_file(net))[8], "xor.dat");

  Result again = run({"train", "elsewhere/x.net", "--iterations", "3", "--save", "examples/xor/back.net"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(lines_of(read_file(dir / "examples/xor/back.net"))[8], "xor.dat");
}

TEST_F(TarnCli, DefaultSaveRewritesTheNetworkFileAndAutoSaves) {
  const fs::path net = dir / "examples/iris/iris.net";
  Result train = run({"train", net.string(), "--seed", "1", "--quiet"});
  ASSERT_EQ(train.status, 0) << train.err;
  EXPECT_EQ(train.out.find("Iteration "), std::string::npos);
  const std::vector<std::string> saved = lines_of(read_file(net));
  ASSERT_GT(saved.size(), 16u);
  EXPECT_EQ(saved[14], "");  // no longer "RANDOM"
  std::vector<std::string> blocks;
  for (const std::string& line : lines_of(read_file(dir / "examples/iris/autosave.trn")))
    if (line.rfind("ITERATION", 0) == 0) blocks.push_back(line);
  EXPECT_EQ(blocks, (std::vector<std::string>{"ITERATION 500", "ITERATION 1000"}));

  // Training on from the saved weights works the same way.
  Result again = run({"train", net.string(), "--iterations", "5", "--no-save"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.find("Trained network written"), std::string::npos);
}

TEST_F(TarnCli, SameSeedGivesTheSameNetwork) {
  const std::string net = (dir / "examples/xor/xor.net").string();
  ASSERT_EQ(run({"train", net, "--seed", "9", "--iterations", "50", "--save", "a.net", "--quiet"}).status, 0);
  ASSERT_EQ(run({"train", net, "--seed", "9", "--iterations", "50", "--save", "b.net", "--quiet"}).status, 0);
  EXPECT_EQ(read_file(dir / "a.net"), read_file(dir / "b.net"));
}

TEST_F(TarnCli, ReportedErrorsExitWithOne) {
  { std::ofstream(dir / "other.net") << "NOT A NETWORK\r\n"; }
  {
    std::string text = read_file(dir / "examples/xor/xor.net");
    text.replace(text.find("xor.dat"), 7, "gone.dat");
    std::ofstream(dir / "examples/xor/gone.net", std::ios::binary) << text;
  }
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"train", "missing.net"}, "Error!: Cannot open network file"},
      {{"train", "missing"}, "missing.net"},  // ".net" is appended to a name without a dot
      {{"train", "other.net"}, "Invalid Input File!: Not a TARN Network Definition File!"},
      {{"train", "examples/xor/gone.net"}, "Error!: Invalid Input Node Training File"},
      {{"train", "examples/xor/gone.net"}, "Training Setup was Invalid -\nCorrect and Try Again!"},
      {{"recall", "examples/xor/xor.net", "--input", "examples/xor/xor.dat"},
       "New Networks Cannot Be Used in Recall Mode!"},
      {{"list", "nothing.dat"}, "Error!: Can't open file nothing.dat"},
  };
  for (const Case& c : cases) {
    Result result = run(c.arguments);
    EXPECT_EQ(result.status, 1) << c.arguments[1];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

TEST_F(TarnCli, NetworkThatCannotBeSavedIsReportedNotClaimed) {
  const std::string net = (dir / "examples/xor/xor.net").string();
  Result result = run({"train", net, "--iterations", "3", "--save", "no/such/dir/x.net", "--quiet"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Error!: Cannot Save Network File"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("written to"), std::string::npos);

  // A write-protected network file is trained but not overwritten.
  fs::permissions(net, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = read_file(net);
  result = run({"train", net, "--iterations", "3", "--quiet"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("Error!: Cannot Save Network File " + net), std::string::npos) << result.err;
  EXPECT_EQ(read_file(net), before);
}

// Files that fill up while tarn writes them (a file-size limit, as on a full
// disk): each failure is reported with the system's reason, nothing is
// claimed written that is not whole, and tarn exits 1.
TEST_F(TarnCli, FilesThatCannotBeWrittenWholeAreReportedWithTheirReason) {
  const std::string net = (dir / "examples/xor/xor.net").string();
  struct Case {
    const char* what;
    rlim_t limit;
    std::vector<std::string> arguments;
    std::vector<std::string> errors;   // on stderr
    std::vector<std::string> claimed;  // on stdout
    std::vector<std::string> not_claimed;
  };
  const std::string out = (dir / "out").string();
  const std::vector<Case> cases = {
      {"the network",
       300,
       {"train", net, "--iterations", "2", "--save", out + "/x.net", "--quiet"},
       {"Error!: Cannot Save Network File " + out + "/x.net!\nCannot write " + out + "/x.net: File too large"},
       {},
       {"Trained network written"}},
      {"the history export onto a full device",
       0,
       {"train", net, "--iterations", "60", "--no-save", "--history", "/dev/full", "--quiet"},
       {"Error!: Invalid Error History File Name!\nCannot write /dev/full: No space left on device"},
       {},
       {"Error history written"}},
      {"the error history of the run",
       1000,
       {"train", net, "--iterations", "100", "--no-save", "--history", out + "/h.err", "--quiet"},
       {"Error!: Cannot Write Error History File " + (dir / "examples/xor/tmp_.err").string() + "!\nFile too large",
        "Error!: Error History File " + out + "/h.err Incomplete!\nFile too large"},
       {},
       {"Error history written"}},
      {"the outputs",
       2000,
       {"train", (dir / "examples/iris/iris.net").string(), "--iterations", "2", "--no-save", "--outputs",
        out + "/o.txt", "--quiet"},
       {"Error!: Invalid Output/Target File Name!\nCannot write " + out + "/o.txt: File too large"},
       {},
       {"Targets and outputs written"}},
  };
  fs::create_directory(out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.what == std::string("the history export onto a full device") && !fs::exists("/dev/full")) continue;
    const Result result =
        run(c.arguments, {.file_size_limit = c.limit ? std::optional<rlim_t>(c.limit) : std::nullopt});
    EXPECT_EQ(result.status, 1);
    expect_texts(result.err, c.errors, {});
    expect_texts(result.out, c.claimed, c.not_claimed);
  }
}

// A disk that fills during the run: the error history and the auto-saves
// each fail once, with the reason, training goes on, the summary says the
// auto-saves are incomplete, the history export says the history is, and
// the auto-save file holds no part of a block.
TEST_F(TarnCli, AFullDiskMakesTheAutoSavesIncompleteAndSaysWhy) {
  const fs::path full = dir / "full";
  FullFileSystem disk(full, dir / "examples/iris", 1);
  if (!disk.ready()) GTEST_SKIP() << "no file system can be mounted here";
  const Result result = run({"train", (full / "iris.net").string(), "--seed", "1", "--save",
                             (dir / "trained.net").string(), "--history", (dir / "h.err").string(), "--quiet"});
  EXPECT_EQ(result.status, 1);
  for (const std::string& box :
       {std::string("Error!: Cannot Write Auto-Save File!\nNo space left on device"),
        "Error!: Cannot Write Error History File " + (full / "tmp_.err").string() + "!\nNo space left on device"}) {
    ASSERT_NE(result.err.find(box), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(box), result.err.rfind(box)) << "reported once: " << result.err;
  }
  expect_texts(result.err,
               {"Error!: Error History File " + (dir / "h.err").string() + " Incomplete!\nNo space left on device"},
               {});
  expect_texts(result.out, {"Auto-saved networks incomplete: No space left on device", "Trained network written"},
               {"Auto-saved networks: ", "Error history written"});
  EXPECT_EQ(read_file(full / "autosave.trn"), "");  // the failed blocks are cut off again
}

TEST_F(TarnCli, ListPrintsTheRecordsAsTextLines) {
  Result result = run({"list", "examples/xor/xor.dat"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Record");
  EXPECT_EQ(lines[1], "Number      Data");
  EXPECT_EQ(lines[3], "2            0.00000      1.00000      1.00000");
}

// Waits until the run has written its first progress line.
void wait_for_training(const fs::path& stdout_file) {
  tarn::testing::wait_for_text(stdout_file, "Iteration", std::chrono::seconds(5));
}

// Two trainings and a recall side by side in one folder: each run's error
// history is its own, the first run keeps the auto-save file to itself and
// the second is told it makes none.
TEST_F(TarnCli, RunsSideBySideInOneFolderKeepTheirOwnFiles) {
  const fs::path folder = dir / "examples/iris";
  fs::copy_file(folder / "iris.net", folder / "other.net");
  ASSERT_EQ(run({"train", (folder / "other.net").string(), "--iterations", "5", "--save", "trained.net"}).status, 0);
  // The first run trains until it is stopped, auto-saving every 500 iterations.
  Process first = start({"train", (folder / "iris.net").string(), "--iterations", "100000000", "--seed", "1",
                         "--history", "first.txt", "--save", "first.net"},
                        {.output_prefix = "first-"});
  wait_for_training(dir / "first-stdout.txt");
  // Its first auto-save is written before the others start.
  const auto saved_bytes = [&] {
    std::error_code missing;
    const std::uintmax_t size = fs::file_size(folder / "autosave.trn", missing);
    return missing ? std::uintmax_t{0} : size;
  };
  for (int i = 0; i < 6000 && saved_bytes() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GT(saved_bytes(), 0u);
  const Result second = run({"train", (folder / "other.net").string(), "--iterations", "30", "--seed", "2", "--history",
                             "second.txt", "--save", "second.net"});
  const Result recall =
      run({"recall", "trained.net", "--input", (folder / "iris.dat").string(), "--outputs", "recall.out"});
  kill(first.pid(), SIGINT);
  const Result result = finish(first);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(recall.status, 0) << recall.err;

  // The second run trained and saved, and said why it made no auto-saves.
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("Another training run is using autosave.trn in this folder"), std::string::npos)
      << second.err;
  EXPECT_TRUE(fs::exists(dir / "second.net"));
  const std::vector<std::string> second_history = lines_of(read_file(dir / "second.txt"));
  ASSERT_EQ(second_history.size(), 30u);
  // The first run's history holds its own iterations, 1 on, none of the other's.
  const std::vector<std::string> first_history = lines_of(read_file(dir / "first.txt"));
  ASSERT_GT(first_history.size(), 30u);
  for (std::size_t i = 0; i < first_history.size(); ++i)
    ASSERT_EQ(first_history[i].rfind(std::to_string(i + 1) + "\t", 0), 0u) << i << ": " << first_history[i];
  EXPECT_NE(first_history[0], second_history[0]);
  // Its auto-saves are whole blocks of its own iterations only.
  const std::string autosaves = read_file(folder / "autosave.trn");
  EXPECT_EQ(autosaves.rfind("ITERATION 500\r\nTARNV1.0\r\n", 0), 0u) << autosaves.substr(0, 40);
  EXPECT_EQ(autosaves.find("ITERATION 30\r\n"), std::string::npos);
}

TEST_F(TarnCli, FirstInterruptStopsAfterTheIterationAndStillSaves) {
  const fs::path net = dir / "examples/iris/iris.net";
  Process training = start({"train", net.string(), "--iterations", "100000000"});
  wait_for_training(dir / "stdout.txt");
  kill(training.pid(), SIGINT);
  Result result = finish(training);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Interrupted"), std::string::npos);
  EXPECT_NE(result.out.find("Training stopped by interrupt after iteration"), std::string::npos);
  EXPECT_NE(result.out.find("Trained network written to"), std::string::npos);
  EXPECT_EQ(lines_of(read_file(net))[14], "");
}

TEST_F(TarnCli, SecondInterruptLeavesWithoutSaving) {
  // The second interrupt must come before the first one's iteration ends, so
  // the iteration is made long (1000 patterns through a 400-400-1 network,
  // 160 million connection updates) and the second is sent as soon as the
  // first has been taken; two pending ones of one kind would merge.
  const fs::path net = dir / "examples/iris/wide.net";
  std::string text = read_file(dir / "examples/iris/iris.net");
  text.replace(text.find("4 5 3 "), 6, "400 400 1 ");
  text.replace(text.find("100 50"), 6, "100 1");
  for (std::size_t at; (at = text.find("iris.dat")) != std::string::npos;) text.replace(at, 8, "wide.dat");
  text.replace(text.find("\r\n5\r\n"), 5, "\r\n401\r\n");  // the target column
  { std::ofstream(net, std::ios::binary) << text; }
  {
    std::ofstream data(dir / "examples/iris/wide.dat", std::ios::binary);
    for (int pattern = 0; pattern < 1000; ++pattern) {
      for (int input = 0; input < 400; ++input) data << (pattern * 7 + input * 13) % 100 / 100.0 << ' ';
      data << (pattern % 2 == 0 ? 0.1 : 0.9) << '\n';
    }
  }
  const std::string before = read_file(net);
  Process training = start({"train", net.string(), "--iterations", "100000000"});
  wait_for_training(dir / "stdout.txt");
  kill(training.pid(), SIGINT);
  tarn::testing::wait_for_text(dir / "stderr.txt", "Interrupted", std::chrono::seconds(5),
                               std::chrono::microseconds(100));
  kill(training.pid(), SIGINT);
  Result result = finish(training);
  EXPECT_EQ(result.status, 130) << result.err;
  // Abandoned in the iteration, or (on a slow machine) while saving.
  EXPECT_TRUE(result.err.find("network not saved") != std::string::npos ||
              result.err.find("leaving without saving") != std::string::npos)
      << result.err;
  EXPECT_EQ(read_file(net), before);
  EXPECT_EQ(result.out.find("written to"), std::string::npos);
}

}  // namespace
