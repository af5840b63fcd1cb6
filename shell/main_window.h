// MAIN_WINDOW: the hub of the program. Opens network files, runs the TRAIN
// and RECALL load sequences and hands over to the setup and run windows,
// shows help and the About window, and ends the program on a confirmed exit.
#pragma once

#include <cstdint>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "kit/kit_window.h"

class QAction;

namespace tarn {

class HELP_BAR;
class RunWindows;

inline constexpr int MAIN_OPEN = 11201;
inline constexpr int MAIN_EXIT = 11202;
inline constexpr int MAIN_EXIT_FROM_RUN = 11203;
inline constexpr int MAIN_EXPORT = 11204;
inline constexpr int MAIN_TRAIN = 11301;
inline constexpr int MAIN_RECALL = 11302;
inline constexpr int MAIN_HELP_GENERAL = 11401;
inline constexpr int MAIN_HELP_USAGE = 11402;
inline constexpr int MAIN_ABOUT = 11404;
inline constexpr int MAIN_TRAINING_RUN = 12999;
inline constexpr int MAIN_RECALL_RUN = 14999;

class MAIN_WINDOW : public KitWindow {
 public:
  MAIN_WINDOW(NET_SETUP& setup, RunWindows& run_windows, std::int64_t start_free_memory);
  ~MAIN_WINDOW() override;
  // The main loop: returns when the user has confirmed the exit.
  void run();

 private:
  void openNetwork();
  void exportNetwork();
  void exitFromMenu();
  void exitFromRun();
  void train();
  void recall();
  void trainingRun();
  void recallRun();
  void showGeneralHelp();
  void showUsageHelp();
  void showAbout();

  bool readHeaderForRun(std::int16_t run_mode);
  void forgetNetworkFile();
  void setModeItemsEnabled(bool enabled);
  void showNetworkTitle(const std::string& path);
  void showHelp(const QString& text);
  void bannerBack();
  void showHelpTopicOf(const char* item_name);
  template <class Run>
  void handOver(Run run);
  void wireMenuHints();
  void afterCommand(int command) override;

  NET_SETUP& setup_;
  RunWindows& run_windows_;
  std::int64_t start_free_memory_;
  std::string network_path_;
  NET_STORAGE storage_;
  PATTERN_SET patterns_;
  QAction* train_item_;
  QAction* recall_item_;
  QAction* export_item_;
  HELP_BAR* help_bar_ = nullptr;
};

// Asks the running main window to end the program (after the exit
// confirmation); used by run windows that offer to leave TARN.
void request_program_exit();

}  // namespace tarn
