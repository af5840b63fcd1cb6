// TRAIN_RUN: the training run window. Shows the network and its training
// controls, the figures the run refreshes, and offers the commands of a run:
// save the network and the results, browse, plot, change the controls while
// training, randomise, halt and resume, close. train_network runs inside it
// through the TrainingWindow interface; the commands run nested in the run's
// event checks.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"
#include "core/run_control.h"
#include "kit/kit_window.h"
#include "shell/plot_commands.h"  // the plot commands of the menu
#include "shell/save_choice.h"

class QAction;
class QLabel;
class QSessionManager;

namespace tarn {

class HELP_BAR;
struct RealControl;
struct IntegerControl;

inline constexpr int TRAIN_SAVE_NETWORK = 13001;
inline constexpr int TRAIN_SAVE_OUTPUTS = 13002;
inline constexpr int TRAIN_SAVE_HISTORY = 13003;
inline constexpr int TRAIN_AUTO_SAVE = 13004;
inline constexpr int TRAIN_CLOSE = 13005;
inline constexpr int TRAIN_EXIT = 13006;
inline constexpr int TRAIN_LEARN_CONTROL = 13011;
inline constexpr int TRAIN_SET_ETA = 13012;
inline constexpr int TRAIN_SET_ALPHA = 13013;
inline constexpr int TRAIN_SET_ETA_MIN = 13014;
inline constexpr int TRAIN_SET_ETA_MAX = 13015;
inline constexpr int TRAIN_SET_FAST_PROP = 13016;
inline constexpr int TRAIN_RANDOMIZE = 13017;
inline constexpr int TRAIN_SET_ITERATIONS = 13018;
inline constexpr int TRAIN_SET_SAVE_RATE = 13019;
inline constexpr int TRAIN_SET_UPDATE_RATE = 13020;
// 13021 .. 13028: the plot commands, TRAIN_PLOT_... of plot_commands.h
inline constexpr int TRAIN_BROWSE_OUTPUTS = 13031;
inline constexpr int TRAIN_BROWSE_ERRORS = 13032;
inline constexpr int TRAIN_BROWSE_WEIGHTS = 13033;
inline constexpr int TRAIN_RESUME = 13040;

inline constexpr const char* TRAIN_RUN_TITLE = "TARN TRAINING RUN - ";

// The longest numeric prefix of a typed value, after leading white space;
// 0 when there is none. Integers are held in 32 bits (clamped).
double entered_real(const QString& text);
std::int32_t entered_integer(const QString& text);

// The file name of path with its extension replaced by ext (appended when
// it has none).
std::string with_extension(const std::string& path, const std::string& ext);

class TRAIN_RUN : public KitWindow, public TrainingWindow {
 public:
  TRAIN_RUN(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns,
            TrainingClock& clock = steady_training_clock());
  ~TRAIN_RUN() override;

  // Trains in the window until it is closed.
  void run();

  // TrainingWindow
  TRAIN_RUN_STATE& run_state() override { return state_; }
  void show_field(const char* object_name, const std::string& text) override;
  void set_help_text(const std::string& text) override;
  bool event_pending() override;
  void dispatch_next_event() override;
  void set_wait_pointer(bool on) override;
  void training_completed() override;
  void show_window() override;
  void remove_window() override;

  // The shutdown query: says why the program cannot end now and refuses.
  bool shutdownQuery();
  QString helpText() const;
  bool completed() const { return training_complete(state_.phase); }

 private:
  void saveNetwork();
  void saveOutputs();
  void saveHistory();
  void selectAutoSaved();
  void close();
  void exitProgram();
  void toggleLearnControl();
  void changeEta();
  void changeAlpha();
  void changeEtaMin();
  void changeEtaMax();
  void changeFastProp();
  void randomize();
  void changeIterations();
  void changeSaveRate();
  void changeUpdateRate();
  void plotTrainingError();
  void plotTestError();
  void plotBothErrors();
  void plotEta();
  void plotScatter();
  void plotOutputs();
  void plotErrors();
  void plotInputs();
  void browseOutputs();
  void browseErrors();
  void browseWeights();
  void resume();

  void halt();
  void writeFields();
  void showText(const char* object_name, const QString& text);
  QString chooseFile(const QString& title, const QString& default_name);
  bool confirmClose();
  std::optional<QString> prompt(const char* text);
  // Halts and asks for a new value of control; a value in range is shown in
  // the control's field and returned, one outside is refused with its box.
  std::optional<float> enterReal(const RealControl& control);
  std::optional<std::int32_t> enterInteger(const IntegerControl& control);
  // Halts, then writes a file under a name the user chooses in the selection
  // titled title (save_until_written).
  void saveUntilWritten(const QString& title, const QString& suggested, const char* refusal, const SaveWrite& write);
  void plot(int command);
  template <class Writer>
  void browse(Writer writer, const char* title);
  void sessionCommit(QSessionManager& manager);

  NET_SETUP& setup_;
  NET_STORAGE& storage_;
  PATTERN_SET& patterns_;
  TrainingClock& clock_;
  TRAIN_RUN_STATE state_;
  std::string run_directory_;
  std::map<std::string, QLabel*> fields_;
  std::unique_ptr<HELP_BAR> help_bar_;
  QString pending_help_;
  QAction* learn_item_;
  QAction* resume_item_;
  QWidget* menu_;
  QElapsedTimer since_events_;
};

}  // namespace tarn
