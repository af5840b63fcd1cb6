// Helpers of the robustness tests: those of the core tests, the file-size
// limit of the pattern tests (writes past it fail as on a full disk), and a
// loaded network in a temporary directory.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/connections.h"
#include "core/net_storage.h"
#include "core/network_file.h"
#include "tests/core/patterns/pattern_test_support.h"
#include "tests/core/test_support.h"

namespace tarn::robustness {

using pattern_testing::FileSizeLimit;
using testing::CurrentDirectory;
using testing::default_network_lines;
using testing::FatalErrorThrown;
using testing::FatalThrows;
using testing::join_lines;
using testing::OpenNetwork;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The names in a directory, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The default network read into a setup and a storage of two patterns with
// every connection present: what a training run holds when it saves.
class LoadedNetwork {
 public:
  explicit LoadedNetwork(const std::string& content = join_lines(default_network_lines())) : net(content) {
    net.setup.run_mode = RUN_TRAINING;
    EXPECT_EQ(read_network_header(net.setup), std::nullopt);
    set_weight_seed(7u);
    allocate_storage(net.setup, 2, storage);
    read_weights(net.setup, storage);
    read_connections(net.setup, storage);
    set_weight_seed(std::nullopt);
  }
  NET_SETUP& setup() { return net.setup; }
  std::string path() const { return net.setup.network_path; }

  ScriptedPresenter boxes;
  PresenterGuard quiet{boxes};
  OpenNetwork net;
  NET_STORAGE storage;
};

}  // namespace tarn::robustness
