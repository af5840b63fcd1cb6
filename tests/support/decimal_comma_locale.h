// A locale that writes numbers with a decimal comma, for tests that show
// TARN's files do not depend on the user's locale.
#pragma once

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tarn::testing {

namespace detail {

inline bool uses_decimal_comma(const char* name) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  const bool comma = std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  std::setlocale(LC_ALL, before.c_str());
  return comma;
}

inline std::string installed_comma_locale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "nl_NL.UTF-8"})
    if (uses_decimal_comma(name)) return name;
  return {};
}

// de_DE compiled by localedef into a folder of this process, found through
// LOCPATH; removed when the process ends.
struct GeneratedLocales {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarn-locales-" + std::to_string(::getpid()));
  bool generate() {
    std::filesystem::create_directories(folder);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    return true;
  }
  ~GeneratedLocales() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace detail

// The name of a decimal-comma locale for setlocale: an installed one, else
// de_DE generated with localedef. Empty when neither can be had (the caller
// skips).
inline std::string decimal_comma_locale() {
  static const std::string name = [] {
    std::string found = detail::installed_comma_locale();
    if (found.empty()) {
      static detail::GeneratedLocales generated;
      if (generated.generate()) found = detail::installed_comma_locale();
    }
    return found;
  }();
  return name;
}

// Runs the process in a locale while it lives (as a program does after
// setlocale(LC_ALL, "") with the user's settings), then goes back.
class ProcessLocale {
 public:
  explicit ProcessLocale(const std::string& name) : previous_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ~ProcessLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  ProcessLocale(const ProcessLocale&) = delete;
  ProcessLocale& operator=(const ProcessLocale&) = delete;
  bool active() const { return active_; }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace tarn::testing
