#include "core/recall.h"

#include "core/fast_training.h"

namespace tarn {

void recall_patterns(NET_STORAGE& storage, const PATTERN_SET& patterns) {
  forward_patterns(storage, 0, patterns.pattern_count);
}

void recall_network(RecallWindow& window, NET_SETUP& /*setup*/, NET_STORAGE& storage, const PATTERN_SET& patterns) {
  window.set_help_text(HELP_RECALLING);
  window.show_window();
  window.set_wait_pointer(true);
  // The pass itself looks at no events: the window reacts once it is done.
  recall_patterns(storage, patterns);
  window.set_wait_pointer(false);
  window.set_help_text(HELP_RECALL_COMPLETE);
  while (!window.closing()) window.dispatch_next_event();
  window.remove_window();
}

}  // namespace tarn
