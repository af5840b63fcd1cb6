// What the file selection window lists: the subdirectories and the files of
// a directory that match a file mask.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarn {

// "*" any run of characters, "?" any one character, letters match either
// case (as the masks "*.net" and "*.dat" are meant); "*.*" matches every name.
bool mask_matches(const std::string& mask, const std::string& name);

// The mask the name field stands for: itself when it holds "*" or "?",
// otherwise "*.*".
std::string effective_mask(const std::string& name_field);

struct DirectoryListing {
  bool at_root = false;                  // no ".." entry
  std::vector<std::string> directories;  // without "." and ".."
  std::vector<std::string> files;        // ordinary files matching the mask
};

// Hidden entries (names starting with ".") and the program's own temporary
// files ("tmp_.err", "_tmpout.dat", "_tmp.cnc") are left out; both lists are
// sorted by name.
DirectoryListing list_directory(const std::string& directory, const std::string& mask);

// Double selects: a select of an item counts as double when it comes less
// than half a second after the previous select of an item of the same kind.
// The clock gives hundredths of a second since midnight.
enum class ItemKind { DRIVE, DIRECTORY, FILE };

class DoubleSelect {
 public:
  using Clock = std::function<std::int64_t()>;
  static constexpr std::int64_t DOUBLE_TIME = 50;
  static constexpr std::int64_t DAY = 8640000;

  // Process-wide: the first select after the program started is never double.
  static DoubleSelect& instance();
  static std::int64_t hundredths_since_midnight();

  bool select(ItemKind kind);
  void setClock(Clock clock);  // nullptr: the system clock
  void forget();               // as after program start

 private:
  Clock clock_;
  std::int64_t previous_[3] = {-1, -1, -1};
};

}  // namespace tarn
