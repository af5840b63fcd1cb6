#include "shell/connect_edit.h"

#include <QLineEdit>
#include <QListWidget>
#include <cctype>
#include <optional>

#include "core/connections.h"
#include "core/message_box.h"
#include "core/network_file.h"
#include "core/reports.h"
#include "core/run_files.h"
#include "core/safe_save.h"
#include "core/text_lines.h"
#include "kit/cells.h"
#include "kit/command.h"

namespace tarn {

namespace {

// The highest sending layer a connection may be removed from: layer 9 of ten
// is the last hidden layer, whose connections lead to the output layer.
constexpr std::int64_t HIGHEST_SENDING_LAYER = 8;

// A field read as a decimal integer; text without a leading number reads as 0.
std::int64_t field_number(const QLineEdit* field) { return leading_integer(field->text().toStdString()); }

// Matches text against the item format the way a formatted scan does: a
// blank in the format takes any run of white space, "%d" an integer, every
// other character itself.
std::optional<std::vector<std::int64_t>> scan_item_text(const std::string& text) {
  static const std::string format = "From: L%d N%d  To: N%d";
  std::vector<std::int64_t> values;
  const char* cursor = text.c_str();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char f = format[i];
    if (f == ' ') {
      while (std::isspace(static_cast<unsigned char>(*cursor))) ++cursor;
    } else if (f == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
      std::int64_t value = 0;
      if (!scan_integer(cursor, value)) return std::nullopt;
      values.push_back(value);
      ++i;
    } else {
      if (*cursor != f) return std::nullopt;
      ++cursor;
    }
  }
  return values;
}

}  // namespace

std::string connection_item_text(const REMOVED_CONNECTION& entry) {
  return formatted("From: L%d N%lld  To: N%lld", entry.a, static_cast<long long>(entry.c) + 1,
                   static_cast<long long>(entry.b) + 1);
}

CONNECTION_ENTRIES read_connection_entries(std::FILE* source, const std::string& first_line) {
  CONNECTION_ENTRIES list;
  if (begins_with(first_line, "FULL")) return list;
  const bool read = read_removed_connections(source, [&list](std::int64_t a, std::int64_t b, std::int64_t c) {
    if (list.entries.size() < CONNECT_EDIT_CAPACITY)
      list.entries.push_back({clamp_to_int32(a), clamp_to_int32(b), clamp_to_int32(c)});
    ++list.listed;
  });
  return read ? list : CONNECTION_ENTRIES{};
}

bool write_connection_entries(std::FILE* file, const std::vector<REMOVED_CONNECTION>& entries) {
  std::string text;
  if (entries.empty()) {
    text = "FULL";
  } else {
    text = formatted("%lld%s%zu%s", static_cast<long long>(CONNECTIONS_MARKER), LINE_END, entries.size(), LINE_END);
    for (const REMOVED_CONNECTION& entry : entries)
      text += formatted("%d %d %d%s", entry.a, entry.b, entry.c, LINE_END);
    text += formatted("%lld%s", static_cast<long long>(CONNECTIONS_MARKER), LINE_END);
  }
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

CONNECT_EDIT::CONNECT_EDIT(NET_SETUP& setup) : KitWindow(QStringLiteral("CONNECT_EDIT")), setup_(setup) {
  list_ = child<QListWidget>(QStringLiteral("TSLIST_REMOVED"));
  chosen_ = child<QLineEdit>(QStringLiteral("TSF_ADD_STRING"));
  layer_field_ = child<QLineEdit>(QStringLiteral("TSF_REM_LAYER"));
  sending_field_ = child<QLineEdit>(QStringLiteral("TSF_REM_NODE1"));
  receiving_field_ = child<QLineEdit>(QStringLiteral("TSF_REM_NODE2"));
  CenterWindow(widget());

  // Choosing an item, by click or by Enter, hands its text to the editor.
  const auto choose = [this](QListWidgetItem* item) {
    if (item) post_command(widget(), CONNECT_CHOOSE, item->text());
  };
  connect(list_, &QListWidget::itemClicked, this, choose);
  connect(list_, &QListWidget::itemActivated, this, choose);

  on(CONNECT_REMOVE, &CONNECT_EDIT::removeConnection);
  on(CONNECT_RESTORE, &CONNECT_EDIT::restoreConnection);
  on(CONNECT_CHOOSE, &CONNECT_EDIT::chooseItem);
  on(CONNECT_CONFIRM, &CONNECT_EDIT::confirm);
  on(CONNECT_CANCEL, &CONNECT_EDIT::cancel);
  setCloseCommand(CONNECT_CANCEL);
  loadCurrentList();
}

bool CONNECT_EDIT::run() {
  layer_field_->setFocus();
  ModalLoop(*this, QStringLiteral("Connection Editor"));
  return confirmed_;
}

// The last confirmed list from "_tmp.cnc", else the network file's own list;
// the network file is left at line 15 for the weights reader.
void CONNECT_EDIT::loadCurrentList() {
  std::FILE* temp_file = nullptr;
  if (setup_.connections_edited == 1) {
    temp_file = open_fixed_name_file(TEMP_CONNECTION_FILE);
    if (!temp_file) setup_.connections_edited = 0;
  }
  CONNECTION_ENTRIES list;
  std::string line;
  if (temp_file) {
    read_text_line(temp_file, line);
    list = read_connection_entries(temp_file, line);
    std::fclose(temp_file);
  } else if (setup_.network_file) {
    skip_header(setup_.network_file);
    find_connection_line(setup_.network_file, line);  // none: an empty line, an empty list
    list = read_connection_entries(setup_.network_file, line);
    skip_header(setup_.network_file);
  }
  entries_ = std::move(list.entries);
  refillList();
  if (list.listed > static_cast<std::int64_t>(CONNECT_EDIT_CAPACITY))
    error_box(
        "The list holds %lld removed connections; only the first %zu\r\n"
        "can be edited, and confirming keeps only those.",
        static_cast<long long>(list.listed), CONNECT_EDIT_CAPACITY);
}

void CONNECT_EDIT::refillList() {
  list_->clear();
  for (const REMOVED_CONNECTION& entry : entries_) list_->addItem(QString::fromStdString(connection_item_text(entry)));
}

void CONNECT_EDIT::removeConnection() {
  const std::int64_t layer = field_number(layer_field_);
  const std::int64_t sending = field_number(sending_field_);
  const std::int64_t receiving = field_number(receiving_field_);
  if (layer > HIGHEST_SENDING_LAYER || receiving < 1 || sending < 1) {
    error_box("Invalid Connection Specified for Removal!");
    return;
  }
  if (entries_.size() >= CONNECT_EDIT_CAPACITY) {
    error_box("No more than %zu connections can be removed!", CONNECT_EDIT_CAPACITY);
    return;
  }
  const REMOVED_CONNECTION entry{clamp_to_int32(layer), clamp_to_int32(receiving) - 1, clamp_to_int32(sending) - 1};
  layer_field_->clear();
  sending_field_->clear();
  receiving_field_->clear();
  entries_.push_back(entry);
  list_->addItem(QString::fromStdString(connection_item_text(entry)));
}

void CONNECT_EDIT::chooseItem(const QString& text) { chosen_->setText(text); }

void CONNECT_EDIT::restoreConnection() {
  const std::string text = chosen_->text().toStdString();
  if (text.empty()) {
    error_box("Select a Connection From List!");
    return;
  }
  auto found = entries_.end();
  if (std::optional<std::vector<std::int64_t>> values = scan_item_text(text)) {
    const std::int64_t layer = (*values)[0], sending = (*values)[1], receiving = (*values)[2];
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
      if (entry->a == layer && entry->c + std::int64_t{1} == sending && entry->b + std::int64_t{1} == receiving) {
        found = entry;
        break;
      }
    }
  }
  if (found == entries_.end()) {
    error_box("Connection From List Not Found!");
    return;
  }
  entries_.erase(found);
  refillList();
  chosen_->clear();
}

// The list replaces "_tmp.cnc" only as a whole: a file that cannot be
// written leaves the previous one, and the window stays open.
void CONNECT_EDIT::confirm() {
  if (done()) return;  // a command queued behind the one that closed the window
  std::string reason;
  // The list has a fixed name in the current folder: a link or another file
  // planted there is refused, not replaced or written through.
  const bool saved =
      !fixed_name_refused(TEMP_CONNECTION_FILE, &reason) &&
      save_atomically(
          TEMP_CONNECTION_FILE, [this](std::FILE* file) { return write_connection_entries(file, entries_); }, &reason);
  if (!saved) {
    error_box("Cannot Write Connection File %s!\r\n%s", TEMP_CONNECTION_FILE, reason.c_str());
    return;
  }
  setup_.connections_edited = 1;
  confirmed_ = true;
  setDone();
}

void CONNECT_EDIT::cancel() { setDone(); }

bool runConnectionEditor(NET_SETUP& setup) {
  CONNECT_EDIT editor(setup);
  return editor.run();
}

}  // namespace tarn
