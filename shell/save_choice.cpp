/*
 * Keeps a save command going until a file is written or the user cancels, and builds the names and
 * messages that such commands pass in.
 */
#include "shell/save_choice.h"

#include "core/message_box.h"
#include "kit/wait_pointer.h"
#include "shell/auto_save_window.h"

namespace tarn {

void save_until_written(const std::function<std::string()>& choose, const char* refusal, const SaveWrite& write) {
  for (;;) {
    const std::string path = choose();
    if (path.empty()) return;
    std::string failure;
    bool written = destination_writable(path);
    if (written) {
      // Scoped to the write, so the wait pointer is gone before the error box asks for a click.
      WaitPointer wait;
      written = write(path, failure);
    }
    if (written) return;
    error_box("%s", failure.empty() ? refusal : failure.c_str());
  }
}

std::string file_name_of(const std::string& path) {
  // "nets/xor.out" gives "xor.out"; a path without a slash comes back whole.
  const std::size_t separator = path.find_last_of('/');
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string refusal_with_reason(const char* refusal, const std::string& reason) {
  return reason.empty() ? std::string(refusal) : std::string(refusal) + "\r\n" + reason;
}

}  // namespace tarn
