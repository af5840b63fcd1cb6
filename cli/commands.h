// The commands of the tarn command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarn_cli {

// Exit statuses.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_REPORTED_ERROR = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_INTERRUPTED = 130;

struct TrainOptions {
  std::string network;
  std::optional<std::string> save_path;  // default: the network file itself
  bool save = true;
  std::optional<std::int32_t> iterations;
  std::optional<std::uint32_t> seed;
  std::optional<std::string> history_path;
  std::optional<std::string> outputs_path;
  bool quiet = false;
};

struct RecallOptions {
  std::string network;
  std::string input;
  std::int16_t input_column = 1;
  std::optional<std::string> targets;
  std::int16_t target_column = 1;
  std::optional<std::string> outputs_path;  // default: the network path with ".out"
};

int run_train(const TrainOptions& options);
int run_recall(const RecallOptions& options);
int run_list(const std::string& data_file);

}  // namespace tarn_cli
