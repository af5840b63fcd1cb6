// START_SCREEN: the title screen shown before the main window, until its
// continue control (command 17000) is chosen.
#pragma once

#include "kit/kit_window.h"

namespace tarn {

inline constexpr int START_CONTINUE = 17000;

class START_SCREEN : public KitWindow {
 public:
  START_SCREEN();
  void run();

 private:
  void proceed();
};

}  // namespace tarn
