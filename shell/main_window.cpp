/*
 * Carries out the hub window's menu commands around one borrowed NET_SETUP, whose network_file
 * tells whether a network is open. Training and recall each take two commands: the first reads the
 * header, asks for the settings and loads storage_ and patterns_, then posts the second, which
 * hides the window, hands the screen to the run window and frees the storage. Export loads into a
 * storage of its own, so storage_ is not touched. The loop in run() ends when an exit command has
 * been confirmed.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <filesystem>
#include <system_error>

#include "cli/onnx_export.h"
#include "core/c_export.h"
#include "core/load_sequence.h"
#include "core/message_box.h"
#include "core/network_file.h"
#include "kit/command.h"
#include "kit/help_bar.h"
#include "kit/help_texts.h"
#include "kit/help_window.h"
#include "kit/wait_pointer.h"
#include "shell/about_window.h"
#include "shell/exit_confirm.h"
#include "shell/file_window.h"
#include "shell/program.h"
#include "shell/run_windows.h"
#include "shell/train_setup.h"

namespace tarn {

namespace {

const QString PLAIN_TITLE = QStringLiteral("TARN");
// Set while run() is in its loop and null otherwise. Being a QPointer, it also turns null by
// itself if the widget is destroyed.
QPointer<QWidget> running_main_window;

// An unreadable directory gives an empty string through the error_code overload, not an exception;
// openNetwork takes an empty previous folder as nothing to tidy.
std::string current_directory() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

}  // namespace

// Sends a command instead of ending the loop directly, so the confirmation in exitFromRun still
// comes first.
void request_program_exit() { post_command(running_main_window.data(), MAIN_EXIT_FROM_RUN); }

MAIN_WINDOW::MAIN_WINDOW(NET_SETUP& setup, RunWindows& run_windows, std::int64_t start_free_memory)
    : KitWindow(QStringLiteral("MAIN_WINDOW")),
      setup_(setup),
      run_windows_(run_windows),
      start_free_memory_(start_free_memory) {
  child<QMenuBar>(QStringLiteral("MENU_BAR"));
  train_item_ = child<QAction>(QStringLiteral("MENUBAR_TRAIN_MODE"));
  recall_item_ = child<QAction>(QStringLiteral("MENUBAR_RECALL_MODE"));
  export_item_ = child<QAction>(QStringLiteral("MENUBAR_EXPORT"));
  // A file may already be open when the window is built, and its path then goes into the title.
  // Without one, train, recall and export are switched off until openNetwork has accepted a file.
  if (setup_.network_file) {
    network_path_ = setup_.network_path;
    showNetworkTitle(network_path_);
  } else {
    setModeItemsEnabled(false);
  }

  on(MAIN_OPEN, &MAIN_WINDOW::openNetwork);
  on(MAIN_EXPORT, &MAIN_WINDOW::exportNetwork);
  on(MAIN_EXIT, &MAIN_WINDOW::exitFromMenu);
  on(MAIN_EXIT_FROM_RUN, &MAIN_WINDOW::exitFromRun);
  on(MAIN_TRAIN, &MAIN_WINDOW::train);
  on(MAIN_RECALL, &MAIN_WINDOW::recall);
  on(MAIN_TRAINING_RUN, &MAIN_WINDOW::trainingRun);
  on(MAIN_RECALL_RUN, &MAIN_WINDOW::recallRun);
  on(MAIN_HELP_GENERAL, &MAIN_WINDOW::showGeneralHelp);
  on(MAIN_HELP_USAGE, &MAIN_WINDOW::showUsageHelp);
  on(MAIN_ABOUT, &MAIN_WINDOW::showAbout);
  setCloseCommand(MAIN_EXIT);
  wireMenuHints();
}

// handOver normally frees the storage. This covers a load whose run command was posted but not
// handled before the loop ended. setup_ is borrowed and must still be alive here.
MAIN_WINDOW::~MAIN_WINDOW() {
  if (storage_.allocated) free_storage(setup_, storage_);
}

void MAIN_WINDOW::run() {
  HELP_BAR bar(widget(), product_banner());
  help_bar_ = &bar;
  reset_main_menu_help();
  running_main_window = widget();
  runLoop();
  running_main_window = nullptr;
  widget()->hide();
  // The bar is a local of this function, so the pointer is cleared before it goes out of scope;
  // showHelp drops its text while the pointer is null.
  help_bar_ = nullptr;
}

// The menu's hints: the hint of the menu that is open (table B), the banner
// when none is.
void MAIN_WINDOW::wireMenuHints() {
  for (QMenu* menu : widget()->findChildren<QMenu*>()) {
    // Read once and captured by value, so the handlers do not look the field up again; field 0
    // stands for no open menu.
    const int field = field_of(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, field] { MainMenuHelp(widget(), field); });
    connect(menu, &QMenu::hovered, this, [this, field](QAction*) { MainMenuHelp(widget(), field); });
    connect(menu, &QMenu::aboutToHide, this, [this] { MainMenuHelp(widget(), 0); });
  }
  auto* bar = child<QMenuBar>(QStringLiteral("MENU_BAR"));
  connect(bar, &QMenuBar::hovered, this,
          [this](QAction* item) { MainMenuHelp(widget(), item && item->menu() ? field_of(item->menu()) : 0); });
}

void MAIN_WINDOW::afterCommand(int) { MainMenuHelp(widget(), 0); }

void MAIN_WINDOW::setModeItemsEnabled(bool enabled) {
  train_item_->setEnabled(enabled);
  recall_item_->setEnabled(enabled);
  export_item_->setEnabled(enabled);
}

void MAIN_WINDOW::showNetworkTitle(const std::string& path) {
  setTitle(QStringLiteral("TARN - ") + QString::fromStdString(path));
}

void MAIN_WINDOW::showHelp(const QString& text) {
  if (help_bar_) help_bar_->setText(text);
}

void MAIN_WINDOW::bannerBack() { showHelp(product_banner()); }

// Leaves the menu items and setup_.network_path as they are, so the commands that need a file test
// network_file themselves. With no file open it just resets the shown path and title.
void MAIN_WINDOW::forgetNetworkFile() {
  if (setup_.network_file) std::fclose(setup_.network_file);
  setup_.network_file = nullptr;
  network_path_.clear();
  setTitle(PLAIN_TITLE);
}

void MAIN_WINDOW::openNetwork() {
  // Copied before the choice because network_dir is overwritten further down, and the old folder
  // is tidied only if the new one differs.
  const std::string previous_dir = setup_.network_dir;
  // The open file is closed before the user chooses, so cancelling the file window leaves no
  // network open.
  if (setup_.network_file) {
    forgetNetworkFile();
    setup_.connections_edited = 0;  // edited connections belong to the closed file
    setModeItemsEnabled(false);
  }
  FileChoice choice;
  {
    FILE_WINDOW files(FILE_OPEN_UPDATE, QStringLiteral("Open New or Existing Network File"), QStringLiteral("*.net"));
    choice = files.run();
  }
  if (!choice.file) {
    setTitle(PLAIN_TITLE);
    setModeItemsEnabled(false);
    return;
  }
  network_path_ = choice.path;
  showNetworkTitle(network_path_);
  setup_.network_file = choice.file;
  setup_.network_path = choice.path;
  setup_.network_dir = current_directory();  // the file window changed into the file's directory
  // The temporary files of the folder left behind are of no use any more.
  if (!previous_dir.empty() && previous_dir != setup_.network_dir) remove_run_temporaries(previous_dir);

  // A refused header closes the new file again and returns before the mode items are enabled;
  // setup_ keeps the refused file's path and directory.
  if (std::optional<std::string> message = read_network_header(setup_)) {
    MESSAGE_BOX(INVALID_FILE_TITLE, BoxIcon::EXCLAMATION, BUTTON_OK, "%s", message->c_str()).run();
    forgetNetworkFile();
    return;
  }
  setModeItemsEnabled(true);
}

// The open, trained network for use outside TARN, in the form the file
// name's extension names: ".c" (C source, its header beside it) or ".onnx".
void MAIN_WINDOW::exportNetwork() {
  if (!setup_.network_file) {
    error_box("Please Open A Trained\r\nNetwork File First!");
    return;
  }
  FileChoice choice;
  {
    // The proposed name is the network's own with the extension replaced: "/nets/xor.net" gives
    // "xor.c".
    const std::string stem = std::filesystem::path(setup_.network_path).stem().string();
    FILE_WINDOW files(FILE_NAME_ONLY, QStringLiteral("Export Network"), QString::fromStdString(stem + ".c"));
    choice = files.run();
  }
  // The file window can change the working directory. Going back comes before the test for an
  // empty path, so a cancelled choice is covered too.
  ReturnToDirectory(setup_.network_dir);
  if (choice.path.empty()) return;
  const std::string extension = std::filesystem::path(choice.path).extension().string();
  // extension() keeps the dot and the comparison is case-sensitive, so "xor.ONNX" is refused, as
  // is a name without an extension.
  if (extension != ".c" && extension != ".onnx") {
    error_box("Export File Name Must End in .c or .onnx!");
    return;
  }
  NET_STORAGE storage;
  std::optional<LoadFailure> failure;
  {
    WaitPointer wait;
    failure = load_trained_network(setup_, storage);
  }
  if (failure) {
    show_load_failure(*failure);
    // A failure under the invalid-file title closes the network file; after any other failure it
    // stays open and the user can try again.
    if (failure->title == INVALID_FILE_TITLE) forgetNetworkFile();
    return;
  }
  std::string why;
  const bool written = extension == ".c" ? write_c_export(setup_, storage, choice.path, DEFAULT_C_NAME, &why)
                                         : tarn_cli::write_onnx_model(setup_, storage, choice.path, why);
  // Freed before the result is looked at, so a failed write gives the storage back as well.
  free_storage(setup_, storage);
  if (!written) {
    error_box("Network Not Exported!\r\n%s", why.c_str());
    return;
  }
  showHelp(QStringLiteral("Network exported to ") + QString::fromStdString(choice.path));
}

void MAIN_WINDOW::exitFromMenu() {
  if (ExitConfirm()) setDone();
}

// Arrives while a run window may be up. The setDone() here is what handOver finds through done(),
// and it then leaves the main window hidden.
void MAIN_WINDOW::exitFromRun() {
  if (ExitConfirm()) setDone();
}

// Reads the header for a run; a file the reader refuses is closed.
bool MAIN_WINDOW::readHeaderForRun(std::int16_t run_mode) {
  std::optional<LoadFailure> failure = read_run_header(setup_, run_mode);
  if (!failure) return true;
  show_load_failure(*failure);
  if (failure->title == INVALID_FILE_TITLE) forgetNetworkFile();
  return false;
}

void MAIN_WINDOW::train() {
  if (!setup_.network_file) {
    error_box("Please Open a New or Existing\r\nNetwork File First!");
    return;
  }
  if (!readHeaderForRun(RUN_TRAINING)) return;
  if (!run_windows_.trainingSetup(setup_)) return;

  std::optional<LoadFailure> failure;
  {
    // The pointer's scope ends with the load, so the wait state is over before a failure is shown.
    WaitPointer wait;
    failure = load_training_run(setup_, storage_, patterns_,
                                [this](const char* text) { showHelp(QString::fromLatin1(text)); });
  }
  if (failure) show_load_failure(*failure);
  bannerBack();
  // Sent as a second command and only after a successful load, so the run handler can count on
  // filled storage and patterns.
  if (!failure) post_command(widget(), MAIN_TRAINING_RUN);
}

void MAIN_WINDOW::recall() {
  if (!setup_.network_file) {
    error_box("Please Open A Trained\r\nNetwork File First!");
    return;
  }
  if (!readHeaderForRun(RUN_RECALL)) return;
  // The setup window and the load below are given the same pattern set, unlike in training, where
  // only the load receives it.
  if (!run_windows_.recallSetup(setup_, patterns_)) return;

  std::optional<LoadFailure> failure;
  {
    WaitPointer wait;
    failure =
        load_recall_run(setup_, storage_, patterns_, [this](const char* text) { showHelp(QString::fromLatin1(text)); });
  }
  if (failure) show_load_failure(*failure);
  bannerBack();
  if (!failure) post_command(widget(), MAIN_RECALL_RUN);
}

// The main window leaves the screen while a run window is up and comes
// back afterwards with its title refreshed, unless the user has confirmed
// leaving the program from the run window.
template <class Run>
void MAIN_WINDOW::handOver(Run run) {
  // run() must not return before the run window has finished with storage_, which is freed
  // straight afterwards.
  widget()->hide();
  run();
  // Comes before the done() test, so the storage is also released when the user leaves the program
  // from the run window.
  if (storage_.allocated) free_storage(setup_, storage_);
  if (done()) return;
  // Taken from setup_ and not from network_path_, so a path changed there during the run appears
  // in the title.
  showNetworkTitle(setup_.network_path);
  widget()->show();
  widget()->activateWindow();
}

void MAIN_WINDOW::trainingRun() {
  handOver([this] { run_windows_.trainingRun(setup_, storage_, patterns_); });
}

void MAIN_WINDOW::recallRun() {
  handOver([this] { run_windows_.recallRun(setup_, storage_, patterns_); });
}

void MAIN_WINDOW::showHelpTopicOf(const char* item_name) {
  ShowHelpTopic(help_topic_of(child<QAction>(QString::fromLatin1(item_name))));
}

void MAIN_WINDOW::showGeneralHelp() { showHelpTopicOf("MENUBAR_HELP_GENERAL"); }

void MAIN_WINDOW::showUsageHelp() { showHelpTopicOf("MENUBAR_HELP_USAGE"); }

void MAIN_WINDOW::showAbout() {
  // Passes on the free memory measured at program start, not a new reading.
  ABOUT_WINDOW about(start_free_memory_);
  about.run();
}

}  // namespace tarn
