/*
 * Turns failures into message boxes, one per text, passing each through "%s" so that percent signs
 * in it print literally.
 */
#include "core/load_failure.h"

#include "core/message_box.h"

namespace tarn {

LoadFailure error_boxes(std::vector<std::string> texts) { return LoadFailure{ERROR_TITLE, std::move(texts)}; }

void show_load_failure(const LoadFailure& failure) {
  for (const std::string& text : failure.texts)
    MESSAGE_BOX(failure.title.c_str(), BoxIcon::EXCLAMATION, BUTTON_OK, "%s", text.c_str()).run();
}

}  // namespace tarn
