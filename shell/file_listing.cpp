/*
 * Filters a directory's entries through a wildcard mask, and tells by timing whether a select is
 * the second of a pair. effective_mask turns a name field into a mask, which list_directory
 * applies to regular files but not to directories. The timing part is separate and keeps one
 * previous time per item kind, shared through a process-wide instance.
 */
#include "shell/file_listing.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "core/connections.h"
#include "core/network_file.h"
#include "shell/program.h"

namespace tarn {

namespace fs = std::filesystem;

namespace {

bool same_letter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Recurses only at a star, trying each end of its run, the empty one first. For "*.net" and
// "a.b.net" the try at the first dot fails on "b", and the one at the second dot matches.
bool matches_from(const std::string& mask, std::size_t m, const std::string& name, std::size_t n) {
  while (m < mask.size()) {
    if (mask[m] == '*') {
      while (m < mask.size() && mask[m] == '*') ++m;
      if (m == mask.size()) return true;
      for (std::size_t k = n; k <= name.size(); ++k)
        if (matches_from(mask, m, name, k)) return true;
      return false;
    }
    if (n == name.size()) return false;
    if (mask[m] != '?' && !same_letter(mask[m], name[n])) return false;
    ++m;
    ++n;
  }
  return n == name.size();
}

// Files a run writes for itself and deletes again; they are never a choice.
bool is_temporary_file(const std::string& name) {
  return name == ERROR_HISTORY_NAME || name == BROWSE_TEMP_FILE || name == TEMP_CONNECTION_FILE;
}

}  // namespace

bool mask_matches(const std::string& mask, const std::string& name) {
  // The general matcher would demand a dot and drop names such as "README".
  if (mask == "*.*") return true;
  return matches_from(mask, 0, name, 0);
}

std::string effective_mask(const std::string& name_field) {
  return name_field.find_first_of("*?") == std::string::npos ? std::string("*.*") : name_field;
}

DirectoryListing list_directory(const std::string& directory, const std::string& mask) {
  DirectoryListing listing;
  std::error_code error;
  const fs::path path = fs::absolute(directory, error);
  listing.at_root = path == path.root_path();
  // A directory that cannot be opened gives empty lists; an error while advancing keeps the
  // entries found so far.
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // Kept apart from error, so an entry whose kind cannot be read is skipped without ending the
    // loop.
    std::error_code kind_error;
    if (it->is_directory(kind_error))
      listing.directories.push_back(name);
    else if (it->is_regular_file(kind_error) && mask_matches(mask, name) && !is_temporary_file(name))
      listing.files.push_back(name);
  }
  std::sort(listing.directories.begin(), listing.directories.end());
  std::sort(listing.files.begin(), listing.files.end());
  return listing;
}

DoubleSelect& DoubleSelect::instance() {
  static DoubleSelect selects;
  return selects;
}

std::int64_t DoubleSelect::hundredths_since_midnight() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto centis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 100 + centis;
}

bool DoubleSelect::select(ItemKind kind) {
  const std::int64_t now = clock_ ? clock_() : hundredths_since_midnight();
  std::int64_t& previous = previous_[static_cast<int>(kind)];
  bool is_double = false;
  if (previous >= 0) {
    std::int64_t before = previous;
    // With previous 8639990 and now 20, before becomes -10 and the gap 30, a double.
    if (now < before) before -= DAY;  // the clock passed midnight
    is_double = now - before < DOUBLE_TIME;
  }
  // Stored after a double too, so a quick third select is double again.
  previous = now;
  return is_double;
}

void DoubleSelect::setClock(Clock clock) { clock_ = std::move(clock); }

void DoubleSelect::forget() { std::fill(std::begin(previous_), std::end(previous_), -1); }

}  // namespace tarn
