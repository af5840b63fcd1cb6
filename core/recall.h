// Recall: every pattern of the recall data goes forward through the trained
// network once; the outputs of every layer stay in the storage for the recall
// run window's reports, plots and browse views. No weight changes.
#pragma once

#include <string>

#include "core/net_setup.h"
#include "core/net_storage.h"
#include "core/patterns.h"

namespace tarn {

inline constexpr const char* HELP_RECALLING = "Recall in progress...";
inline constexpr const char* HELP_RECALL_COMPLETE = "Recall Complete";

// The recall run window as the recall sees it.
class RecallWindow {
 public:
  virtual ~RecallWindow() = default;
  virtual void set_help_text(const std::string& text) = 0;
  virtual void set_wait_pointer(bool on) = 0;
  virtual void show_window() = 0;    // with its help bar
  virtual void remove_window() = 0;  // and its help bar
  virtual bool closing() = 0;        // set by the window's close commands
  // Takes the next event, waiting for one, and dispatches it.
  virtual void dispatch_next_event() = 0;
};

// The forward pass over rows 0 .. pattern_count - 1.
void recall_patterns(NET_STORAGE& storage, const PATTERN_SET& patterns);

// Runs the recall in the window, then keeps its events flowing until the
// window is closing; the storage is not touched after the pass.
void recall_network(RecallWindow& window, NET_SETUP& setup, NET_STORAGE& storage, const PATTERN_SET& patterns);

}  // namespace tarn
