/*
 * Edits the training parameters of a NET_SETUP in a modal window. The constructor binds the input
 * widgets and fills them from the record, and run() then loops until a command marks the window
 * done. OK copies the widgets back into the record, validates it there and closes only if it
 * passes; Cancel closes without copying. The two data file names take another path: their buttons
 * write the record and the shown text together. F2 posts a browse command that acts on whichever
 * file button has the focus.
 */
#include "shell/train_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <cstdio>

#include "core/message_box.h"
#include "kit/cells.h"
#include "kit/command.h"
#include "kit/wait_pointer.h"
#include "shell/browse_listing.h"
#include "shell/connect_edit.h"
#include "shell/file_window.h"
#include "shell/program.h"

namespace tarn {

namespace {

QString text_of(std::int16_t value) { return QString::asprintf("%d", static_cast<int>(value)); }
// The cast makes the argument match %ld on platforms where long is wider than 32 bits.
QString text_of(std::int32_t value) { return QString::asprintf("%ld", static_cast<long>(value)); }
// %f prints six decimals, so 0.25 is shown as 0.250000, and that rounded text is what readFields
// later parses.
QString text_of(float value) { return QString::asprintf("%f", static_cast<double>(value)); }

// Field is deduced from the destination, so each record member is parsed as its own type without a
// cast at the call.
template <class Field>
void read_field(const QLineEdit* edit, Field& destination) {
  std::string text = edit->text().toStdString();
  parse_setup_field(text, destination);
}

}  // namespace

TRAIN_SETUP::TRAIN_SETUP(NET_SETUP& setup) : KitWindow(QStringLiteral("TRAIN_SETUP")), setup_(setup) {
  CenterWindow(widget());
  setTitle(QStringLiteral("TARN TRAINING SETUP - ") + QString::fromStdString(setup_.network_path));

  name_ = child<QLineEdit>(QStringLiteral("TSFPNAME"));
  layers_ = child<QLineEdit>(QStringLiteral("TSFNLAYERS"));
  input_nodes_ = child<QLineEdit>(QStringLiteral("TSFINPNODES"));
  output_nodes_ = child<QLineEdit>(QStringLiteral("TSFOUTNODES"));
  // The object names count from 1 and the array from 0: TSFHIDENODES1 lands in hidden_nodes_[0].
  for (int k = 0; k < HIDDEN_LAYER_FIELDS; ++k)
    hidden_nodes_[k] = child<QLineEdit>(QStringLiteral("TSFHIDENODES%1").arg(k + 1));
  iterations_ = child<QLineEdit>(QStringLiteral("TSFNITER"));
  learn_start_ = child<QLineEdit>(QStringLiteral("TSFLEARNITER"));
  fast_prop_ = child<QLineEdit>(QStringLiteral("TSFALGCOEF"));
  eta_ = child<QLineEdit>(QStringLiteral("TSFETA"));
  eta_min_ = child<QLineEdit>(QStringLiteral("TSFETAMIN"));
  eta_max_ = child<QLineEdit>(QStringLiteral("TSFETAMAX"));
  alpha_ = child<QLineEdit>(QStringLiteral("TSFALPHA"));
  report_rate_ = child<QLineEdit>(QStringLiteral("TSFREPORT"));
  save_rate_ = child<QLineEdit>(QStringLiteral("TSFSAVERATE"));
  randomize_ = child<QCheckBox>(QStringLiteral("TSFRANDOMIZE"));
  input_name_ = child<QLineEdit>(QStringLiteral("TSFINPNAME"));
  input_column_ = child<QLineEdit>(QStringLiteral("TSFINPCOL"));
  test_start_ = child<QLineEdit>(QStringLiteral("TSFOTSTART"));
  test_end_ = child<QLineEdit>(QStringLiteral("TSFOTEND"));
  normalize_inputs_ = child<QCheckBox>(QStringLiteral("TSFINPNORMALIZE"));
  target_name_ = child<QLineEdit>(QStringLiteral("TSFTARGNAME"));
  target_column_ = child<QLineEdit>(QStringLiteral("TSFTARGCOL"));
  normalize_targets_ = child<QCheckBox>(QStringLiteral("TSFTARGNORMALIZE"));
  file_group_ = child<QWidget>(QStringLiteral("FIELD_29"));
  input_button_ = child<QWidget>(QStringLiteral("TSBINPFILE"));
  target_button_ = child<QWidget>(QStringLiteral("TSBTARGFILE"));
  fillFields();

  // F2 is looked for wherever the focus is.
  watchKeys(widget());
  // findChildren returns descendants at any depth but not the window itself, hence the separate
  // call above. A widget added after this point would not be watched.
  for (QWidget* object : widget()->findChildren<QWidget*>()) watchKeys(object);

  on(TRAIN_SETUP_OK, &TRAIN_SETUP::confirm);
  on(TRAIN_SETUP_CANCEL, &TRAIN_SETUP::cancel);
  on(TRAIN_SETUP_INPUT_FILE, &TRAIN_SETUP::chooseInputFile);
  on(TRAIN_SETUP_TARGET_FILE, &TRAIN_SETUP::chooseTargetFile);
  on(TRAIN_SETUP_CONNECTIONS, &TRAIN_SETUP::editConnections);
  on(TRAIN_SETUP_BROWSE, &TRAIN_SETUP::browseFocusedFile);
  // Closing the window takes the same route as the Cancel button, so cancel() decides the result
  // in both cases.
  setCloseCommand(TRAIN_SETUP_CANCEL);
}

bool TRAIN_SETUP::run() {
  name_->setFocus();
  ModalLoop(*this, QStringLiteral("Training Setup"));
  // Read only after the loop has ended, when confirm() or cancel() has set the flag.
  return train_setup_ok_;
}

void TRAIN_SETUP::fillFields() {
  name_->setText(QString::fromStdString(setup_.network_name));
  layers_->setText(text_of(setup_.layer_count));
  const int layer_count = setup_.layer_count;
  input_nodes_->setText(text_of(setup_.layers[0].node_count));
  // The last layer is the output layer, so its slot depends on the count. A count outside 1 to
  // LAYER_SLOTS would index beyond the slots, and the field then keeps the layout's text.
  if (layer_count >= 1 && layer_count <= LAYER_SLOTS)
    output_nodes_->setText(text_of(setup_.layers[layer_count - 1].node_count));
  // Hidden layer k only when there is one; the others keep the layout's text.
  for (int k = 1; k <= HIDDEN_LAYER_FIELDS; ++k)
    if (layer_count > k + 1) hidden_nodes_[k - 1]->setText(text_of(setup_.layers[k].node_count));
  iterations_->setText(text_of(setup_.iteration_limit));
  learn_start_->setText(text_of(setup_.learn_start));
  fast_prop_->setText(text_of(setup_.fast_prop_coefficient));
  eta_->setText(text_of(setup_.eta));
  eta_min_->setText(text_of(setup_.eta_min));
  eta_max_->setText(text_of(setup_.eta_max));
  alpha_->setText(text_of(setup_.alpha));
  report_rate_->setText(text_of(setup_.report_rate));
  save_rate_->setText(text_of(setup_.save_rate));
  // Only 1 counts as set. Any other value shows an unchecked box, which readFields stores as 0.
  randomize_->setChecked(setup_.random_weights == 1);
  input_name_->setText(QString::fromStdString(setup_.input_file));
  input_column_->setText(text_of(setup_.input_column));
  test_start_->setText(text_of(setup_.test_start));
  test_end_->setText(text_of(setup_.test_end));
  normalize_inputs_->setChecked(setup_.normalize_inputs == 1);
  target_name_->setText(QString::fromStdString(setup_.target_file));
  target_column_->setText(text_of(setup_.target_column));
  normalize_targets_->setChecked(setup_.normalize_targets == 1);
}

// Every field back into the record, in the record's order; the file names
// are not read back (only the file buttons change them).
void TRAIN_SETUP::readFields() {
  // Clears the slots in use under the old layer count before the new one is read. Going from 4
  // layers to 3, layers[3] stays 0 instead of keeping the former output size.
  for (int i = 0; i < setup_.layer_count && i < LAYER_SLOTS; ++i) setup_.layers[i].node_count = 0;
  std::string name = name_->text().toStdString();
  parse_setup_field(name, setup_.network_name, NETWORK_NAME_CAPACITY);
  read_field(layers_, setup_.layer_count);
  // The new count must be in the record by now, because it decides where the output size goes and
  // which hidden fields are read.
  const int layer_count = setup_.layer_count;
  read_field(input_nodes_, setup_.layers[0].node_count);
  // Held in a local because its slot is known only from the count: with 3 layers it goes to
  // layers[2]. With a count out of range the value is dropped.
  std::int16_t output_nodes = 0;
  read_field(output_nodes_, output_nodes);
  if (layer_count >= 1 && layer_count <= LAYER_SLOTS) setup_.layers[layer_count - 1].node_count = output_nodes;
  // The test leaves out the input and output layers. With 4 layers, k = 1 and k = 2 pass (4 > 2, 4
  // > 3) and k = 3 fails, so layers[3] keeps the output size stored just above.
  for (int k = 1; k <= HIDDEN_LAYER_FIELDS; ++k)
    if (layer_count > k + 1) read_field(hidden_nodes_[k - 1], setup_.layers[k].node_count);
  read_field(iterations_, setup_.iteration_limit);
  read_field(learn_start_, setup_.learn_start);
  read_field(eta_, setup_.eta);
  read_field(alpha_, setup_.alpha);
  read_field(fast_prop_, setup_.fast_prop_coefficient);
  read_field(eta_min_, setup_.eta_min);
  read_field(eta_max_, setup_.eta_max);
  read_field(save_rate_, setup_.save_rate);
  read_field(report_rate_, setup_.report_rate);
  read_field(input_column_, setup_.input_column);
  read_field(target_column_, setup_.target_column);
  read_field(test_start_, setup_.test_start);
  read_field(test_end_, setup_.test_end);
  setup_.random_weights = randomize_->isChecked() ? 1 : 0;
  setup_.normalize_inputs = normalize_inputs_->isChecked() ? 1 : 0;
  setup_.normalize_targets = normalize_targets_->isChecked() ? 1 : 0;
}

void TRAIN_SETUP::confirm() {
  readFields();
  // Validation looks at the record, not the widgets, so readFields has to come first. On a message
  // the window stays open for correction.
  if (std::optional<std::string> message = validate_setup(setup_)) {
    error_box("%s", message->c_str());
    return;
  }
  train_setup_ok_ = true;
  setDone();
}

// A cancel queued behind the OK that closed the window keeps the setup.
void TRAIN_SETUP::cancel() {
  if (done()) return;
  train_setup_ok_ = false;
  setDone();
}

// Returns true only when a name was stored; after a cancelled selection or a name that does not
// fit, both field and shown are unchanged.
bool TRAIN_SETUP::chooseFile(std::string& field, QLineEdit* shown) {
  FileChoice choice;
  {
    FILE_WINDOW files(FILE_OPEN_UPDATE, QStringLiteral("Open Input Data File"), QStringLiteral("*.*"));
    choice = files.run();
  }
  // Done before the result is examined, so the network's directory is restored after a cancelled
  // selection too.
  ReturnToDirectory(setup_.network_dir);
  if (!choice.file) return false;
  std::fclose(choice.file);  // only the name is used
  const std::string stored = stored_file_name(choice.path, setup_.network_dir);
  if (stored.empty()) {
    error_box("File Name Too Long!\r\nA data file name holds at most %d characters.",
              static_cast<int>(FILE_NAME_CAPACITY));
    return false;
  }
  // Record and widget change together because readFields never copies the shown name back.
  field = stored;
  shown->setText(QString::fromStdString(stored));
  return true;
}

void TRAIN_SETUP::chooseInputFile() { chooseFile(setup_.input_file, input_name_); }

void TRAIN_SETUP::chooseTargetFile() { chooseFile(setup_.target_file, target_name_); }

void TRAIN_SETUP::editConnections() { runConnectionEditor(setup_); }

bool TRAIN_SETUP::keyPressed(QObject* watched, int key) {
  if (key != Qt::Key_F2) return false;
  // A key the focused object leaves passes on to its parents, which are
  // watched too: only its first receiver counts.
  QWidget* focus = widget()->focusWidget();
  // With the focus on a button, the button's own event passes and the same key reaching its parent
  // is ignored, so one press posts one command. Without a focus widget the window itself counts as
  // the receiver.
  if (watched != (focus ? focus : widget())) return false;
  show_wait_pointer();
  post_command(widget(), TRAIN_SETUP_BROWSE);
  return false;  // the key still goes on to the window
}

// Looks up the focus afresh when the command runs. Only the two file buttons select a file.
void TRAIN_SETUP::browseFocusedFile() {
  QWidget* current = widget()->focusWidget();
  const std::string* file = nullptr;
  QString title;
  if (current && file_group_->isAncestorOf(current)) {
    if (current == input_button_) {
      file = &setup_.input_file;
      title = QStringLiteral("Browse Input Node File");
    } else if (current == target_button_) {
      file = &setup_.target_file;
      title = QStringLiteral("Browse Target File");
    }
  }
  if (!file) {
    // keyPressed has already put up the wait pointer for any F2, so it must be taken down here
    // when there is nothing to browse.
    show_normal_pointer();
    return;
  }
  BrowseDataFile(*file, title, widget());
}

}  // namespace tarn
