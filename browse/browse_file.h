// The browse file: fixed-length text records without separators, as the
// listing writers produce them. This is the reading side the viewer, its
// save and its print share; it has no window code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tarn {

class BROWSE_FILE {
 public:
  // Records beyond this many are not shown.
  static constexpr int MAX_RECORDS = 32000;

  // Opens the file for binary reading and counts its whole records. A file
  // that cannot be opened, or a record length below 1, gives no records.
  BROWSE_FILE(const std::string& path, int record_length);
  ~BROWSE_FILE();
  BROWSE_FILE(const BROWSE_FILE&) = delete;
  BROWSE_FILE& operator=(const BROWSE_FILE&) = delete;

  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }
  int record_length() const { return record_length_; }
  int record_count() const { return record_count_; }
  // How many characters of a record are read: L - 2, never below 0.
  int text_limit() const { return record_length_ > 2 ? record_length_ - 2 : 0; }

  // Record index as text: its first L - 2 bytes, or up to and including an
  // earlier newline; the text also ends at a NUL byte. Empty for an index
  // outside 0 .. count - 1 or when the file is closed.
  std::string read_record(int index);

  void close();

 private:
  std::string path_;
  int record_length_;
  int record_count_ = 0;
  std::FILE* file_ = nullptr;
};

// Whole records in a file of size bytes, at most MAX_RECORDS.
int count_browse_records(std::uintmax_t size, int record_length);

}  // namespace tarn
