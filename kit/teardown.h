// What FatalError does in the windowed program after its box: the window
// layer is taken down (every window hidden, the registered steps run) before
// the program ends.
#pragma once

#include <functional>

namespace tarn {

// Runs at a fatal error, in the order added (e.g. releasing the instance lock).
void add_teardown_step(std::function<void()> step);
// Installs the window layer's teardown as FatalError's.
void install_kit_teardown();
// The teardown itself (hides every window, runs the steps once).
void kit_teardown();

}  // namespace tarn
