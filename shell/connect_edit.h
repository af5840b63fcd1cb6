// The connection editor: removes connections between adjacent layers, or
// puts removed ones back, before a training run. Confirming writes the list
// to "_tmp.cnc" and sets connections_edited, so that the next load takes the
// removed connections from there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/net_setup.h"
#include "kit/kit_window.h"

class QLineEdit;
class QListWidget;

namespace tarn {

// CONNECT_EDIT, shown modally; true when the user confirmed the list.
bool runConnectionEditor(NET_SETUP& setup);

inline constexpr int CONNECT_REMOVE = 12500;
inline constexpr int CONNECT_RESTORE = 12501;
inline constexpr int CONNECT_CANCEL = 12503;
inline constexpr int CONNECT_CONFIRM = 12504;
inline constexpr int CONNECT_CHOOSE = 12510;

// The editor holds at most this many removed connections.
inline constexpr std::size_t CONNECT_EDIT_CAPACITY = 200;

// One removed connection as stored: receiving layer a, its node b and the
// sending node c of layer a - 1, all counted from 0.
struct REMOVED_CONNECTION {
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
  bool operator==(const REMOVED_CONNECTION&) const = default;
};

struct CONNECTION_ENTRIES {
  std::vector<REMOVED_CONNECTION> entries;  // at most CONNECT_EDIT_CAPACITY
  std::int64_t listed = 0;                  // how many the source listed
};

// The list item text: "From: L%d N%d  To: N%d" with a, c + 1 and b + 1.
std::string connection_item_text(const REMOVED_CONNECTION& entry);

// Reads the removed-connection list that follows first_line in source: the
// count and that many triples. An unreadable count or triple gives an empty
// list; entries beyond the capacity are counted but not kept.
CONNECTION_ENTRIES read_connection_entries(std::FILE* source, const std::string& first_line);

// "FULL" without a line end, or "-30000", the count, one triple per line and
// "-30000", each line ended with CR LF; false on a write error.
bool write_connection_entries(std::FILE* file, const std::vector<REMOVED_CONNECTION>& entries);

class CONNECT_EDIT : public KitWindow {
 public:
  explicit CONNECT_EDIT(NET_SETUP& setup);
  // Runs until confirmed or cancelled; true when the list was confirmed.
  bool run();

  const std::vector<REMOVED_CONNECTION>& entries() const { return entries_; }

 private:
  void removeConnection();
  void restoreConnection();
  void chooseItem(const QString& text);
  void confirm();
  void cancel();

  void loadCurrentList();
  void refillList();

  NET_SETUP& setup_;
  std::vector<REMOVED_CONNECTION> entries_;
  QListWidget* list_;
  QLineEdit* chosen_;
  QLineEdit* layer_field_;
  QLineEdit* sending_field_;
  QLineEdit* receiving_field_;
  bool confirmed_ = false;
};

}  // namespace tarn
