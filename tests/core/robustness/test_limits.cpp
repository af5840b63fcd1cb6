// The limits of the files and the storage at their edges, end to end: a
// network at each limit loads, saves and loads again; one step beyond ends
// the program through its fatal message, never by a crash.
#include <gtest/gtest.h>

#include <functional>

#include "core/connections.h"
#include "core/patterns.h"
#include "core/safe_save.h"
#include "core/text_lines.h"
#include "robustness_support.h"

using namespace tarn;
using namespace tarn::robustness;

namespace {

// Header lines of a training network with the given node counts and data
// files (relative names: a header line holds at most 79 characters).
std::string network_text(const std::string& nodes, const std::string& input_file, const std::string& target_file,
                         int target_column, const std::string& body = "RANDOM\r\nFULL\r\n") {
  std::vector<std::string> lines = default_network_lines();
  lines.resize(14);
  lines[3] = nodes;
  lines[8] = input_file;
  lines[10] = "0 0";
  lines[11] = target_file;
  lines[12] = std::to_string(target_column);
  return join_lines(lines) + body;
}

// count values v separated by single blanks, then a line feed.
std::string record_of(int count, const std::string& v) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * (v.size() + 1));
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + v;
  return text + "\n";
}

std::string repeated(int times, const std::string& record) {
  std::string text;
  text.reserve(static_cast<std::size_t>(times) * record.size());
  for (int i = 0; i < times; ++i) text += record;
  return text;
}

// The load sequence of a training run on the setup's own data files.
// Returns the patterns read (0 when a step refused).
int load_for_training(NET_SETUP& setup, NET_STORAGE& storage) {
  setup.run_mode = RUN_TRAINING;
  if (read_network_header(setup)) return 0;
  PATTERN_SET patterns;
  patterns.targets_present = 1;
  if (determine_storage(setup, patterns, setup.input_file, setup.target_file)) return 0;
  allocate_storage(setup, patterns.pattern_count, storage);
  read_weights(setup, storage);
  read_connections(setup, storage);
  if (read_patterns(setup, storage, patterns, setup.input_file, setup.input_column, setup.target_file,
                    setup.target_column))
    return 0;
  return patterns.pattern_count;
}

struct Files {
  std::string network;
  std::string input;
  std::string target;  // empty: targets in the input file
};

}  // namespace

TEST(Limits, NetworksAtEveryLimitLoadSaveAndLoadAgain) {
  struct Case {
    const char* name;
    std::function<Files()> files;
    int patterns;
  };
  const std::vector<Case> cases = {
      {"16000 patterns",
       [] {
         return Files{network_text("2 2 1", "in.dat", "in.dat", 3), repeated(16000, "0.5 0.25 1\n"), ""};
       },
       16000},
      // Rows of 16000 values fill one 64000-byte block; 15999 inputs leave
      // room for the bias in the next layer's weight rows. 15999 one-digit
      // values take 31998 characters with their blanks and line feed; 16000
      // take exactly the 32000 a record may hold.
      {"layers of 15999 and 16000 nodes, records of 32000 characters",
       [] {
         return Files{network_text("15999 1 16000", "in.dat", "tg.dat", 1), repeated(2, record_of(15999, "0")),
                      repeated(2, record_of(16000, "1"))};
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files files = c.files();
    OpenNetwork net(files.network);
    CurrentDirectory in_dir(net.dir.path());
    write_file("in.dat", files.input);
    if (!files.target.empty()) write_file("tg.dat", files.target);
    FatalThrows fatal;

    NET_STORAGE storage;
    ASSERT_EQ(load_for_training(net.setup, storage), c.patterns);
    EXPECT_TRUE(fatal.presenter.shown.empty());

    ASSERT_TRUE(save_network_file(net.setup, storage, net.setup.network_path));
    const std::string saved = read_file(net.setup.network_path);
    NET_STORAGE again;
    ASSERT_EQ(load_for_training(net.setup, again), c.patterns);
    EXPECT_TRUE(fatal.presenter.shown.empty()) << fatal.presenter.shown.front().text;
    EXPECT_EQ(net.setup.random_weights, 0);
    ASSERT_TRUE(save_network_file(net.setup, again, net.setup.network_path));
    EXPECT_EQ(read_file(net.setup.network_path), saved);
  }
}

TEST(Limits, OneStepBeyondEndsWithTheFatalMessage) {
  struct Case {
    const char* name;
    std::function<Files()> files;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"16001 patterns",
       [] {
         return Files{network_text("2 2 1", "in.dat", "in.dat", 3), repeated(16001, "0.5 0.25 1\n"), ""};
       },
       "WTARN limited to 16000 input patterns - ABORT!"},
      {"a layer of 16001 nodes",
       [] {
         return Files{network_text("2 16001 1", "in.dat", "in.dat", 3), "0 0 0\n", ""};
       },
       "Windows Version limited to 16000 nodes!"},
      {"a layer of 16000 nodes feeding another layer",
       [] {
         return Files{network_text("16000 1 1", "in.dat", "in.dat", 16001), "0\n", ""};
       },
       "Array size too large"},
      {"a record of 32001 characters",
       [] {
         return Files{network_text("2 2 1", "in.dat", "in.dat", 3), "0 0 1 " + std::string(31994, ' ') + "\n", ""};
       },
       "Record Length of Input Data Exceeds 32K Limit!"},
      {"a comment of 32001 characters before a record",
       [] {
         return Files{network_text("2 2 1", "in.dat", "in.dat", 3), "#" + std::string(31999, 'c') + "\n0 0 1\n", ""};
       },
       "Record Length of Input Data Exceeds 32K Limit!"},
      // Any line ends the reading once it passes the limit, even one that
      // would turn out to be no record: a line may never end.
      {"a last line of 32001 characters without a line feed",
       [] {
         return Files{network_text("2 2 1", "in.dat", "in.dat", 3), "0 0 1\n" + std::string(32001, '0'), ""};
       },
       "Record Length of Input Data Exceeds 32K Limit!"},
      {"a comment of 32001 characters after the records",
       [] {
         return Files{network_text("2 2 1", "in.dat", "in.dat", 3), "0 0 1\n#" + std::string(31999, 'c') + "\n", ""};
       },
       "Record Length of Input Data Exceeds 32K Limit!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Files files = c.files();
    OpenNetwork net(files.network);
    CurrentDirectory in_dir(net.dir.path());
    write_file("in.dat", files.input);
    FatalThrows fatal;
    NET_STORAGE storage;
    try {
      load_for_training(net.setup, storage);
      ADD_FAILURE() << "the load went on";
    } catch (const FatalErrorThrown& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Limits, HundredsOfRemovedConnectionsRoundTrip) {
  // 20-20-20: 400 connections into each non-input layer; 250 removed from
  // layer 1 and 60 from layer 2.
  std::string list;
  int count = 0;
  for (int layer = 1; layer <= 2; ++layer)
    for (int j = 0; j < 20; ++j)
      for (int k = 0; k < 20; ++k)
        if (j * 20 + k < (layer == 1 ? 250 : 60)) {
          list += std::to_string(layer) + " " + std::to_string(j) + " " + std::to_string(k) + "\r\n";
          ++count;
        }
  ASSERT_EQ(count, 310);
  const std::string removed_list = "-30000\r\n" + std::to_string(count) + "\r\n" + list + "\r\n-30000\r\n";

  struct Case {
    const char* name;
    std::string body;
    std::string temporary_file;  // the connection editor's file, when edited
  };
  const std::vector<Case> cases = {
      {"in the network file", "RANDOM\r\n" + removed_list, ""},
      {"in the connection editor's file", "RANDOM\r\nFULL\r\n", removed_list},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = repeated(3, record_of(40, "0"));
    OpenNetwork net(network_text("20 20 20", "in.dat", "in.dat", 21, c.body));
    CurrentDirectory in_dir(net.dir.path());
    write_file("in.dat", data);
    if (!c.temporary_file.empty()) {
      write_file(TEMP_CONNECTION_FILE, c.temporary_file);
      net.setup.connections_edited = 1;
    }
    FatalThrows fatal;

    NET_STORAGE storage;
    ASSERT_EQ(load_for_training(net.setup, storage), 3);
    EXPECT_TRUE(fatal.presenter.shown.empty());
    EXPECT_EQ(removed_connection_count(storage), 310);
    EXPECT_EQ(net.setup.fully_connected, 0);

    ASSERT_TRUE(save_network_file(net.setup, storage, net.setup.network_path));
    EXPECT_NE(read_file(net.setup.network_path).find("\r\n-30000\r\n310\r\n1 0 0\r\n"), std::string::npos);
    net.setup.connections_edited = 0;
    NET_STORAGE again;
    ASSERT_EQ(load_for_training(net.setup, again), 3);
    EXPECT_TRUE(fatal.presenter.shown.empty());
    for (std::size_t i = 1; i < 3; ++i)
      EXPECT_EQ(again.layers[i].connection_mask.values, storage.layers[i].connection_mask.values);
  }
}

TEST(Limits, ACountBeyondTheListFallsBackToFullConnection) {
  for (const char* count : {"2147483647", "9223372036854775807", "400"}) {
    SCOPED_TRACE(count);
    OpenNetwork net(network_text("20 20 1", "in.dat", "in.dat", 21,
                                 std::string("RANDOM\r\n-30000\r\n") + count + "\r\n1 0 0\r\n1 0 1\r\n-30000\r\n"));
    CurrentDirectory in_dir(net.dir.path());
    write_file("in.dat", repeated(2, record_of(21, "0")));
    FatalThrows fatal;
    NET_STORAGE storage;
    ASSERT_EQ(load_for_training(net.setup, storage), 2);
    ASSERT_EQ(fatal.presenter.shown.size(), 1u);
    EXPECT_EQ(fatal.presenter.shown[0].text, "Error Reading Connections - Fully Connecting Network");
    EXPECT_EQ(removed_connection_count(storage), 0);
    EXPECT_EQ(net.setup.fully_connected, 1);
  }
}

// Every block of 15999-node layers is within its limit, but the whole network
// needs gigabytes: the free-memory check refuses it before anything is
// allocated.
TEST(Limits, ANetworkTooLargeForMemoryEndsBeforeAllocating) {
  install_free_memory_source([] { return std::int64_t{256} << 20; });
  OpenNetwork net(network_text("15999 15999 15999 1", "in.dat", "in.dat", 16000));
  CurrentDirectory in_dir(net.dir.path());
  write_file("in.dat", repeated(2, record_of(16000, "0")));
  FatalThrows fatal;
  NET_STORAGE storage;
  try {
    load_for_training(net.setup, storage);
    ADD_FAILURE() << "the load went on";
  } catch (const FatalErrorThrown& e) {
    EXPECT_STREQ(e.what(), "Out of Memory - ABORTING");
  }
  install_free_memory_source(nullptr);
  EXPECT_LT(storage.memory_used, 256 << 20);
}
