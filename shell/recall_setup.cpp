/*
 * Lets the user name the recall files and start columns and checks them before the recall goes on.
 * The constructor shows what setup_ holds; a file choice is written to setup_ at once, while the
 * column fields are read only at OK, where check_recall_setup decides whether the window may
 * close. run() returns accepted_, which confirm() alone sets to true. F2 takes a detour: the key
 * press queues a command, and browseFile() then works out from the focus which file to list.
 */
#include "shell/recall_setup.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>

#include "core/load_sequence.h"
#include "core/message_box.h"
#include "kit/cells.h"
#include "kit/command.h"
#include "kit/wait_pointer.h"
#include "shell/browse_listing.h"
#include "shell/file_window.h"
#include "shell/program.h"
#include "shell/recall_windows.h"

namespace tarn {

namespace {

QString number_text(long value) { return QString::number(value); }

}  // namespace

RECALL_SETUP::RECALL_SETUP(NET_SETUP& setup, PATTERN_SET& patterns)
    : KitWindow(QStringLiteral("RECALL_SETUP")), setup_(setup), patterns_(patterns) {
  input_name_ = child<QLabel>(QStringLiteral("RSFINPNAME"));
  input_column_ = child<QLineEdit>(QStringLiteral("RSFINPCOL"));
  target_name_ = child<QLabel>(QStringLiteral("RSFTARGNAME"));
  target_column_ = child<QLineEdit>(QStringLiteral("RSFTARGCOL"));
  child<QWidget>(QStringLiteral("RECALL_FILE_GROUP"));
  child<QAbstractButton>(QStringLiteral("RSBINPFILE"));
  child<QAbstractButton>(QStringLiteral("RSBTARGFILE"));
  CenterWindow(widget());
  patterns_.targets_present = 0;
  fill();

  // F2 anywhere in the window asks for the browse command; it acts only on
  // the two file buttons.
  for (QWidget* object : widget()->findChildren<QWidget*>())
    if (object->focusPolicy() != Qt::NoFocus) watchKeys(object);

  on(RECALL_SETUP_OK, &RECALL_SETUP::confirm);
  on(RECALL_SETUP_CANCEL, &RECALL_SETUP::cancel);
  on(RECALL_SETUP_INPUT_FILE, &RECALL_SETUP::chooseInputFile);
  on(RECALL_SETUP_TARGET_FILE, &RECALL_SETUP::chooseTargetFile);
  on(SETUP_BROWSE_FILE, &RECALL_SETUP::browseFile);
  // Closing the window by its frame counts as Cancel.
  setCloseCommand(RECALL_SETUP_CANCEL);
}

void RECALL_SETUP::fill() {
  setTitle(QStringLiteral("TARN RECALL SETUP - ") + QString::fromStdString(setup_.network_path));
  input_name_->setText(QString::fromStdString(setup_.recall_input_file));
  target_name_->setText(QString::fromStdString(setup_.recall_target_file));
  input_column_->setText(number_text(setup_.recall_input_column));
  target_column_->setText(number_text(setup_.recall_target_column));
  child<QLabel>(QStringLiteral("RS_NETNAME"))->setText(QString::fromStdString(setup_.network_name));
  child<QLabel>(QStringLiteral("RS_NETLAYERS"))->setText(number_text(setup_.layer_count));
  child<QLabel>(QStringLiteral("RS_INPNODES"))->setText(number_text(setup_.input_nodes()));
  child<QLabel>(QStringLiteral("RS_OUTNODES"))->setText(number_text(setup_.output_nodes()));
  child<QLabel>(QStringLiteral("RS_HIDENODES"))->setText(number_text(setup_.hidden_nodes()));
}

bool RECALL_SETUP::run() {
  input_column_->setFocus();
  ModalLoop(*this, QStringLiteral("Recall Setup"));
  return accepted_;
}

// Commands still queued when the window has closed change nothing.
void RECALL_SETUP::confirm() {
  if (done()) return;
  std::string text = input_column_->text().toStdString();
  // Both columns go into setup_ before the check, which gets them from there; a refused setup
  // leaves the window open for correction.
  parse_setup_field(text, setup_.recall_input_column);
  text = target_column_->text().toStdString();
  parse_setup_field(text, setup_.recall_target_column);
  if (std::optional<std::string> message = check_recall_setup(setup_, patterns_)) {
    error_box("%s", message->c_str());
    return;
  }
  accepted_ = true;
  setDone();
}

void RECALL_SETUP::cancel() {
  if (done()) return;
  accepted_ = false;
  setDone();
}

std::string RECALL_SETUP::chooseDataFile() {
  FileChoice choice;
  {
    FILE_WINDOW files(FILE_OPEN_UPDATE, QStringLiteral("Open Input Data File"), QStringLiteral("*.*"));
    choice = files.run();
  }
  ReturnToDirectory(setup_.network_dir);
  if (!choice.file) return NO_FILE;  // cancelled, or a file that could not be opened
  // The selection opens the file, which shows that it can be opened; only its path is kept, so the
  // handle is closed here.
  std::fclose(choice.file);
  return choice.path;
}

// Cancelling the selection forgets the file named before.
void RECALL_SETUP::chooseInputFile() {
  // The label is filled from setup_ and not from the choice, so it shows the name as the record
  // stores it within PATH_CAPACITY.
  set_text_field(setup_.recall_input_file, chooseDataFile(), PATH_CAPACITY);
  input_name_->setText(QString::fromStdString(setup_.recall_input_file));
}

void RECALL_SETUP::chooseTargetFile() {
  set_text_field(setup_.recall_target_file, chooseDataFile(), PATH_CAPACITY);
  // The flag follows the stored name: a chosen file gives 1, a cancelled selection stores "none"
  // and gives 0, which stands for a recall without targets.
  patterns_.targets_present = setup_.recall_target_file != NO_FILE ? 1 : 0;
  target_name_->setText(QString::fromStdString(setup_.recall_target_file));
}

void RECALL_SETUP::browseFile() {
  // The focus is read when the queued command runs. keyPressed() has already set the wait pointer,
  // so each way out that opens no viewer must set the normal one again.
  QWidget* current = widget()->focusWidget();
  QWidget* group = child<QWidget>(QStringLiteral("RECALL_FILE_GROUP"));
  if (!current || !group->isAncestorOf(current)) {
    show_normal_pointer();
    return;
  }
  if (current->objectName() == QLatin1String("RSBINPFILE")) {
    BrowseDataFile(setup_.recall_input_file, QStringLiteral("Browse Input Node File"), widget());
  } else if (current->objectName() == QLatin1String("RSBTARGFILE")) {
    BrowseDataFile(setup_.recall_target_file, QStringLiteral("Browse Target File"), widget());
  } else {
    show_normal_pointer();
  }
}

// The window itself sees a key again when a field passes it on; only the
// field's own press counts.
bool RECALL_SETUP::keyPressed(QObject* watched, int key) {
  if (key == Qt::Key_F2 && watched != widget()) {
    show_wait_pointer();
    // Queued and not called directly, so the key press is finished before the viewer opens.
    post_command(widget(), SETUP_BROWSE_FILE);
  }
  return false;  // the key goes on to the window
}

bool runRecallSetup(NET_SETUP& setup, PATTERN_SET& patterns) {
  RECALL_SETUP window(setup, patterns);
  return window.run();
}

}  // namespace tarn
