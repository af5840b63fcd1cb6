// RECALL_SETUP: the recall input file and the optional target file with
// their start columns, and the network's name and shape. F2 on one of the
// two file buttons lists that file in the browse viewer.
#pragma once

#include <string>

#include "core/net_setup.h"
#include "core/patterns.h"
#include "kit/kit_window.h"

class QLabel;
class QLineEdit;

namespace tarn {

inline constexpr int RECALL_SETUP_OK = 14000;
inline constexpr int RECALL_SETUP_CANCEL = 14001;
inline constexpr int RECALL_SETUP_INPUT_FILE = 14002;
inline constexpr int RECALL_SETUP_TARGET_FILE = 14003;
inline constexpr int SETUP_BROWSE_FILE = 22001;  // queued by the F2 key

inline constexpr const char* NO_FILE = "none";

class RECALL_SETUP : public KitWindow {
 public:
  RECALL_SETUP(NET_SETUP& setup, PATTERN_SET& patterns);
  // Runs the window until OK or Cancel; true when OK accepted the setup.
  bool run();

 private:
  void confirm();
  void cancel();
  void chooseInputFile();
  void chooseTargetFile();
  void browseFile();

  // The file selection window's choice, or "none" when cancelled.
  std::string chooseDataFile();
  void fill();
  bool keyPressed(QObject* watched, int key) override;

  NET_SETUP& setup_;
  PATTERN_SET& patterns_;
  QLabel* input_name_;
  QLineEdit* input_column_;
  QLabel* target_name_;
  QLineEdit* target_column_;
  bool accepted_ = false;
};

}  // namespace tarn
