// A recoverable failure of a reader or of a load step: the boxes its caller
// shows, in order. Readers return one; only the caller shows it.
#pragma once

#include <string>
#include <vector>

namespace tarn {

// Boxes to show, in order, all with the one title and the exclamation icon.
struct LoadFailure {
  std::string title;
  std::vector<std::string> texts;
};

// The common error boxes ("Error!") of texts.
LoadFailure error_boxes(std::vector<std::string> texts);

// Shows the boxes one after the other, each with an Ok button.
void show_load_failure(const LoadFailure& failure);

}  // namespace tarn
