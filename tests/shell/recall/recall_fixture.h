// A trained 2-2-1 network with known weights in a fresh working directory,
// its data file, and the load sequence of a recall run over it.
#pragma once

#include <QFile>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/load_sequence.h"
#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "tests/kit/kit_test_support.h"
#include "tests/support/file_text.h"
#include "tests/support/text_lines.h"

namespace tarn::testing {

// Hidden layer: per node the weights from input nodes 1 and 2, then the
// bias; output layer likewise from the two hidden nodes.
inline const double HIDDEN_WEIGHTS[2][3] = {{1.5, -2.0, 0.25}, {-1.0, 2.5, -0.5}};
inline const double OUTPUT_WEIGHTS[3] = {2.0, -1.5, 0.1};

inline const char* const XOR_DATA =
    "# XOR: inputs in columns 1-2, target in column 3.\r\n"
    "0 0 0\r\n0 1 1\r\n1 0 1\r\n1 1 0\r\n";

inline std::string trained_network_text(const std::string& connections = "FULL\r\n") {
  std::ostringstream text;
  text << "TARNV1.0\r\nXOR trained\r\n3\r\n2 2 1 \r\n0.0  0.5  0.001  1.0  0.9\r\n2000\r\n"
          "100 100\r\n0\r\nxor.dat\r\n1\r\n0 0\r\nxor.dat\r\n3\r\n0 0\r\n\r\n-20000\r\n";
  for (const auto& node : HIDDEN_WEIGHTS) text << node[0] << " " << node[1] << " " << node[2] << "\r\n";
  text << OUTPUT_WEIGHTS[0] << " " << OUTPUT_WEIGHTS[1] << " " << OUTPUT_WEIGHTS[2] << "\r\n";
  text << "-20000\r\n" << connections;
  return text.str();
}

// The network's output for inputs x1, x2, worked out apart from the core.
inline double expected_output(double x1, double x2) {
  auto logistic = [](double net) { return 1.0 / (1.0 + std::exp(-net)); };
  double hidden[2];
  for (int j = 0; j < 2; ++j)
    hidden[j] = logistic(HIDDEN_WEIGHTS[j][2] + HIDDEN_WEIGHTS[j][0] * x1 + HIDDEN_WEIGHTS[j][1] * x2);
  return logistic(OUTPUT_WEIGHTS[2] + OUTPUT_WEIGHTS[0] * hidden[0] + OUTPUT_WEIGHTS[1] * hidden[1]);
}

inline std::string read_file(const std::string& path) { return tarn::testing::file_text(path); }

// The network file "net.net" opened as the current network, its header read
// for the given mode.
class NetworkFixture {
 public:
  explicit NetworkFixture(const std::string& network_text = trained_network_text(),
                          std::int16_t run_mode = RUN_RECALL) {
    work.write("xor.dat", XOR_DATA);
    work.write("net.net", network_text);
    setup.network_path = work.file("net.net");
    setup.network_dir = work.path();
    setup.network_file = std::fopen(setup.network_path.c_str(), "r+b");
    header_failure = read_run_header(setup, run_mode);
  }
  ~NetworkFixture() {
    if (storage.allocated) free_storage(setup, storage);
    if (setup.network_file) std::fclose(setup.network_file);
    if (setup.error_history_file) std::fclose(setup.error_history_file);
  }
  NetworkFixture(const NetworkFixture&) = delete;
  NetworkFixture& operator=(const NetworkFixture&) = delete;

  // The load sequence of a recall of input_file (and target_file, or "none").
  bool loadRecall(const std::string& input_file, const std::string& target_file, std::int16_t target_column = 3) {
    setup.recall_input_file = input_file;
    setup.recall_input_column = 1;
    setup.recall_target_file = target_file;
    setup.recall_target_column = target_column;
    return !load_recall_run(setup, storage, patterns).has_value();
  }

  WorkDirectory work;
  NET_SETUP setup;
  NET_STORAGE storage;
  PATTERN_SET patterns;
  std::optional<LoadFailure> header_failure;
};

}  // namespace tarn::testing
