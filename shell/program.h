// The program from start to stop: one instance per user, the window layer
// over the data file, the network named on the command line, the start
// screen, the main window, and the clean-up on the way out.
#pragma once

#include <QStringList>
#include <cstdint>
#include <string>

namespace tarn {

struct NET_SETUP;
class RunWindows;

class TarnProgram {
 public:
  explicit TarnProgram(RunWindows& run_windows);
  // arguments: the command line after the program name, taken as one path.
  // Returns 0, also when another instance is running (then at once).
  int run(const QStringList& arguments);

  std::int64_t startFreeMemory() const { return start_free_memory_; }

 private:
  void buildWindowLayer(const QString& start_directory);
  static void shutDown(NET_SETUP& setup);

  RunWindows& run_windows_;
  std::int64_t start_free_memory_ = 0;
};

// The temporary files of a run that the shut-down deletes: this listing
// file and the connection editor's TEMP_CONNECTION_FILE (core/connections.h).
inline constexpr const char* BROWSE_TEMP_FILE = "_tmpout.dat";

// Deletes those of folder, where they are plain files of this user (the
// shut-down, and the main window when it leaves a network's folder).
void remove_run_temporaries(const std::string& folder);

}  // namespace tarn
