/*
 * Runs a training session in its window and carries out the commands given meanwhile. run() hands
 * control to train_network, which reports through the TrainingWindow functions and asks
 * event_pending() when to let events in; the menu commands therefore run in the middle of
 * training, inside dispatch_next_event(). Commands that need an answer from the user or write
 * files call halt() first, and they work on the same setup_, storage_ and state_ as the training.
 * state_.phase tells whether the window is closing, state_.saved whether closing needs a question.
 * Closing releases the storage, after which no command may touch it.
 */
#include "shell/train_run.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSessionManager>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "core/connections.h"
#include "core/fast_training.h"
#include "core/file_numbers.h"
#include "core/message_box.h"
#include "core/network_writer.h"
#include "core/reports.h"
#include "core/safe_save.h"
#include "core/text_lines.h"
#include "kit/cells.h"
#include "kit/data_enter.h"
#include "kit/help_bar.h"
#include "kit/wait_pointer.h"
#include "shell/auto_save_window.h"
#include "shell/browse_listing.h"
#include "shell/file_window.h"
#include "shell/main_window.h"
#include "shell/plot_commands.h"
#include "shell/program.h"
#include "shell/save_choice.h"

namespace tarn {

namespace fs = std::filesystem;

// A training control the user changes while training: its prompt, its field,
// the range a new value must lie in and the text of the box that refuses one
// outside it.
struct RealControl {
  const char* prompt;
  // Must be one of DISPLAY_FIELDS; showText() passes over a name it does not know, so the new
  // value would not appear.
  const char* field;
  float low;
  // Tells whether low itself is allowed; high always is.
  bool low_included;
  float high;
  const char* refusal;
};

// The whole-number counterpart of RealControl, with both ends allowed. Both types stand outside
// the unnamed namespace because member functions of TRAIN_RUN take them.
struct IntegerControl {
  const char* prompt;
  const char* field;
  std::int32_t low;
  std::int32_t high;
  const char* refusal;
};

namespace {

// Window events are looked at this often while training runs; between
// looks the run does not pay for the event machinery.
constexpr qint64 EVENT_LOOK_MS = 15;

// The labels the window fills by name. The constructor looks each up once into fields_; a label
// missing here is never written by showText().
const char* const DISPLAY_FIELDS[] = {
    "TRAIN_ETA",          "TRAIN_ALPHA",        "TRAINRUN_NETNAME",
    "TRAINRUN_NETLAYERS", "TRAINRUN_INPNODES",  "TRAINRUN_OUTNODES",
    "TRAIN_HIDENODES",    "TRAIN_INPPATTERNS",  "TRAIN_CONNECTIONS",
    "TRAIN_ALGCOEF",      "TRAIN_TESTPATTERNS", "TEST_ERROR",
    "TRAIN_ETAMIN",       "TRAIN_ETAMAX",       "TRAIN_MAXITER",
    "TRAIN_LEARNSTART",   "TRAIN_SAVERATE",     "TRAIN_UPDATESCREEN",
    "TRAIN_ITERATION",    "TRAIN_ERROR",        "TRAIN_COMPLETEPERCENT",
    "TRAIN_TIMELEFT",     "TRAIN_BENCH",        "TRAIN_MEMLEFT",
    "TRAIN_MEMUSED",
};

QString real_text(float value) { return QString::asprintf("%f", static_cast<double>(value)); }
QString long_text(std::int64_t value) { return QString::asprintf("%ld", static_cast<long>(value)); }

// With low_included false, 0 is refused and 1 accepted. ETA, ALPHA and both ETA limits use the
// same range.
constexpr RealControl ETA_CONTROL{.prompt = "Enter New ETA:",
                                  .field = "TRAIN_ETA",
                                  .low = 0.0f,
                                  .low_included = false,
                                  .high = 1.0f,
                                  .refusal = "Value Out of Range.\r\nValid range is 0 to 1!"};
constexpr RealControl ALPHA_CONTROL{.prompt = "Enter New ALPHA:",
                                    .field = "TRAIN_ALPHA",
                                    .low = 0.0f,
                                    .low_included = false,
                                    .high = 1.0f,
                                    .refusal = "Value Out of Range.\r\nValid range is 0 to 1!"};
constexpr RealControl ETA_MIN_CONTROL{.prompt = "Enter New ETA Min Value:",
                                      .field = "TRAIN_ETAMIN",
                                      .low = 0.0f,
                                      .low_included = false,
                                      .high = 1.0f,
                                      .refusal = "Value Out of Range\r\nValid Range is 0 to 1!"};
constexpr RealControl ETA_MAX_CONTROL{.prompt = "Enter New ETA Max Value:",
                                      .field = "TRAIN_ETAMAX",
                                      .low = 0.0f,
                                      .low_included = false,
                                      .high = 1.0f,
                                      .refusal = "Value Out of Range\r\nValid Range is 0 to 1!"};
// Unlike the controls above, this one accepts 0.
constexpr RealControl FAST_PROP_CONTROL{.prompt = "Enter FAST-Prop Coefficient:",
                                        .field = "TRAIN_ALGCOEF",
                                        .low = 0.0f,
                                        .low_included = true,
                                        .high = MAX_FAST_PROP_COEFFICIENT,
                                        .refusal = "Value Out of Range\r\nValid Range is 0 to 5!"};
constexpr IntegerControl ITERATIONS_CONTROL{.prompt = "Enter Number of Iterations:",
                                            .field = "TRAIN_MAXITER",
                                            .low = 1,
                                            .high = INT32_MAX,
                                            .refusal = "Value Out of Range\r\nNumber of Iterations Not Set!"};
constexpr IntegerControl SAVE_RATE_CONTROL{.prompt = "Enter Auto-Save Rate:",
                                           .field = "TRAIN_SAVERATE",
                                           .low = 1,
                                           .high = INT32_MAX,
                                           .refusal = "Value Out of Range\r\nAuto-Save Not Set!"};
// The upper end is INT16_MAX because changeUpdateRate() stores the value in 16 bits.
constexpr IntegerControl UPDATE_RATE_CONTROL{.prompt = "Enter Screen Update Rate:",
                                             .field = "TRAIN_UPDATESCREEN",
                                             .low = 1,
                                             .high = INT16_MAX,
                                             .refusal = "Value Out of Range\r\nScreen Update Rate Not Set!"};

// Random weights on removed connections would take part in the forward pass
// (only the weight changes are masked), so they are zeroed again.
void zero_removed_weights(const NET_SETUP& setup, NET_STORAGE& storage) {
  // A fully connected network has no removed connections, so its masks need no look.
  if (setup.fully_connected != 0) return;
  // Starts at 1: a layer's weights lead in from the layer before it, and layer 0 has none before.
  for (std::size_t m = 1; m < storage.layers.size(); ++m) {
    LAYER_ARRAYS& layer = storage.layers[m];
    for (std::int32_t j = 0; j < layer.nodes; ++j)
      for (std::int32_t i = 0; i < layer.previous_nodes; ++i)
        if (layer.connection_mask.at(j, i) == 0.0f) layer.weights.at(j, i) = 0.0f;
  }
}

}  // namespace

// Reads the leading number and ignores what follows: "0.5x" gives 0.5, and "abc" gives 0, which
// the ETA range then refuses.
double entered_real(const QString& text) {
  const std::string typed = text.toStdString();
  const FileNumberScope decimal_point;         // as the field was written
  return std::strtod(typed.c_str(), nullptr);  // skips blanks; 0 without a number
}

// Clamped before narrowing, so a number beyond 32 bits stays at the limit and does not wrap round
// to a value that might pass the range check.
std::int32_t entered_integer(const QString& text) { return clamp_to_int32(leading_integer(text.toStdString())); }

// Makes a file name without folder: "nets/xor.net" with ".err" gives "xor.err", "a.b.net" gives
// "a.b.err" as only the last extension is replaced, and a name without one gets it appended.
std::string with_extension(const std::string& path, const std::string& ext) {
  fs::path name = fs::path(path).filename();
  name.replace_extension(ext);
  return name.string();
}

TRAIN_RUN::TRAIN_RUN(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns, TrainingClock& clock)
    : KitWindow(QStringLiteral("TRAIN_RUN")), setup_(setup), storage_(storage), patterns_(patterns), clock_(clock) {
  std::error_code error;
  // The folder is fixed once, at the start, so chooseFile() has a place to return to even when the
  // network has no folder of its own. The error_code form of current_path() reports failure
  // without throwing.
  run_directory_ = setup_.network_dir.empty() ? fs::current_path(error).string() : setup_.network_dir;
  // Must come before writeFields(), which shows state_.connection_count.
  init_train_run_state(state_, setup_, patterns_, clock_);

  // Must be filled before writeFields(), since showText() skips names not in the map.
  for (const char* name : DISPLAY_FIELDS) fields_[name] = child<QLabel>(QString::fromLatin1(name));
  learn_item_ = child<QAction>(QStringLiteral("PD_TRAIN_LEARN"));
  resume_item_ = child<QAction>(QStringLiteral("PD_TRAIN_RESUME"));
  menu_ = child<QWidget>(QStringLiteral("TRAIN_MENU"));

  CenterWindow(widget());
  writeFields();
  // Without test patterns there is no test error to plot, alone or beside the training error.
  if (patterns_.test_count == 0) {
    child<QAction>(QStringLiteral("PD_TRAIN_TESTERROR"))->setEnabled(false);
    child<QAction>(QStringLiteral("PD_TRAIN_BOTHERROR"))->setEnabled(false);
  }

  // Maps command numbers to members without parameters, so one loop can register all of them with
  // the same closing check.
  const std::pair<int, void (TRAIN_RUN::*)()> commands[] = {
      {TRAIN_SAVE_NETWORK, &TRAIN_RUN::saveNetwork},
      {TRAIN_SAVE_OUTPUTS, &TRAIN_RUN::saveOutputs},
      {TRAIN_SAVE_HISTORY, &TRAIN_RUN::saveHistory},
      {TRAIN_AUTO_SAVE, &TRAIN_RUN::selectAutoSaved},
      {TRAIN_CLOSE, &TRAIN_RUN::close},
      {TRAIN_EXIT, &TRAIN_RUN::exitProgram},
      {TRAIN_LEARN_CONTROL, &TRAIN_RUN::toggleLearnControl},
      {TRAIN_SET_ETA, &TRAIN_RUN::changeEta},
      {TRAIN_SET_ALPHA, &TRAIN_RUN::changeAlpha},
      {TRAIN_SET_ETA_MIN, &TRAIN_RUN::changeEtaMin},
      {TRAIN_SET_ETA_MAX, &TRAIN_RUN::changeEtaMax},
      {TRAIN_SET_FAST_PROP, &TRAIN_RUN::changeFastProp},
      {TRAIN_RANDOMIZE, &TRAIN_RUN::randomize},
      {TRAIN_SET_ITERATIONS, &TRAIN_RUN::changeIterations},
      {TRAIN_SET_SAVE_RATE, &TRAIN_RUN::changeSaveRate},
      {TRAIN_SET_UPDATE_RATE, &TRAIN_RUN::changeUpdateRate},
      {TRAIN_PLOT_TRAINING_ERROR, &TRAIN_RUN::plotTrainingError},
      {TRAIN_PLOT_TEST_ERROR, &TRAIN_RUN::plotTestError},
      {TRAIN_PLOT_BOTH_ERRORS, &TRAIN_RUN::plotBothErrors},
      {TRAIN_PLOT_ETA, &TRAIN_RUN::plotEta},
      {TRAIN_PLOT_SCATTER, &TRAIN_RUN::plotScatter},
      {TRAIN_PLOT_OUTPUTS, &TRAIN_RUN::plotOutputs},
      {TRAIN_PLOT_ERRORS, &TRAIN_RUN::plotErrors},
      {TRAIN_PLOT_INPUTS, &TRAIN_RUN::plotInputs},
      {TRAIN_BROWSE_OUTPUTS, &TRAIN_RUN::browseOutputs},
      {TRAIN_BROWSE_ERRORS, &TRAIN_RUN::browseErrors},
      {TRAIN_BROWSE_WEIGHTS, &TRAIN_RUN::browseWeights},
      {TRAIN_RESUME, &TRAIN_RUN::resume},
  };
  // member is captured with an initializer because C++17 does not let a lambda capture a
  // structured binding by name; the handler keeps its own copy of the pointer after the loop.
  for (const auto& [command, member] : commands) {
    // Once the window is closing the storage is gone: a command still queued
    // behind the close does nothing.
    on(command, [this, member = member](const QString&) {
      if (!window_closing(state_.phase)) (this->*member)();
    });
  }
  setCloseCommand(TRAIN_CLOSE);
  connect(qApp, &QGuiApplication::commitDataRequest, this, &TRAIN_RUN::sessionCommit);
  since_events_.start();
}

// The bar was built on widget(), so it goes first, while the window and the other members still
// exist.
TRAIN_RUN::~TRAIN_RUN() { help_bar_.reset(); }

void TRAIN_RUN::run() { train_network(*this, setup_, storage_, patterns_, clock_); }

void TRAIN_RUN::writeFields() {
  setTitle(QString::fromLatin1(TRAIN_RUN_TITLE) + QString::fromStdString(setup_.network_path));
  showText("TRAIN_ETA", real_text(setup_.eta));
  showText("TRAIN_ALPHA", real_text(setup_.alpha));
  showText("TRAINRUN_NETNAME", QString::fromStdString(setup_.network_name));
  showText("TRAINRUN_NETLAYERS", QString::number(setup_.layer_count));
  showText("TRAINRUN_INPNODES", QString::number(setup_.input_nodes()));
  showText("TRAINRUN_OUTNODES", QString::number(setup_.output_nodes()));
  showText("TRAIN_HIDENODES", QString::number(setup_.hidden_nodes()));
  showText("TRAIN_INPPATTERNS", QString::number(patterns_.training_count));
  showText("TRAIN_CONNECTIONS", long_text(state_.connection_count));
  showText("TRAIN_ALGCOEF", real_text(setup_.fast_prop_coefficient));
  showText("TRAIN_TESTPATTERNS", QString::number(patterns_.test_count));
  showText("TEST_ERROR", real_text(setup_.test_error));
  showText("TRAIN_ETAMIN", real_text(setup_.eta_min));
  showText("TRAIN_ETAMAX", real_text(setup_.eta_max));
  showText("TRAIN_MAXITER", long_text(setup_.iteration_limit));
  showText("TRAIN_LEARNSTART", long_text(setup_.learn_start));
  showText("TRAIN_SAVERATE", long_text(setup_.save_rate));
  showText("TRAIN_UPDATESCREEN", QString::number(setup_.report_rate));
  showText("TRAIN_ITERATION", long_text(1));
  showText("TRAIN_MEMLEFT", long_text(free_memory_bytes()));
  showText("TRAIN_MEMUSED", long_text(storage_.memory_used));
  // The benchmark line names the threads the training pass runs on.
  const int threads = automatic_thread_count(storage_, patterns_.training_count);
  // findChild() gives null when the window has no such label, and the text is then not set. With 4
  // threads it reads "Benchmark (CUPS, 4 threads):".
  if (auto* label = widget()->findChild<QLabel*>(QStringLiteral("L_TRAIN_BENCH")))
    label->setText(threads == 1 ? QStringLiteral("Benchmark (CUPS, 1 thread):")
                                : QStringLiteral("Benchmark (CUPS, %1 threads):").arg(threads));
}

void TRAIN_RUN::showText(const char* object_name, const QString& text) {
  auto field = fields_.find(object_name);
  if (field != fields_.end()) field->second->setText(text);
}

// ---- TrainingWindow

void TRAIN_RUN::show_field(const char* object_name, const std::string& text) {
  showText(object_name, QString::fromStdString(text));
}

// Remembers the text so that show_window() can start the bar with it; before that there is no bar
// to write to.
void TRAIN_RUN::set_help_text(const std::string& text) {
  pending_help_ = QString::fromStdString(text);
  if (help_bar_) help_bar_->setText(pending_help_);
}

QString TRAIN_RUN::helpText() const { return help_bar_ ? help_bar_->text() : pending_help_; }

// If asked every 2 ms, it says no at 14 ms and yes at 16, the eighth time.
bool TRAIN_RUN::event_pending() { return since_events_.elapsed() >= EVENT_LOOK_MS; }

void TRAIN_RUN::dispatch_next_event() {
  // While training proceeds only what is queued is handled; halted or
  // completed, the run waits for the next event.
  const RunPhase phase = state_.phase;
  // A waiting call during training would stop the passes until the user did something; a polling
  // call while halted would keep a processor busy for nothing.
  if (phase != RunPhase::HALTED && !training_complete(phase))
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  else
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Restarted after the events, so time spent in a command does not count towards the next look.
  since_events_.restart();
}

void TRAIN_RUN::set_wait_pointer(bool on) {
  if (on)
    show_wait_pointer();
  else
    show_normal_pointer();
}

// Complete training can be neither resumed nor switched between learning and not learning, so both
// items go grey; the items that save, list and plot are left as they are.
void TRAIN_RUN::training_completed() {
  learn_item_->setEnabled(false);
  resume_item_->setEnabled(false);
  menu_->update();
}

void TRAIN_RUN::show_window() {
  help_bar_ = std::make_unique<HELP_BAR>(widget(), pending_help_);
  widget()->show();
  widget()->raise();
  widget()->activateWindow();
}

void TRAIN_RUN::remove_window() {
  widget()->hide();
  help_bar_.reset();
}

// ---- helpers of the commands

void TRAIN_RUN::halt() { halt_training(*this); }

QString TRAIN_RUN::chooseFile(const QString& title, const QString& default_name) {
  FileChoice choice;
  {
    FILE_WINDOW files(FILE_NAME_ONLY, title, default_name);
    choice = files.run();
  }
  // The listing file is named without a folder and lands in the current directory, so the run goes
  // back to its own folder whatever folder the user browsed to.
  ReturnToDirectory(run_directory_);
  return QString::fromStdString(choice.path);
}

std::optional<QString> TRAIN_RUN::prompt(const char* text) {
  QString entered;
  {
    DATA_ENTER enter(QString::fromLatin1(text));
    entered = enter.run();
  }
  widget()->activateWindow();
  if (entered.isEmpty()) return std::nullopt;  // an empty entry cancels
  return entered;
}

// Asks for one value and returns it only when it lies in the control's range; nullopt means
// cancelled or refused, and the caller then leaves the setup as it was. Nothing is written to
// setup_ here.
std::optional<float> TRAIN_RUN::enterReal(const RealControl& control) {
  halt();
  const std::optional<QString> entered = prompt(control.prompt);
  if (!entered) return std::nullopt;
  // Rounded to float before the test, so the value tested is the one stored: 1.00000001 becomes 1
  // and passes.
  const float x = static_cast<float>(entered_real(*entered));
  // Written as an "inside the range" test, so that a NaN is refused too.
  const bool above_low = control.low_included ? x >= control.low : x > control.low;
  if (!(above_low && x <= control.high)) {
    error_box("%s", control.refusal);
    return std::nullopt;
  }
  showText(control.field, *entered);
  return x;
}

// Works as enterReal() does, with both ends of the range allowed and no rounding.
std::optional<std::int32_t> TRAIN_RUN::enterInteger(const IntegerControl& control) {
  halt();
  const std::optional<QString> entered = prompt(control.prompt);
  if (!entered) return std::nullopt;
  const std::int32_t n = entered_integer(*entered);
  if (n < control.low || n > control.high) {
    error_box("%s", control.refusal);
    return std::nullopt;
  }
  showText(control.field, *entered);
  return n;
}

// Halts before the first selection, so the weights do not change between the choice of a name and
// the write.
void TRAIN_RUN::saveUntilWritten(const QString& title, const QString& suggested, const char* refusal,
                                 const SaveWrite& write) {
  halt();
  save_until_written([&] { return chooseFile(title, suggested).toStdString(); }, refusal, write);
}

// True means the window may close. A saved network closes without a question; otherwise only Yes
// lets it, and any other result of the box keeps the window open.
bool TRAIN_RUN::confirmClose() {
  if (state_.saved) return true;
  return MESSAGE_BOX("Network Not Saved!", BoxIcon::QUESTION, BUTTON_YES | BUTTON_NO, "Exit Without Saving?").run() ==
         RESULT_YES;
}

// The three listings differ only in their writer, which takes setup, storage, patterns, file name
// and error text and returns the record length for the viewer. They share BROWSE_TEMP_FILE, so one
// listing takes the place of the last.
template <class Writer>
void TRAIN_RUN::browse(Writer writer, const char* title) {
  halt();
  show_wait_pointer();
  std::string error;
  const int record_length = writer(setup_, storage_, patterns_, BROWSE_TEMP_FILE, &error);
  BrowseReport(record_length, error, QString::fromLatin1(title), widget());
}

bool TRAIN_RUN::shutdownQuery() {
  MESSAGE_BOX("Tarn Session Active!", BoxIcon::EXCLAMATION, BUTTON_OK, "Terminate Tarn prior to exiting Windows!")
      .run();
  return false;
}

void TRAIN_RUN::sessionCommit(QSessionManager& manager) {
  // A box may be shown only when the session manager grants interaction, and release() gives that
  // right back. cancel() comes in either case, asking that the session not end while the run is
  // active.
  if (manager.allowsInteraction()) {
    shutdownQuery();
    manager.release();
  }
  manager.cancel();
}

// ---- the commands

void TRAIN_RUN::saveNetwork() {
  saveUntilWritten(QStringLiteral("Save Network File"), QString::fromStdString(file_name_of(setup_.network_path)),
                   "Invalid Network File Name!", [this](const std::string& path, std::string& failure) {
                     // Compared before the write, because saving may put another file at path.
                     const bool in_place = same_file(path, setup_.network_path);
                     std::string why;
                     if (!save_network_file(setup_, storage_, path, &why)) {
                       // A name that could be written but a write that failed (a
                       // full disk): the system's reason, not a word about the name.
                       failure = "Cannot Save Network File!\r\n" + why;
                       // failure is never empty here, so the refusal given above appears only when
                       // the name itself cannot be written.
                       return false;
                     }
                     // The saved file becomes the current network file, its data
                     // file names as the save wrote them.
                     if (!in_place) adopt_network_file(setup_, path);
                     state_.saved = true;
                     setTitle(QString::fromLatin1(TRAIN_RUN_TITLE) + QString::fromStdString(setup_.network_path));
                     return true;
                   });
}

void TRAIN_RUN::saveOutputs() {
  constexpr const char* refusal = "Invalid Output/Target File Name!";
  saveUntilWritten(QStringLiteral("Save Target/Output File"), QString::fromStdString(file_name_of(setup_.output_path)),
                   refusal, [this](const std::string& path, std::string& failure) {
                     std::string why;
                     if (save_outputs_file(setup_, storage_, patterns_, path, &why)) return true;
                     failure = refusal_with_reason(refusal, why);
                     return false;
                   });
}

void TRAIN_RUN::saveHistory() {
  constexpr const char* refusal = "Invalid Error History File Name!";
  saveUntilWritten(QStringLiteral("Save Error History File"),
                   QString::fromStdString(with_extension(setup_.network_path, ".err")), refusal,
                   [this](const std::string& path, std::string& failure) {
                     std::string why;
                     if (save_atomically(
                             path, [this](std::FILE* file) { return export_error_history(setup_, file); }, &why))
                       return true;
                     failure = refusal_with_reason(refusal, why);
                     return false;
                   });
}

void TRAIN_RUN::selectAutoSaved() {
  // Before the first auto-save there is nothing to choose from, so this returns without halting
  // the training.
  if (!state_.autosaved) {
    MESSAGE_BOX("Auto-Save", BoxIcon::ASTERISK, BUTTON_OK, "Nothing saved with Auto-Save yet!").run();
    return;
  }
  halt();
  const std::string path =
      chooseFile(QStringLiteral("Select Auto-Save File Name"), QStringLiteral("*.net")).toStdString();
  if (path.empty()) return;
  std::int32_t iteration = 0;
  {
    // The run's own auto-save file, whatever lies at its name now.
    const std::shared_ptr<AutoSaveHold>& hold = state_.auto_save_hold;
    // The hold may be null or no longer held; then the file is found by its usual name.
    AUTO_SAVE window(path, hold && hold->held() ? hold->reading_path() : std::string(AUTOSAVE_FILE_NAME));
    iteration = window.run();
  }
  widget()->activateWindow();
  if (iteration == 0) {
    MESSAGE_BOX("Auto-Save", BoxIcon::ASTERISK, BUTTON_OK, "No Network Saved!").run();
    return;
  }
  // A network written over the current network file: the open handle must
  // read the new file, not the replaced one.
  if (same_file(path, setup_.network_path)) adopt_network_file(setup_, setup_.network_path);
  state_.saved = true;
}

// Halts before asking, so the training does not go on behind the question. Answering No leaves the
// run as halt() put it, to be taken up again with the resume command.
void TRAIN_RUN::close() {
  halt();
  if (!confirmClose()) return;
  close_training_run(*this, setup_, storage_);
}

// Asks for the program's exit only after the close is confirmed and done; on No neither happens.
void TRAIN_RUN::exitProgram() {
  halt();
  if (!confirmClose()) return;
  close_training_run(*this, setup_, storage_);
  request_program_exit();
}

// Switches learning off by moving its start past the last iteration, and on by moving it back to
// 1. With 50 iterations done, a start of 1 and a limit of 1000, the start becomes 1001; the next
// call finds 50 below 1001 and sets 1. A limit of INT32_MAX is used as it is, since adding 1 would
// overflow. Training is not halted for this.
void TRAIN_RUN::toggleLearnControl() {
  if (setup_.iterations_done >= setup_.learn_start)
    setup_.learn_start = setup_.iteration_limit < INT32_MAX ? setup_.iteration_limit + 1 : INT32_MAX;
  else
    setup_.learn_start = 1;
  showText("TRAIN_LEARNSTART", long_text(setup_.learn_start));
}

void TRAIN_RUN::changeEta() {
  if (const std::optional<float> x = enterReal(ETA_CONTROL)) setup_.eta = *x;
}

void TRAIN_RUN::changeAlpha() {
  if (const std::optional<float> x = enterReal(ALPHA_CONTROL)) setup_.alpha = *x;
}

void TRAIN_RUN::changeEtaMin() {
  if (const std::optional<float> x = enterReal(ETA_MIN_CONTROL)) setup_.eta_min = *x;
}

void TRAIN_RUN::changeEtaMax() {
  if (const std::optional<float> x = enterReal(ETA_MAX_CONTROL)) setup_.eta_max = *x;
}

void TRAIN_RUN::changeFastProp() {
  if (const std::optional<float> x = enterReal(FAST_PROP_CONTROL)) setup_.fast_prop_coefficient = *x;
}

void TRAIN_RUN::randomize() {
  halt();
  if (MESSAGE_BOX("Randomize Weights!", BoxIcon::EXCLAMATION, BUTTON_OK | BUTTON_CANCEL,
                  "WARNING - Network will reset,\r\nall training will be lost!")
          .run() != RESULT_OK)
    return;
  // Zeroing must come second, since it clears what the first call put on removed connections.
  init_random_weights(setup_, storage_);
  zero_removed_weights(setup_, storage_);
}

void TRAIN_RUN::changeIterations() {
  if (const std::optional<std::int32_t> n = enterInteger(ITERATIONS_CONTROL)) setup_.iteration_limit = *n;
}

void TRAIN_RUN::changeSaveRate() {
  if (const std::optional<std::int32_t> n = enterInteger(SAVE_RATE_CONTROL)) setup_.save_rate = *n;
}

void TRAIN_RUN::changeUpdateRate() {
  // UPDATE_RATE_CONTROL admits 1 to 32767, so the cast loses nothing; 32768 has been refused
  // before.
  if (const std::optional<std::int32_t> n = enterInteger(UPDATE_RATE_CONTROL))
    setup_.report_rate = static_cast<std::int16_t>(*n);
}

// Every plot command goes to the plot windows with its own checks and
// questions; accepted commands halt training first.
void TRAIN_RUN::plot(int command) {
  runTrainingPlotCommand(command, setup_, storage_, patterns_, widget(), [this] { halt(); });
}

// One small member for each plot command, because the command table holds members without
// parameters.
void TRAIN_RUN::plotTrainingError() { plot(TRAIN_PLOT_TRAINING_ERROR); }

void TRAIN_RUN::plotTestError() { plot(TRAIN_PLOT_TEST_ERROR); }

void TRAIN_RUN::plotBothErrors() { plot(TRAIN_PLOT_BOTH_ERRORS); }

void TRAIN_RUN::plotEta() { plot(TRAIN_PLOT_ETA); }

void TRAIN_RUN::plotScatter() { plot(TRAIN_PLOT_SCATTER); }

void TRAIN_RUN::plotOutputs() { plot(TRAIN_PLOT_OUTPUTS); }

void TRAIN_RUN::plotErrors() { plot(TRAIN_PLOT_ERRORS); }

void TRAIN_RUN::plotInputs() { plot(TRAIN_PLOT_INPUTS); }

void TRAIN_RUN::browseOutputs() { browse(write_prediction_listing, "BROWSE - Targets/Net Outputs"); }

void TRAIN_RUN::browseErrors() { browse(write_error_statistics, "BROWSE - Target/Net Output Error Information"); }

void TRAIN_RUN::browseWeights() { browse(write_weight_listing, "BROWSE - Weights and Weight Deltas"); }

// The halting commands above return without taking the training up again; that is left to this
// command.
void TRAIN_RUN::resume() { resume_training(*this, setup_); }

}  // namespace tarn
