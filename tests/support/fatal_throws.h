// While a FatalThrows lives, every message box is recorded by its scripted
// presenter and FatalError throws FatalErrorThrown instead of ending the test
// program. Shared by the core and pattern tests.
#pragma once

#include <stdexcept>
#include <string>

#include "core/message_box.h"

namespace tarn::testing {

struct FatalErrorThrown : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class FatalThrows {
 public:
  FatalThrows() : guard_(presenter) {
    install_fatal_exit([](const std::string& text) { throw FatalErrorThrown(text); });
  }
  ~FatalThrows() { install_fatal_exit(nullptr); }
  FatalThrows(const FatalThrows&) = delete;
  FatalThrows& operator=(const FatalThrows&) = delete;

  ScriptedPresenter presenter;

 private:
  PresenterGuard guard_;
};

}  // namespace tarn::testing
