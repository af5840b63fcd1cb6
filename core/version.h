#pragma once

namespace tarn {

// "TARN <major.minor.patch>"
const char* version_text();

}  // namespace tarn
