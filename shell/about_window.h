// ABOUT_WINDOW: version and the free memory taken when the program started.
#pragma once

#include <cstdint>

#include "kit/kit_window.h"

namespace tarn {

inline constexpr int ABOUT_CLOSE = 22000;

class ABOUT_WINDOW : public KitWindow {
 public:
  explicit ABOUT_WINDOW(std::int64_t start_free_memory);
  void run();

 private:
  void close();
};

}  // namespace tarn
