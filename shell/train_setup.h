// TRAIN_SETUP: the training setup window. Shows the network's shape and
// training controls from the record, lets the user choose the two pattern
// files, browse them with F2 and edit the connections, and on OK reads every
// field back into the record and validates it.
#pragma once

#include <QString>
#include <string>

#include "core/net_setup.h"
#include "kit/kit_window.h"

class QCheckBox;
class QLineEdit;

namespace tarn {

inline constexpr int TRAIN_SETUP_OK = 12000;
inline constexpr int TRAIN_SETUP_CANCEL = 12001;
inline constexpr int TRAIN_SETUP_INPUT_FILE = 12002;
inline constexpr int TRAIN_SETUP_TARGET_FILE = 12003;
inline constexpr int TRAIN_SETUP_CONNECTIONS = 12007;
inline constexpr int TRAIN_SETUP_BROWSE = 22001;

inline constexpr int HIDDEN_LAYER_FIELDS = 8;

class TRAIN_SETUP : public KitWindow {
 public:
  explicit TRAIN_SETUP(NET_SETUP& setup);
  // Runs the window until OK with a valid setup or Cancel; returns
  // train_setup_ok.
  bool run();
  bool train_setup_ok() const { return train_setup_ok_; }

 private:
  void confirm();
  void cancel();
  void chooseInputFile();
  void chooseTargetFile();
  void editConnections();
  void browseFocusedFile();

  void fillFields();
  void readFields();
  bool chooseFile(std::string& field, QLineEdit* shown);
  bool keyPressed(QObject* watched, int key) override;

  NET_SETUP& setup_;
  bool train_setup_ok_ = false;
  QLineEdit* name_;
  QLineEdit* layers_;
  QLineEdit* input_nodes_;
  QLineEdit* output_nodes_;
  QLineEdit* hidden_nodes_[HIDDEN_LAYER_FIELDS];
  QLineEdit* iterations_;
  QLineEdit* learn_start_;
  QLineEdit* fast_prop_;
  QLineEdit* eta_;
  QLineEdit* eta_min_;
  QLineEdit* eta_max_;
  QLineEdit* alpha_;
  QLineEdit* report_rate_;
  QLineEdit* save_rate_;
  QCheckBox* randomize_;
  QLineEdit* input_name_;
  QLineEdit* input_column_;
  QLineEdit* test_start_;
  QLineEdit* test_end_;
  QCheckBox* normalize_inputs_;
  QLineEdit* target_name_;
  QLineEdit* target_column_;
  QCheckBox* normalize_targets_;
  QWidget* file_group_;
  QWidget* input_button_;
  QWidget* target_button_;
};

}  // namespace tarn
