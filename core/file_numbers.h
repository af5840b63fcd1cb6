// Numbers in TARN's files always use a decimal point, whatever locale the
// program runs in. The C library's formatted print and scan follow the
// process locale, which a windowed program takes from the user's settings
// (Qt sets it from the environment at start), so every place where the core
// turns numbers into text or back runs under this scope.
#pragma once

#include <clocale>

#include <locale.h>

namespace tarn {

// Switches the calling thread to the "C" locale for as long as it lives and
// back to what it used before. Other threads are not affected.
class FileNumberScope {
 public:
  FileNumberScope() : previous_(uselocale(classic())) {}
  ~FileNumberScope() { uselocale(previous_); }
  FileNumberScope(const FileNumberScope&) = delete;
  FileNumberScope& operator=(const FileNumberScope&) = delete;

 private:
  // Made once. "C" always exists, so this fails only short of memory; then
  // the thread's locale is left as it is (uselocale of none only asks).
  static locale_t classic() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
  }
  locale_t previous_;
};

}  // namespace tarn
