/*
 * Carries out one recall pass in its own window and serves the commands on its results. run()
 * gives control to recall_network, which calls back through the RecallWindow functions to show the
 * window, set the status and let events in; the menu commands run inside that event handling. The
 * storage must stay allocated as long as the outputs can be saved, listed or plotted, so it is
 * released only by the two commands that end the window, just before setDone() makes closing()
 * true.
 */
#include "shell/recall_run.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <filesystem>

#include "core/message_box.h"
#include "core/reports.h"
#include "kit/cells.h"
#include "kit/command.h"
#include "kit/help_bar.h"
#include "kit/help_texts.h"
#include "kit/wait_pointer.h"
#include "shell/browse_listing.h"
#include "shell/file_window.h"
#include "shell/main_window.h"
#include "shell/plot_commands.h"
#include "shell/program.h"
#include "shell/recall_setup.h"
#include "shell/recall_windows.h"
#include "shell/save_choice.h"

namespace tarn {

namespace {

const char* const REQUIRES_TARGETS = "Option Requires Targets!";

QString number_text(long long value) { return QString::number(value); }

}  // namespace

RECALL_RUN::RECALL_RUN(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns)
    : KitWindow(QStringLiteral("RECALL_RUN")), setup_(setup), storage_(storage), patterns_(patterns) {
  CenterWindow(widget());
  fill();
  // Scatter plots and the error listing compare outputs with targets, so without targets their
  // items are greyed; needsTargets() still guards the listing when its command arrives another
  // way.
  if (patterns_.targets_present == 0) {
    child<QAction>(QStringLiteral("PD_RECALL_PLOTSCATTER"))->setEnabled(false);
    child<QAction>(QStringLiteral("PD_RECALL_BROWSEERROR"))->setEnabled(false);
  }
  wireMenuHints();

  on(RECALL_SAVE_OUTPUTS, &RECALL_RUN::saveOutputs);
  on(RECALL_MAIN_WINDOW, &RECALL_RUN::backToMainWindow);
  on(RECALL_LEAVE_PROGRAM, &RECALL_RUN::leaveProgram);
  on(RECALL_BROWSE_OUTPUTS, &RECALL_RUN::browseOutputs);
  on(RECALL_BROWSE_ERRORS, &RECALL_RUN::browseErrors);
  // The three plot commands share one handler, which captures the number by value because the loop
  // variable is gone when a command arrives.
  for (int command : {RECALL_PLOT_SCATTER, RECALL_PLOT_OUTPUTS, RECALL_PLOT_INPUTS})
    on(command, [this, command](const QString&) { plot(command); });
  // Closing the window by its frame counts as going back to the main window, so that way out frees
  // the storage too.
  setCloseCommand(RECALL_MAIN_WINDOW);
}

// Defined here because the header only forward-declares HELP_BAR, and unique_ptr needs the
// complete type to delete it.
RECALL_RUN::~RECALL_RUN() = default;

void RECALL_RUN::fill() {
  setTitle(QStringLiteral("TARN RECALL RUN - ") + QString::fromStdString(setup_.network_path));
  child<QLabel>(QStringLiteral("RR_NETNAME"))->setText(QString::fromStdString(setup_.network_name));
  child<QLabel>(QStringLiteral("RR_NETLAYERS"))->setText(number_text(setup_.layer_count));
  child<QLabel>(QStringLiteral("RR_INPNODES"))->setText(number_text(setup_.input_nodes()));
  child<QLabel>(QStringLiteral("RR_OUTNODES"))->setText(number_text(setup_.output_nodes()));
  child<QLabel>(QStringLiteral("RR_NPATTERNS"))->setText(number_text(patterns_.training_count));
  child<QLabel>(QStringLiteral("RR_HIDENODES"))->setText(number_text(setup_.hidden_nodes()));
  child<QLabel>(QStringLiteral("RR_MEMLEFT"))->setText(number_text(free_memory_bytes()));
  child<QLabel>(QStringLiteral("RR_MEMUSED"))->setText(number_text(storage_.memory_used));
}

// Menus and their items show their hints while the menu is open; the
// recall's own status comes back when it closes.
void RECALL_RUN::wireMenuHints() {
  for (QMenu* menu : widget()->findChildren<QMenu*>()) {
    const int field = field_of(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, field] {
      if (help_bar_) help_bar_->setText(help_text_a(field));
    });
    connect(menu, &QMenu::hovered, this, [this](QAction* item) {
      if (help_bar_) help_bar_->setText(help_text_a(field_of(item)));
    });
    connect(menu, &QMenu::aboutToHide, this, [this] {
      // status_text_ is read when the menu closes, so a status set while it was open is the one
      // that comes back.
      if (help_bar_) help_bar_->setText(status_text_);
    });
  }
}

void RECALL_RUN::run() { recall_network(*this, setup_, storage_, patterns_); }

// Keeps the text even while there is no bar; show_window() starts the new bar with it.
void RECALL_RUN::set_help_text(const std::string& text) {
  status_text_ = QString::fromStdString(text);
  if (help_bar_) help_bar_->setText(status_text_);
}

void RECALL_RUN::set_wait_pointer(bool on) {
  if (on)
    show_wait_pointer();
  else
    show_normal_pointer();
}

void RECALL_RUN::show_window() {
  help_bar_ = std::make_unique<HELP_BAR>(widget(), status_text_);
  // Modality must be set before show(); Qt does not apply a change to a window already visible.
  widget()->setWindowModality(Qt::ApplicationModal);
  widget()->show();
  widget()->raise();
  widget()->activateWindow();
}

void RECALL_RUN::remove_window() {
  widget()->hide();
  help_bar_.reset();
}

// Sleeps until an event arrives, so waiting for the user costs no processor time.
void RECALL_RUN::dispatch_next_event() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

void RECALL_RUN::releaseStorage() {
  if (storage_.allocated) free_storage(setup_, storage_);
}

// Offers the file name part of output_path; a name that cannot be written
// is refused, a write that fails says why, and the file selection comes back.
void RECALL_RUN::saveOutputs() {
  constexpr const char* refusal = "Invalid Output/Target File Name!";
  save_until_written(
      [this] {
        FileChoice choice;
        {
          // The inner block destroys the selection window before the current directory is set back
          // to the network's folder.
          FILE_WINDOW files(FILE_NAME_ONLY, QStringLiteral("Save Target/Output File"),
                            QString::fromStdString(file_name_of(setup_.output_path)));
          choice = files.run();
        }
        ReturnToDirectory(setup_.network_dir);
        return choice.path;
      },
      refusal,
      [this](const std::string& path, std::string& failure) {
        std::string why;
        if (save_outputs_file(setup_, storage_, patterns_, path, &why)) return true;
        failure = refusal_with_reason(refusal, why);
        return false;
      });
}

void RECALL_RUN::backToMainWindow() {
  releaseStorage();
  setDone();
}

void RECALL_RUN::leaveProgram() {
  releaseStorage();
  setDone();
  setup_.stop_request = STOP_WINDOW_CLOSED;
  request_program_exit();
}

void RECALL_RUN::browseOutputs() {
  show_wait_pointer();
  std::string error;
  const int width = write_prediction_listing(setup_, storage_, patterns_, BROWSE_TEMP_FILE, &error);
  BrowseReport(width, error,
               patterns_.targets_present ? QStringLiteral("BROWSE - Targets/Net Outputs")
                                         : QStringLiteral("BROWSE - Network Outputs"),
               widget());
}

// Returns true when the command must stop, after telling the user why.
bool RECALL_RUN::needsTargets() {
  if (patterns_.targets_present) return false;
  MESSAGE_BOX("Not Available!", BoxIcon::EXCLAMATION, BUTTON_OK, "%s", REQUIRES_TARGETS).run();
  return true;
}

void RECALL_RUN::browseErrors() {
  show_wait_pointer();
  if (needsTargets()) {
    // No viewer opens on this path, so the wait pointer set above has to be taken back here.
    show_normal_pointer();
    return;
  }
  std::string error;
  const int width = write_error_statistics(setup_, storage_, patterns_, BROWSE_TEMP_FILE, &error);
  BrowseReport(width, error, QStringLiteral("BROWSE - Target/Net Output Error Information"), widget());
}

// The plot commands' checks, node questions and plots are the plot windows'.
void RECALL_RUN::plot(int command) { runRecallPlotCommand(command, setup_, storage_, patterns_, widget()); }

void runRecallRun(NET_SETUP& setup, NET_STORAGE& storage, PATTERN_SET& patterns) {
  RECALL_RUN window(setup, storage, patterns);
  window.run();
}

}  // namespace tarn
