/*
 * Gives the version text, joined at compile time from adjacent string literals.
 */
#include "core/version.h"

namespace tarn {

const char* version_text() { return "TARN " TARN_VERSION; }

}  // namespace tarn
