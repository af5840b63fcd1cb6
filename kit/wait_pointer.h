// The wait pointer shown while a long step runs.
#pragma once

namespace tarn {

void show_wait_pointer();
// Back to the normal pointer, however many wait pointers were shown.
void show_normal_pointer();
bool wait_pointer_shown();

// Shows the wait pointer for its lifetime.
class WaitPointer {
 public:
  WaitPointer() { show_wait_pointer(); }
  ~WaitPointer() { show_normal_pointer(); }
  WaitPointer(const WaitPointer&) = delete;
  WaitPointer& operator=(const WaitPointer&) = delete;
};

}  // namespace tarn
